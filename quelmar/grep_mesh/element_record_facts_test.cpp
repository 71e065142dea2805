// How the element pass decodes a record for its facts: below the root only
// the objects its readers take values from keep theirs, and a shape the
// editor marked is read whole, its facets checked against the marking. The
// facts read from what the pass decodes are those of the whole record.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/element_info_reader.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"

namespace quelmar {
namespace {

using testing::field;
using testing::named;
using testing::RecordBuilder;
using testing::type_word;

constexpr std::uint64_t kShapeId = 40;

// Roots with shape data and without, each owning an object of geometry
// whose values no fact reads.
struct FactsSchema {
  std::shared_ptr<const ClassTable> table;
  std::uint16_t shape = 0, plain = 0, shape_data = 0, geometry = 0;
};

FactsSchema facts_schema() {
  testing::TableBuilder b;
  FactsSchema s;
  b.add("GRep", {});
  const auto element = b.add("Element", {field("m_id", type_word(4))});
  s.shape_data = b.add("ShapeData", {field(std::string(kShapeAppGuidField), type_word(8)),
                                     field(std::string(kShapeAppDataField), type_word(8)),
                                     field(std::string(kShapeCategoryField), type_word(4))});
  s.geometry = b.add("Geometry", {field("m_x", type_word(4))});
  s.shape = b.add(
      "DirectShape",
      {field(std::string(kShapeDataField), type_word(0, 2)), field("m_pGeometry", type_word(0, 2))},
      element);
  s.plain = b.add("PlainElement", {field("m_pGeometry", type_word(0, 2))}, element);
  s.table = std::make_shared<const ClassTable>(b.build());
  return s;
}

// The record's bytes: a root of class `root`, its shape data (for a class
// that has it) holding `guid` and `data`, and its geometry.
testing::Bytes facts_record_bytes(const FactsSchema& s, std::uint16_t root, const std::string& guid,
                                  const std::string& data) {
  RecordBuilder b;
  const auto at = b.reserve();
  FieldList fields{named("m_id", av::Int{static_cast<std::int64_t>(kShapeId)})};
  if (root == s.shape) {
    const auto shape_data =
        b.add(s.shape_data, {named(std::string(kShapeAppGuidField), av::Str{guid}),
                             named(std::string(kShapeAppDataField), av::Str{data}),
                             named(std::string(kShapeCategoryField), av::Int{-2000011})});
    fields.push_back(
        named(std::string(kShapeDataField), RecordBuilder::ptr(shape_data, s.shape_data)));
  }
  const auto geometry = b.add(s.geometry, {named("m_x", av::Int{7})});
  fields.push_back(named("m_pGeometry", RecordBuilder::ptr(geometry, s.geometry)));
  b.set(at, root, std::move(fields));
  auto bytes = encode_record_body(*s.table, OverrideLengths{}, b.finish());
  EXPECT_TRUE(bytes) << "the fixture encodes";
  return bytes.value_or(testing::Bytes{});
}

// A marked shape is read whole, whatever else the pass leaves without
// values; an unmarked one, and a root whose class holds no shape data, keep
// only what the facts read. Either way the facts are the whole record's.
TEST(ElementRecordFacts, OnlyAShapeTheEditorMarkedIsReadWhole) {
  const FactsSchema s = facts_schema();
  auto scan = GeometryScan::create(s.table);
  ASSERT_TRUE(scan);
  const std::string guid(kDirectShapeAppGuid);
  const std::string mark = std::string(kDirectShapeDataPrefix) + std::to_string(kShapeId);
  struct Case {
    const char* what;
    std::uint16_t root;
    std::string guid, data;
    bool whole;
  };
  const Case cases[] = {
      {"a shape the editor marked", s.shape, guid, mark, true},
      {"a marked shape with more after the mark", s.shape, guid, mark + ":1:x", true},
      {"a shape another application made", s.shape, "other", mark, false},
      {"a shape marked for another element", s.shape, guid, mark + "1", false},
      {"a root whose class has no shape data", s.plain, guid, mark, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::Bytes bytes = facts_record_bytes(s, c.root, c.guid, c.data);
    const RecordSpan span{kShapeId, 0, bytes.size(), 0};
    std::optional<ArenaDecodedRecord> decoded;
    const DecodedRecord& record = decode_record_for_facts(*scan, bytes, span, c.root, decoded);
    ASSERT_TRUE(record.root());
    EXPECT_FALSE(record.error);
    EXPECT_EQ(record.values == ObjectValues::RootAndClasses, !c.whole);
    ASSERT_EQ(record.objects.size(), c.root == s.shape ? 3u : 2u);
    // The geometry keeps its value only where the record was read whole.
    EXPECT_EQ(record.objects.back().object.fields.empty(), !c.whole);
    const ArenaDecodedRecord whole(*s.table, OverrideLengths{}, bytes, span, LongByteLists::LeftOut,
                                   NumberLists::Packed);
    const auto marking = read_direct_shape_app_data(record);
    const auto whole_marking = read_direct_shape_app_data(whole.record());
    EXPECT_EQ(marking.has_value(), whole_marking.has_value());
    EXPECT_EQ(marking.has_value(), c.whole);
    if (marking && whole_marking) EXPECT_EQ(marking->rest, whole_marking->rest);
    EXPECT_EQ(extract_element_info(record, *s.table, std::nullopt),
              extract_element_info(whole.record(), *s.table, std::nullopt));
  }
}

}  // namespace
}  // namespace quelmar
