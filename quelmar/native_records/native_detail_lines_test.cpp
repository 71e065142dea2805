/*
 * Writes small records of the detail line classes into a tagged run and checks what one visit puts
 * into the outputs. The fixture keeps records and wanted ids in step. Fake callables return values
 * that can be worked out by hand, so the tests cover how records are chosen and collected, not the
 * real readers.
 */
#include "quelmar/native_records/native_detail_lines.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;

struct DetailFixture {
  NativeSchema s = native_schema();
  std::unordered_set<std::uint64_t> wanted;
  std::vector<FixtureRecord> records;

  // The three common fields are set through unchecked pointers, so the class of the tag must have
  // all of them. They also override values given for them in the list.
  Object element(std::uint16_t tag, std::int64_t id, std::int64_t owner,
                 std::initializer_list<std::pair<std::string, ArchiveValue>> more) {
    Object o = make_object(s.table, tag, more);
    o.field("m_id")->variant() = av::Int{id};
    o.field("m_famId")->variant() = av::Int{-1};
    o.field("m_ownerDBViewId")->variant() = av::Int{owner};
    return o;
  }
  // The id is marked as wanted together with the record, as the visit skips ids that are not.
  void add(std::int64_t id, const std::vector<Object>& objects) {
    records.push_back({static_cast<std::uint64_t>(id), record_body(s.table, objects)});
    wanted.insert(static_cast<std::uint64_t>(id));
  }
  // The line starts at (1, 2, 0), runs along x and has end parameters 0 and 4, so its ends are (1,
  // 2, 0) and (5, 2, 0). It must stay the last object, where the fake curve reader looks for it.
  void curve(std::int64_t id, std::int64_t owner, bool detail, double dir_z = 0) {
    add(id, {element(s.curve_elem, id, owner,
                     {{"m_detail", av::Bool{detail}},
                      {"m_sketchPlaneId", av::Int{77}},
                      {"m_pCurveDriver", owns(1, s.curve_driver)}}),
             make_object(s.table, s.curve_driver, {{"m_pCrv", owns(2, s.gline)}}),
             make_object(s.table, s.gline,
                         {{"m_origin", f64_list({1, 2, 0})},
                          {"m_dirVec", f64_list({1, 0, dir_z})},
                          {"m_endParams", f64_list({0, 4})}})});
  }
  void line_style(std::int64_t id, std::int64_t category = kThinLinesCategory) {
    add(id, {element(s.gstyle_elem, id, -1,
                     {{"m_categoryId", av::Int{category}},
                      {"m_gstyleType", av::Int{1}},
                      {"m_ownerId", av::Int{-1}},
                      {"m_pGStyle", owns(1, s.gstyle)}}),
             make_object(s.table, s.gstyle, {})});
  }
};

DetailLineReaders fake_readers() {
  DetailLineReaders r;
  r.read_detail_curve = [](const ClassTable&, const DecodedRecord& rec) {
    return std::optional<std::uint64_t>(rec.objects.size() - 1);
  };
  r.detail_curve_parameters_match = [](const Object& root, const Object&) {
    // Even ids match, so of curves 10 and 11 only 10 is recorded as matching.
    return *element_id_of_value(*root.field("m_id")) % 2 == 0;
  };
  r.read_view_sketch_plane = [](const DecodedRecord&, std::int64_t view) {
    // Half the view id, so view 5 gives 2.5.
    return std::optional(view * 0.5);
  };
  return r;
}

TEST(DetailLineContext, ReadsViewDetailCurvesPlansSketchPlanesAndTheThinLineStyle) {
  DetailFixture f;
  const auto& s = f.s;
  f.curve(10, 5, true);
  f.curve(11, 5, true);
  // Owner and line are as good as those of curve 10, so only m_detail can keep this one out.
  f.curve(12, 5, false);       // a model curve
  f.curve(13, -1, true);       // no owning view
  f.curve(14, 5, true, 1e-3);  // not horizontal: no end points
  f.add(20, {f.element(s.sketch_plane, 20, 5, {})});
  f.add(21, {f.element(s.sketch_plane, 21, -1, {})});
  f.line_style(900);
  f.line_style(42);
  f.line_style(500);
  // Id 7 is below 42 and would win if the category were not checked.
  f.line_style(7, -2000043);
  f.add(30, {f.element(s.view_plan, 30, -1,
                       {{"m_planViewType", av::Int{1}},
                        {"m_genElemId", av::Int{3}},
                        {"m_fixedSketchPlaneId", av::Int{20}}})});
  // This plan has a valid level and is left out for being a template.
  f.add(31, {f.element(s.view_plan, 31, -1,
                       {{"m_planViewType", av::Int{1}},
                        {"m_isTemplate", av::Bool{true}},
                        {"m_genElemId", av::Int{3}}})});

  DetailLineContextOutputs out;
  DetailLineContext ctx{4, f.wanted, s.table, true, fake_readers(), out};
  visit_detail_line_context_records(ctx, tagged_run(f.records));
  EXPECT_EQ(out.detail_curves, (std::vector<DetailCurve>{{10, -1, 5, 77, {1, 2, 0}, {5, 2, 0}},
                                                         {11, -1, 5, 77, {1, 2, 0}, {5, 2, 0}}}));
  EXPECT_EQ(out.matching_curve_ids, (std::set<std::int64_t>{10}));
  EXPECT_EQ(out.sketch_planes,
            (std::map<std::int64_t, std::pair<std::int64_t, double>>{{20, {5, 2.5}}}));
  // The smallest qualifying id, whatever the scan order.
  EXPECT_EQ(out.thin_line_style, 42);
  EXPECT_EQ(out.plan_view_data,
            (std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>{{30, {3, 20}}}));
}

// The style is one that qualifies in the test above, so only the flag can leave the result empty.
TEST(DetailLineContext, LineStylesAreLeftAloneWhenNotAskedFor) {
  DetailFixture f;
  f.line_style(42);
  DetailLineContextOutputs out;
  DetailLineContext ctx{4, f.wanted, f.s.table, false, fake_readers(), out};
  visit_detail_line_context_records(ctx, tagged_run(f.records));
  EXPECT_FALSE(out.thin_line_style);
}

}  // namespace
}  // namespace quelmar
