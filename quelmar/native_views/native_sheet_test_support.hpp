#pragma once

// Fixtures of the sheet visitor tests: a small class table with the classes
// the visitors name (their roots hold plain scalar fields, so records of
// them are encoded with the archive encoder), batches of such records, and
// decoded records assembled by hand for the readers that follow pointers.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/native_views/visit_imports.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar::native_sheet::testing {

using quelmar::ArchiveValue;
using quelmar::ObjectField;
using quelmar::testing::field;
using quelmar::testing::type_word;
namespace av = quelmar::av;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kBool = 1, kI32 = 4, kI64 = 11, kText = 8;

struct SheetSchema {
  ClassTable table;
  std::uint16_t independent_tag = 0, room_tag = 0, room = 0, gstyle = 0, grid = 0,
                grid_attributes = 0, legend = 0, symbol = 0, family = 0, material = 0, units = 0,
                other = 0;
};

// Every class derives from "Element": m_id, m_famId, m_moribund, m_ownerDBViewId.
inline SheetSchema sheet_schema() {
  quelmar::testing::TableBuilder b;
  SheetSchema s;
  const std::uint16_t element =
      b.add("Element",
            {field("m_id", type_word(kI64)), field("m_famId", type_word(kI64)),
             field("m_moribund", type_word(kBool)), field("m_ownerDBViewId", type_word(kI64))});
  s.independent_tag = b.add("IndependentTag", {field("m_symbolId", type_word(kI64))}, element);
  s.room_tag =
      b.add("RoomTag",
            {field("m_symbolId", type_word(kI64)), field("m_taggedRoomElemId", type_word(kI64))},
            element);
  s.room = b.add("RoomElem",
                 {field("m_levelId", type_word(kI64)), field("m_cachedCircuitId", type_word(kI64))},
                 element);
  s.gstyle = b.add("GStyleElem",
                   {field("m_categoryId", type_word(kI64)), field("m_gstyleType", type_word(kI32))},
                   element);
  s.grid = b.add("Grid",
                 {field("m_text", type_word(kText)), field("m_attrId", type_word(kI64)),
                  field("m_unplacedOwnerId", type_word(kI64))},
                 element);
  s.grid_attributes =
      b.add("GridAttributes",
            {field("m_centerSegmentStyle", type_word(kI32)),
             field("m_bubbleLocInElev", type_word(kI32)), field("m_familyTagId", type_word(kI64))},
            element);
  s.legend = b.add("ColorFillLegend", {field("m_idSchemeCategory", type_word(kI64))}, element);
  s.symbol = b.add("FamilySymbol", {field("m_familyId", type_word(kI64))}, element);
  s.family = b.add("Family", {field("m_categoryId", type_word(kI64))}, element);
  s.material = b.add("MaterialElem", {}, element);
  s.units = b.add("UnitsElem", {}, element);
  s.other = b.add("Other", {}, element);
  s.table = b.build();
  return s;
}

inline ObjectField named(const std::string& name, ArchiveValue value) {
  return quelmar::testing::named(name, std::move(value));
}
inline ArchiveValue int_value(std::int64_t v) { return av::Int{v}; }
inline ArchiveValue ptr(std::uint32_t index = 0xFFFFFFFF, std::uint16_t tag = 12) {
  return av::Ptr{index, tag};
}
inline ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }

// The fields of the class in table order with the given values; any other
// field of the layout gets 0 (false, "").
inline Object object_of(const ClassTable& table, std::uint16_t tag,
                        std::initializer_list<std::pair<std::string, ArchiveValue>> values) {
  Object o;
  o.tag = tag;
  for (const std::uint16_t t : table.ancestry(tag)) {
    for (const quelmar::FieldDef& f : table.class_def(t)->fields) {
      ArchiveValue v = (f.type_code & 0xFF) == kBool   ? ArchiveValue(av::Bool{false})
                       : (f.type_code & 0xFF) == kText ? ArchiveValue(av::Str{""})
                                                       : ArchiveValue(av::Int{0});
      for (const auto& [name, value] : values)
        if (name == f.name_text()) v = value;
      o.fields.push_back({f.name, std::move(v)});
    }
  }
  return o;
}

// A project element of the class: m_id = id, m_famId = -1, plus `values`.
inline Object element_of(const ClassTable& table, std::uint16_t tag, std::int64_t id,
                         std::initializer_list<std::pair<std::string, ArchiveValue>> values = {}) {
  Object o = object_of(table, tag, values);
  for (ObjectField& f : o.fields) {
    if (f.name_text() == "m_id") f.value = av::Int{id};
    if (f.name_text() == "m_famId") f.value = av::Int{-1};
  }
  for (const auto& [name, value] : values)
    for (ObjectField& f : o.fields)
      if (f.name_text() == name) f.value = value;
  return o;
}

// A record body: the class tag, then the root object as the encoder writes it.
inline Bytes body_of(const ClassTable& table, const Object& root) {
  static const quelmar::OverrideLengths kNone;
  auto encoded = quelmar::encode_object_to_vec(table, kNone, root);
  EXPECT_TRUE(encoded.has_value()) << (encoded ? "" : encoded.error());
  Bytes body(2);
  body[0] = static_cast<std::uint8_t>(root.tag);
  body[1] = static_cast<std::uint8_t>(root.tag >> 8);
  if (encoded) body.insert(body.end(), encoded->begin(), encoded->end());
  return body;
}

// Tagged records in order, closed by the end record.
inline Bytes batch_of(const std::vector<std::pair<std::uint64_t, Bytes>>& records,
                      unsigned id_width) {
  Bytes out;
  for (const auto& [id, body] : records) quelmar::append_record(out, id, body, id_width, false);
  quelmar::append_end_record(out, id_width, false);
  return out;
}

// One object of a hand-made record with the positions its owning pointers
// lead to, in pointer order.
struct RecordObject {
  Object object;
  std::vector<std::uint64_t> targets;
};

inline DecodedRecord record_of(std::vector<RecordObject> objects) {
  DecodedRecord rec;
  for (RecordObject& o : objects) {
    rec.objects.push_back({std::nullopt, std::move(o.object)});
    rec.pointer_targets.push_back(std::move(o.targets));
    rec.children.emplace_back();
    rec.spans.push_back({});
  }
  return rec;
}

inline Object plain(std::uint16_t tag, FieldList fields) {
  Object o;
  o.tag = tag;
  o.fields = std::move(fields);
  return o;
}

}  // namespace quelmar::native_sheet::testing
