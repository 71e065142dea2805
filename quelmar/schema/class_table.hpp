#pragma once

// The class table: the classes of "Formats/Latest" with their base classes
// and own fields in storage order. A class's tag is its index + 12; tags 0 to
// 11 are built-in kinds without an entry. Element records, pointers and the
// object archive codec all speak in these tags. A table is immutable once
// built and shared between threads behind std::shared_ptr<const ClassTable>.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/schema/field_name.hpp"

namespace quelmar {

inline constexpr std::uint16_t kFirstClassTag = 12;

// A table holds tens of thousands of these for as long as its file is
// open: the members are ordered so that none is padded (32 bytes, not 40).
struct FieldDef {
  FieldName name;                     // Latin-1 bytes as UTF-8; shared with field_names
  std::unique_ptr<FieldDef> element;  // when type_code & 0xFF == 13
  std::uint32_t type_code = 0;
  std::optional<std::uint32_t> count;      // when (type_code >> 12) & 0xF == 1
  std::optional<std::uint16_t> class_ref;  // class a pointer or embedded object refers to

  FieldDef() = default;
  FieldDef(const FieldDef& other);
  FieldDef& operator=(const FieldDef& other);
  FieldDef(FieldDef&&) noexcept = default;
  FieldDef& operator=(FieldDef&&) noexcept = default;
  ~FieldDef() = default;

  const std::string& name_text() const;
  friend bool operator==(const FieldDef& a, const FieldDef& b);
};

struct ClassDef {
  std::string name;  // Latin-1 bytes as UTF-8
  std::vector<FieldDef> fields;
  bool has_parent = false;
  std::uint16_t parent = 0;  // meaningful only with has_parent
  std::uint16_t tag = 0;
  std::uint16_t lead_word = 0;
  std::uint32_t info_word = 0;

  friend bool operator==(const ClassDef&, const ClassDef&) = default;
};

// A view into the table's one block of ancestries (`ClassTable::ancestries`):
// a vector of its own cost each of some 4,000 classes about 60 bytes beside
// its few tags.
struct ClassLineage {
  std::span<const std::uint16_t> ancestry;  // root base first, the class itself last
  std::uint64_t total_fields = 0;

  friend bool operator==(const ClassLineage& a, const ClassLineage& b) {
    return a.total_fields == b.total_fields && std::ranges::equal(a.ancestry, b.ancestry);
  }
};

// One list of field numbers per class, all in one block: a table holds
// some 4,000 classes of a few fields each, and a vector of their own cost
// each class some 60 bytes beside its numbers, a quarter of a megabyte per
// open file.
class FieldIdLists {
 public:
  std::span<const std::uint32_t> operator[](std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::span(ids_).subspan(begin, ends_[i] - begin);
  }
  std::size_t size() const { return ends_.size(); }
  void reserve(std::size_t lists, std::size_t ids) {
    ends_.reserve(lists);
    ids_.reserve(ids);
  }
  void push_back(std::span<const std::uint32_t> ids) {
    ids_.insert(ids_.end(), ids.begin(), ids.end());
    ends_.push_back(static_cast<std::uint32_t>(ids_.size()));
  }
  void shrink_to_fit() {
    ids_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

  friend bool operator==(const FieldIdLists&, const FieldIdLists&) = default;

 private:
  std::vector<std::uint32_t> ids_;
  std::vector<std::uint32_t> ends_;  // where each list ends in ids_
};

struct ClassTable {
  std::vector<ClassDef> classes;  // entry i has tag i + 12
  std::vector<ClassLineage> lineage;
  // What `lineage` views, shared by the table's copies.
  std::shared_ptr<const std::vector<std::uint16_t>> ancestries;
  std::vector<FieldName> field_names;  // distinct, first appearance
  FieldIdLists class_field_ids;        // indices into field_names
  std::uint64_t id = 0;                // unique per successful parse in this process, never 0
  // Positions in `classes` in name order, equal names by position: built
  // with a parsed table, so that a name it holds is found without a walk
  // over every class. A table put together by hand has none.
  std::vector<std::uint16_t> by_name;

  // Tag of the first class of that exact name.
  std::optional<std::uint16_t> tag_of(std::string_view name) const;
  bool derives_from(std::uint16_t tag, std::uint16_t base_tag) const;
  // Inline: the decoders ask for a class and its lineage for every object
  // they read, some ten million times on a large open.
  const ClassDef* class_def(std::uint16_t tag) const {
    if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= classes.size()) return nullptr;
    return &classes[tag - kFirstClassTag];
  }
  const ClassLineage* lineage_of(std::uint16_t tag) const {
    if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= lineage.size()) return nullptr;
    return &lineage[tag - kFirstClassTag];
  }
  std::optional<std::span<const std::uint32_t>> field_ids_of(std::uint16_t tag) const {
    if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= class_field_ids.size())
      return std::nullopt;
    return class_field_ids[tag - kFirstClassTag];
  }
  // Tags from the root base down to `tag`; defined for any tag.
  std::vector<std::uint16_t> ancestry(std::uint16_t tag) const;
  // Element ids are 4 bytes wide when "Identifier" has "m_id" and no "m_id64".
  bool has_32bit_element_ids() const;
};

// Traces `lineage` (and its `ancestries`) from `classes` anew: what a parse
// does, for a table put together by hand.
void trace_lineages(ClassTable& table);

// Parses the whole inflated "Formats/Latest" stream. Files saved before 2014
// store no dictionary count after a class's field list; a table that does not
// read with it is read again without it. No partial table is returned.
RvtResult<ClassTable> parse_class_table(std::span<const std::uint8_t> data);
// With the names kept in `kept_names` instead of the process's table. A
// table of more distinct field names than any real one, or whose names the
// kept table has no room for, is refused.
RvtResult<ClassTable> parse_class_table(std::span<const std::uint8_t> data,
                                        FieldNameTable& kept_names);
// Takes the stream and frees it once its classes are read, before the table
// is built from them (nothing of the table points into it): a file's open
// holds the table's lists beside the classes, not beside the stream too.
// `data` is left empty, also on failure.
RvtResult<ClassTable> parse_class_table_consuming(std::vector<std::uint8_t>&& data);

}  // namespace quelmar
