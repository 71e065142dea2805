// The adaptation of a sheet prototype's sections and the edits of the plan
// placed on the new sheet, on small decoded records: ids renewed by one
// offset whichever way they move, the placed viewport pointed at its plan
// and wired into the drawing and the dependency lists, and the refusals of
// what the edits cannot take.

#include "quelmar/native_sheets/sheet_prototype_adaptation.hpp"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/field_values.hpp"

namespace quelmar {
namespace {

using testing::TableBuilder;

ObjectField named(const char* name, ArchiveValue value) {
  return ObjectField{std::make_shared<const std::string>(name), std::move(value)};
}

// An element id as records store one: {m_id: {m_id: n}}.
ArchiveValue id_value(std::int64_t n) {
  Object inner;
  inner.fields.push_back(named("m_id", av::Int{n}));
  Object outer;
  outer.fields.push_back(named("m_id", av::Obj{std::move(inner)}));
  return av::Obj{std::move(outer)};
}

// Keeps the order given, so a test can build a list that is deliberately unsorted.
av::List ids(std::initializer_list<std::int64_t> values) {
  av::List list;
  for (const std::int64_t v : values) list.items.push_back(id_value(v));
  return list;
}

// Expects a non-null value that holds a list, as neither is checked. An entry without an id shows
// up as 0 instead of vanishing, so it still breaks a comparison.
std::vector<std::int64_t> listed(const ArchiveValue* value) {
  std::vector<std::int64_t> out;
  for (const ArchiveValue& item : value->get_if<av::List>()->items)
    out.push_back(element_id_of_value(item).value_or(0));
  return out;
}

// The class table together with the tags its builder handed out, which the tests put on objects so
// that class checks can resolve them.
struct Schema {
  ClassTable table;
  std::uint16_t header = 0, parents = 0, sheet = 0, drawing = 0, plan = 0, viewport = 0;
};

Schema schema() {
  TableBuilder b;
  Schema s;
  s.header = b.add("ElementHeader", {});
  s.parents = b.add("ElementParents", {});
  s.sheet = b.add("DBViewDrafting", {});
  s.drawing = b.add("DBDrawing", {});
  s.plan = b.add("DBViewPlan", {});
  s.viewport = b.add("Viewport", {});
  s.table = b.build();
  return s;
}

constexpr std::int64_t kTemplate = 350320;  // record i of the template had id kTemplate + i

// The level, view type and scale agree with the plan built in the last test, so that plan matches
// unless a case alters it. View and viewer ids are neighbours, 312 and 313, which lets a test give
// the chosen plan the viewer's old id.
PlanViewportPrototype viewport_prototype() {
  PlanViewportPrototype p;
  p.level_id = 311;
  p.view_type_id = 49552;
  p.scale = 0.01;
  p.template_view_id = 312;
  p.template_viewer_id = 313;
  return p;
}

// With 15 records the placed viewport gets first_id + 15, the number the expectations below rely
// on. The candidate's viewer is 701 whatever the plan id, and without a plan the candidate stays
// empty, which is what the adaptation tests for.
SheetCreationContext context(std::int64_t first_id, bool place_plan, std::int64_t plan = 700) {
  SheetCreationContext c;
  c.request = {place_plan, plan, "A-101", "План 1", "ИИ", 4428};
  c.set.record_count = 15;
  c.set.drawing_index = 3;
  c.set.title_block_index = 5;
  c.set.template_first_id = kTemplate;
  c.first_id = first_id;
  if (place_plan) c.candidate = FloorPlanCandidate{"План", plan, 311, viewport_prototype(), 701};
  return c;
}

// Builds the two-object layout element_parents_of_header demands, with the parent record second.
DecodedRecord header(const Schema& s, std::initializer_list<std::int64_t> deletion,
                     std::initializer_list<std::int64_t> regen = {}) {
  DecodedRecord r;
  r.objects.push_back({2, Object{s.header, {}}});
  Object parents{s.parents, {}};
  // All eight lists are present, even when empty, because sorting a changed header refuses one
  // that lacks any of them.
  for (const char* list : {"m_deletion", "m_regenOnly", "m_regenWildcards",
                           "m_nonDetermRegenChildren", "m_dependencyParents", "m_appearanceParents",
                           "m_deferredParents", "m_deferredPropagationParents"})
    parents.fields.push_back(named(list, std::string_view(list) == "m_deletion"    ? ids(deletion)
                                         : std::string_view(list) == "m_regenOnly" ? ids(regen)
                                                                                   : av::List{}));
  r.objects.push_back({3, std::move(parents)});
  return r;
}

TEST(SheetPrototypeAdaptation, ARelationshipJoinsItsListInOrderOfIds) {
  av::List list = ids({10, 30});
  // The exemplar carries id 10, which is already listed. Only the renamed copy counts, so 20 is
  // accepted and lands between 10 and 30.
  ASSERT_TRUE(add_native_relationship(list, id_value(10), 20));
  const ArchiveValue wrapped(list);
  EXPECT_EQ(listed(&wrapped), (std::vector<std::int64_t>{10, 20, 30}));
  EXPECT_EQ(add_native_relationship(list, id_value(10), 30).error(),
            "this native relationship already exists");
  // 40 is not in the list, so the duplicate check passes and the refusal comes from renaming an
  // exemplar that is a bare integer.
  EXPECT_EQ(add_native_relationship(list, av::Int{5}, 40).error(), "unexpected ElementId shape");

  const Schema s = schema();
  // An empty m_deletion is a valid list, so the parents are found and only the exemplar is
  // missing.
  DecodedRecord h = header(s, {});
  auto parents = element_parents_of_header(s.table, h.objects);
  ASSERT_TRUE(parents);
  EXPECT_EQ(relationship_exemplar(**parents).error(), "missing native parent exemplar");
  struct Case {
    const char* what;
    std::function<void(DecodedRecord&)> change;
    const char* refusal;
  };
  // Each case breaks one condition of a good header: the object count, then the class of the
  // second object. The replacement tag is a known class, just not the expected one.
  const Case cases[] = {
      {"one object", [](DecodedRecord& r) { r.objects.pop_back(); },
       "unexpected native header layout"},
      {"parents of another class", [&](DecodedRecord& r) { r.objects[1].object.tag = s.sheet; },
       "missing native parent record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedRecord r = header(s, {1});
    c.change(r);
    EXPECT_EQ(element_parents_of_header(s.table, r.objects).error(), c.refusal);
  }
  // Three ways to fail with one message: a field that is not a list, a list whose entry is not an
  // id, and a name that is absent.
  FieldList fields{named("m_deletion", av::Int{3}), named("m_regenOnly", av::List{{av::Str{"x"}}})};
  for (const char* name : {"m_deletion", "m_regenOnly", "m_absent"})
    EXPECT_EQ(native_id_list_field(fields, name).error(),
              std::string("invalid native id list ") + name);
}

TEST(SheetPrototypeAdaptation, TemplateIdsMoveByOneOffsetWhicheverWayTheyGo) {
  const Schema s = schema();
  // A section naming the template's records 0, 1 and 14.
  const auto section = [&] {
    DecodedRecord r;
    r.objects.push_back(
        {2, Object{s.viewport,
                   {named("m_id", id_value(kTemplate + 1)), named("m_owner", id_value(kTemplate)),
                    named("m_last", id_value(kTemplate + 14))}}});
    return r;
  };
  // The first three targets overlap the template's range, where a wrong renewal order would merge
  // ids; the last two lie clear of it. For kTemplate + 14, record 14 must leave 350334 for 350348
  // before record 0 arrives at 350334.
  for (const std::int64_t first :
       {kTemplate - 1, kTemplate + 1, kTemplate + 14, kTemplate - 300000, kTemplate + 500}) {
    SCOPED_TRACE(first);
    DecodedRecord r = section();
    // Index 8 is neither the sheet, the drawing nor the placed viewport, so the offset renewal is
    // the only step that acts.
    const auto changed = adapt_sheet_prototype_record(context(first, false), 8, 1, s.table, r);
    ASSERT_TRUE(changed) << changed.error();
    const Object& root = r.objects[0].object;
    EXPECT_EQ(field_element_id(root, "m_id"), first + 1);
    EXPECT_EQ(field_element_id(root, "m_owner"), first);
    EXPECT_EQ(field_element_id(root, "m_last"), first + 14);
  }
  // At the template's own ids nothing changes, and a header left as it was
  // is not sorted again.
  DecodedRecord unsorted = header(s, {kTemplate + 3, kTemplate});
  const auto kept =
      adapt_sheet_prototype_record(context(kTemplate, false), 2, 0, s.table, unsorted);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->empty());
  EXPECT_EQ(listed(unsorted.objects[1].object.field("m_deletion")),
            (std::vector<std::int64_t>{kTemplate + 3, kTemplate}));
  // Renewed, it is.
  const auto moved =
      adapt_sheet_prototype_record(context(kTemplate + 20, false), 2, 0, s.table, unsorted);
  ASSERT_TRUE(moved);
  EXPECT_EQ(listed(unsorted.objects[1].object.field("m_deletion")),
            (std::vector<std::int64_t>{kTemplate + 20, kTemplate + 23}));
}

TEST(SheetPrototypeAdaptation, TheSheetTakesItsTextsAndThePlacedPlansViewport) {
  const Schema s = schema();
  // Far above the template's ids, so old and new ranges cannot overlap and the order of renewal
  // plays no part here.
  const std::int64_t first = 1200000;
  DecodedRecord sheet;
  sheet.objects.push_back(
      {2, Object{s.sheet,
                 {named("m_id", id_value(kTemplate)), named("m_sheetNumber", av::Str{"X-1"}),
                  named("m_viewName", av::Str{"old"}), named("m_drawnBy", av::Str{"old"})}}});
  ASSERT_TRUE(adapt_sheet_prototype_record(context(first, true), 0, 1, s.table, sheet));
  const Object& root = sheet.objects[0].object;
  EXPECT_EQ(*text_field(root, "m_sheetNumber"), "A-101");
  EXPECT_EQ(*text_field(root, "m_viewName"), "План 1");
  EXPECT_EQ(*text_field(root, "m_drawnBy"), "ИИ");
  // The id has moved as well, which shows that writing the texts does not replace the renewal.
  EXPECT_EQ(field_element_id(root, "m_id"), first);

  // The sheet's drawing lists the placed viewport beside its own.
  const auto drawing = [&](std::initializer_list<std::int64_t> viewports) {
    DecodedRecord r;
    r.objects.push_back({2, Object{s.drawing, {named("m_viewports", ids(viewports))}}});
    return r;
  };
  // The one listed viewport, 350322, is renewed to 1200002 first and then serves as exemplar for
  // 1200015.
  DecodedRecord d = drawing({kTemplate + 2});
  ASSERT_TRUE(adapt_sheet_prototype_record(context(first, true), 3, 1, s.table, d));
  EXPECT_EQ(listed(d.objects[0].object.field("m_viewports")),
            (std::vector<std::int64_t>{first + 2, first + 15}));
  // The drawing must list exactly one viewport when a plan is placed, so both none and two are
  // refused.
  for (const auto& viewports : {drawing({}), drawing({kTemplate + 2, kTemplate + 8})}) {
    // A copy, because the loop variable is const and the adaptation edits its record in place.
    DecodedRecord r = viewports;
    EXPECT_EQ(adapt_sheet_prototype_record(context(first, true), 3, 1, s.table, r).error(),
              "missing private viewport");
  }
  // Without a plan the drawing only moves to the new ids.
  DecodedRecord alone = drawing({kTemplate + 2});
  ASSERT_TRUE(adapt_sheet_prototype_record(context(first, false), 3, 1, s.table, alone));
  EXPECT_EQ(listed(alone.objects[0].object.field("m_viewports")),
            (std::vector<std::int64_t>{first + 2}));

  // The drawing's header deletes the placed viewport with it; the sheet's
  // is regenerated by the plan.
  DecodedRecord drawing_header = header(s, {kTemplate + 3});
  ASSERT_TRUE(adapt_sheet_prototype_record(context(first, true), 3, 0, s.table, drawing_header));
  EXPECT_EQ(listed(drawing_header.objects[1].object.field("m_deletion")),
            (std::vector<std::int64_t>{first + 3, first + 15}));
  // m_regenOnly starts empty, yet the plan can be added to it because the exemplar is taken from
  // m_deletion.
  DecodedRecord sheet_header = header(s, {kTemplate});
  ASSERT_TRUE(adapt_sheet_prototype_record(context(first, true), 0, 0, s.table, sheet_header));
  EXPECT_EQ(listed(sheet_header.objects[1].object.field("m_regenOnly")),
            (std::vector<std::int64_t>{700}));
}

TEST(SheetPrototypeAdaptation, TheCopiedViewportNamesThePlanAndItsViewer) {
  const Schema s = schema();
  const auto viewport = [&] {
    DecodedRecord r;
    r.objects.push_back(
        {2, Object{s.viewport,
                   {named("m_viewId", id_value(312)), named("m_viewerId", id_value(313)),
                    named("m_sheet", id_value(kTemplate))}}});
    return r;
  };
  // A plan that carries the prototype viewer's id still ends at itself.
  for (const std::int64_t plan : {std::int64_t{700}, std::int64_t{313}, std::int64_t{312}}) {
    SCOPED_TRACE(plan);
    DecodedRecord r = viewport();
    // Index 15 equals the record count, which marks the copied viewport. Its sheet reference moves
    // with the offset renewal, its view and viewer in the second one.
    ASSERT_TRUE(adapt_sheet_prototype_record(context(1200000, true, plan), 15, 1, s.table, r));
    const Object& root = r.objects[0].object;
    EXPECT_EQ(field_element_id(root, "m_viewId"), plan);
    EXPECT_EQ(field_element_id(root, "m_viewerId"), 701);
    EXPECT_EQ(field_element_id(root, "m_sheet"), 1200000);
  }
}

TEST(SheetPrototypeAdaptation, TheChosenPlanLearnsItsViewportAndSheet) {
  const Schema s = schema();
  // Builds a plan that fits viewport_prototype() apart from the two parameters, so a refusal can
  // be traced to the viewport it already names or to its scale.
  const auto plan = [&](std::int64_t sheet_viewport, double scale) {
    DecodedRecord r;
    Object root{s.plan, {}};
    for (const char* field : {"m_famId", "m_ownerDBViewId", "m_unplacedOwnerId", "m_primaryViewId"})
      root.fields.push_back(named(field, id_value(-1)));
    root.fields.push_back(named("m_sheetViewportElemId", id_value(sheet_viewport)));
    root.fields.push_back(named("m_id", id_value(700)));
    root.fields.push_back(named("m_dbViewTypeId", id_value(49552)));
    root.fields.push_back(named("m_genElemId", id_value(311)));
    root.fields.push_back(named("m_isTemplate", av::Bool{false}));
    root.fields.push_back(named("m_moribund", av::Bool{false}));
    root.fields.push_back(named("m_scale", av::F64{scale}));
    r.objects.push_back({2, std::move(root)});
    return r;
  };
  // A viewport id of -1 stands for a plan not yet on a sheet, and the edit replaces it with the
  // new viewport's id.
  DecodedRecord free = plan(-1, 0.01);
  ASSERT_TRUE(attach_plan_to_sheet_viewport(s.table, free, viewport_prototype(), 700, 1200015));
  EXPECT_EQ(field_element_id(free.objects[0].object, "m_sheetViewportElemId"), 1200015);
  // The first plan already names viewport 55; the second is free, but its scale is 0.02 where the
  // prototype has 0.01.
  for (DecodedRecord taken : {plan(55, 0.01), plan(-1, 0.02)}) {
    EXPECT_EQ(
        attach_plan_to_sheet_viewport(s.table, taken, viewport_prototype(), 700, 1200015).error(),
        "the chosen floor plan is already placed or incompatible");
  }
  // With no objects there is no root to look at, so this refusal has to come before the plan is
  // examined.
  DecodedRecord empty;
  EXPECT_EQ(attach_plan_to_sheet_viewport(s.table, empty, viewport_prototype(), 700, 1).error(),
            "missing native floor plan");

  // 700 provides the exemplar, and 1300000 makes the position visible: 1200015 has to be sorted in
  // before it, not just appended.
  DecodedRecord h = header(s, {700, 1300000}, {311});
  ASSERT_TRUE(link_plan_dependencies(s.table, h, 1200015, 1200000));
  EXPECT_EQ(listed(h.objects[1].object.field("m_deletion")),
            (std::vector<std::int64_t>{700, 1200015, 1300000}));
  EXPECT_EQ(listed(h.objects[1].object.field("m_regenOnly")),
            (std::vector<std::int64_t>{311, 1200000}));
  // Linking twice is refused at the first list, m_deletion, so m_regenOnly is not reached the
  // second time.
  EXPECT_EQ(link_plan_dependencies(s.table, h, 1200015, 1200000).error(),
            "this native relationship already exists");

  // Both edits aim at the plan, element part first, under the label.
  const auto shared = std::make_shared<const SheetCreationContext>(context(1200000, true));
  std::vector<RecordEdit> edits;
  // The viewport id is 1200000 + 15, worked out from the context before any edit has run.
  EXPECT_EQ(plan_placement_record_edits(shared, "create native sheet 1200000", edits),
            (std::pair<std::int64_t, std::int64_t>{1200015, 700}));
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].record_kind, 1);
  EXPECT_EQ(edits[1].record_kind, 0);
  // Only the addressing is checked here; the closures themselves are not called.
  for (const RecordEdit& e : edits) {
    EXPECT_EQ(e.element_id, 700u);
    EXPECT_EQ(e.label, "create native sheet 1200000");
  }
}

}  // namespace
}  // namespace quelmar
