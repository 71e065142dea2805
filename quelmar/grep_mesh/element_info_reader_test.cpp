// Element information as the element pass reads it: the wall axis (ends in
// stored order, level and long enough), which fields are wall-only, the
// references with the placed symbol first, parameter values from the value
// sets, the mark, the derived room bounding of floors and the phases.

#include "quelmar/grep_mesh/element_info_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"
#include "quelmar/grep_mesh/last_element_lists.hpp"
#include "quelmar/grep_mesh/wall_record_readers.hpp"

namespace quelmar {
namespace {

using testing::boolean;
using testing::compact_number_lists;
using testing::integer;
using testing::list;
using testing::named;
using testing::num;
using testing::obj;
using testing::point;
using testing::RecordBuilder;
using testing::TableBuilder;
using testing::text;

struct Schema {
  std::uint16_t element, wall, swall, floor, line, driver, info, value_set, cell;
  ClassTable table;
};

Schema schema() {
  TableBuilder b;
  Schema s{};
  s.element = b.add("Element", {});
  s.wall = b.add("VWall", {}, s.element);
  s.swall = b.add("SWall", {}, s.element);  // a wall by name, not by ancestry
  s.floor = b.add("Floor", {}, s.element);
  s.line = b.add("GLine", {});
  s.driver = b.add("CurveDriver", {});
  s.info = b.add("InstanceInfo", {});
  s.value_set = b.add("ParamValueSet", {});
  s.cell = b.add("AnalyticalSpaceBoundingCell", {});
  s.table = b.build();
  return s;
}

ArchiveValue id(std::int64_t value) { return obj({named("m_id", integer(value))}); }

// A wall of class `tag` on the line origin + t · direction, t0 to t1.
DecodedRecord wall(const Schema& s, std::uint16_t tag, std::array<double, 3> direction, double t0,
                   double t1, FieldList extra = {}, std::array<double, 3> origin = {1, 2, 3}) {
  RecordBuilder b;
  const auto root = b.reserve();
  const auto driver = b.reserve();
  const auto line =
      b.add(s.line, {named("m_origin", point(origin[0], origin[1], origin[2])),
                     named("m_dirVec", point(direction[0], direction[1], direction[2])),
                     named("m_endParams", list({num(t0), num(t1)}))});
  b.set(driver, s.driver, {named("m_pCrv", RecordBuilder::ptr(line))});
  FieldList fields{named("m_id", id(40)), named("m_pCurveDriver", RecordBuilder::ptr(driver)),
                   named("m_isFlipped", boolean(true))};
  for (auto& f : extra) fields.push_back(std::move(f));
  b.set(root, tag, std::move(fields));
  return b.finish();
}

TEST(ElementInfo, WallAxisKeepsStoredEndOrderAndNeedsALevelLongLine) {
  const Schema s = schema();
  const ElementInfo reversed =
      extract_element_info(wall(s, s.wall, {1, 0, 0}, 2, 1), s.table, s.wall);
  ASSERT_TRUE(reversed.wall_axis);
  EXPECT_EQ((*reversed.wall_axis)[0], (std::array<double, 3>{3, 2, 3}));
  EXPECT_EQ((*reversed.wall_axis)[1], (std::array<double, 3>{2, 2, 3}));
  // A direction of length 2 doubles the distance: no normalisation.
  const ElementInfo doubled =
      extract_element_info(wall(s, s.wall, {2, 0, 0}, 0, 1), s.table, s.wall);
  ASSERT_TRUE(doubled.wall_axis);
  EXPECT_EQ((*doubled.wall_axis)[1][0], 3);
  struct Case {
    const char* why;
    std::array<double, 3> direction;
    double t1;
  };
  for (const Case& c :
       {Case{"sloped by 1e-6", {1, 0, 1e-6}, 1}, Case{"exactly 0.05 ft", {1, 0, 0}, 0.05}})
    EXPECT_FALSE(
        extract_element_info(wall(s, s.wall, c.direction, 0, c.t1, {}, {0, 0, 0}), s.table, s.wall)
            .wall_axis)
        << c.why;
}

// A record decoded with compact number lists (the element pass asks for
// them) gives the same information: the ends of the axis, and the empty
// number lists an isolated wall is recognised by.
TEST(ElementInfo, ACompactlyDecodedWallReadsAlike) {
  const Schema s = schema();
  DecodedRecord isolated =
      wall(s, s.wall, {1, 0, 0}, 0, 4,
           {named("m_locked", boolean(false)), named("m_moribund", boolean(false)),
            named("m_constrInfo", ArchiveValue(av::Numbers{}))});
  isolated.objects[1].object.fields.push_back(named("m_midParams", ArchiveValue(av::Numbers{})));
  const ElementInfo info = extract_element_info(isolated, s.table, s.wall);
  ASSERT_TRUE(info.wall_axis);
  EXPECT_EQ((*info.wall_axis)[1], (std::array<double, 3>{5, 2, 3}));
  EXPECT_EQ(info.native_wall_isolated, true);
  for (const DecodedRecord& record :
       {isolated, wall(s, s.wall, {1, 0, 0}, 2, 1), wall(s, s.swall, {1, 0, 1e-6}, 0, 1)})
    EXPECT_EQ(extract_element_info(compact_number_lists(record), s.table, s.wall),
              extract_element_info(record, s.table, s.wall));
}

// An isolated wall is one whose root's embedding, defining faces and host
// data are all empty, its last field of each name deciding, however far
// apart the fields lie among the root's: read in the information's one pass
// over the root, each as the straight-wall test reads it alone.
TEST(ElementInfo, AWallsEmbeddingFacesAndHostDataDecideItIsolated) {
  const Schema s = schema();
  struct Case {
    const char* what;
    FieldList extra;
    bool isolated;
  };
  const auto filled = [] { return list({integer(1)}); };
  const std::vector<Case> cases{
      {"none of them", {}, true},
      {"all three empty",
       {named("m_embeddedTo", list({})), named("m_oDefiningFaceRefs", ArchiveValue(av::Null{})),
        named("m_hostObjMiscData", ArchiveValue(av::Numbers{}))},
       true},
      {"embedded", {named("m_embeddedTo", filled())}, false},
      {"on defining faces", {named("m_oDefiningFaceRefs", filled())}, false},
      {"with host data", {named("m_hostObjMiscData", filled())}, false},
      {"embedded, then not: the last decides",
       {named("m_embeddedTo", filled()), named("m_isFlipped", boolean(false)),
        named("m_embeddedTo", list({}))},
       true},
      {"not, then embedded",
       {named("m_embeddedTo", list({})), named("m_embeddedTo", filled())},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FieldList fields{named("m_locked", boolean(false)), named("m_moribund", boolean(false)),
                     named("m_constrInfo", ArchiveValue(av::Numbers{}))};
    for (const ObjectField& f : c.extra) fields.push_back(f);
    const DecodedRecord record = wall(s, s.wall, {1, 0, 0}, 0, 4, std::move(fields));
    const ElementInfo info = extract_element_info(record, s.table, s.wall);
    EXPECT_EQ(info.native_wall_isolated, c.isolated);
    EXPECT_EQ(independent_straight_wall(s.table, record).has_value(), c.isolated);
  }
}

// A wall's line is read once for its axis and its straight-wall test, and
// each judges it its own way: the axis takes the end parameters only as the
// list's own two finite numbers and any direction, the test takes two
// numbers however nested but only a horizontal unit direction, and neither
// takes a line of another class or a driver that leads to none. Each case
// reads as the test reads the wall alone.
TEST(ElementInfo, AWallsLineIsReadOnceAndJudgedByEachReader) {
  const Schema s = schema();
  struct Case {
    const char* what;
    std::uint16_t line_class;
    std::array<double, 3> direction;
    ArchiveValue ends;
    bool line_pointed;
    bool axis;
    bool isolated;
  };
  const std::vector<Case> cases{
      {"a plain straight wall", s.line, {1, 0, 0}, list({num(0), num(4)}), true, true, true},
      {"ends nested a level deeper",
       s.line,
       {1, 0, 0},
       list({list({num(0)}), list({num(4)})}),
       true,
       false,
       true},
      {"a direction of length 2", s.line, {2, 0, 0}, list({num(0), num(4)}), true, true, false},
      {"ends in falling order", s.line, {1, 0, 0}, list({num(4), num(0)}), true, true, false},
      {"an infinite end",
       s.line,
       {1, 0, 0},
       list({num(0), num(std::numeric_limits<double>::infinity())}),
       true,
       false,
       false},
      {"a line of another class", s.driver, {1, 0, 0}, list({num(0), num(4)}), true, false, false},
      {"a driver that leads to no line",
       s.line,
       {1, 0, 0},
       list({num(0), num(4)}),
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder b;
    const auto root = b.reserve();
    const auto driver = b.reserve();
    const auto line = b.add(
        c.line_class, {named("m_origin", point(1, 2, 3)),
                       named("m_dirVec", point(c.direction[0], c.direction[1], c.direction[2])),
                       named("m_endParams", c.ends)});
    b.set(driver, s.driver,
          {named(c.line_pointed ? "m_pCrv" : "m_pOther", RecordBuilder::ptr(line))});
    b.set(root, s.wall,
          {named("m_id", id(40)), named("m_pCurveDriver", RecordBuilder::ptr(driver)),
           named("m_locked", boolean(false)), named("m_moribund", boolean(false)),
           named("m_constrInfo", ArchiveValue(av::Numbers{}))});
    const DecodedRecord record = b.finish();
    const ElementInfo info = extract_element_info(record, s.table, s.wall);
    EXPECT_EQ(info.wall_axis.has_value(), c.axis);
    EXPECT_EQ(info.native_wall_isolated, c.isolated);
    EXPECT_EQ(independent_straight_wall(s.table, record).has_value(), c.isolated);
  }
}

// An isolated wall's curve driver holds no joins, side joins, alignments or
// mid parameters, its last list of each name deciding, however its lists
// lie among its fields: found in one walk over the driver, each as it is
// looked up alone.
TEST(ElementInfo, AWallsDriverListsDecideItIsolated) {
  const Schema s = schema();
  struct Case {
    const char* what;
    FieldList driver_fields;
    bool isolated;
  };
  const auto filled = [] { return list({integer(1)}); };
  const std::vector<Case> cases{
      {"none of them", {}, true},
      {"all four empty",
       {named("m_controlJoinsSet", list({})), named("m_sideJoins", ArchiveValue(av::Null{})),
        named("m_sideAlignments", ArchiveValue(av::Numbers{})), named("m_midParams", list({}))},
       true},
      {"joined", {named("m_controlJoinsSet", filled())}, false},
      {"side joined", {named("m_sideJoins", filled())}, false},
      {"aligned", {named("m_sideAlignments", filled())}, false},
      {"with mid parameters", {named("m_midParams", filled())}, false},
      {"joined, then not: the last decides",
       {named("m_sideJoins", filled()), named("m_midParams", list({})),
        named("m_sideJoins", list({}))},
       true},
      {"not, then joined", {named("m_sideJoins", list({})), named("m_sideJoins", filled())}, false},
      {"the last of one name, an earlier one of another filled",
       {named("m_midParams", filled()), named("m_sideJoins", list({})),
        named("m_sideJoins", list({}))},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedRecord record =
        wall(s, s.wall, {1, 0, 0}, 0, 4,
             {named("m_locked", boolean(false)), named("m_moribund", boolean(false)),
              named("m_constrInfo", ArchiveValue(av::Numbers{}))});
    for (const ObjectField& f : c.driver_fields) record.objects[1].object.fields.push_back(f);
    const ElementInfo info = extract_element_info(record, s.table, s.wall);
    EXPECT_EQ(info.native_wall_isolated, c.isolated);
    EXPECT_EQ(independent_straight_wall(s.table, record).has_value(), c.isolated);
  }
}

// A wall's end joins are those of the join lists that name the wall by its
// root's last id, read in the information's one pass over the root as the
// join reader reads it alone.
TEST(ElementInfo, AWallsEndJoinsFollowItsLastId) {
  const Schema s = schema();
  const auto end = [](std::int64_t index, std::vector<ArchiveValue> ids) {
    return obj({named("m_index", integer(index)),
                named("m_JoinInfo", obj({named("m_info", list(std::move(ids)))}))});
  };
  struct Case {
    const char* what;
    FieldList extra;
    std::vector<std::int64_t> start, finish;
  };
  const std::vector<Case> cases{
      {"its one id", {}, {17}, {}},
      {"a later id of its own", {named("m_id", id(41))}, {}, {18}},
      {"a later id that is no id", {named("m_id", text("41"))}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedRecord record = wall(s, s.wall, {1, 0, 0}, 0, 4, c.extra);
    record.objects[1].object.fields.push_back(
        named("m_controlJoinsSet",
              list({end(0, {integer(40), integer(17)}), end(1, {integer(41), integer(18)})})));
    const ElementInfo info = extract_element_info(record, s.table, s.wall);
    EXPECT_EQ(info.wall_end_neighbors().first, c.start);
    EXPECT_EQ(info.wall_end_neighbors().second, c.finish);
    EXPECT_EQ(info.wall_end_neighbors(),
              wall_join_partners_by_end(record).value_or(WallEndJoins{}));
  }
}

TEST(ElementInfo, WallOnlyFieldsFollowTheWallClassNotTheName) {
  const Schema s = schema();
  const ElementInfo vwall = extract_element_info(wall(s, s.wall, {1, 0, 0}, 0, 4), s.table, s.wall);
  EXPECT_EQ(vwall.wall_flipped, true);
  ASSERT_TRUE(vwall.native_wall_isolated);
  EXPECT_FALSE(*vwall.native_wall_isolated);  // no constraint data: not free-standing
  const ElementInfo swall =
      extract_element_info(wall(s, s.swall, {1, 0, 0}, 0, 4), s.table, s.wall);
  EXPECT_TRUE(swall.wall_axis);
  EXPECT_FALSE(swall.wall_flipped);
  EXPECT_FALSE(swall.native_wall_isolated);
  EXPECT_TRUE(swall.wall_end_neighbors().first.empty());
}

TEST(ElementInfo, PlainFieldsAndReferences) {
  const Schema s = schema();
  RecordBuilder b;
  const auto root = b.reserve();
  const auto info = b.add(s.info, {named("m_symbolId", id(5))});
  b.set(root, s.element,
        {named("m_id", id(99)), named("m_assocLevelId", id(-1)), named("m_locked", integer(1)),
         named("m_hostId", id(7)), named("m_createdPhaseId", id(3)), named("m_otherId", id(9)),
         named("m_unsetId", id(-1)), named("m_pInstanceInfo", RecordBuilder::ptr(info))});
  const ElementInfo e = extract_element_info(b.finish(), s.table, s.wall);
  EXPECT_FALSE(e.level);   // −1 is no level
  EXPECT_FALSE(e.pinned);  // an Int is no pin flag
  EXPECT_EQ(e.created_phase, 3);
  const std::vector<std::pair<std::string, std::int64_t>> refs{
      {"m_symbolId", 5}, {"m_hostId", 7}, {"m_otherId", 9}};
  EXPECT_EQ(e.refs, refs);
  ASSERT_EQ(e.params.size(), 1u);  // the created phase
  EXPECT_EQ(e.params[0].first, kPhaseCreated);
  EXPECT_EQ(e.params[0].second, (ParamValue{ParamValue::Id{3}}));
}

// The element pass reads a placed element's ties from the index of the
// root the information makes: each placed name is found there at its own
// place, its last field as a lookup of its own finds it, whatever else the
// root holds; the information is the same as without the reader.
TEST(ElementInfo, ThePlacedNamesAreReadFromTheInformationsWalkOfTheRoot) {
  const Schema s = schema();
  struct Case {
    const char* what;
    FieldList fields;
  };
  const Case cases[] = {
      {"none of them", {named("m_id", id(99)), named("m_hostId", id(7))}},
      {"a family, a void form and a design option",
       {named("m_famId", id(5)), named("m_cutting", boolean(true)),
        named("m_designOptionId", id(6))}},
      {"unset and negative ids", {named("m_famId", id(-1)), named("m_ownerElemId", id(-4))}},
      {"a name twice, the last one's",
       {named("m_ownerElemId", id(3)), named("m_id", id(1)), named("m_ownerElemId", id(4))}},
      {"the owners, the view and the demolition among other names",
       {named("m_demolishedPhaseId", id(9)), named("m_locked", boolean(false)),
        named("m_unplacedOwnerId", id(2)), named("m_assocLevelId", id(11)),
        named("m_ownerDBViewId", id(8)), named("m_cutting", integer(1))}},
  };
  const FieldNameSet& names = element_info_root_names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder b;
    b.add(s.element, c.fields);
    const DecodedRecord record = b.finish();
    const Object& root = *record.root();
    int calls = 0;
    ElementInfo handed;
    auto read = [&](const NamedFieldIndex& fields, const ElementInfo& info) {
      ++calls;
      handed = info;
      for (const std::string_view text : kPlacedRootNames) {
        const FieldName name = FieldName::of(text);
        const std::size_t place = names.find(name);
        ASSERT_NE(place, FieldNameSet::kNotFound) << text;
        EXPECT_EQ(fields.last(place), last_field_named(root, name)) << text;
        EXPECT_EQ(fields.positive_id(place), positive_field_element_id(root, name)) << text;
      }
    };
    const ElementInfo with_reader = extract_element_info(
        record, s.table, ElementInfoClasses{s.wall, std::nullopt}, RootFieldsReader(read));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(with_reader, extract_element_info(record, s.table, s.wall));
    // Handed the information once it is read whole.
    EXPECT_EQ(handed, with_reader);
  }
}

// The references are gathered in the walk that finds the names the root is
// asked for: a field asked of the root for another reason (the free-standing
// test's ties) is still a reference, the owners and links the information
// carries elsewhere are not, and the instance's type comes first however
// many references follow it, also past the room kept for the first ones.
// Read whole, with parameters only, and again with the lists of the element
// read before, each gives the same list.
TEST(ElementInfo, ReferencesAreToldByNameAndFollowTheInstancesType) {
  const Schema s = schema();
  struct Case {
    const char* what;
    bool symbol;
    int more_refs;
  };
  for (const Case& c :
       {Case{"a few, with the type", true, 0}, Case{"a few, no type", false, 0},
        Case{"seventy more, with the type", true, 70}, Case{"seventy more, no type", false, 70}}) {
    SCOPED_TRACE(c.what);
    RecordBuilder b;
    const auto root = b.reserve();
    const auto set = b.add(
        s.value_set,
        {named("m_paramSet", list({obj({named("m_paramId", id(-5)), named("m_value", num(1))})}))});
    FieldList fields{named("m_id", id(99)),
                     named("m_famId", id(3)),
                     named("m_ownerElemId", id(4)),
                     named("m_superInstanceId", id(5)),
                     named("m_designOptionId", id(6)),
                     named("m_assocLevelId", id(7)),
                     named("m_ownerDBViewId", id(10)),
                     named("m_unplacedOwnerId", id(11)),
                     named("m_createdPhaseId", id(12)),
                     named("m_demolishedPhaseId", id(13)),
                     named("m_hostId", id(8)),
                     named("m_pParamValueSetDouble", RecordBuilder::ptr(set))};
    std::vector<std::pair<std::string, std::int64_t>> refs;
    if (c.symbol) {
      const auto info = b.add(s.info, {named("m_symbolId", id(2))});
      fields.push_back(named("m_pInstanceInfo", RecordBuilder::ptr(info)));
      refs.emplace_back("m_symbolId", 2);
    }
    refs.insert(refs.end(), {{"m_ownerElemId", 4}, {"m_superInstanceId", 5}, {"m_hostId", 8}});
    for (int i = 0; i < c.more_refs; ++i) {
      const std::string name = "m_ref" + std::to_string(i);
      fields.push_back(named(name, id(100 + i)));
      refs.emplace_back(name, 100 + i);
    }
    b.set(root, s.element, std::move(fields));
    const DecodedRecord record = b.finish();
    const ElementInfo whole = extract_element_info(record, s.table, s.wall);
    EXPECT_EQ(whole.refs, refs);
    const auto with_params = extract_element_info_with_params(record, s.table, s.wall);
    ASSERT_TRUE(with_params);
    EXPECT_EQ(with_params->refs, refs);
    LastElementLists last;
    const ElementInfoClasses classes{s.wall, std::nullopt, &last};
    const ElementInfo first = extract_element_info(record, s.table, classes);
    const ElementInfo again = extract_element_info(record, s.table, classes);
    EXPECT_EQ(first.refs, refs);
    EXPECT_EQ(again.refs, refs);
    EXPECT_TRUE(again.refs.shares_with(first.refs));
  }
}

TEST(ElementInfo, ParameterValuesMarkAndRoomBounding) {
  const Schema s = schema();
  const auto entry = [](std::int64_t param, ArchiveValue value) {
    return obj({named("m_paramId", id(param)), named("m_value", std::move(value))});
  };
  RecordBuilder b;
  const auto root = b.reserve();
  const auto doubles =
      b.add(s.value_set, {named("m_paramSet", list({entry(-100, num(2.5)), entry(-100, num(3)),
                                                    entry(kWallAttrRoomBounding, integer(1)),
                                                    entry(-101, boolean(true))}))});
  const auto strings = b.add(s.value_set, {named("m_paramSet", list({entry(-102, text("A"))}))});
  const auto sub = b.add(s.cell, {named("m_doorNumber", text("D-1"))});
  b.set(
      root, s.floor,
      {named("m_pParamValueSetDouble", RecordBuilder::ptr(doubles)),
       named("m_pParamValueSetAString", RecordBuilder::ptr(strings)),
       named("m_sub", RecordBuilder::ptr(sub)), named("m_wallKeyRef", integer(4)),
       named("m_wallCrossSection", integer(2)), named("m_isStructuralSignificant", boolean(false)),
       named("m_wallStructuralUsage", integer(1)), named("m_createdPhaseId", id(7))});
  const ElementInfo e = extract_element_info(b.finish(), s.table, s.wall);
  const std::vector<std::pair<std::int64_t, ParamValue>> expected{
      {-100, {ParamValue::Double{2.5}}},
      {-100, {ParamValue::Double{3}}},  // stored twice, listed twice
      {-102, {ParamValue::Text{"A"}}},
      {kAllModelMark, {ParamValue::Text{"D-1"}}},  // from a sub-object
      {kWallKeyRefParam, {ParamValue::Int{4}}},
      {kWallCrossSection, {ParamValue::Int{2}}},
      {kWallStructuralSignificant, {ParamValue::Int{0}}},
      {kWallStructuralUsageParam, {ParamValue::Int{1}}},
      {kPhaseCreated, {ParamValue::Id{7}}},
  };
  // The floor's stored room bounding is dropped and none can be derived.
  EXPECT_EQ(e.params, expected);
}

// A parameter the record's fields give (the mark, the four wall fields, the
// two phases) is added only where the value sets give none of its id: for
// each of them in turn, stored in a set as well, the set's value stays, the
// field's is not added, and every other is added after the sets' in order.
TEST(ElementInfo, AFieldsParameterIsAddedOnlyWhereTheValueSetsHaveNone) {
  const Schema s = schema();
  const std::vector<std::pair<std::int64_t, ParamValue>> from_fields{
      {kAllModelMark, {ParamValue::Text{"D-1"}}},
      {kWallKeyRefParam, {ParamValue::Int{4}}},
      {kWallCrossSection, {ParamValue::Int{2}}},
      {kWallStructuralSignificant, {ParamValue::Int{1}}},
      {kWallStructuralUsageParam, {ParamValue::Int{1}}},
      {kPhaseCreated, {ParamValue::Id{7}}},
      {kPhaseDemolished, {ParamValue::Id{8}}}};
  for (std::size_t stored = 0; stored <= from_fields.size(); ++stored) {
    // `stored` past the last: none is stored in a set.
    const std::int64_t stored_id = stored < from_fields.size() ? from_fields[stored].first : -42;
    SCOPED_TRACE(stored_id);
    RecordBuilder b;
    const auto root = b.reserve();
    const auto set = b.add(
        s.value_set,
        {named("m_paramSet",
               list({obj({named("m_paramId", id(-100)), named("m_value", integer(5))}),
                     obj({named("m_paramId", id(stored_id)), named("m_value", integer(99))})}))});
    b.set(
        root, s.element,
        {named("m_pParamValueSetInt", RecordBuilder::ptr(set)), named("m_doorNumber", text("D-1")),
         named("m_wallKeyRef", integer(4)), named("m_wallCrossSection", integer(2)),
         named("m_isStructuralSignificant", boolean(true)),
         named("m_wallStructuralUsage", integer(1)), named("m_createdPhaseId", id(7)),
         named("m_demolishedPhaseId", id(8))});
    std::vector<std::pair<std::int64_t, ParamValue>> expected{{-100, {ParamValue::Int{5}}},
                                                              {stored_id, {ParamValue::Int{99}}}};
    for (const auto& entry : from_fields)
      if (entry.first != stored_id) expected.push_back(entry);
    EXPECT_EQ(extract_element_info(b.finish(), s.table, s.wall).params, expected);
  }
}

// An element read after another counts its parameters against the earlier
// one's while they are alike and makes its own list at the first that is
// not: it takes the earlier list exactly when every parameter is the same
// bit for bit, in the same order and number, and otherwise its list is the
// one it reads alone, the alike ones before the first difference included.
TEST(ElementInfo, AnElementTakesTheEarlierOnesParametersOnlyWhenAllAreAlike) {
  const Schema s = schema();
  struct Element {
    std::vector<std::pair<std::int64_t, ArchiveValue>> stored;  // the value set's items
    const char* mark = nullptr;
    bool floor = false;
  };
  const auto record = [&](const Element& e) {
    RecordBuilder b;
    const auto root = b.reserve();
    std::vector<ArchiveValue> items;
    for (const auto& [param, value] : e.stored)
      items.push_back(obj({named("m_paramId", id(param)), named("m_value", value)}));
    const auto set = b.add(s.value_set, {named("m_paramSet", list(std::move(items)))});
    FieldList fields{named("m_pParamValueSetDouble", RecordBuilder::ptr(set))};
    if (e.mark) fields.push_back(named("m_doorNumber", text(e.mark)));
    b.set(root, e.floor ? s.floor : s.element, std::move(fields));
    return b.finish();
  };
  const std::string long_text(40, 'x');
  std::string long_other = long_text;
  long_other[30] = 'y';
  const auto f32 = [](float v) { return ArchiveValue{av::F32{v}}; };
  const auto no_value = obj({named("m_other", integer(1))});
  struct Case {
    const char* what;
    Element first, second;
    bool alike;
  };
  const Case cases[] = {
      {"the same",
       {{{-1, integer(3)}, {-2, text("A")}}},
       {{{-1, integer(3)}, {-2, text("A")}}},
       true},
      {"an integer and a number of its value", {{{-1, integer(3)}}}, {{{-1, num(3)}}}, false},
      {"a number stored short and long", {{{-1, f32(2.5F)}}}, {{{-1, num(2.5)}}}, true},
      {"a zero of the other sign", {{{-1, num(0.0)}}}, {{{-1, num(-0.0)}}}, false},
      {"one more at the end", {{{-1, integer(3)}}}, {{{-1, integer(3)}, {-2, integer(4)}}}, false},
      {"one fewer", {{{-1, integer(3)}, {-2, integer(4)}}}, {{{-1, integer(3)}}}, false},
      {"the last differs",
       {{{-1, integer(3)}, {-2, text("A")}, {-3, num(1)}}},
       {{{-1, integer(3)}, {-2, text("A")}, {-3, num(2)}}},
       false},
      {"the first differs",
       {{{-1, integer(3)}, {-2, text("A")}}},
       {{{-1, integer(5)}, {-2, text("A")}}},
       false},
      {"the same values under each other's ids",
       {{{-1, integer(3)}, {-2, integer(3)}}},
       {{{-2, integer(3)}, {-1, integer(3)}}},
       false},
      {"an id and an integer of its value", {{{-1, id(8)}}}, {{{-1, integer(8)}}}, false},
      {"the same id", {{{-1, id(8)}}}, {{{-1, id(8)}}}, true},
      {"a long text differing late", {{{-1, text(long_text)}}}, {{{-1, text(long_other)}}}, false},
      {"a long text alike", {{{-1, text(long_text)}}}, {{{-1, text(long_text)}}}, true},
      {"an item without a value is none",
       {{{-1, integer(3)}}},
       {{{-1, integer(3)}, {-2, no_value}}},
       true},
      {"another mark after alike sets",
       {{{-1, integer(3)}}, "D-1"},
       {{{-1, integer(3)}}, "D-2"},
       false},
      {"the same mark", {{{-1, integer(3)}}, "D-1"}, {{{-1, integer(3)}}, "D-1"}, true},
      {"a mark where there was none", {{{-1, integer(3)}}}, {{{-1, integer(3)}}, "D-1"}, false},
      {"a floor's, its stored room bounding dropped",
       {{{-1, integer(3)}, {kWallAttrRoomBounding, integer(1)}}, nullptr, true},
       {{{-1, integer(3)}, {kWallAttrRoomBounding, integer(0)}}, nullptr, true},
       true},
      {"none before", {{}}, {{{-1, integer(3)}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LastElementLists last;
    const ElementInfoClasses classes{s.wall, std::nullopt, &last};
    const ElementInfo first = extract_element_info(record(c.first), s.table, classes);
    const ElementInfo second = extract_element_info(record(c.second), s.table, classes);
    const ElementInfo alone = extract_element_info(record(c.second), s.table, s.wall);
    EXPECT_EQ(second.params, alone.params);
    EXPECT_EQ(!second.params.empty() && second.params.shares_with(first.params), c.alike);
    // The list the next element is told against is the one this kept.
    const ElementInfo third = extract_element_info(record(c.second), s.table, classes);
    EXPECT_EQ(third.params, alone.params);
    EXPECT_TRUE(third.params.empty() || third.params.shares_with(second.params));
  }
}

// Elements read one after another, alike or all but alike, each keep their
// own parameters and references: a zero's sign, a text, a reference's id or
// name set apart from the element before it, as from every other. Read as
// the element pass reads them, with the lists of the element read before,
// an element takes that one's lists exactly when its own are the same, and
// reads as it does alone.
TEST(ElementInfo, ElementsReadInTurnKeepTheirOwnLists) {
  const Schema s = schema();
  struct Element {
    const char* what;
    double value;
    const char* text;
    const char* ref_name;
    std::int64_t ref_id;
  };
  const auto record = [&](const Element& e) {
    RecordBuilder b;
    const auto root = b.reserve();
    const auto entry = [](std::int64_t param, ArchiveValue value) {
      return obj({named("m_paramId", id(param)), named("m_value", std::move(value))});
    };
    const auto set =
        b.add(s.value_set,
              {named("m_paramSet", list({entry(-100, num(e.value)), entry(-102, text(e.text))}))});
    b.set(root, s.element,
          {named("m_pParamValueSetDouble", RecordBuilder::ptr(set)),
           named(e.ref_name, id(e.ref_id)), named("m_hostId", id(7))});
    return b.finish();
  };
  const Element a{"the first", 0.0, "A", "m_otherId", 9};
  const Element elements[] = {
      a,
      {"a zero of the other sign", -0.0, "A", "m_otherId", 9},
      a,
      a,
      {"another reference's name", 0.0, "A", "m_levelRefId", 9},
      a,
      {"another text", 0.0, "B", "m_otherId", 9},
      {"another reference's id", 0.0, "A", "m_otherId", 10},
      {"an unset reference", 0.0, "A", "m_otherId", -1},
      a,
      a,
  };
  LastElementLists last;
  ElementInfoClasses classes{s.wall, std::nullopt, &last};
  ElementInfo before;
  const Element* previous = nullptr;
  for (const Element& e : elements) {
    SCOPED_TRACE(e.what);
    const ElementInfo info = extract_element_info(record(e), s.table, classes);
    ASSERT_EQ(info.params.size(), 2u);
    const auto* value = std::get_if<ParamValue::Double>(&info.params[0].second.value);
    ASSERT_TRUE(value);
    EXPECT_EQ(std::signbit(value->value), std::signbit(e.value));
    EXPECT_EQ(info.params[1].second, (ParamValue{ParamValue::Text{e.text}}));
    std::vector<std::pair<std::string, std::int64_t>> refs;
    if (e.ref_id > 0) refs.emplace_back(e.ref_name, e.ref_id);
    refs.emplace_back("m_hostId", 7);
    EXPECT_EQ(info.refs, refs);
    // Alike bit for bit: a zero's sign tells two values apart.
    const bool params_alike = previous && std::signbit(previous->value) == std::signbit(e.value) &&
                              previous->value == e.value &&
                              std::string_view(previous->text) == e.text;
    const bool refs_alike = previous && std::string_view(previous->ref_name) == e.ref_name &&
                            previous->ref_id == e.ref_id;
    EXPECT_EQ(info.params.shares_with(before.params), params_alike);
    EXPECT_EQ(info.refs.shares_with(before.refs), refs_alike);
    EXPECT_EQ(info, extract_element_info(record(e), s.table, s.wall));
    before = info;
    previous = &e;
  }
}

// The lists of the element read before are the pass's: a reading within
// one pass takes them, a reading without one keeps none on its thread for
// the next reading to take.
TEST(ElementInfo, ThePassHoldsTheListsOfTheElementReadBefore) {
  const Schema s = schema();
  RecordBuilder b;
  const auto root = b.reserve();
  const auto set = b.add(
      s.value_set,
      {named("m_paramSet", list({obj({named("m_paramId", id(-5)), named("m_value", num(1))})}))});
  b.set(root, s.element,
        {named("m_pParamValueSetDouble", RecordBuilder::ptr(set)), named("m_hostId", id(7))});
  const DecodedRecord record = b.finish();
  {
    LastElementLists last;
    const ElementInfoClasses classes{s.wall, std::nullopt, &last};
    const ElementInfo first = extract_element_info(record, s.table, classes);
    const ElementInfo second = extract_element_info(record, s.table, classes);
    EXPECT_TRUE(second.params.shares_with(first.params));
    EXPECT_TRUE(second.refs.shares_with(first.refs));
    // Another pass starts with none.
    LastElementLists other;
    const ElementInfo third =
        extract_element_info(record, s.table, ElementInfoClasses{s.wall, std::nullopt, &other});
    EXPECT_FALSE(third.params.shares_with(first.params));
    EXPECT_EQ(third, first);
  }
  const ElementInfo alone = extract_element_info(record, s.table, s.wall);
  const ElementInfo next = extract_element_info(record, s.table, s.wall);
  EXPECT_EQ(next, alone);
  EXPECT_FALSE(next.params.shares_with(alone.params));
  EXPECT_FALSE(next.refs.shares_with(alone.refs));
}

// The parameters of each element are read into a list the pass keeps from
// one element to the next: none of an element's are left for the next,
// whether it has more, fewer or none, more than the list keeps its room
// for (given back after such an element, never while it is read), is read
// with parameters only, or its list is kept or taken from the element
// before; and the list, held for each read, is let go after every one.
TEST(ElementInfo, TheListReadIntoHoldsOnlyTheElementsOwnParameters) {
  const Schema s = schema();
  const auto record = [&](std::vector<std::pair<std::int64_t, double>> values) {
    RecordBuilder b;
    const auto root = b.reserve();
    std::vector<ArchiveValue> items;
    for (const auto& [param, value] : values)
      items.push_back(obj({named("m_paramId", id(param)), named("m_value", num(value))}));
    const auto set = b.add(s.value_set, {named("m_paramSet", list(std::move(items)))});
    b.set(root, s.element,
          {named("m_pParamValueSetDouble", RecordBuilder::ptr(set)), named("m_hostId", id(7))});
    return b.finish();
  };
  const DecodedRecord three = record({{-1, 1}, {-2, 2}, {-3, 3}});
  const DecodedRecord none = record({});
  const DecodedRecord one = record({{-4, 4}});
  std::vector<std::pair<std::int64_t, double>> values;
  for (int i = 1; i <= 300; ++i) values.emplace_back(-10 - i, i);
  const DecodedRecord many = record(values);
  LastElementLists last;
  const ElementInfoClasses classes{s.wall, std::nullopt, &last};
  for (const DecodedRecord* r : {&three, &none, &three, &one, &one, &none, &three, &three, &many,
                                 &one, &many, &many, &none}) {
    const ElementInfo alone = extract_element_info(*r, s.table, s.wall);
    EXPECT_EQ(extract_element_info(*r, s.table, classes), alone);
    const auto with_params = extract_element_info_with_params(*r, s.table, classes);
    EXPECT_EQ(with_params.has_value(), !alone.params.empty());
    if (with_params) {
      EXPECT_EQ(*with_params, alone);
    }
  }
}

// The classes the information tells by name, the root's name alone
// deciding (not its ancestry, not a near name): a wall's axis for "SWall"
// and "VWall", the stored room bounding dropped for a floor or roof (none
// can be derived here) and kept for any other.
TEST(ElementInfo, TheRootClassNameDecidesTheAxisAndTheRoomBounding) {
  TableBuilder tb;
  // The same tags, the names of the classes below the element reversed.
  TableBuilder reversed;
  const auto element = tb.add("Element", {});
  reversed.add("Element", {});
  struct Case {
    const char* name;
    std::uint16_t tag;
    bool axis;
    bool room_bounding_dropped;
  };
  std::vector<Case> cases{{"SWall", 0, true, false},         {"VWall", 0, true, false},
                          {"Floor", 0, false, true},         {"Roof", 0, false, true},
                          {"ProfileRoof", 0, false, true},   {"Element", element, false, false},
                          {"SWal", 0, false, false},         {"Floors", 0, false, false},
                          {"FootPrintRoof", 0, false, false}};
  for (Case& c : cases)
    if (c.tag == 0) c.tag = tb.add(c.name, {}, element);
  for (auto c = cases.rbegin(); c != cases.rend(); ++c)
    if (c->tag != element) reversed.add(c->name, {}, element);
  std::uint16_t line = 0, driver = 0, value_set = 0;
  for (TableBuilder* b : {&tb, &reversed}) {
    line = b->add("GLine", {});
    driver = b->add("CurveDriver", {});
    value_set = b->add("ParamValueSet", {});
  }
  const ClassTable table = tb.build();
  const ClassTable other = reversed.build();
  const auto record = [&](std::uint16_t tag) {
    RecordBuilder b;
    const auto root = b.reserve();
    const auto at_driver = b.reserve();
    const auto at_line =
        b.add(line, {named("m_origin", point(0, 0, 0)), named("m_dirVec", point(1, 0, 0)),
                     named("m_endParams", list({num(0), num(2)}))});
    b.set(at_driver, driver, {named("m_pCrv", RecordBuilder::ptr(at_line))});
    const auto set = b.add(
        value_set, {named("m_paramSet", list({obj({named("m_paramId", id(kWallAttrRoomBounding)),
                                                   named("m_value", integer(1))})}))});
    b.set(root, tag,
          {named("m_id", id(40)), named("m_pParamValueSetInt", RecordBuilder::ptr(set)),
           named("m_pCurveDriver", RecordBuilder::ptr(at_driver))});
    return b.finish();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ElementInfo info = extract_element_info(record(c.tag), table, std::nullopt);
    EXPECT_EQ(info.wall_axis.has_value(), c.axis);
    const std::vector<std::pair<std::int64_t, ParamValue>> stored{
        {kWallAttrRoomBounding, {ParamValue::Int{1}}}};
    EXPECT_EQ(info.params == stored, !c.room_bounding_dropped);
    EXPECT_EQ(info.params.empty(), c.room_bounding_dropped);
  }
  // Read in turn as the pass reads them, each as it reads alone: what was
  // told of one root's class is not taken for a root of another class, of
  // the same tag in another table, or read with another wall class.
  const std::uint16_t vwall = cases[1].tag;
  LastElementLists last;
  // Each read with the table or the wall class of the one before it
  // changed, the other kept.
  const std::pair<const ClassTable*, std::uint16_t> readings[] = {
      {&table, vwall}, {&other, vwall}, {&other, element}, {&table, element}};
  for (const Case& c : cases)
    for (const auto& [t, wall] : readings)
      for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(t->class_def(c.tag)->name);
        const DecodedRecord r = record(c.tag);
        EXPECT_EQ(extract_element_info(r, *t, ElementInfoClasses{wall, std::nullopt, &last}),
                  extract_element_info(r, *t, wall));
      }
}

// The element pass keeps a type's or a view's information only when it holds
// parameters, and reads the rest only then: whatever gives a parameter (a
// value set, a mark however deep, a wall field, a phase) must still be found
// first, and a record with one reads exactly as the whole information does.
TEST(ElementInfo, TheInformationWithParametersIsTheWholeOneOrNone) {
  const Schema s = schema();
  const auto record = [&](std::uint16_t tag, FieldList fields, bool deep_mark) {
    RecordBuilder b;
    const auto root = b.reserve();
    const auto info = b.add(s.info, {named("m_symbolId", id(5))});
    fields.push_back(named("m_pInstanceInfo", RecordBuilder::ptr(info)));
    fields.push_back(named("m_hostId", id(7)));
    if (deep_mark) {
      const auto sub = b.add(s.cell, {named("m_doorNumber", text("D-2"))});
      const auto holder = b.add(s.cell, {named("m_sub", RecordBuilder::ptr(sub))});
      fields.push_back(named("m_holder", RecordBuilder::ptr(holder)));
    }
    b.set(root, tag, std::move(fields));
    return b.finish();
  };
  struct Case {
    const char* what;
    DecodedRecord record;
    bool has_params;
  };
  const std::vector<Case> cases{
      {"references and a level alone", record(s.element, {named("m_assocLevelId", id(4))}, false),
       false},
      {"a mark two objects down", record(s.element, {}, true), true},
      {"a demolished phase", record(s.element, {named("m_demolishedPhaseId", id(8))}, false), true},
      {"a wall's key reference", record(s.element, {named("m_wallKeyRef", integer(2))}, false),
       true},
      {"a wall with its axis and no parameter", wall(s, s.wall, {1, 0, 0}, 0, 4), false},
      {"a wall with a structural usage",
       wall(s, s.wall, {1, 0, 0}, 0, 4, {named("m_wallStructuralUsage", integer(1))}), true},
  };
  for (const Case& c : cases) {
    const ElementInfo whole = extract_element_info(c.record, s.table, s.wall);
    ASSERT_EQ(!whole.params.empty(), c.has_params) << c.what;
    const auto kept = extract_element_info_with_params(c.record, s.table, s.wall);
    ASSERT_EQ(kept.has_value(), c.has_params) << c.what;
    if (kept) {
      EXPECT_EQ(*kept, whole) << c.what;
    }
  }
}

// Element records as the decoder gives them: the classes hold the fields
// their roots are written with, so that a root's fields are its class's.
struct DecodedSchema {
  std::uint16_t id, info, element, floor;
  bool other_release;
  ClassTable table;
};

DecodedSchema decoded_schema(bool other_release) {
  using testing::field;
  using testing::type_word;
  TableBuilder t;
  DecodedSchema s{};
  s.id = t.add("ElementId", {field("m_id", type_word(11))});
  s.info = t.add("InstanceInfo", {field("m_symbolId", type_word(14), {}, s.id)});
  std::vector<FieldDef> element{
      field("m_id", type_word(14), {}, s.id),    field("m_assocLevelId", type_word(14), {}, s.id),
      field("m_locked", type_word(1)),           field("m_hostId", type_word(14), {}, s.id),
      field("m_pInstanceInfo", type_word(0, 2)), field("m_createdPhaseId", type_word(14), {}, s.id),
      field("m_famId", type_word(14), {}, s.id)};
  if (other_release) std::swap(element[1], element[3]);
  s.element = t.add("Element", std::move(element));
  s.floor = t.add("Floor", {field("m_otherId", type_word(14), {}, s.id)}, s.element);
  s.other_release = other_release;
  s.table = t.build();
  return s;
}

// A root of class `tag` with those values, written and decoded again; cut
// short by `cut` bytes (its instance information, last, left undecoded).
DecodedRecord decoded_element(const DecodedSchema& s, std::uint16_t tag, std::int64_t level,
                              std::int64_t host, bool locked, std::size_t cut = 0) {
  RecordBuilder b;
  const auto root = b.reserve();
  const auto id = [&](std::int64_t v) { return obj({named("m_id", integer(v))}, s.id); };
  const auto info = b.add(s.info, {named("m_symbolId", id(host + 1))});
  FieldList fields{named("m_id", id(99)),
                   named("m_assocLevelId", id(level)),
                   named("m_locked", boolean(locked)),
                   named("m_hostId", id(host)),
                   named("m_pInstanceInfo", RecordBuilder::ptr(info, s.info)),
                   named("m_createdPhaseId", id(level + 1)),
                   named("m_famId", id(-1))};
  if (s.other_release) std::swap(fields[1], fields[3]);
  if (tag == s.floor) fields.push_back(named("m_otherId", id(level + 2)));
  b.set(root, tag, std::move(fields));
  const auto body = encode_record_body(s.table, OverrideLengths{}, b.finish());
  if (!body) ADD_FAILURE() << body.error();
  if (!body) return {};
  const std::span<const std::uint8_t> bytes(body->data(), body->size() - cut);
  return decode_record(s.table, OverrideLengths{}, bytes, 2, tag, 2);
}

// A pass reads its roots by their classes' layouts: records of several
// classes in any order, several of one class with other values (ids past
// 32 bits among them), a base's fields before a class's own, one whose
// instance information was cut off, each give the information the walk of
// their own root gives, whole and with parameters only; and a record read
// with another release's table, whose fields come in another order, is
// not read by the layouts of this one.
TEST(ElementInfo, RootsReadByTheirClasssLayoutGiveTheWalksInformation) {
  const DecodedSchema s = decoded_schema(false);
  const DecodedSchema other = decoded_schema(true);
  constexpr std::int64_t kPast32Bits = std::int64_t{1} << 40;
  struct Case {
    const char* what;
    const ClassTable* table;
    DecodedRecord record;
  };
  std::vector<Case> cases;
  cases.push_back({"the first of a class", &s.table, decoded_element(s, s.element, 4, 7, true)});
  cases.push_back({"a floor, between two of its base class", &s.table,
                   decoded_element(s, s.floor, 2, 3, false)});
  cases.push_back({"the base class again, other values", &s.table,
                   decoded_element(s, s.element, kPast32Bits, 8, false)});
  cases.push_back({"ids past 32 bits", &s.table,
                   decoded_element(s, s.element, kPast32Bits + 1, -kPast32Bits, true)});
  cases.push_back(
      {"the instance information cut off", &s.table, decoded_element(s, s.element, 5, 6, true, 3)});
  cases.push_back({"another release's record", &other.table,
                   decoded_element(other, other.element, 5, 6, true)});
  cases.push_back({"the floor again", &s.table, decoded_element(s, s.floor, 5, 9, true)});
  const FieldNameLayouts layouts(s.table, element_info_root_names());
  // Asked as often as a pass asks them before its layouts are made.
  for (const std::uint16_t tag : {s.element, s.floor})
    for (std::uint32_t ask = 1; ask < FieldNameLayouts::kAsksBeforeLayout; ++ask)
      EXPECT_EQ(layouts.of_class(tag), nullptr);
  ElementInfoClasses by_layout{std::nullopt, std::nullopt};
  by_layout.root_layouts = &layouts;
  const ElementInfoClasses walked{std::nullopt, std::nullopt};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.record.root());
    EXPECT_EQ(extract_element_info(c.record, *c.table, by_layout),
              extract_element_info(c.record, *c.table, walked));
    EXPECT_EQ(extract_element_info_with_params(c.record, *c.table, by_layout),
              extract_element_info_with_params(c.record, *c.table, walked));
    // The layouts were taken, but for the other release's record.
    const Object& root = *c.record.root();
    EXPECT_EQ(layouts.of_class(root.tag)->fits(root.fields), c.table == &s.table);
  }
  // What the information holds is the record's own.
  const ElementInfo first = extract_element_info(cases[0].record, s.table, by_layout);
  EXPECT_EQ(first.level, 4);
  EXPECT_EQ(first.created_phase, 5);
  const std::vector<std::pair<std::string, std::int64_t>> refs{{"m_symbolId", 8}, {"m_hostId", 7}};
  EXPECT_EQ(first.refs, refs);
}

// The mark is looked for only in the objects whose class declares it (the
// pass's fact classes tell them): in every record of the table, read so and
// read through every object, the information is the same. The mark is the
// first of the record's objects in order, the root's before all, found in
// a class's own field or a base's, in the first of several objects of one
// class, stopped by a mark of another kind, past objects that kept no
// values, in an object of a class the table lacks (which may hold it), and
// in a record whose decode stopped short.
TEST(ElementInfo, TheMarkIsFoundOnlyInTheClassesThatDeclareItAsInEveryObject) {
  TableBuilder t;
  const std::uint32_t kText = testing::type_word(8, 0, 6);
  const auto element = t.add("Element", {testing::field("m_doorNumber", kText)});
  const auto marked = t.add("Marked", {testing::field("m_doorNumber", kText)});
  const auto inherits =
      t.add("MarkedChild", {testing::field("m_other", testing::type_word(4))}, marked);
  const auto plain = t.add("Plain", {testing::field("m_other", testing::type_word(4))});
  const auto table = std::make_shared<const ClassTable>(t.build());
  const std::span<const NestedFieldRead> reads[] = {kElementInfoNestedReads};
  const FactObjectClasses facts(table, reads);
  const auto mark = [](ArchiveValue value) { return named("m_doorNumber", std::move(value)); };
  const auto other = named("m_other", integer(1));
  constexpr std::uint16_t kUnknown = 999;
  struct Held {
    std::uint16_t tag;
    FieldList fields;
  };
  struct Case {
    const char* what;
    FieldList root;
    std::vector<Held> objects;
    std::optional<std::string> expected;
    bool cut_short = false;
  };
  const std::vector<Case> cases{
      {"in an object of a class that declares it, past one that does not",
       {},
       {{plain, {other}}, {marked, {mark(text("D-1"))}}},
       "D-1"},
      {"declared by the object's base", {}, {{inherits, {mark(text("D-2")), other}}}, "D-2"},
      {"the first of several objects of one class",
       {},
       {{marked, {mark(text("A"))}}, {marked, {mark(text("B"))}}},
       "A"},
      {"classes met in one order",
       {},
       {{marked, {mark(text("A"))}}, {plain, {other}}, {inherits, {mark(text("C"))}}},
       "A"},
      {"and in the other",
       {},
       {{plain, {other}}, {inherits, {mark(text("C"))}}, {marked, {mark(text("A"))}}},
       "C"},
      {"a mark of another kind ends the search",
       {},
       {{marked, {mark(integer(3))}}, {marked, {mark(text("B"))}}},
       std::nullopt},
      {"the last of an object's marks",
       {},
       {{marked, {mark(text("first")), mark(text("last"))}}},
       "last"},
      {"past an object that kept no values and one of a class the table lacks",
       {},
       {{marked, {}}, {kUnknown, {}}, {inherits, {mark(text("E"))}}},
       "E"},
      {"in an object of a class the table lacks, which may hold it",
       {},
       {{plain, {other}}, {kUnknown, {mark(text("U"))}}, {marked, {mark(text("A"))}}},
       "U"},
      {"the root's own first", {mark(text("R"))}, {{marked, {mark(text("A"))}}}, "R"},
      {"none in any object", {}, {{plain, {other}}, {marked, {}}}, std::nullopt},
      {"a record decoded short of its marked object",
       {},
       {{plain, {other}}, {marked, {mark(text("gone"))}}},
       std::nullopt,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder b;
    const auto root = b.reserve();
    for (const Held& o : c.objects) b.add(o.tag, o.fields);
    b.set(root, element, c.root);
    DecodedRecord record = b.finish();
    if (c.cut_short) {
      record.objects.pop_back();
      record.error = DecodeError{0, "cut short"};
    }
    const ElementInfo every = extract_element_info(record, *table, ElementInfoClasses{});
    const ElementInfo by_class = extract_element_info(
        record, *table, ElementInfoClasses{.mark_holders = facts.holders_of(kMarkField)});
    EXPECT_EQ(by_class, every);
    const auto found = std::ranges::find(every.params.items(), kAllModelMark,
                                         &std::pair<std::int64_t, ParamValue>::first);
    if (!c.expected) {
      EXPECT_EQ(found, every.params.items().end());
    } else {
      ASSERT_NE(found, every.params.items().end());
      EXPECT_EQ(found->second, ParamValue{ParamValue::Text{*c.expected}});
    }
  }
}

// Holders told by one table, handed with a record read by another (a copy
// of it, whose tags name the same classes), are refused: nothing else ties
// the two, and another file's table names other classes by the same tags.
TEST(ElementInfo, TheMarksHoldersMustComeFromTheTableReadWith) {
  TableBuilder t;
  const auto element =
      t.add("Element", {testing::field("m_doorNumber", testing::type_word(8, 0, 6))});
  const auto table = std::make_shared<const ClassTable>(t.build());
  const ClassTable other = *table;
  const std::span<const NestedFieldRead> reads[] = {kElementInfoNestedReads};
  const FactObjectClasses facts(table, reads);
  RecordBuilder b;
  b.add(element, {named("m_doorNumber", text("D-1"))});
  const DecodedRecord record = b.finish();
  const ElementInfoClasses classes{.mark_holders = facts.holders_of(kMarkField)};
  EXPECT_EQ(extract_element_info(record, *table, classes),
            extract_element_info(record, other, ElementInfoClasses{}));
  EXPECT_DEATH((void)extract_element_info(record, other, classes), "mark's holders");
}

}  // namespace
}  // namespace quelmar
