// The 3D views read from a small class table of view, viewer and phase-list
// records: templates left out, a view kept in two partitions listed once
// under its later name, the viewer's target joined to its view, and the
// views in name order.

#include "src/model/document_views.hpp"

#include <algorithm>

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

ViewSchema view_schema() {
  TableBuilder b;
  ViewSchema s;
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

}  // namespace
}  // namespace dorvek
