#pragma once

// Test fixtures of the archive codec: class tables built in memory, and a
// generator of records that covers every base type code, container kind,
// pointer kind, embedded objects and override bytes.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar::testing {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t type_word(unsigned base, unsigned pointer = 0, unsigned container = 0) {
  return base | pointer << 8 | container << 12;
}

inline FieldDef field(std::string name, std::uint32_t type, std::optional<std::uint32_t> count = {},
                      std::optional<std::uint16_t> class_ref = {},
                      std::optional<FieldDef> element = {}) {
  FieldDef f;
  f.name = std::make_shared<const std::string>(std::move(name));
  f.type_code = type;
  f.count = count;
  f.class_ref = class_ref;
  if (element) f.element = std::make_unique<FieldDef>(std::move(*element));
  return f;
}

// The classes a test names, for the decode that keeps their objects' values
// alone.
class NamedClasses final : public ValuedClasses {
 public:
  explicit NamedClasses(std::vector<std::uint16_t> tags) : tags_(std::move(tags)) {}
  bool valued(std::uint16_t tag) const override {
    return std::ranges::find(tags_, tag) != tags_.end();
  }

 private:
  std::vector<std::uint16_t> tags_;
};

// Builds a class table as the class-table reader does: tags from 12 in
// order, one shared string per distinct field name, layouts from ancestry.
class TableBuilder {
 public:
  // The tag the next class will get.
  std::uint16_t next_tag() const { return static_cast<std::uint16_t>(classes_.size() + 12); }

  std::uint16_t add(std::string name, std::vector<FieldDef> fields,
                    std::optional<std::uint16_t> parent = {}) {
    ClassDef c;
    c.name = std::move(name);
    c.fields = std::move(fields);
    c.has_parent = parent.has_value();
    c.parent = parent.value_or(0);
    c.tag = next_tag();
    classes_.push_back(std::move(c));
    return classes_.back().tag;
  }

  ClassTable build() const {
    static std::atomic<std::uint64_t> next_id{1ull << 40};
    ClassTable t;
    t.classes = classes_;
    std::unordered_map<std::string, std::uint32_t> index_of;
    FieldNumbering numbering;
    for (ClassDef& c : t.classes) {
      std::vector<std::uint32_t> ids;
      for (FieldDef& f : c.fields) {
        auto [it, inserted] =
            index_of.try_emplace(*f.name, static_cast<std::uint32_t>(numbering.field_names.size()));
        if (inserted) {
          numbering.field_names.push_back(f.name);
        } else {
          f.name = numbering.field_names[it->second];
        }
        ids.push_back(it->second);
      }
      numbering.class_field_ids.push_back(ids);
    }
    t.numbering_slot.set(std::make_shared<const FieldNumbering>(std::move(numbering)));
    trace_lineages(t);
    t.id = next_id++;
    return t;
  }

 private:
  std::vector<ClassDef> classes_;
};

inline void put(Bytes& b, std::uint64_t v, unsigned n) {
  for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline ObjectField named(const std::string& name, ArchiveValue v) {
  return {std::make_shared<const std::string>(name), std::move(v)};
}

// A class table that uses every base code, container kind and pointer kind.
struct CoverageSchema {
  ClassTable table;
  std::uint16_t point = 0;    // embedded object: three f64
  std::uint16_t nested = 0;   // embeds a point and a compound of points
  std::uint16_t base = 0;     // root base class: scalars of every code
  std::uint16_t element = 0;  // derives from base: containers, pointers, embedded
  std::uint16_t leaf = 0;     // owned objects: a few scalars and a pointer on
  std::uint16_t blob_holder = 0;
  std::uint16_t empty = 0;  // no fields at all
};

inline CoverageSchema coverage_schema() {
  TableBuilder b;
  CoverageSchema s;
  s.point =
      b.add("XYZ", {field("x", type_word(7)), field("y", type_word(7)), field("z", type_word(7))});
  s.nested = b.add(
      "Frame", {field("m_origin", type_word(14), {}, s.point),
                field("m_axes", type_word(14, 0, 1), 2, s.point),
                field("m_more", type_word(13), {}, s.point, field("item", type_word(14, 0, 5)))});
  s.base = b.add(
      "ElementBase",
      {field("m_flag", type_word(1)), field("m_i8", type_word(2)), field("m_i16", type_word(3)),
       field("m_i32", type_word(4)), field("m_u32", type_word(5)), field("m_f32", type_word(6)),
       field("m_f64", type_word(7)), field("m_text", type_word(8)), field("m_guid", type_word(9)),
       field("m_u16", type_word(10)), field("m_i64", type_word(11))});
  s.leaf = b.next_tag() + 2;  // forward: leaf is added after element and blob_holder
  s.element = b.add(
      "Element",
      {field("m_name", type_word(8, 0, 6)), field("m_fixed", type_word(4, 0, 1), 3),
       field("m_counted", type_word(7, 0, 5)), field("m_other_list", type_word(3, 0, 2)),
       field("m_nested_list", type_word(13, 0, 5), {}, {}, field("inner", type_word(10, 0, 5))),
       field("m_frame", type_word(14), {}, s.nested),
       field("m_frames", type_word(14, 0, 5), {}, s.nested), field("m_owned", type_word(0, 1)),
       field("m_owned2", type_word(0, 2)), field("m_owned4", type_word(0, 4, 5)),
       field("m_ref", type_word(0, 3)), field("m_refs", type_word(0, 3, 5))},
      s.base);
  s.blob_holder =
      b.add("Holder", {field("m_blob", type_word(0, 1)), field("m_after", type_word(4))});
  s.leaf = b.add("Leaf", {field("m_value", type_word(4)), field("m_label", type_word(8)),
                          field("m_next", type_word(0, 1)), field("m_back", type_word(0, 3))});
  s.empty = b.add("Empty", {});
  s.table = b.build();
  return s;
}

}  // namespace quelmar::testing
