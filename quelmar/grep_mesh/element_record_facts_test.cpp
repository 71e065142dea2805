// How the element pass decodes a record for its facts: below the root only
// the objects its readers take values from keep theirs (but the value sets
// it reads from their bytes), and a shape the editor marked is read whole,
// its facets checked against the marking. The
// facts read from what the pass decodes are those of the whole record.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/access/instance_move_blocker.hpp"
#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/element_info_reader.hpp"
#include "quelmar/grep_mesh/element_placement.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/last_element_lists.hpp"
#include "quelmar/grep_mesh/left_value_sets.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/grep_mesh/value_set_layout.hpp"

namespace quelmar {
namespace {

using testing::field;
using testing::named;
using testing::RecordBuilder;
using testing::type_word;

constexpr std::uint64_t kShapeId = 40;

// Roots with shape data (their class's own or inherited) and without, each
// owning an object of geometry whose values no fact reads.
struct FactsSchema {
  std::shared_ptr<const ClassTable> table;
  std::uint16_t shape = 0, derived_shape = 0, plain = 0, shape_data = 0, geometry = 0;
  bool has_shape_data(std::uint16_t root) const { return root == shape || root == derived_shape; }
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
  s.derived_shape = b.add("DerivedShape", {}, s.shape);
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
  if (s.has_shape_data(root)) {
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
      {"a marked shape whose class inherits its shape data", s.derived_shape, guid, mark, true},
      {"a root whose class has no shape data", s.plain, guid, mark, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::Bytes bytes = facts_record_bytes(s, c.root, c.guid, c.data);
    const RecordSpan span{kShapeId, 0, bytes.size(), 0};
    std::optional<ArenaDecodedRecord> decoded;
    LeftValueSets left;
    const DecodedRecord& record =
        decode_record_for_facts(*scan, bytes, span, c.root, decoded, left);
    ASSERT_TRUE(record.root());
    EXPECT_FALSE(record.error);
    EXPECT_EQ(record.values == ObjectValues::RootAndClasses, !c.whole);
    ASSERT_EQ(record.objects.size(), s.has_shape_data(c.root) ? 3u : 2u);
    // The geometry keeps its value only where the record was read whole.
    EXPECT_EQ(record.objects.back().object.fields.empty(), !c.whole);
    const ArenaDecodedRecord whole(*s.table, OverrideLengths{}, bytes, span, LongByteLists::LeftOut,
                                   NumberLists::Packed);
    const auto marking = read_direct_shape_app_data(record);
    const auto whole_marking = read_direct_shape_app_data(whole.record());
    EXPECT_EQ(marking.has_value(), whole_marking.has_value());
    EXPECT_EQ(marking.has_value(), c.whole);
    if (marking && whole_marking) {
      EXPECT_EQ(marking->rest, whole_marking->rest);
    }
    EXPECT_EQ(extract_element_info(record, *s.table, std::nullopt),
              extract_element_info(whole.record(), *s.table, std::nullopt));
  }
}

// The classes a placed instance's record is made of: its element base, its
// instance information and the transform that holds its origin.
struct InstanceClasses {
  std::uint16_t element = 0, transform = 0, info = 0;

  static InstanceClasses add_to(testing::TableBuilder& b) {
    b.add("GRep", {});
    InstanceClasses c;
    c.element = b.add("Element", {field("m_id", type_word(4))});
    c.transform = b.add("Transform", {field("m_or", type_word(7, 0, 1), 3)});
    c.info = b.add("InstanceInfo",
                   {field(std::string(kInstanceTransformField), type_word(14), {}, c.transform)});
    return c;
  }

  // The pointer to an instance information placing the element at
  // (3, 4, 5), added to the record.
  ArchiveValue info_at_origin(RecordBuilder& rb) const {
    const auto at =
        rb.add(info, {named(std::string(kInstanceTransformField),
                            testing::obj({named("m_or", testing::point(3, 4, 5))}, transform))});
    return RecordBuilder::ptr(at, info);
  }
};

// The facts the pass reads of the record `bytes` of a drawn element of
// class `root`, its id among the instances drawn or not.
std::optional<ElementFacts> pass_facts(const std::shared_ptr<const ClassTable>& table,
                                       const testing::Bytes& bytes, std::uint16_t root,
                                       bool among_instances) {
  auto scan = GeometryScan::create(table);
  if (!scan) ADD_FAILURE() << "no scan of the table";
  if (!scan) return std::nullopt;
  if (among_instances) scan->instance_graphics.insert(static_cast<std::int64_t>(kShapeId));
  const std::vector<RecordSpan> spans{RecordSpan{kShapeId, 0, bytes.size(), 0}};
  ElementBatch batch;
  batch.candidates.push_back(ElementCandidate{&spans[0], root, false, true});
  decode_element_records(*scan, bytes, batch);
  if (batch.results.size() != 1) ADD_FAILURE() << "one result for the one record";
  if (batch.results.size() != 1) return std::nullopt;
  return std::move(batch.results[0]);
}

// A placed element is looked for among the movable instances only where
// its root's class declares the pointer to its instance information, told
// by the class once: an instance whose class inherits the pointer from a
// base must still be placed, its transform read through it, or a movable
// instance would silently lose its placement.
TEST(ElementRecordFacts, AnInstanceInheritingItsInfoPointerIsPlaced) {
  testing::TableBuilder b;
  const InstanceClasses classes = InstanceClasses::add_to(b);
  const auto placed = b.add("PlacedBase",
                            {field("m_instOrigin", type_word(7, 0, 1), 3),
                             field(std::string(kInstanceInfoField), type_word(0, 2))},
                            classes.element);
  const auto instance = b.add("FamilyInstance", {}, placed);
  const auto plain =
      b.add("PlainElement", {field("m_instOrigin", type_word(7, 0, 1), 3)}, classes.element);
  const auto table = std::make_shared<const ClassTable>(b.build());
  struct Case {
    const char* what;
    std::uint16_t root;
    bool among_instances;
    bool placed;
  };
  const Case cases[] = {
      {"an instance whose base declares the pointer", instance, true, true},
      {"the base's own record", placed, true, true},
      {"an instance not among the instances drawn", instance, false, false},
      {"a class without the pointer", plain, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder rb;
    const auto at = rb.reserve();
    FieldList fields{named("m_id", av::Int{static_cast<std::int64_t>(kShapeId)}),
                     named("m_instOrigin", testing::point(3, 4, 5))};
    if (c.root != plain)
      fields.push_back(named(std::string(kInstanceInfoField), classes.info_at_origin(rb)));
    rb.set(at, c.root, std::move(fields));
    const auto bytes = encode_record_body(*table, OverrideLengths{}, rb.finish());
    ASSERT_TRUE(bytes);
    const std::optional<ElementFacts> facts = pass_facts(table, *bytes, c.root, c.among_instances);
    ASSERT_TRUE(facts);
    ASSERT_EQ(facts->placement.has_value(), c.placed);
    if (c.placed) {
      const std::array<double, 4> expected{3, 4, 5, 0};
      EXPECT_EQ(*facts->placement, expected);
    }
  }
}

// What ties a drawn element to another or leaves it out, as the pass reads
// it from the root: a design option and a demolition phase only where they
// name an element (an unset or negative id names none), a family owner
// only where nothing else ties the element.
TEST(ElementRecordFacts, APlacedElementsTiesAreItsRootsSetIds) {
  testing::TableBuilder b;
  const InstanceClasses classes = InstanceClasses::add_to(b);
  const auto element_id = b.add("ElementId", {field("m_id", type_word(4))});
  // Every record stores each of them, unset (-1) where a case names none.
  constexpr std::array<const char*, 4> kNames{"m_famId", "m_ownerElemId", "m_demolishedPhaseId",
                                              "m_designOptionId"};
  std::vector<FieldDef> fields;
  for (const char* name : kNames) fields.push_back(field(name, type_word(14), {}, element_id));
  const auto placed = b.add("PlacedElement", std::move(fields), classes.element);
  const auto table = std::make_shared<const ClassTable>(b.build());
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::int64_t>> ids;
    std::optional<LeftOutReason> tie;
    std::optional<std::int64_t> owner_family, design_option;
  };
  const Case cases[] = {
      {"none set", {}, std::nullopt, std::nullopt, std::nullopt},
      {"a design option", {{"m_designOptionId", 6}}, std::nullopt, std::nullopt, 6},
      {"an unset design option",
       {{"m_designOptionId", -1}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"a demolition phase",
       {{"m_demolishedPhaseId", 9}},
       LeftOutReason::Demolished,
       std::nullopt,
       std::nullopt},
      {"a negative demolition phase",
       {{"m_demolishedPhaseId", -9}},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"a family alone", {{"m_famId", 5}}, LeftOutReason::Family, 5, std::nullopt},
      {"a family in a demolition phase",
       {{"m_famId", 5}, {"m_demolishedPhaseId", 9}, {"m_designOptionId", 6}},
       LeftOutReason::Family,
       std::nullopt,
       6},
      {"an owner element and a family",
       {{"m_famId", 5}, {"m_ownerElemId", 3}},
       LeftOutReason::Family,
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder rb;
    const auto at = rb.reserve();
    FieldList root{named("m_id", av::Int{static_cast<std::int64_t>(kShapeId)})};
    for (const char* name : kNames) {
      std::int64_t id = -1;
      for (const auto& [named_in_case, value] : c.ids)
        if (std::string_view(named_in_case) == name) id = value;
      root.push_back(named(name, testing::obj({named("m_id", av::Int{id})}, element_id)));
    }
    rb.set(at, placed, std::move(root));
    const auto bytes = encode_record_body(*table, OverrideLengths{}, rb.finish());
    ASSERT_TRUE(bytes) << bytes.error();
    const std::optional<ElementFacts> facts = pass_facts(table, *bytes, placed, false);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->not_placed_tie, c.tie);
    EXPECT_EQ(facts->owner_family, c.owner_family);
    EXPECT_EQ(facts->design_option, c.design_option);
  }
}

// An instance in a group or assembly is not placed: its group cells, in an
// object of their own, keep their values where the root's class declares
// the pointer to its instance information, and the move check finds the
// group there. A root without the pointer moves no instance, and its cells
// (a wall's) are read over without their values; its information is the
// whole record's either way.
TEST(ElementRecordFacts, GroupCellsKeepTheirValuesOnlyWhereTheyDecideAPlacement) {
  testing::TableBuilder b;
  const InstanceClasses classes = InstanceClasses::add_to(b);
  const auto membership = b.add("GroupMembership", {field("m_x", type_word(4))});
  const auto other = b.add("OtherCell", {field("m_x", type_word(4))});
  const auto cells = b.add("CellList", {field(std::string(kGroupCellsField), type_word(0, 2, 5))});
  const auto instance = b.add(
      "FamilyInstance",
      {field("m_instOrigin", type_word(7, 0, 1), 3),
       field(std::string(kInstanceInfoField), type_word(0, 2)), field("m_pCells", type_word(0, 2))},
      classes.element);
  const auto wall = b.add("Wall", {field("m_pCells", type_word(0, 2))}, classes.element);
  const auto table = std::make_shared<const ClassTable>(b.build());
  struct Case {
    const char* what;
    std::uint16_t root;
    std::uint16_t cell;  // the class the cells point to
    bool placed;
  };
  const Case cases[] = {
      {"an instance in a group", instance, membership, false},
      {"an instance whose cells name no group", instance, other, true},
      {"a wall in a group", wall, membership, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder rb;
    const auto at = rb.reserve();
    FieldList fields{named("m_id", av::Int{static_cast<std::int64_t>(kShapeId)})};
    if (c.root == instance) {
      fields.push_back(named("m_instOrigin", testing::point(3, 4, 5)));
      fields.push_back(named(std::string(kInstanceInfoField), classes.info_at_origin(rb)));
    }
    const auto cells_at = rb.reserve();
    const auto cell_at = rb.add(c.cell, {named("m_x", av::Int{1})});
    rb.set(cells_at, cells,
           {named(std::string(kGroupCellsField),
                  testing::list({RecordBuilder::ptr(cell_at, c.cell)}))});
    fields.push_back(named("m_pCells", RecordBuilder::ptr(cells_at, cells)));
    rb.set(at, c.root, std::move(fields));
    const auto bytes = encode_record_body(*table, OverrideLengths{}, rb.finish());
    ASSERT_TRUE(bytes) << bytes.error();
    const std::optional<ElementFacts> facts = pass_facts(table, *bytes, c.root, true);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->placement.has_value(), c.placed);
    auto scan = GeometryScan::create(table);
    ASSERT_TRUE(scan);
    const RecordSpan span{kShapeId, 0, bytes->size(), 0};
    std::optional<ArenaDecodedRecord> decoded;
    LeftValueSets left;
    const DecodedRecord& record =
        decode_record_for_facts(*scan, *bytes, span, c.root, decoded, left);
    ASSERT_TRUE(record.root());
    EXPECT_EQ(record.values, ObjectValues::RootAndClasses);
    bool cells_valued = false;
    for (const ObjectEntry& entry : record.objects)
      if (entry.object.tag == cells) cells_valued = !entry.object.fields.empty();
    EXPECT_EQ(cells_valued, c.root == instance);
    const ArenaDecodedRecord whole(*table, OverrideLengths{}, *bytes, span, LongByteLists::LeftOut,
                                   NumberLists::Packed);
    EXPECT_EQ(extract_element_info(record, *table, std::nullopt),
              extract_element_info(whole.record(), *table, std::nullopt));
    EXPECT_EQ(movable_placement(*table, record), movable_placement(*table, whole.record()));
  }
}

// An element's value sets of numbers keep no values in the pass's decode:
// their items are read from their bytes, and give the parameters the whole
// record's decoded items give. A record with a fault anywhere is read as it
// always was, its sets keeping their values.
TEST(ElementRecordFacts, ValueSetsOfNumbersAreReadFromTheirBytes) {
  testing::TableBuilder b;
  b.add("GRep", {});
  const auto element = b.add("Element", {field("m_id", type_word(4))});
  const auto element_id = b.add("ElementId", {field("m_id", type_word(4))});
  const auto item = b.add("ParamValueDouble", {field("m_value", type_word(7)),
                                               field("m_paramId", type_word(14), {}, element_id)});
  const auto set = b.add("ParamValueSetDouble",
                         {field(std::string(kValueSetItemsField), type_word(14, 0, 5), {}, item)});
  const auto geometry = b.add("Geometry", {field("m_x", type_word(4))});
  const auto placed = b.add(
      "PlacedElement",
      {field(std::string(kValueSets[0]), type_word(0, 2)), field("m_pGeometry", type_word(0, 2))},
      element);
  const auto table = std::make_shared<const ClassTable>(b.build());
  RecordBuilder rb;
  const auto at = rb.reserve();
  std::vector<ArchiveValue> items;
  for (const auto& [id, value] : {std::pair{-1001300, 2.5}, {-1001301, -0.0}, {77, 1e300}})
    items.push_back(
        testing::obj({named("m_value", av::F64{value}),
                      named("m_paramId", testing::obj({named("m_id", av::Int{id})}, element_id))},
                     item));
  const auto set_at = rb.add(set, {named(std::string(kValueSetItemsField), testing::list(items))});
  const auto geometry_at = rb.add(geometry, {named("m_x", av::Int{7})});
  rb.set(at, placed,
         {named("m_id", av::Int{static_cast<std::int64_t>(kShapeId)}),
          named(std::string(kValueSets[0]), RecordBuilder::ptr(set_at, set)),
          named("m_pGeometry", RecordBuilder::ptr(geometry_at, geometry))});
  const auto bytes = encode_record_body(*table, OverrideLengths{}, rb.finish());
  ASSERT_TRUE(bytes) << bytes.error();
  auto scan = GeometryScan::create(table);
  ASSERT_TRUE(scan);
  // Where the set's fields start, its items' count first.
  const ArenaDecodedRecord read(*table, OverrideLengths{}, *bytes,
                                RecordSpan{kShapeId, 0, bytes->size(), 0});
  ASSERT_EQ(read.record().spans.size(), 3u);
  const auto count_at = static_cast<std::size_t>(read.record().spans[1].start);
  ASSERT_EQ((*bytes)[count_at], 3);
  // Whole, cut inside the set's items, and cut inside the geometry after
  // the set; whole again with the set's count raised by one, which its
  // bytes do not hold, so that the record is read with the set's values, as
  // it always was. Each after a few bytes of the chunk before it, so that an
  // offset taken from the record's start and not the chunk's reads the
  // wrong bytes.
  struct Case {
    std::size_t cut;      // cut off the record's end
    std::size_t objects;  // the objects decoded before the fault
    bool count_raised;
  };
  constexpr std::size_t kBefore = 5;
  for (const auto& [cut, objects, count_raised] :
       {Case{0, 3, false}, Case{30, 1, false}, Case{2, 2, false}, Case{0, 3, true}}) {
    SCOPED_TRACE("cut by " + std::to_string(cut) + (count_raised ? ", count raised" : ""));
    testing::Bytes chunk(kBefore, 0xEE);
    chunk.insert(chunk.end(), bytes->begin(), bytes->end() - static_cast<std::ptrdiff_t>(cut));
    if (count_raised) {
      chunk[kBefore + count_at] = 4;
    }
    const RecordSpan span{kShapeId, kBefore, chunk.size() - kBefore, 0};
    std::optional<ArenaDecodedRecord> decoded;
    LeftValueSets left;
    const DecodedRecord& record =
        decode_record_for_facts(*scan, chunk, span, placed, decoded, left);
    ASSERT_TRUE(record.root());
    // As the decode with every fact object's values would read it.
    const FactObjectClasses::ForRoot valued = scan->fact_objects->for_root(placed);
    const ArenaDecodedRecord before(*table, OverrideLengths{}, chunk, span, LongByteLists::LeftOut,
                                    NumberLists::Packed, RecordReach::Whole, nullptr, &valued);
    ASSERT_TRUE(before.record().root());
    // Only a record without fault whose set reads from its bytes leaves it
    // without its values; one cut inside the set ends before it.
    const bool from_bytes = cut == 0 && !count_raised;
    EXPECT_EQ(left.any(), from_bytes);
    const ElementInfo info = extract_element_info(record, *table, ElementInfoClasses{}, &left);
    EXPECT_EQ(info, extract_element_info(before.record(), *table, ElementInfoClasses{}));
    if (count_raised) continue;
    EXPECT_EQ(record.error.has_value(), cut != 0);
    EXPECT_EQ(record.objects.size(), objects);
    if (record.objects.size() > 1) {
      EXPECT_EQ(record.objects[1].object.fields.empty(), from_bytes);
      EXPECT_EQ(left.left_at(record, 1), from_bytes);
    }
    if (cut != 0) continue;
    ASSERT_EQ(info.params.size(), 3u);
    EXPECT_EQ(info.params.items()[1].first, -1001301);
    EXPECT_TRUE(
        std::signbit(std::get<ParamValue::Double>(info.params.items()[1].second.value).value));
    // Without being told of it, a set left without values gives nothing.
    EXPECT_TRUE(extract_element_info(record, *table, ElementInfoClasses{}).params.empty());
  }
}

// Elements read in turn, as the pass reads them, each read as it is alone:
// a set of the very bytes of the one before it takes that one's items only
// at the same place among the parameters, and none is taken from a floor,
// whose list lost its stored room bounding after its sets were read, nor
// from an element read since that had no such set, or one decoded from its
// values: the items at the set's place are then another set's.
TEST(ElementRecordFacts, ACopysValueSetsOfTheSameBytesReadAsTheirOwn) {
  testing::TableBuilder b;
  b.add("GRep", {});
  const auto element = b.add("Element", {field("m_id", type_word(4))});
  const auto element_id = b.add("ElementId", {field("m_id", type_word(4))});
  // A set of numbers, one of integers and one of ids, each of its own
  // items, and one of texts, which no layout reads.
  std::array<std::uint16_t, 4> sets{};
  const std::array<std::uint16_t, 4> value_words{7, 4, 14, 8};
  constexpr std::size_t kTexts = 3;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const auto item =
        b.add("ParamValue" + std::to_string(k),
              {field("m_value", type_word(value_words[k]), {},
                     k == 2 ? std::optional<std::uint16_t>(element_id) : std::nullopt),
               field("m_paramId", type_word(14), {}, element_id)});
    sets[k] = b.add("ParamValueSet" + std::to_string(k),
                    {field(std::string(kValueSetItemsField), type_word(14, 0, 5), {}, item)});
  }
  const std::array<std::size_t, 3> set_fields{0, 1, 3};  // their places in `kValueSets`
  const auto root_fields = [&] {
    std::vector<FieldDef> fields;
    for (const std::size_t k : set_fields)
      fields.push_back(field(std::string(kValueSets[k]), type_word(0, 2)));
    return fields;
  };
  const auto placed = b.add("PlacedElement", root_fields(), element);
  const auto floor = b.add("Floor", root_fields(), element);
  const auto table = std::make_shared<const ClassTable>(b.build());
  auto scan = GeometryScan::create(table);
  ASSERT_TRUE(scan);
  using Items = std::vector<std::pair<std::int64_t, std::int64_t>>;  // id, value
  struct Element {
    const char* what;
    // None: the root's pointer to a set of the kind is null.
    std::optional<Items> numbers, integers, ids;
    bool floor = false;
    // The integers kept as texts, in a set of the texts' class: decoded
    // from its values.
    bool integers_as_texts = false;
    const std::optional<Items>& set(std::size_t k) const {
      return k == 0 ? numbers : k == 1 ? integers : ids;
    }
  };
  const auto bytes_of = [&](const Element& e) {
    RecordBuilder rb;
    const auto at = rb.reserve();
    FieldList fields{named("m_id", av::Int{static_cast<std::int64_t>(kShapeId)})};
    for (std::size_t k = 0; k < set_fields.size(); ++k) {
      const std::string set_field(kValueSets[set_fields[k]]);
      if (!e.set(k)) {
        fields.push_back(named(set_field, av::Null{}));
        continue;
      }
      const bool texts = k == 1 && e.integers_as_texts;
      const std::uint16_t set_class = sets[texts ? kTexts : k];
      const auto item_class = table->class_def(set_class)->fields[0].class_ref.value();
      std::vector<ArchiveValue> items;
      for (const auto& [id, value] : *e.set(k)) {
        const ArchiveValue stored = texts    ? ArchiveValue{av::Str{std::to_string(value)}}
                                    : k == 0 ? ArchiveValue{av::F64{static_cast<double>(value)}}
                                    : k == 1
                                        ? ArchiveValue{av::Int{value}}
                                        : testing::obj({named("m_id", av::Int{value})}, element_id);
        items.push_back(testing::obj(
            {named("m_value", stored),
             named("m_paramId", testing::obj({named("m_id", av::Int{id})}, element_id))},
            item_class));
      }
      const auto set_at =
          rb.add(set_class, {named(std::string(kValueSetItemsField), testing::list(items))});
      fields.push_back(named(set_field, RecordBuilder::ptr(set_at, set_class)));
    }
    rb.set(at, e.floor ? floor : placed, std::move(fields));
    auto bytes = encode_record_body(*table, OverrideLengths{}, rb.finish());
    EXPECT_TRUE(bytes) << "the fixture encodes";
    return bytes.value_or(testing::Bytes{});
  };
  const Items numbers{{-10, 1}, {-11, 2}};
  const Items integers{{-20, 3}};
  const Items ids{{-30, 9}};
  const Items bounding{{kWallAttrRoomBounding, 1}, {-21, 4}};
  const Element a{"the first", numbers, integers, ids};
  const Element sequence[] = {
      a,
      {"a copy", numbers, integers, ids},
      {"another number", Items{{-10, 1}, {-11, 5}}, integers, ids},
      a,
      // The integers' bytes as before, but one item earlier among the
      // parameters: the item at their place in the list before is a number.
      {"a number fewer before the same integers", Items{{-10, 1}}, integers, ids},
      a,
      {"a set fewer before the same ids", numbers, Items{}, ids},
      a,
      {"a floor, its stored room bounding dropped", numbers, bounding, ids, true},
      {"the floor's sets under another class", numbers, bounding, ids},
      {"a copy of that", numbers, bounding, ids},
      {"none", Items{}, Items{}, Items{}},
      {"a copy of the one before none", numbers, bounding, ids},
      a,
      {"another id", numbers, integers, Items{{-30, 8}}},
      {"a copy", numbers, integers, Items{{-30, 8}}},
      // No set of integers: the ids' item lies where the integers' did, and
      // a copy of the first must not take it for its integer.
      {"no integers, an id at their place", numbers, std::nullopt, ids},
      a,
      // The same at the integers' place, a set read from its values.
      {"the integers as texts", numbers, integers, ids, false, true},
      a,
  };
  LastElementLists last;
  const ElementInfoClasses classes{std::nullopt, std::nullopt, &last};
  ElementInfo before;
  for (const Element& e : sequence) {
    SCOPED_TRACE(e.what);
    const testing::Bytes bytes = bytes_of(e);
    const RecordSpan span{kShapeId, 0, bytes.size(), 0};
    std::optional<ArenaDecodedRecord> decoded;
    LeftValueSets left;
    // Decoded as the placed element's: the pass reads a floor's record
    // whole, and here its sets are left as any other class's.
    const DecodedRecord& record =
        decode_record_for_facts(*scan, bytes, span, placed, decoded, left);
    ASSERT_TRUE(record.root());
    EXPECT_TRUE(left.any());
    const ElementInfo alone = extract_element_info(record, *table, ElementInfoClasses{}, &left);
    const ElementInfo info = extract_element_info(record, *table, classes, &left);
    EXPECT_EQ(info, alone);
    EXPECT_EQ(!info.params.empty() && info.params.shares_with(before.params),
              !info.params.empty() && info.params == before.params);
    if (!info.params.empty()) before = info;
  }
}

// The layouts kept are so many: a class of value set met past them has
// none, and its sets keep their values in the decode, giving the
// parameters a set read from its bytes gives.
TEST(ElementRecordFacts, ValueSetsPastTheLayoutsKeptAreDecoded) {
  testing::TableBuilder b;
  b.add("GRep", {});
  const auto element = b.add("Element", {field("m_id", type_word(4))});
  const auto element_id = b.add("ElementId", {field("m_id", type_word(4))});
  std::vector<std::uint16_t> sets;
  for (std::size_t i = 0; i <= ValueSetLayouts::kMostLayouts; ++i) {
    const auto item =
        b.add("ParamValue" + std::to_string(i),
              {field("m_value", type_word(7)), field("m_paramId", type_word(14), {}, element_id)});
    sets.push_back(b.add("ParamValueSet" + std::to_string(i),
                         {field(std::string(kValueSetItemsField), type_word(14, 0, 5), {}, item)}));
  }
  const auto placed =
      b.add("PlacedElement", {field(std::string(kValueSets[0]), type_word(0, 2))}, element);
  const auto table = std::make_shared<const ClassTable>(b.build());
  auto scan = GeometryScan::create(table);
  ASSERT_TRUE(scan);
  for (std::size_t i = 0; i < ValueSetLayouts::kMostLayouts; ++i)
    ASSERT_TRUE(scan->value_set_layouts->of_class(sets[i])) << i;
  const std::uint16_t past = sets.back();
  EXPECT_FALSE(scan->value_set_layouts->of_class(past));
  for (const std::uint16_t set : {sets.front(), past}) {
    SCOPED_TRACE(set == past ? "past the layouts kept" : "of a layout kept");
    RecordBuilder rb;
    const auto at = rb.reserve();
    std::vector<ArchiveValue> items;
    for (const auto& [id, value] : {std::pair{-1001300, 2.5}, {77, -4.0}})
      items.push_back(
          testing::obj({named("m_value", av::F64{value}),
                        named("m_paramId", testing::obj({named("m_id", av::Int{id})}, element_id))},
                       table->class_def(set)->fields[0].class_ref.value()));
    const auto set_at =
        rb.add(set, {named(std::string(kValueSetItemsField), testing::list(items))});
    rb.set(at, placed,
           {named("m_id", av::Int{static_cast<std::int64_t>(kShapeId)}),
            named(std::string(kValueSets[0]), RecordBuilder::ptr(set_at, set))});
    const auto bytes = encode_record_body(*table, OverrideLengths{}, rb.finish());
    ASSERT_TRUE(bytes) << bytes.error();
    const RecordSpan span{kShapeId, 0, bytes->size(), 0};
    std::optional<ArenaDecodedRecord> decoded;
    LeftValueSets left;
    const DecodedRecord& record =
        decode_record_for_facts(*scan, *bytes, span, placed, decoded, left);
    ASSERT_TRUE(record.root());
    ASSERT_FALSE(record.error);
    ASSERT_EQ(record.objects.size(), 2u);
    EXPECT_EQ(left.any(), set != past);
    EXPECT_EQ(record.objects[1].object.fields.empty(), set != past);
    const ElementInfo info = extract_element_info(record, *table, ElementInfoClasses{}, &left);
    ASSERT_EQ(info.params.size(), 2u);
    EXPECT_EQ(info.params.items()[0].first, -1001300);
    EXPECT_EQ(info.params.items()[1].first, 77);
  }
}

// The mark is read from the first object that holds it, the root's own
// first; the decode notes whether it kept the values of a class that can
// hold one, and where it kept none the information finds the mark the whole
// record gives without looking through the objects. A note it did not make
// (sets left by a reader that told no classes apart) leaves every object to
// be looked at.
TEST(ElementRecordFacts, TheMarkIsFoundWhereverTheDecodeKeptAClassThatHoldsIt) {
  testing::TableBuilder b;
  b.add("GRep", {});
  const auto element = b.add("Element", {field("m_id", type_word(4))});
  const auto note = b.add("Note", {field(std::string(kMarkField), type_word(8))});
  const auto geometry = b.add("Geometry", {field("m_x", type_word(4))});
  const auto placed =
      b.add("PlacedElement",
            {field("m_pNote", type_word(0, 2)), field("m_pGeometry", type_word(0, 2))}, element);
  const auto marked =
      b.add("MarkedElement", {field(std::string(kMarkField), type_word(8))}, placed);
  const auto table = std::make_shared<const ClassTable>(b.build());
  auto scan = GeometryScan::create(table);
  ASSERT_TRUE(scan);
  ASSERT_TRUE(scan->fact_objects);
  struct Case {
    const char* what;
    std::uint16_t root;
    std::optional<std::string> root_mark;
    std::optional<std::string> note_mark;  // none: the root's note pointer leads to geometry
    std::optional<std::string> mark;
    bool holder_kept;
  };
  const Case cases[] = {
      {"a note's mark", placed, std::nullopt, "N-1", "N-1", true},
      {"a note whose mark is empty", placed, std::nullopt, "", "", true},
      {"no object that can hold one", placed, std::nullopt, std::nullopt, std::nullopt, false},
      {"the root's own, with no note", marked, "R-1", std::nullopt, "R-1", false},
      {"the root's before a note's", marked, "R-1", "N-1", "R-1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder rb;
    const auto at = rb.reserve();
    FieldList fields{named("m_id", av::Int{static_cast<std::int64_t>(kShapeId)})};
    if (c.note_mark) {
      const auto note_at = rb.add(note, {named(std::string(kMarkField), av::Str{*c.note_mark})});
      fields.push_back(named("m_pNote", RecordBuilder::ptr(note_at, note)));
    } else {
      const auto other_at = rb.add(geometry, {named("m_x", av::Int{8})});
      fields.push_back(named("m_pNote", RecordBuilder::ptr(other_at, geometry)));
    }
    fields.push_back(named(
        "m_pGeometry", RecordBuilder::ptr(rb.add(geometry, {named("m_x", av::Int{7})}), geometry)));
    if (c.root_mark) fields.push_back(named(std::string(kMarkField), av::Str{*c.root_mark}));
    rb.set(at, c.root, std::move(fields));
    const auto bytes = encode_record_body(*table, OverrideLengths{}, rb.finish());
    ASSERT_TRUE(bytes) << bytes.error();
    const RecordSpan span{kShapeId, 0, bytes->size(), 0};
    std::optional<ArenaDecodedRecord> decoded;
    LeftValueSets left;
    const DecodedRecord& record =
        decode_record_for_facts(*scan, *bytes, span, c.root, decoded, left);
    ASSERT_TRUE(record.root());
    ASSERT_FALSE(record.error);
    EXPECT_EQ(record.values, ObjectValues::RootAndClasses);
    EXPECT_EQ(left.may_hold_mark(), c.holder_kept);
    const ArenaDecodedRecord whole(*table, OverrideLengths{}, *bytes, span, LongByteLists::LeftOut,
                                   NumberLists::Packed);
    const ElementInfoClasses classes{.mark_holders = scan->fact_objects->holders_of(kMarkField)};
    const ElementInfo info = extract_element_info(record, *table, classes, &left);
    const ElementInfo unnoted = extract_element_info(record, *table, classes, nullptr);
    EXPECT_EQ(info, extract_element_info(whole.record(), *table, std::nullopt));
    EXPECT_EQ(info, unnoted);
    const auto found = std::ranges::find(info.params.items(), kAllModelMark,
                                         &std::pair<std::int64_t, ParamValue>::first);
    ASSERT_EQ(found != info.params.items().end(), c.mark.has_value());
    if (c.mark) {
      EXPECT_EQ(std::get<ParamValue::Text>(found->second.value).value, *c.mark);
    }
  }
  // Sets noted by no decode leave every object to be looked at.
  EXPECT_TRUE(LeftValueSets{}.may_hold_mark());
}

}  // namespace
}  // namespace quelmar
