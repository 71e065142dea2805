// The 3D views read from a small class table of view, viewer and phase-list
// records: templates left out, a view kept in two partitions listed once
// under its later name, the viewer's target joined to its view, and the
// views in name order.

#include "src/model/document_views.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"

namespace dorvek {
namespace {

using namespace quelmar;
using namespace quelmar::testing;

struct ViewSchema {
  ClassTable table;
  std::uint16_t view = 0, viewer = 0;
};

// `leading_classes` classes before the view's give its classes other tags,
// as another release's table does.
ViewSchema view_schema(int leading_classes = 0) {
  TableBuilder b;
  ViewSchema s;
  for (int i = 0; i < leading_classes; ++i)
    b.add("Leading" + std::to_string(i), {field("m_id", kIdType)});
  s.view = b.add("DBView3d", {field("m_id", kIdType), field("m_viewName", type_word(8)),
                              field("m_isTemplate", type_word(1)), field("m_viewDir", kNumbers),
                              field("m_vertDir", kNumbers), field("m_viewerId", kIdType),
                              field("m_explicitlyHiddenElements", type_word(4, 0, 5)),
                              field("m_famId", kIdType)});
  s.viewer = b.add("Viewer3d", {field("m_id", kIdType), field("m_targetPos", kNumbers)});
  s.table = b.build();
  return s;
}

FixtureRecord view(const ViewSchema& s, std::int64_t id, const std::string& name,
                   bool is_template = false, std::int64_t viewer = -1, std::int64_t family = -1) {
  av::List hidden;
  hidden.items.push_back(av::Int{77});
  return {static_cast<std::uint64_t>(id),
          record_body(s.table, {make_object(s.table, s.view,
                                            {{"m_id", av::Int{id}},
                                             {"m_viewName", av::Str{name}},
                                             {"m_isTemplate", av::Bool{is_template}},
                                             {"m_viewDir", f64_list({0, 0, 1})},
                                             {"m_vertDir", f64_list({0, 1, 0})},
                                             {"m_viewerId", av::Int{viewer}},
                                             {"m_explicitlyHiddenElements", hidden},
                                             {"m_famId", av::Int{family}}})})};
}

TEST(DocumentViews, TemplatesAreLeftOutAndEachViewIsListedOnceInNameOrder) {
  const ViewSchema s = view_schema();
  DocumentViewReader reader(s.table);
  const auto feed = [&](const std::vector<FixtureRecord>& records) {
    const Bytes run = tagged_run(records);
    reader.visit(run, scan_tagged_records(run, 4));
  };
  const FixtureRecord viewer{
      50,
      record_body(s.table,
                  {make_object(s.table, s.viewer,
                               {{"m_id", av::Int{50}}, {"m_targetPos", f64_list({1, 2, 3})}})})};
  feed(
      {view(s, 10, "Zeta"), view(s, 11, "Template", true), view(s, 12, "Beta", false, 50), viewer});
  // A later partition renames view 10; between its two names sorts "Beta".
  feed({view(s, 10, "Alpha")});

  const std::vector<View3DDef> views = reader.views();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].id, 10);
  EXPECT_EQ(views[0].name, "Alpha");
  EXPECT_EQ(views[1].id, 12);
  EXPECT_EQ(views[1].name, "Beta");
  EXPECT_EQ(views[1].dir, (Point3d{0, 0, 1}));
  EXPECT_EQ(views[1].up, (Point3d{0, 1, 0}));
  EXPECT_EQ(views[1].target, (Point3d{1, 2, 3}));
  EXPECT_FALSE(views[0].target);  // no viewer
  EXPECT_FALSE(views[1].section_box);
  ASSERT_TRUE(views[1].source_visibility);
  EXPECT_EQ(views[1].source_visibility->hidden_ids, std::vector<ElementId>{77});
  EXPECT_TRUE(views[1].source_visibility->future_phases.empty());
}

// A project keeps the documents of its loaded families, each with its own
// "View 1" and "{3D}", which name their family: none of them is one of the
// project's views. In a family document the family's own views name the
// family itself, and all are kept.
TEST(DocumentViews, AProjectListsNoViewOfTheFamiliesItKeeps) {
  const ViewSchema s = view_schema();
  const Bytes run = tagged_run({view(s, 10, "{3D}"), view(s, 20, "View 1", false, -1, 17),
                                view(s, 21, "{3D}", false, -1, 17), view(s, 30, "Section")});
  for (const bool family_document : {false, true}) {
    SCOPED_TRACE(family_document ? "family document" : "project");
    DocumentViewReader reader(s.table, family_document);
    reader.visit(run, scan_tagged_records(run, 4));
    std::vector<ElementId> ids;
    for (const View3DDef& v : reader.views()) ids.push_back(v.id);
    std::sort(ids.begin(), ids.end());
    const std::vector<ElementId> listed =
        family_document ? std::vector<ElementId>{10, 20, 21, 30} : std::vector<ElementId>{10, 30};
    EXPECT_EQ(ids, listed);
  }
}

// A view without readable directions still opens, looking straight down
// with y up.
TEST(DocumentViews, AViewWithoutDirectionsLooksStraightDown) {
  const ViewSchema s = view_schema();
  // The same view with two-number directions: none of them is a direction.
  const Bytes body = record_body(s.table, {make_object(s.table, s.view,
                                                       {{"m_id", av::Int{10}},
                                                        {"m_viewName", av::Str{"{3D}"}},
                                                        {"m_viewDir", f64_list({1, 0})},
                                                        {"m_vertDir", av::List{}}})});
  const Bytes run = tagged_run({{10, body}});
  DocumentViewReader reader(s.table);
  reader.visit(run, scan_tagged_records(run, 4));
  const std::vector<View3DDef> views = reader.views();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].dir, (Point3d{0, 0, -1}));
  EXPECT_EQ(views[0].up, (Point3d{0, 1, 0}));
}

// The kind a reader takes each class for is kept with the table it was
// worked out from: readers of tables in which the same classes have other
// tags (two releases), of a table without the view's classes after them (a
// damaged one), and of the first table again, each read their own table's
// records as a reader of that table alone would.
TEST(DocumentViews, EachTableKeepsTheKindsOfItsOwnClasses) {
  const ViewSchema first = view_schema();
  const ViewSchema shifted = view_schema(3);
  ASSERT_NE(first.view, shifted.view);
  TableBuilder without_views;
  without_views.add("Leading", {field("m_id", kIdType)});
  const ClassTable damaged = without_views.build();
  const auto names_read = [](const ClassTable& table, const FixtureRecord& record) {
    DocumentViewReader reader(table);
    const Bytes run = tagged_run({record});
    reader.visit(run, scan_tagged_records(run, 4));
    std::vector<std::string> names;
    for (const View3DDef& view : reader.views()) names.push_back(view.name);
    return names;
  };
  const FixtureRecord first_view = view(first, 10, "First");
  const FixtureRecord shifted_view = view(shifted, 11, "Shifted");
  EXPECT_EQ(names_read(first.table, first_view), std::vector<std::string>{"First"});
  EXPECT_EQ(names_read(shifted.table, shifted_view), std::vector<std::string>{"Shifted"});
  // Read with the other table's kinds, each record's tag is no view there.
  EXPECT_TRUE(names_read(shifted.table, first_view).empty());
  EXPECT_TRUE(names_read(damaged, shifted_view).empty());
  EXPECT_EQ(names_read(first.table, first_view), std::vector<std::string>{"First"});
  EXPECT_EQ(names_read(shifted.table, shifted_view), std::vector<std::string>{"Shifted"});
}

// Views whose viewers name a model clip box: the box as stored, upper bound
// first on each axis, its switch, and the boxes that are none.
struct BoxSchema {
  ClassTable table;
  std::uint16_t view = 0, viewer = 0, space = 0, clip = 0;
};

BoxSchema box_schema() {
  TableBuilder b;
  BoxSchema s;
  const FieldDef number_lists = field("item", kNumbers);
  s.view = b.add("DBView3d", {field("m_id", kIdType), field("m_viewName", type_word(8)),
                              field("m_viewDir", kNumbers), field("m_vertDir", kNumbers),
                              field("m_viewerId", kIdType)});
  s.viewer = b.add("Viewer3d", {field("m_id", kIdType), field("m_targetPos", kNumbers),
                                field("m_modelClipBoxId", kIdType)});
  s.space =
      b.add("BoundedSpace", {field("m_orig", type_word(4, 0, 5)),
                             field("m_basis", type_word(13, 0, 5), {}, {}, number_lists),
                             field("m_boundOffset", type_word(13, 0, 5), {}, {}, number_lists),
                             field("m_isOn", type_word(1))});
  s.clip = b.add("ModelClipBox",
                 {field("m_id", kIdType), field("m_boundedSpace", type_word(14), {}, s.space)});
  s.table = b.build();
  return s;
}

av::List number_lists(std::initializer_list<std::initializer_list<double>> lists) {
  av::List out;
  for (const auto& numbers : lists) out.items.push_back(f64_list(numbers));
  return out;
}

Bytes clip_box_run(const BoxSchema& s, const av::List& basis, const av::List& bounds, bool on) {
  av::List origin;
  for (const std::int64_t v : {1, 2, 3}) origin.items.push_back(av::Int{v});
  const Object space = make_object(s.table, s.space,
                                   {{"m_orig", origin},
                                    {"m_basis", basis},
                                    {"m_boundOffset", bounds},
                                    {"m_isOn", av::Bool{on}}});
  const auto rec = [&](std::uint64_t id, Object o) {
    return FixtureRecord{id, record_body(s.table, {std::move(o)})};
  };
  return tagged_run(
      {rec(10, make_object(s.table, s.view,
                           {{"m_id", av::Int{10}},
                            {"m_viewName", av::Str{"{3D}"}},
                            {"m_viewDir", f64_list({0, 0, -1})},
                            {"m_vertDir", f64_list({0, 1, 0})},
                            {"m_viewerId", av::Int{20}}})),
       rec(20, make_object(s.table, s.viewer,
                           {{"m_id", av::Int{20}},
                            {"m_targetPos", f64_list({0, 0, 0})},
                            {"m_modelClipBoxId", av::Int{30}}})),
       rec(30, make_object(s.table, s.clip, {{"m_id", av::Int{30}}, {"m_boundedSpace", space}}))});
}

TEST(DocumentViews, AViewTakesItsViewersClipBoxUnlessTheBoxIsFlatOrUnreadable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const av::List axes = number_lists({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  struct Case {
    const char* what;
    av::List basis, bounds;
    bool box;
  };
  const Case cases[] = {
      {"a box stored upper bound first", axes, number_lists({{5, -5}, {2, 1}, {10, 0}}), true},
      {"an all-zero box", axes, number_lists({{0, 0}, {0, 0}, {0, 0}}), false},
      {"one flat axis", axes, number_lists({{5, -5}, {3, 3}, {10, 0}}), false},
      {"a NaN bound", axes, number_lists({{5, -5}, {nan, 1}, {10, 0}}), false},
      {"an infinite bound", axes, number_lists({{5, -5}, {2, 1}, {inf, 0}}), false},
      {"bounds lower first", axes, number_lists({{-5, 5}, {2, 1}, {10, 0}}), false},
      {"two axes only", number_lists({{1, 0, 0}, {0, 1, 0}}),
       number_lists({{5, -5}, {2, 1}, {10, 0}}), false},
      {"a bound pair of one number", axes, number_lists({{5, -5}, {2}, {10, 0}}), false},
  };
  const BoxSchema s = box_schema();
  for (const Case& c : cases) {
    for (const bool on : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (on ? ", on" : ", off"));
      const Bytes run = clip_box_run(s, c.basis, c.bounds, on);
      DocumentViewReader reader(s.table);
      reader.visit(run, scan_tagged_records(run, 4));
      const std::vector<View3DDef> views = reader.views();
      ASSERT_EQ(views.size(), 1u);
      EXPECT_EQ(views[0].target, (Point3d{0, 0, 0}));
      ASSERT_EQ(views[0].section_box.has_value(), c.box);
      if (!c.box) continue;
      const SavedSectionBox& box = *views[0].section_box;
      EXPECT_EQ(views[0].section_box_active, on);
      EXPECT_EQ(box.origin, (Point3d{1, 2, 3}));
      EXPECT_EQ(box.basis[2], (Point3d{0, 0, 1}));
      EXPECT_EQ(box.lo, (Point3d{-5, 1, 0}));
      EXPECT_EQ(box.hi, (Point3d{5, 2, 10}));
    }
  }
}

}  // namespace
}  // namespace dorvek
