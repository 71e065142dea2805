#include "quelmar/ifc/element_properties.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/held_type_facts.hpp"

namespace quelmar {
namespace {

constexpr std::int64_t kWallBaseOffset = -1001108;  // WALL_BASE_OFFSET
constexpr std::int64_t kElement = 100, kLevel = 200, kType = 300, kFamily = 400;

IfcEntity element_with_id(std::int64_t id) {
  BuildingElement e;
  e.ifc_type = "IFCWALL";
  e.name = "Element-" + std::to_string(id);
  e.property_set = PropertySet{"Pset_RevitElement", {{"ElementId", IntegerValue{id}}}};
  return e;
}

const PropertyList& properties(const IfcEntity& e) {
  return std::get<BuildingElement>(e).property_set->properties;
}

// The list is kept as long as the model, so none of its runs holds room
// beyond its items.
bool holds_no_spare_room(const PropertyList& list) {
  return list.own().capacity() == list.own().size() &&
         list.shared(0).items().capacity() == list.shared(0).size() &&
         list.shared(1).items().capacity() == list.shared(1).size();
}

ModelGeometry sample_geometry() {
  ModelGeometry g;
  g.classes[kElement] = "Wall";
  g.names = {{kLevel, "Level 1"}, {kType, "Generic 200"}, {kFamily, "Basic Wall"}, {900, "Shared"}};
  g.level_elevation[kLevel] = 10.5;
  g.types = {kType};
  g.type_family[kType] = kFamily;
  g.param_spec[kWallBaseOffset] = "autodesk.spec.aec:length-2.0.0";
  g.param_spec[901] = "autodesk.spec:spec.int64-1.0.0";
  g.param_spec[902] = "autodesk.spec.aec:number-2.0.0";
  ElementInfo info;
  info.refs = {{"m_levelId", 999}, {"m_assocLevelId", kLevel}, {"m_typeId", kType}};
  info.params = {{kWallBaseOffset, ParamValue{ParamValue::Double{1.5}}},
                 {-7, ParamValue{ParamValue::Int{3}}},  // negative, no built-in name: skipped
                 {123456, ParamValue{ParamValue::Id{kLevel}}},
                 {900, ParamValue{ParamValue::Id{555}}}};
  g.infos[kElement] = info;
  TypeParamRaw one_int;
  one_int.real = 2.5;
  one_int.int_value = 1;
  TypeParamRaw zero;
  zero.int_value = 7;
  TypeParamRaw zero_length;
  zero_length.int_value = 7;
  TypeParamRaw text;
  text.text = "note";
  g.type_params[kType] = {
      {901, one_int}, {903, zero}, {902, zero}, {kWallBaseOffset, zero_length}, {904, text}};
  return g;
}

TEST(ElementProperties, AttachesClassLevelFamilyTypeAndParametersInOrder) {
  const ModelGeometry g = sample_geometry();
  IfcEntity e = element_with_id(kElement);
  attach_element_properties(g, e);
  const std::vector<Property> want = {
      {"ElementId", IntegerValue{kElement}},
      {"RevitClass", TextValue{"Wall"}},
      // "m_levelId" holds no level with an elevation; "m_assocLevelId" does.
      {"Level", TextValue{"Level 1"}},
      {"LevelElevationFeet", RealValue{10.5}},
      {"Family", TextValue{"Basic Wall"}},
      {"Type", TextValue{"Generic 200"}},
      {"TypeParam: Parameter 901", IntegerValue{1}},  // int64 spec: the integer, whatever real says
      {"TypeParam: Parameter 903", IntegerValue{7}},  // zero real, no spec: the integer
      {"TypeParam: Parameter 902", RealValue{0}},     // zero real, a number spec: the real
      {"TypeParamLen: Wall Base Offset", RealValue{0}},
      {"TypeParam: Parameter 904", TextValue{"note"}},
      {"ParamLen: Wall Base Offset", RealValue{1.5}},
      {"Param: Parameter 123456", TextValue{"Level 1"}},
      {"Param: Shared", IntegerValue{555}},  // a target without a name: its id
  };
  EXPECT_EQ(properties(e), want);
  EXPECT_TRUE(holds_no_spare_room(properties(e)));
}

// Every list is made at its own length, however much of what an element
// may have it lacks: no class, no facts, parameters without a name.
TEST(ElementProperties, EachListHoldsNoRoomBeyondItsProperties) {
  ModelGeometry g = sample_geometry();
  constexpr std::int64_t kBare = 101, kUnnamedParams = 102, kNoFacts = 103;
  g.classes[kBare] = "Wall";
  g.infos[kBare] = ElementInfo{};
  ElementInfo unnamed;
  unnamed.params = {{-7, ParamValue{ParamValue::Int{3}}}, {-8, ParamValue{ParamValue::Int{4}}}};
  g.infos[kUnnamedParams] = unnamed;
  std::vector<IfcEntity> entities;
  for (const std::int64_t id : {kElement, kBare, kUnnamedParams, kNoFacts})
    entities.push_back(element_with_id(id));
  attach_all_element_properties(g, entities);
  for (const IfcEntity& e : entities)
    EXPECT_TRUE(holds_no_spare_room(properties(e))) << std::get<BuildingElement>(e).name;
  EXPECT_EQ(properties(entities[3]).size(), 1u);  // its id alone
}

// However the list an element comes with is split (its own items exactly
// filling their room and ending at its ElementId, as an element annotated
// by its id has them; room to spare; the id before other own items; the id
// in a shared run), the properties attached are the same, and none of the
// runs made keeps room beyond its items.
TEST(ElementProperties, AttachesTheSameWhateverSplitTheListCameIn) {
  const ModelGeometry g = sample_geometry();
  const Property id{"ElementId", IntegerValue{kElement}};
  const Property tag{"Tag", TextValue{"a tag text longer than a short string"}};
  const Property category{"CategoryId", IntegerValue{-2000011}};
  const auto with = [](PropertyList list) {
    BuildingElement e = std::get<BuildingElement>(element_with_id(kElement));
    e.property_set->properties = std::move(list);
    return IfcEntity(std::move(e));
  };
  std::vector<Property> roomy{tag, id};
  roomy.reserve(8);
  const struct {
    const char* what;
    PropertyList list;
  } cases[] = {
      {"own items up to the id, then a shared run",
       PropertyList({tag, id}, SharedList<Property>({category}))},
      {"the id alone, then two shared runs",
       PropertyList({id}, SharedList<Property>({category}), SharedList<Property>({tag}))},
      {"the id alone, then a shared run (as the annotation gives it)",
       PropertyList({id}, SharedList<Property>({category, tag}))},
      {"the id alone, then a second shared run alone",
       PropertyList({id}, SharedList<Property>(), SharedList<Property>({category}))},
      {"own items with room to spare",
       PropertyList(std::move(roomy), SharedList<Property>({category}))},
      {"the id before other own items", PropertyList({id, category})},
      {"the id in a shared run", PropertyList({tag}, SharedList<Property>({id, category}))},
  };
  for (const auto& c : cases) {
    std::vector<Property> flat(c.list.begin(), c.list.end());
    IfcEntity split = with(c.list);
    IfcEntity whole = with(PropertyList(flat));
    std::get<BuildingElement>(whole).property_set->properties.reserve(flat.size() + 1);
    attach_element_properties(g, split);
    attach_element_properties(g, whole);
    EXPECT_EQ(properties(split), properties(whole)) << c.what;
    EXPECT_GT(properties(split).size(), flat.size()) << c.what;
    EXPECT_TRUE(holds_no_spare_room(properties(split))) << c.what;
    // The runs are shared with every element alike: read, never moved out of.
    EXPECT_EQ(std::vector<Property>(c.list.begin(), c.list.end()), flat) << c.what;
  }
}

TEST(ElementProperties, LeavesIneligibleEntitiesAlone) {
  const ModelGeometry g = sample_geometry();
  IfcEntity no_set = element_with_id(kElement);
  std::get<BuildingElement>(no_set).property_set.reset();
  IfcEntity empty_set = element_with_id(kElement);
  std::get<BuildingElement>(empty_set).property_set->properties.clear();
  IfcEntity text_id = element_with_id(kElement);
  std::get<BuildingElement>(text_id).property_set->properties.edit()[0].value = TextValue{"100"};
  IfcEntity project = Project{};
  for (IfcEntity* e : {&no_set, &empty_set, &text_id, &project}) {
    const IfcEntity before = *e;
    attach_element_properties(g, *e);
    EXPECT_EQ(*e, before);
  }
  // A class but no information record: the class only.
  ModelGeometry class_only;
  class_only.classes[kElement] = "Wall";
  IfcEntity e = element_with_id(kElement);
  attach_element_properties(class_only, e);
  EXPECT_EQ(properties(e).size(), 2u);
}

// Elements of two types that share a parameter, and one without a type,
// interleaved: what one element's properties are worked out from (names of
// parameters, a type's properties) never leaks into another's.
TEST(ElementProperties, GivesTheSameResultAtAnyThreadCountAsOneByOne) {
  ModelGeometry g = sample_geometry();
  // kBare has neither facts nor a class: it is met between ids that have.
  constexpr std::int64_t kOther = 101, kOtherType = 301, kUntyped = 102, kBare = 50;
  g.types.insert(kOtherType);
  g.names[kOtherType] = "Generic 300";
  TypeParamRaw thick;
  thick.real = 0.75;
  g.type_params[kOtherType] = {{kWallBaseOffset, thick}};
  ElementInfo other;
  other.refs = {{"m_typeId", kOtherType}};
  other.params = {{kWallBaseOffset, ParamValue{ParamValue::Double{2.5}}}};
  g.infos[kOther] = other;
  ElementInfo untyped;
  untyped.params = {{900, ParamValue{ParamValue::Text{"x"}}}};
  g.infos[kUntyped] = untyped;
  g.classes[kUntyped] = "Floor";
  std::vector<IfcEntity> many;
  many.push_back(Project{});
  // The entities out of id order, each id many times.
  const std::int64_t ids[] = {kElement, kOther, kBare, kUntyped};
  for (int i = 0; i < 500; ++i) many.push_back(element_with_id(ids[i % 4]));
  std::vector<IfcEntity> one_by_one = many;
  for (IfcEntity& e : one_by_one) attach_element_properties(g, e);
  attach_all_element_properties(g, many);
  EXPECT_EQ(many, one_by_one);
  const std::vector<Property> other_want = {{"ElementId", IntegerValue{kOther}},
                                            {"Type", TextValue{"Generic 300"}},
                                            {"TypeParamLen: Wall Base Offset", RealValue{0.75}},
                                            {"ParamLen: Wall Base Offset", RealValue{2.5}}};
  EXPECT_EQ(properties(many[2]), other_want);
}

// Types and families whose records are held (read only when asked for),
// named by elements spread over several of the pool's blocks: every element
// gets its held type's and family's names, as one by one, on any number of
// threads.
TEST(ElementProperties, HeldTypesAndFamiliesNameTheElementsOnAnyThreads) {
  constexpr std::int64_t kHeldTypes[] = {700, 701, 702}, kHeldFamily = 800;
  ModelGeometry g;
  HeldTypeCopies held;
  for (const std::int64_t type : kHeldTypes) {
    TypeRecordFacts facts;
    facts.name = "Held " + std::to_string(type);
    facts.family = kHeldFamily;
    held[type].emplace_back(std::make_shared<const TypeRecordFacts>(std::move(facts)));
    g.types.insert(type);
  }
  TypeRecordFacts family;
  family.name = "Held family";
  held[kHeldFamily].emplace_back(std::make_shared<const TypeRecordFacts>(std::move(family)));
  g.held_types = std::make_shared<const HeldTypeFacts>(
      [] {
        return RvtResult<RvtFile>(
            std::unexpected(RvtError(RvtErrorKind::Io, "no file in this test")));
      },
      nullptr, std::nullopt, std::move(held));
  std::vector<IfcEntity> entities = {Project{}};
  for (std::int64_t id = 1; id <= 3000; ++id) {
    g.infos[id].refs = {{"m_typeId", kHeldTypes[id % 3]}};
    entities.push_back(element_with_id(id));
  }
  std::vector<IfcEntity> one_by_one = entities;
  for (IfcEntity& e : one_by_one) attach_element_properties(g, e);
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    std::vector<IfcEntity> attached = entities;
    tbb::task_arena(threads).execute([&] { attach_all_element_properties(g, attached); });
    EXPECT_EQ(attached, one_by_one);
  }
  const std::vector<Property> want = {{"ElementId", IntegerValue{2999}},
                                      {"Family", TextValue{"Held family"}},
                                      {"Type", TextValue{"Held 702"}}};
  EXPECT_EQ(properties(one_by_one[2999]), want);
}

// Elements handled on one thread share their properties' names and texts:
// giving an element its properties copies no characters.
TEST(ElementProperties, ElementsShareTheirPropertyNamesAndTexts) {
  const ModelGeometry g = sample_geometry();
  std::vector<IfcEntity> many(3, element_with_id(kElement));
  {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    attach_all_element_properties(g, many);
  }
  const PropertyList& first = properties(many[0]);
  const PropertyList& last = properties(many[2]);
  ASSERT_EQ(first, last);
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i].name.str());
    EXPECT_EQ(first[i].name.data(), last[i].name.data());
    if (const auto* text = std::get_if<TextValue>(&first[i].value)) {
      EXPECT_EQ(text->value.data(), std::get<TextValue>(last[i].value).value.data());
    }
  }
}

// Elements alike but for their ids share everything after the id; an
// element that differs from them in one parameter, even by a double's last
// bit, shares what its kind and type give it and keeps its parameters.
TEST(ElementProperties, ElementsAlikeShareTheirListsButForTheirIds) {
  ModelGeometry g = sample_geometry();
  constexpr std::int64_t kCopy = 101, kNudged = 102, kNegativeZero = 103;
  for (const std::int64_t id : {kCopy, kNudged, kNegativeZero}) g.classes[id] = "Wall";
  g.infos[kCopy] = g.infos[kElement];
  ElementInfo nudged = g.infos[kElement];
  nudged.params = {{kWallBaseOffset, ParamValue{ParamValue::Double{std::nextafter(1.5, 2.0)}}},
                   {123456, ParamValue{ParamValue::Id{kLevel}}},
                   {900, ParamValue{ParamValue::Id{555}}}};
  g.infos[kNudged] = nudged;
  // Equal to 0.0 as a double, but written out with its sign.
  ElementInfo negative_zero = g.infos[kElement];
  negative_zero.params = {{902, ParamValue{ParamValue::Double{-0.0}}}};
  ElementInfo positive_zero = negative_zero;
  positive_zero.params = {{902, ParamValue{ParamValue::Double{0.0}}}};
  g.infos[kNegativeZero] = negative_zero;
  constexpr std::int64_t kPositiveZero = 104;
  g.classes[kPositiveZero] = "Wall";
  g.infos[kPositiveZero] = positive_zero;
  // Alike in their facts, but of another class, or with another property
  // after the id.
  constexpr std::int64_t kOtherClass = 105, kOtherCategory = 106;
  g.classes[kOtherClass] = "Floor";
  g.classes[kOtherCategory] = "Wall";
  g.infos[kOtherClass] = g.infos[kOtherCategory] = g.infos[kElement];
  const std::int64_t ids[] = {kElement,      kCopy,       kNudged,       kNegativeZero,
                              kPositiveZero, kOtherClass, kOtherCategory};
  std::vector<IfcEntity> many;
  for (const std::int64_t id : ids) many.push_back(element_with_id(id));
  std::get<BuildingElement>(many.back())
      .property_set->properties.push_back({"CategoryId", IntegerValue{-2000011}});
  {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    attach_all_element_properties(g, many);
  }
  const PropertyList &element = properties(many[0]), &copy = properties(many[1]),
                     &nudged_list = properties(many[2]), &negative = properties(many[3]),
                     &positive = properties(many[4]);
  EXPECT_EQ(copy.own(), (std::vector<Property>{{"ElementId", IntegerValue{kCopy}}}));
  for (const PropertyList* other : {&copy, &nudged_list, &negative, &positive})
    EXPECT_TRUE(other->shared(0).shares_with(element.shared(0)));
  EXPECT_TRUE(copy.shared(1).shares_with(element.shared(1)));
  for (std::size_t apart : {5, 6}) {
    EXPECT_FALSE(properties(many[apart]).shared(0).shares_with(element.shared(0))) << apart;
    EXPECT_TRUE(properties(many[apart]).shared(1).shares_with(element.shared(1))) << apart;
  }
  EXPECT_FALSE(nudged_list.shared(1).shares_with(element.shared(1)));
  EXPECT_FALSE(negative.shared(1).shares_with(positive.shared(1)));
  EXPECT_TRUE(std::signbit(std::get<RealValue>(negative.back().value).value));
  EXPECT_FALSE(std::signbit(std::get<RealValue>(positive.back().value).value));
  // Each list is what the element would have been given alone.
  for (std::size_t i = 0; i < many.size(); ++i) {
    IfcEntity alone = element_with_id(ids[i]);
    if (ids[i] == kOtherCategory)
      std::get<BuildingElement>(alone).property_set->properties.push_back(
          {"CategoryId", IntegerValue{-2000011}});
    attach_element_properties(g, alone);
    EXPECT_EQ(many[i], alone) << ids[i];
  }
}

// Elements whose facts share their references' or their parameters'
// lists with another's (as copies of one element do) but differ in the
// rest: each takes its own level, type, family and parameters, as it is
// given them alone, whatever the thread met before it.
TEST(ElementProperties, ElementsSharingAListOfTheirFactsKeepTheRestTheirOwn) {
  ModelGeometry g = sample_geometry();
  static constexpr std::int64_t kOtherLevel = 201, kOtherType = 301, kOtherFamily = 401;
  g.names[kOtherLevel] = "Level 2";
  g.level_elevation[kOtherLevel] = 20;
  g.types.insert(kOtherType);
  g.names[kOtherType] = "Generic 300";
  g.names[kOtherFamily] = "Other Wall";
  g.type_family[kOtherType] = kOtherFamily;
  const ElementInfo& sample = g.infos[kElement];
  struct Case {
    const char* name;
    void (*change)(ElementInfo&);
  };
  const Case cases[] = {
      {"the same lists", [](ElementInfo&) {}},
      {"the same references, a level of its own", [](ElementInfo& i) { i.level = kOtherLevel; }},
      {"the same references, other parameters",
       [](ElementInfo& i) {
         i.params = {{900, ParamValue{ParamValue::Id{kOtherLevel}}}};
       }},
      {"the same parameters, other references",
       [](ElementInfo& i) {
         i.refs = {{"m_baseLevelId", kOtherLevel}, {"m_typeId", kOtherType}};
       }},
      {"the same parameters, no references", [](ElementInfo& i) { i.refs = {}; }},
      {"equal lists made apart",
       [](ElementInfo& i) {
         i.refs = std::vector(i.refs.begin(), i.refs.end());
         i.params = std::vector(i.params.begin(), i.params.end());
       }},
  };
  std::vector<std::int64_t> ids = {kElement};
  for (std::int64_t id = 110; const Case& c : cases) {
    ElementInfo info = sample;
    c.change(info);
    g.classes[id] = "Wall";
    g.infos[id] = info;
    ids.push_back(id++);
  }
  std::vector<IfcEntity> many;
  for (int round = 0; round < 2; ++round)
    for (const std::int64_t id : ids) many.push_back(element_with_id(id));
  {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    attach_all_element_properties(g, many);
  }
  for (std::size_t i = 0; i < many.size(); ++i) {
    IfcEntity alone = element_with_id(ids[i % ids.size()]);
    attach_element_properties(g, alone);
    const std::size_t k = i % ids.size();
    EXPECT_EQ(many[i], alone) << (k == 0 ? "the sample" : cases[k - 1].name);
  }
  const auto text_of = [&](std::size_t i, std::string_view name) -> std::string {
    for (const Property& p : properties(many[i]))
      if (p.name == name) return std::get<TextValue>(p.value).value.str();
    return {};
  };
  EXPECT_EQ(text_of(2, "Level"), "Level 2");
  EXPECT_EQ(text_of(4, "Level"), "Level 2");
  EXPECT_EQ(text_of(4, "Family"), "Other Wall");
  EXPECT_EQ(text_of(5, "Type"), "");
  EXPECT_EQ(text_of(3, "Param: Shared"), "Level 2");
}

// Elements met one after another, each differing from the one just before
// it in one thing alone (a class of a name as long, a property after the id
// of the same name and count, one more or one fewer such property) and then
// met again after another: each gets the list it is given alone, and those
// alike share their runs whatever came between them.
TEST(ElementProperties, EachElementGetsItsOwnListWhateverTheOneBeforeIt) {
  ModelGeometry g = sample_geometry();
  struct Case {
    const char* name;
    const char* revit_class;
    std::vector<Property> after_id;
  };
  const Case cases[] = {
      {"a wall", "Wall", {}},
      {"a roof, a class named as long", "Roof", {}},
      {"a roof of a category", "Roof", {{"CategoryId", IntegerValue{-2000035}}}},
      {"a roof of another category", "Roof", {{"CategoryId", IntegerValue{-2000011}}}},
      {"a roof of a category by name too",
       "Roof",
       {{"CategoryId", IntegerValue{-2000011}}, {"Category", TextValue{"Walls"}}}},
      {"a roof of that category without its name",
       "Roof",
       {{"CategoryId", IntegerValue{-2000011}}}},
      {"a wall of that category", "Wall", {{"CategoryId", IntegerValue{-2000011}}}},
  };
  std::vector<IfcEntity> many;
  std::vector<std::size_t> of_case;
  for (int round = 0; round < 2; ++round)
    for (std::int64_t k = 0; const Case& c : cases) {
      const std::int64_t id = 1000 + k;
      g.classes[id] = c.revit_class;
      g.infos[id] = g.infos[kElement];
      IfcEntity e = element_with_id(id);
      for (const Property& p : c.after_id)
        std::get<BuildingElement>(e).property_set->properties.push_back(p);
      many.push_back(std::move(e));
      of_case.push_back(static_cast<std::size_t>(k++));
    }
  {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    attach_all_element_properties(g, many);
  }
  const std::size_t n = std::size(cases);
  for (std::size_t i = 0; i < many.size(); ++i) {
    const Case& c = cases[of_case[i]];
    SCOPED_TRACE(c.name);
    IfcEntity alone = element_with_id(1000 + static_cast<std::int64_t>(of_case[i]));
    for (const Property& p : c.after_id)
      std::get<BuildingElement>(alone).property_set->properties.push_back(p);
    attach_element_properties(g, alone);
    EXPECT_EQ(many[i], alone);
    if (i >= n) {
      EXPECT_TRUE(properties(many[i]).shared(0).shares_with(properties(many[i - n]).shared(0)));
    }
  }
}

}  // namespace
}  // namespace quelmar
