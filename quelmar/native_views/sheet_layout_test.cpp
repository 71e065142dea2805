#include "quelmar/native_views/sheet_layout.hpp"

#include <algorithm>
#include <bit>
#include <functional>

#include <gtest/gtest.h>

#include "quelmar/native_views/native_sheet_test_support.hpp"

namespace quelmar {
namespace {

using native_sheet::testing::int_value;
using native_sheet::testing::list;
using native_sheet::testing::named;
using native_sheet::testing::plain;

constexpr std::int64_t kSheet = 100, kDrawing = 101, kOwnViewport = 102;

ArchiveValue point(double x, double y, double z = 0) {
  return list({av::F64{x}, av::F64{y}, av::F64{z}});
}

// One record root as the census hands it over: its class and its fields.
struct Root {
  std::int64_t id;
  std::string class_name;
  FieldList fields;
};

Root element(std::int64_t id, std::string class_name, FieldList fields) {
  fields.insert(fields.begin(), named("m_id", int_value(id)));
  return {id, std::move(class_name), std::move(fields)};
}

// A sheet with one placed floor plan (with a generic annotation of its own),
// a title block, a detail item on the sheet, a project schedule and the
// title block's revision schedule.
std::vector<Root> whole_sheet() {
  return {
      element(kDrawing, "DBDrawing",
              {named("m_viewports", list({int_value(kOwnViewport), int_value(110)}))}),
      element(kOwnViewport, "Viewport",
              {named("m_dbViewId", int_value(kSheet)), named("m_offset", point(0, 0))}),
      element(110, "Viewport",
              {named("m_dbViewId", int_value(200)), named("m_detailNumber", av::Str{"1"}),
               named("m_offset", point(1.5, 0.75)), named("m_labelOrigin", point(-0.25, -0.5))}),
      element(200, "DBViewPlan",
              {named("m_viewName", av::Str{"Level 1"}), named("m_genElemId", int_value(30))}),
      // The title block: instance → symbol → family → category.
      element(
          300, "FamilyInstance",
          {named("m_ownerDBViewId", int_value(kSheet)), named("m_masterSymbolId", int_value(301))}),
      element(301, "FamilySymbol", {named("m_familyId", int_value(302))}),
      element(302, "Family", {named("m_categoryId", int_value(kTitleBlockCategory))}),
      // A detail item on the sheet and an annotation inside the plan.
      element(
          310, "FamilyInstance",
          {named("m_ownerDBViewId", int_value(kSheet)), named("m_masterSymbolId", int_value(311))}),
      element(311, "FamilySymbol", {named("m_familyId", int_value(312))}),
      element(312, "Family", {named("m_categoryId", int_value(-2000150))}),
      element(
          320, "FamilyInstance",
          {named("m_ownerDBViewId", int_value(200)), named("m_masterSymbolId", int_value(311))}),
      // A project schedule placed on the sheet, and the revision schedule
      // whose view the sheet owns.
      element(400, "ScheduleInstance",
              {named("m_ownerDBViewId", int_value(kSheet)), named("m_scheduleId", int_value(401)),
               named("origin_XYZ", av::Obj{plain(0, {named("m_xyz", point(2, 1))})}),
               named("rotationValue", int_value(1))}),
      element(401, "DBViewSchedule", {named("m_viewName", av::Str{"Doors"})}),
      element(410, "ScheduleInstance",
              {named("m_ownerDBViewId", int_value(kSheet)), named("m_scheduleId", int_value(411)),
               named("origin_XYZ", av::Obj{plain(0, {named("m_xyz", point(2.37, 1.08))})})}),
      element(411, "DBViewSchedule",
              {named("m_viewName", av::Str{"<Revision Schedule>"}),
               named("m_ownerDBViewId", int_value(kSheet))}),
  };
}

SheetLayout layout_from(const std::vector<Root>& roots) {
  SheetLinkFacts facts;
  for (const Root& root : roots) facts.read(root.id, root.class_name, plain(0, root.fields));
  return facts.layout_of(kSheet, kDrawing, kOwnViewport);
}

TEST(SheetLayout, FollowsEveryLinkWhateverOrderTheRecordsComeIn) {
  std::vector<Root> roots = whole_sheet();
  const SheetLayout forward = layout_from(roots);
  EXPECT_TRUE(forward.resolved) << ::testing::PrintToString(forward.unresolved);
  EXPECT_EQ(forward.title_blocks, std::vector<std::int64_t>{300});
  ASSERT_EQ(forward.family_instances.size(), 2u) << "the plan's own annotation is not the sheet's";
  EXPECT_EQ(forward.family_instances[0], (SheetFamilyInstance{300, 301, 302, kTitleBlockCategory}));
  EXPECT_EQ(forward.family_instances[1], (SheetFamilyInstance{310, 311, 312, -2000150}));
  ASSERT_EQ(forward.viewports.size(), 1u) << "the sheet's own viewport is no placed view";
  const SheetPlacedView& plan = forward.viewports[0];
  EXPECT_EQ(plan.viewport, 110);
  EXPECT_EQ(plan.view, 200);
  EXPECT_EQ(plan.name, "Level 1");
  EXPECT_EQ(plan.detail_number, "1");
  EXPECT_EQ(plan.offset, (SheetPoint{1.5, 0.75, 0}));
  EXPECT_EQ(plan.label_origin, (SheetPoint{-0.25, -0.5, 0}));
  EXPECT_EQ(plan.level, 30);
  EXPECT_EQ(plan.generic_annotations,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{320, 311}}));
  ASSERT_EQ(forward.schedules.size(), 2u);
  EXPECT_EQ(forward.schedules[0],
            (SheetPlacedSchedule{400, 401, SheetPoint{2, 1, 0}, 1, std::nullopt}));
  EXPECT_EQ(forward.schedules[1].revision_title_block, 300);

  std::reverse(roots.begin(), roots.end());
  EXPECT_EQ(layout_from(roots), forward);
}

// Each case breaks one link of the whole sheet; the layout is then not
// resolved, names what it could not follow first, and keeps the rest.
struct BrokenLink {
  const char* name;
  std::function<void(std::vector<Root>&)> change;
  const char* named_part;  // the start of the line that names it
  std::size_t title_blocks, viewports, schedules;
};

void PrintTo(const BrokenLink& link, std::ostream* out) { *out << link.name; }

void erase_id(std::vector<Root>& roots, std::int64_t id) {
  std::erase_if(roots, [&](const Root& r) { return r.id == id; });
}

void set_field(std::vector<Root>& roots, std::int64_t id, const std::string& name,
               ArchiveValue value) {
  for (Root& r : roots)
    if (r.id == id) r.fields.push_back(named(name, value));
}

const BrokenLink kBroken[] = {
    {"TitleBlockFamilyMissing", [](auto& r) { erase_id(r, 302); }, "family instance 300", 0, 1, 2},
    {"ViewOfAViewportDeleted", [](auto& r) { set_field(r, 200, "m_moribund", av::Bool{true}); },
     "viewport 110", 1, 0, 2},
    {"ViewportWithoutARecord", [](auto& r) { erase_id(r, 110); }, "viewport 110", 1, 0, 2},
    {"OwnViewportMissing", [](auto& r) { erase_id(r, kOwnViewport); }, "viewport 102", 1, 1, 2},
    {"DrawingMissing", [](auto& r) { erase_id(r, kDrawing); }, "drawing 101", 1, 0, 2},
    {"ScheduleOriginNotFinite",
     [](auto& r) {
       set_field(r, 400, "origin_XYZ", av::Obj{plain(0, {named("m_xyz", point(std::nan(""), 1))})});
     },
     "schedule 400", 1, 1, 2},
    {"ScheduleViewMissing", [](auto& r) { erase_id(r, 401); }, "schedule 400", 1, 1, 2},
    {"RevisionScheduleWithTwoTitleBlocks",
     [](auto& r) {
       r.push_back(element(330, "FamilyInstance",
                           {named("m_ownerDBViewId", int_value(kSheet)),
                            named("m_masterSymbolId", int_value(301))}));
     },
     "schedule 410", 2, 1, 2},
};

class SheetLayoutBroken : public ::testing::TestWithParam<BrokenLink> {};

TEST_P(SheetLayoutBroken, IsNotResolvedAndNamesTheLink) {
  std::vector<Root> roots = whole_sheet();
  GetParam().change(roots);
  const SheetLayout layout = layout_from(roots);
  EXPECT_FALSE(layout.resolved);
  ASSERT_FALSE(layout.unresolved.empty());
  EXPECT_TRUE(layout.unresolved[0].starts_with(GetParam().named_part)) << layout.unresolved[0];
  EXPECT_EQ(layout.title_blocks.size(), GetParam().title_blocks);
  EXPECT_EQ(layout.viewports.size(), GetParam().viewports);
  EXPECT_EQ(layout.schedules.size(), GetParam().schedules);
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetLayoutBroken, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

// The value with every list of plain numbers of one kind packed, as the
// open's element pass decodes records.
ArchiveValue packed(const ArchiveValue& value) {
  if (const auto* object = value.get_if<av::Obj>()) {
    Object out = *object;
    for (ObjectField& f : out.fields) f.value = packed(f.value);
    return out;
  }
  const auto* items = value.get_if<av::List>();
  if (items == nullptr || items->items.empty()) return value;
  const bool ints =
      std::ranges::all_of(items->items, [](const auto& v) { return v.template is<av::Int>(); });
  const bool doubles =
      std::ranges::all_of(items->items, [](const auto& v) { return v.template is<av::F64>(); });
  if (!ints && !doubles) return value;
  av::Numbers numbers(ints ? av::Numbers::Kind::Int : av::Numbers::Kind::F64, items->items.size());
  for (std::size_t i = 0; i < items->items.size(); ++i)
    numbers.data()[i] =
        ints ? static_cast<std::uint64_t>(items->items[i].get_if<av::Int>()->value)
             : std::bit_cast<std::uint64_t>(items->items[i].get_if<av::F64>()->value);
  return numbers;
}

TEST(SheetLayout, ReadsPackedNumberListsAsItemLists) {
  // Each sheet as stored, and with a viewport its drawing lists missing.
  std::vector<Root> broken = whole_sheet();
  erase_id(broken, 110);
  for (const std::vector<Root>& roots : {whole_sheet(), broken}) {
    std::vector<Root> compact = roots;
    for (Root& root : compact)
      for (ObjectField& f : root.fields) f.value = packed(f.value);
    ASSERT_FALSE(compact[0].fields[1].value.is<av::List>()) << "the fixture packs the lists";
    EXPECT_EQ(layout_from(compact), layout_from(roots));
  }
}

TEST(SheetLayout, TheLastCopyOfARecordDecides) {
  std::vector<Root> roots = whole_sheet();
  // A later copy of the detail item moved it off the sheet, and a later
  // copy of the title block's instance was deleted.
  roots.push_back(element(
      310, "FamilyInstance",
      {named("m_ownerDBViewId", int_value(-1)), named("m_masterSymbolId", int_value(311))}));
  roots.push_back(
      element(300, "FamilyInstance",
              {named("m_ownerDBViewId", int_value(kSheet)), named("m_moribund", av::Bool{true})}));
  const SheetLayout layout = layout_from(roots);
  EXPECT_TRUE(layout.family_instances.empty());
  EXPECT_TRUE(layout.title_blocks.empty());
}

TEST(SheetLayout, ARecordOfAnotherElementIsNotTaken) {
  std::vector<Root> roots = whole_sheet();
  // A record whose root names another id (a copy kept inside another
  // element's record) says nothing about the id it is stored under.
  roots.push_back({310,
                   "FamilyInstance",
                   {named("m_id", int_value(999)), named("m_ownerDBViewId", int_value(-1))}});
  EXPECT_EQ(layout_from(roots).family_instances.size(), 2u);
}

// A family instance's root is read in one walk of its fields: the last
// field of each name decides, as it does for every other class, and only a
// flag that is set marks it deleted.
TEST(SheetLayout, AFamilyInstanceIsTakenByTheLastFieldOfEachName) {
  const ArchiveValue on_sheet = int_value(kSheet), off_sheet = int_value(-1);
  const struct {
    const char* name;
    FieldList fields;  // after its own "m_id"
    bool listed;
  } cases[] = {
      {"OwnerLaterOnTheSheet",
       {named("m_ownerDBViewId", off_sheet), named("m_ownerDBViewId", on_sheet)},
       true},
      {"OwnerLaterOffTheSheet",
       {named("m_ownerDBViewId", on_sheet), named("m_ownerDBViewId", off_sheet)},
       false},
      {"DeletedFlagNotSet",
       {named("m_ownerDBViewId", on_sheet), named("m_moribund", av::Bool{})},
       true},
      {"DeletedMarkNotAFlag",
       {named("m_ownerDBViewId", on_sheet), named("m_moribund", int_value(1))},
       true},
      {"DeletedFlagSetThenCleared",
       {named("m_moribund", av::Bool{true}), named("m_ownerDBViewId", on_sheet),
        named("m_moribund", av::Bool{})},
       true},
      {"LaterIdOfAnotherElement",
       {named("m_ownerDBViewId", on_sheet), named("m_id", int_value(999))},
       false},
      {"IdAsAnIdentifier",
       {named("m_ownerDBViewId", on_sheet),
        named("m_id", av::Obj{plain(0, {named("m_id", int_value(330))})})},
       true},
  };
  for (const auto& c : cases) {
    std::vector<Root> roots = whole_sheet();
    FieldList fields = c.fields;
    fields.push_back(named("m_masterSymbolId", int_value(311)));
    roots.push_back(element(330, "FamilyInstance", std::move(fields)));
    const SheetLayout layout = layout_from(roots);
    const bool listed = std::ranges::any_of(
        layout.family_instances, [](const SheetFamilyInstance& i) { return i.id == 330; });
    EXPECT_EQ(listed, c.listed) << c.name;
  }
}

// The classes whose roots make the links, and none of the others the open
// would decode a root of for nothing.
TEST(SheetLayout, WantsTheRootsOfTheLinkingClassesAlone) {
  const struct {
    const char* name;
    bool wanted;
  } cases[] = {
      {"DBDrawing", true},    {"Viewport", true},       {"FamilyInstance", true},
      {"FamilySymbol", true}, {"Family", true},         {"ScheduleInstance", true},
      {"DBViewPlan", true},   {"DBViewDrafting", true}, {"DBViewSchedule", true},
      {"DBViewType", false},  {"Level", false},         {"SysMullionFamSym", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SheetLinkFacts::wants_class(c.name), c.wanted) << c.name;
}

}  // namespace
}  // namespace quelmar
