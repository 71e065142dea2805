#pragma once

// The class table: the classes of "Formats/Latest" with their base classes
// and own fields in storage order. A class's tag is its index + 12; tags 0 to
// 11 are built-in kinds without an entry. Element records, pointers and the
// object archive codec all speak in these tags. A table is immutable once
// built and shared between threads behind std::shared_ptr<const ClassTable>.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/schema/class_list.hpp"
#include "quelmar/schema/field_name.hpp"

namespace quelmar {

// A class's ancestry, a view into the table's one block of them
// (`ClassTable::ancestries`), and the fields of all its classes: a vector
// of its own cost each of some 4,000 classes about 60 bytes beside its few
// tags. Made when asked for (`ClassTable::lineage_of`) from what the table
// keeps of it, a `PackedLineage`.
struct ClassLineage {
  std::span<const std::uint16_t> ancestry;  // root base first, the class itself last
  std::uint64_t total_fields = 0;

  friend bool operator==(const ClassLineage& a, const ClassLineage& b) {
    return a.total_fields == b.total_fields && std::ranges::equal(a.ancestry, b.ancestry);
  }
};

// What a table keeps of a class's lineage: where its ancestry ends in the
// block (it begins where the class before it ends) and the fields of all
// its classes. Held for every class of every open file, some 4,600 of
// them: a view of 24 bytes each was a tenth of a small project's open.
struct PackedLineage {
  std::uint32_t ancestry_end = 0;
  std::uint32_t total_fields = 0;

  friend bool operator==(const PackedLineage&, const PackedLineage&) = default;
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
  // Out of line: the two growths inlined were compiled again in each unit
  // that holds a table, and the numbering is made once per table.
  void push_back(std::span<const std::uint32_t> ids);
  void shrink_to_fit() {
    ids_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

  friend bool operator==(const FieldIdLists&, const FieldIdLists&) = default;

 private:
  std::vector<std::uint32_t> ids_;
  std::vector<std::uint32_t> ends_;  // where each list ends in ids_
};

// The table's field names numbered in order of first appearance, and each
// class's fields as those numbers.
struct FieldNumbering {
  std::vector<FieldName> field_names;  // distinct, first appearance
  FieldIdLists class_field_ids;        // indices into field_names

  friend bool operator==(const FieldNumbering&, const FieldNumbering&) = default;
};

// A table's numbering, made from its classes the first time it is asked
// for (it takes every class's fields, which a parsed table decodes only on
// demand) or set by whoever puts a table together. A copy keeps a made
// numbering and makes its own otherwise, from its own classes.
class FieldNumberingSlot {
 public:
  FieldNumberingSlot() = default;
  FieldNumberingSlot(const FieldNumberingSlot& other) : value_(other.made()) {}
  FieldNumberingSlot& operator=(const FieldNumberingSlot& other) {
    if (this != &other) set(other.made());
    return *this;
  }
  FieldNumberingSlot(FieldNumberingSlot&& other) noexcept : value_(other.made()) {}
  FieldNumberingSlot& operator=(FieldNumberingSlot&& other) noexcept {
    if (this != &other) set(other.made());
    return *this;
  }

  const FieldNumbering& get(const ClassList& classes) const;
  void set(std::shared_ptr<const FieldNumbering> value) {
    const std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  std::shared_ptr<const FieldNumbering> made() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const FieldNumbering> value_;
};

// Values worked out from a table's classes alone (which kind of record a
// reader takes each class for, say), kept with the table from the first
// ask: a file's table is shared by every open of the same schema stream in
// the process, and each open worked them out again over its thousands of
// classes. One value per type; a value must not hold the table, which
// would then never go. A copy starts without them (it may be changed
// before it is read); a move keeps them.
class DerivedValues {
 public:
  DerivedValues() = default;
  DerivedValues(const DerivedValues&) {}
  DerivedValues& operator=(const DerivedValues& other) {
    if (this != &other) take();
    return *this;
  }
  DerivedValues(DerivedValues&& other) noexcept : values_(other.take()) {}
  DerivedValues& operator=(DerivedValues&& other) noexcept {
    if (this != &other) {
      auto taken = other.take();
      const std::lock_guard lock(mutex_);
      values_ = std::move(taken);
    }
    return *this;
  }

  // The kept value of type T, or `make()` kept. `make` runs outside the
  // lock (it may ask the table for other values); where two threads make
  // one at once, the first kept is the one both get.
  template <class T, class Make>
  std::shared_ptr<const T> get_or_make(const Make& make) const {
    if (auto kept = find(typeid(T))) return std::static_pointer_cast<const T>(std::move(kept));
    std::shared_ptr<const T> made = std::make_shared<const T>(make());
    return std::static_pointer_cast<const T>(keep(typeid(T), std::move(made)));
  }

 private:
  using Values = std::vector<std::pair<const std::type_info*, std::shared_ptr<const void>>>;
  std::shared_ptr<const void> find(const std::type_info& type) const;
  std::shared_ptr<const void> keep(const std::type_info& type,
                                   std::shared_ptr<const void> value) const;
  Values take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(values_, {});
  }
  mutable std::mutex mutex_;
  mutable Values values_;
};

struct ClassTable {
  // Copied, moved and destroyed out of line: made inline, they were
  // compiled again, every class's fields inlined, in each unit that holds a
  // table.
  ClassTable() = default;
  ClassTable(const ClassTable& other);
  ClassTable(ClassTable&& other) noexcept;
  ClassTable& operator=(const ClassTable& other);
  ClassTable& operator=(ClassTable&& other) noexcept;
  ~ClassTable();

  ClassList classes;                   // entry i has tag i + 12
  std::vector<PackedLineage> lineage;  // entry i for tag i + 12
  // The ancestries `lineage` places, shared by the table's copies.
  std::shared_ptr<const std::vector<std::uint16_t>> ancestries;
  FieldNumberingSlot numbering_slot;
  DerivedValues derived;
  std::uint64_t id = 0;  // unique per successful parse in this process, never 0
  // Positions in `classes` in name order, equal names by position: built
  // with a parsed table, so that a name it holds is found without a walk
  // over every class. A table put together by hand has none.
  std::vector<std::uint16_t> by_name;

  // Tag of the first class of that exact name.
  std::optional<std::uint16_t> tag_of(std::string_view name) const;
  bool derives_from(std::uint16_t tag, std::uint16_t base_tag) const;
  // Inline: the decoders ask for a class and its lineage for every object
  // they read, some ten million times on a large open. A class whose fields
  // could not be decoded on demand is one the table lacks.
  // The lineage is made on the ask: hold it in a variable of its own to
  // range over its ancestry (a range over the member of the one returned
  // outlives it).
  const ClassDef* class_def(std::uint16_t tag) const {
    if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= classes.size()) return nullptr;
    return classes.find(tag - kFirstClassTag);
  }
  // The class when its definition was decoded already: none else, and
  // nothing is decoded.
  const ClassDef* decoded_class_def(std::uint16_t tag) const {
    if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= classes.size()) return nullptr;
    return classes.find_decoded(tag - kFirstClassTag);
  }
  std::optional<ClassLineage> lineage_of(std::uint16_t tag) const {
    if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= lineage.size())
      return std::nullopt;
    const std::size_t i = tag - kFirstClassTag;
    const std::uint32_t begin = i == 0 ? 0 : lineage[i - 1].ancestry_end;
    return ClassLineage{
        std::span<const std::uint16_t>(ancestries->data() + begin, lineage[i].ancestry_end - begin),
        lineage[i].total_fields};
  }
  // The field numbering, made on the first ask (every class decoded).
  const FieldNumbering& numbering() const { return numbering_slot.get(classes); }
  std::optional<std::span<const std::uint32_t>> field_ids_of(std::uint16_t tag) const {
    const FieldIdLists& ids = numbering().class_field_ids;
    if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= ids.size())
      return std::nullopt;
    return ids[tag - kFirstClassTag];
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
// Takes the stream and indexes it: the classes' names, bases and field
// counts are read in one skim, which also writes the compact copy of the
// class records the table keeps instead of the stream, and each class's
// fields are decoded from the copy the first time it is asked for (see
// class_list.hpp), so that a file's open holds the copy and the few classes
// it uses rather than every class decoded. The classes, lineages and name
// order are those `parse_class_table` gives. A table too large to bound its
// names by its fields alone, or one whose class names the index cannot
// hold, is read whole, as `parse_class_table` reads it. `data` is left
// empty, also on failure.
RvtResult<ClassTable> parse_class_table_consuming(std::vector<std::uint8_t>&& data);

}  // namespace quelmar
