// The GOST annotation tools on the small model's plan: each record with the
// points and settings of its clicks (one undo step), the report, the tool
// back at its first phase (a region still filled or masking), and what is
// too small to read dropped without a record.

#include "src/app/plan_tools/gost_annotation_tools.hpp"

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/plan_view/element_category_label.hpp"

namespace dorvek {
namespace {

using commands::Tool;
using commands::ToolKind;
using Point = std::array<double, 2>;

// Annotations holding only the given list.
template <typename T>
GostAnnotations only(std::vector<T> GostAnnotations::*list, std::vector<T> items) {
  GostAnnotations g;
  g.*list = std::move(items);
  return g;
}

TEST(GostAnnotationTools, ClicksAddOneRecordOrDropWhatIsTooSmall) {
  set_current_language(Language::Russian);
  GostAnnotations made;
  made.spot_slopes = {{0, {0, 0}, {0, 20}, 2.5}};
  made.insulations = {{0, {0, 0}, {40, 0}, 120}};
  made.revision_clouds = {{0, {0, 0}, {30, -30}, "Изм. 3"}};
  made.north_arrows = {{0, {500, 700}, 12.5}};
  const FilledRegion concrete{0, {0, 0}, {100, 30}, FillPattern::Concrete, {71, 85, 105, 120}};
  const FilledRegion masking{0, {0, 0}, {-30, 30}, FillPattern::Masking, {255, 255, 255, 255}};
  const struct {
    Tool tool;
    std::vector<Point> clicks;
    std::string status;
    std::optional<GostAnnotations> added;
  } cases[] = {
      {Tool::initial(ToolKind::SpotSlope),
       {{0, 0}, {0, 20}},
       "Отметка уклона i = 2.5% добавлена.",
       only(&GostAnnotations::spot_slopes, made.spot_slopes)},
      {Tool::initial(ToolKind::SpotSlope), {{0, 0}, {0, 19.9}}, "", std::nullopt},
      {Tool::initial(ToolKind::Insulation),
       {{0, 0}, {40, 0}},
       "Утеплитель (ширина 120 мм) добавлен.",
       only(&GostAnnotations::insulations, made.insulations)},
      {Tool::initial(ToolKind::Insulation), {{0, 0}, {39.9, 0}}, "", std::nullopt},
      {Tool::initial(ToolKind::RevisionCloud),
       {{0, 0}, {30, -30}},
       "Облако изменений «Изм. 3» добавлено на план.",
       only(&GostAnnotations::revision_clouds, made.revision_clouds)},
      {Tool::initial(ToolKind::RevisionCloud), {{0, 0}, {29.9, 100}}, "", std::nullopt},
      {Tool::filled_region(false),
       {{0, 0}, {100, 30}},
       "Добавлена область: Бетон / камень.",
       only(&GostAnnotations::filled_regions, {concrete})},
      // A masking region is white masking whatever pattern the bar holds.
      {Tool::filled_region(true),
       {{0, 0}, {-30, 30}},
       "Добавлена область: Маскировка (белая).",
       only(&GostAnnotations::filled_regions, {masking})},
      {Tool::filled_region(true), {{0, 0}, {100, 29.9}}, "", std::nullopt},
      {Tool::filled_region(false), {{0, 0}, {std::nan(""), 100}}, "", std::nullopt},
      {Tool::initial(ToolKind::NorthArrow),
       {{500, 700}},
       "Стрелка севера (12.5°) размещена на плане.",
       only(&GostAnnotations::north_arrows, made.north_arrows)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tool.kind));
    SCOPED_TRACE(c.clicks.back()[1]);
    Model model = test::small_model();
    const GostAnnotations before = model.gost;
    const std::size_t undo = model.history->undo.size();
    commands::ToolOptions options = commands::ToolOptions::defaults();
    options.slope_percent = 2.5;
    options.insulation_thickness_mm = 120;
    options.revision_label = "Изм. 3";
    options.north_angle_deg = 12.5;
    options.hatch_pattern = 2;
    Tool tool = c.tool;
    std::string status;
    const PlanViewState view{0};
    for (const Point& p : c.clicks)
      gost_annotation_click({model, view, tool, options, status, {}}, p);
    EXPECT_TRUE(tool == c.tool) << "back at the first phase, the same kind of region";
    EXPECT_TRUE(tool.points.empty());
    EXPECT_EQ(status, c.status);
    if (!c.added) {
      EXPECT_EQ(model.gost, before);
      EXPECT_EQ(model.history->undo.size(), undo);
      continue;
    }
    EXPECT_EQ(model.gost, *c.added);
    EXPECT_EQ(model.history->undo.size(), undo + 1);
    model.undo();
    EXPECT_EQ(model.gost, before) << "one undo takes the record";
  }
}

// An insulation strip of no width, or of a width that is no number, adds
// nothing; a pattern byte past the list hatches at 45°.
TEST(GostAnnotationTools, SettingsThatDrawNothingAreNotTaken) {
  for (const double width : {0.0, -5.0, std::nan("")}) {
    Model model = test::small_model();
    commands::ToolOptions options = commands::ToolOptions::defaults();
    options.insulation_thickness_mm = width;
    Tool tool = Tool::initial(ToolKind::Insulation);
    std::string status;
    const PlanViewState view{0};
    for (const Point& p : {Point{0, 0}, Point{1000, 0}})
      gost_annotation_click({model, view, tool, options, status, {}}, p);
    EXPECT_TRUE(model.gost.insulations.empty()) << width;
    EXPECT_TRUE(tool.points.empty());
  }
  Model model = test::small_model();
  commands::ToolOptions options = commands::ToolOptions::defaults();
  options.hatch_pattern = 9;
  Tool tool = Tool::filled_region(false);
  std::string status;
  const PlanViewState view{0};
  for (const Point& p : {Point{0, 0}, Point{1000, 1000}})
    gost_annotation_click({model, view, tool, options, status, {}}, p);
  ASSERT_EQ(model.gost.filled_regions.size(), 1u);
  EXPECT_EQ(model.gost.filled_regions[0].pattern, FillPattern::Diagonal45);
}

// A spot elevation reads the top of a slab, the bottom of a wall (a hidden
// one is not there to read), and the plan's level on empty plan; on the
// second level's plan, that level.
TEST(GostAnnotationTools, SpotElevationReadsTheElementUnderTheClickOrTheLevel) {
  test::Plan plan;
  Element slab;
  slab.id = 30;
  slab.ifc = "IFCSLAB";
  slab.lo = {20, 20, -1.0};
  slab.hi = {30, 30, 0.5};
  plan.model.elements[30] = slab;
  Element& wall = plan.model.elements.at(20);
  wall.lo[2] = -0.25;
  plan.refresh();
  const struct {
    std::uint64_t level;
    Point at_ft;
    ElementIdSet hidden;
    const char* mark;
  } cases[] = {
      {0, {25, 20}, {}, "+0.152"},   // the slab's top, 0.5 ft
      {0, {5, 0.25}, {}, "-0.076"},  // the wall's bottom, -0.25 ft
      {0, {5, 0.25}, {20}, "±0.000"}, {0, {-40, -40}, {}, "±0.000"},
      {1, {-40, -40}, {}, "+3.048"},  // the second level, 10 ft up
  };
  for (const auto& c : cases) {
    plan.view.level_index = c.level;
    plan.hidden = c.hidden;
    plan.tool = Tool::initial(ToolKind::SpotElevation);
    EXPECT_EQ(plan_tool_prompt(plan.tool),
              "Щёлкните элемент или точку на плане для постановки высотной отметки (EL).");
    const std::size_t before = plan.model.gost.spot_elevations.size();
    plan.click_ft(c.at_ft);
    ASSERT_EQ(plan.model.gost.spot_elevations.size(), before + 1) << c.mark;
    const SpotElevation& made = plan.model.gost.spot_elevations.back();
    EXPECT_EQ(made.level, c.level);
    EXPECT_EQ(plan.status, std::string("Высотная отметка ") + c.mark + " м добавлена на план.");
    EXPECT_EQ(plan.tool.kind, ToolKind::SpotElevation) << "one mark after another";
  }
}

// Through the plan's frame: the prompts of each phase and the previews.
TEST(GostAnnotationTools, FramePromptsAndPreviews) {
  test::Plan plan;
  const struct {
    Tool tool;
    const char* first;
    const char* second;
  } cases[] = {
      {Tool::initial(ToolKind::SpotSlope), "Укажите начало стрелки уклона на плане.",
       "Укажите направление стрелки уклона."},
      {Tool::filled_region(false), "Цветовая область / штриховка: укажите первый угол.",
       "Укажите противоположный угол области штриховки."},
      {Tool::filled_region(true), "Область маскировки: укажите первый угол.",
       "Укажите противоположный угол области маскировки."},
      {Tool::initial(ToolKind::RevisionCloud),
       "Облако изменений: укажите первый угол зоны изменений.",
       "Укажите противоположный угол облака изменений."},
      {Tool::initial(ToolKind::Insulation), "Утеплитель: укажите начало полосы изоляции.",
       "Укажите конец полосы утеплителя."},
  };
  for (const auto& c : cases) {
    plan.tool = c.tool;
    EXPECT_EQ(plan_tool_prompt(plan.tool), c.first);
    plan.click_ft({0, 3});
    EXPECT_EQ(plan_tool_prompt(plan.tool), c.second);
    const std::size_t shapes = plan.hover_ft({4, 6}).overlay.shapes.size();
    EXPECT_GT(shapes, 2u) << c.first;
    plan.escape();
  }
  plan.tool = Tool::initial(ToolKind::NorthArrow);
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Стрелка севера: щёлкните точку размещения на плане.");
  plan.click_ft({2, 2});
  EXPECT_EQ(plan.model.gost.north_arrows.size(), 1u);
  EXPECT_EQ(plan.tool.kind, ToolKind::NorthArrow) << "one arrow after another";
}

// A live tag holds on to the element under the click, one undo step, and
// goes with the element when it is moved (and back when the move is
// undone); a click on no element adds nothing and says why.
TEST(GostAnnotationTools, LiveTagHoldsOnToTheElementUnderTheClick) {
  test::Plan plan;
  plan.tool = Tool::initial(ToolKind::LiveTag);
  EXPECT_EQ(plan_tool_prompt(plan.tool), "Щёлкните элемент на плане для живой марки ГОСТ (TG).");
  const std::size_t undo = plan.model.history->undo.size();
  for (const Point at : {Point{-40, -40}, Point{std::nan(""), 0}}) {
    plan.click_ft(at);
    EXPECT_EQ(plan.status, "Наведите на элемент для постановки живой марки (TG).");
    EXPECT_TRUE(plan.model.gost.live_tags.empty());
    EXPECT_EQ(plan.model.history->undo.size(), undo);
  }
  plan.click_ft({5, 0.25});
  ASSERT_EQ(plan.model.gost.live_tags.size(), 1u);
  EXPECT_EQ(plan.model.history->undo.size(), undo + 1);
  EXPECT_EQ(plan.tool.kind, ToolKind::LiveTag) << "one tag after another";
  const LiveTag tag = plan.model.gost.live_tags[0];
  EXPECT_EQ(tag.target_id, 20);
  EXPECT_EQ(tag.frame, TagFrame::Box);
  // The click reaches the plan through screen points in floats.
  EXPECT_NEAR(tag.anchor[0], 5 * 304.8, 1e-3);
  // 26 screen points at 0.1 point per millimetre.
  EXPECT_NEAR(tag.head[0] - tag.anchor[0], 260, 1e-9);
  EXPECT_NEAR(tag.head[1] - tag.anchor[1], 182, 1e-9);
  EXPECT_EQ(plan.status, "Живая марка ГОСТ «" + element_category_label(plan.model, 20) +
                             "» привязана к элементу #20.");
  EXPECT_EQ(live_tag_shift(plan.model, tag), (AnnotationPoint{0, 0}));

  // The wall moved by (3, 4) ft: the tag follows it, and an undo of the move
  // brings both back.
  plan.selection = {20};
  plan.tool = Tool::initial(ToolKind::Move);
  plan.click_ft({0, 0});
  plan.click_ft({3, 4});
  ASSERT_NEAR(plan.wall(20).start[1], 4, 1e-6) << plan.status;
  const AnnotationPoint moved = live_tag_shift(plan.model, plan.model.gost.live_tags[0]);
  EXPECT_NEAR(moved[0], 3 * 304.8, 1e-3);
  EXPECT_NEAR(moved[1], 4 * 304.8, 1e-3);
  plan.model.undo();
  EXPECT_EQ(live_tag_shift(plan.model, plan.model.gost.live_tags[0]), (AnnotationPoint{0, 0}));
  plan.model.undo();
  EXPECT_TRUE(plan.model.gost.live_tags.empty()) << "one undo takes the tag";
  // A tag of an older file, without the element's place, stays put.
  LiveTag old = tag;
  old.target_at.reset();
  EXPECT_EQ(live_tag_shift(plan.model, old), (AnnotationPoint{0, 0}));
}

// The label stands 26 screen points off, within 250 to 1200 mm.
TEST(GostAnnotationTools, LiveTagOffsetFollowsTheZoomWithinItsBounds) {
  const struct {
    double scale;
    Point offset;
  } cases[] = {{0.05, {520, 364}}, {1.0, {250, 175}}, {0.01, {1200, 840}}, {0, {1200, 840}}};
  for (const auto& c : cases) {
    const Point got = live_tag_offset_mm(c.scale);
    EXPECT_NEAR(got[0], c.offset[0], 1e-9) << c.scale;
    EXPECT_NEAR(got[1], c.offset[1], 1e-9) << c.scale;
  }
}

}  // namespace
}  // namespace dorvek
