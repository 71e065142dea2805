// What the plan paints over its linework, read as shapes: the work-plane
// grid's limits, room fills by level and colour, grid bubbles, dimensions
// of hidden owners, dimension labels turned with their lines and ticks at
// their ends, the counted waves, arcs and dots of the annotation
// symbols, tags of deleted or hidden elements, the view markers' hit test,
// the tag texts, and which floor plan of a level shows a dimension.

#include "src/plan_view/plan_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/face_dimension_measure.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/element_category_label.hpp"
#include "src/plan_view/plan_annotation_symbols.hpp"
#include "src/plan_view/plan_view_markers.hpp"

namespace dorvek {
namespace {

const PlanCanvasRect kRect{{0, 0}, {400, 300}};

// One point per millimetre, the canvas centre at the plan's origin.
PlanViewState view(double scale = 1.0) {
  PlanViewState s(0);
  s.scale = scale;
  return s;
}

Model two_levels() {
  Model m;
  m.levels = {Level{0, "L0", 0.0}, Level{1, "L1", 10.0}};
  return m;
}

Element element(std::int64_t id, std::string ifc, std::array<double, 3> lo,
                std::array<double, 3> hi) {
  Element e;
  e.id = id;
  e.ifc = std::move(ifc);
  e.lo = lo;
  e.hi = hi;
  return e;
}

CanvasOverlay paint(const PlanViewState& s, const Model& m, const ElementIdSet& hidden = {},
                    const std::set<std::int64_t>& selection = {}) {
  CanvasOverlay out;
  paint_plan_overlay(s, out, kRect, {m, selection, hidden, {}});
  return out;
}

std::size_t count_kind(const CanvasOverlay& o, OverlayShape::Kind kind) {
  return std::count_if(o.shapes.begin(), o.shapes.end(),
                       [&](const OverlayShape& s) { return s.kind == kind; });
}

std::vector<std::string> texts(const CanvasOverlay& o) {
  std::vector<std::string> out;
  for (const OverlayShape& s : o.shapes)
    if (s.kind == OverlayShape::Kind::Text) out.push_back(s.text);
  return out;
}

TEST(PlanOverlay, WorkplaneGridStepAndLimit) {
  struct Case {
    double step_mm, scale;
    std::optional<double> drawn_step;
  };
  const Case cases[] = {
      {50, 1.0, 100},                // raised to 100 mm
      {50000, 0.01, 10000},          // lowered to 10000 mm
      {1000, 0.005, 1000},           // 80 m across: 80 lines fit
      {1000, 0.0033, std::nullopt},  // 121 m across: too many, none at all
      {100, 0.01, std::nullopt},     // 40 m across at 100 mm: none in either direction
  };
  for (const Case& c : cases) {
    PlanViewState s = view(c.scale);
    s.annotation_vis.workplane_step_mm = c.step_mm;
    const auto grid = workplane_grid(s, kRect);
    ASSERT_EQ(grid.has_value(), c.drawn_step.has_value()) << c.step_mm << " at " << c.scale;
    if (!grid) continue;
    EXPECT_EQ(grid->step, *c.drawn_step);
    EXPECT_LE(grid->i1 - grid->i0, 119);
  }
  // Not drawn without the model's work-plane switch; drawn with it.
  Model m;
  EXPECT_EQ(paint(view(), m).shapes.size(), 0u);
  m.show_workplane = true;
  const CanvasOverlay o = paint(view(), m);
  const auto g = workplane_grid(view(), kRect);
  ASSERT_TRUE(g);
  EXPECT_EQ(o.shapes.size(), std::size_t(g->i1 - g->i0 + 1 + g->j1 - g->j0 + 1));
}

TEST(PlanOverlay, RoomsByLevelColourAndSize) {
  Model m = two_levels();
  // 100 by 100 mm on level 0, by its bottom; id -7 takes colour entry 1.
  m.elements[-7] = element(-7, "IFCSPACE", {0, 0, 0}, {100 / 304.8, 100 / 304.8, 1});
  // Exactly 42 points wide: a fill, no name.
  m.elements[12] = element(12, "IFCSPACE", {1, 1, 0}, {1 + 42 / 304.8, 1 + 30 / 304.8, 1});
  // On level 1 by its own level: not on this plan.
  Element upper = element(6, "IFCSPACE", {0, 0, 0}, {1, 1, 1});
  upper.level = 1;
  m.elements[6] = upper;
  // Too small on the screen: 3 points.
  m.elements[18] = element(18, "IFCSPACE", {5, 5, 0}, {5 + 3 / 304.8, 6, 1});
  PlanViewState s = view();
  s.annotation_vis.room_color_scheme = true;
  s.annotation_vis.grids = false;
  const CanvasOverlay o = paint(s, m);
  ASSERT_EQ(count_kind(o, OverlayShape::Kind::Polygon), 2u);
  const OverlayShape& first = o.shapes.front();
  EXPECT_EQ(first.fill, (Rgba8{0xBB, 0xF7, 0xD0, 85}));
  EXPECT_EQ(first.stroke, (Rgba8{0xBB / 2, 0xF7 / 2, 0xD0 / 2, 255}));
  EXPECT_EQ(texts(o).size(), 1u);  // the 100-point room only
  // Hidden rooms are left out; the scheme switch turns the layer off.
  EXPECT_EQ(count_kind(paint(s, m, {-7, 12}), OverlayShape::Kind::Polygon), 0u);
  s.annotation_vis.room_color_scheme = false;
  EXPECT_EQ(paint(s, m).shapes.size(), 0u);

  // Out of range: rooms with a level of their own never, others only
  // in a model without levels.
  Element own = element(1, "IFCSPACE", {0, 0, 0}, {1, 1, 1});
  own.level = 0;
  const Element loose = element(2, "IFCSPACE", {0, 0, 0}, {1, 1, 1});
  EXPECT_FALSE(room_on_plan_level(m, own, 9));
  EXPECT_FALSE(room_on_plan_level(m, loose, 9));
  EXPECT_TRUE(room_on_plan_level(Model{}, loose, 9));
  EXPECT_FALSE(room_on_plan_level(Model{}, own, 9));
  // By elevation: a room standing at 10 ft belongs to level 1.
  EXPECT_TRUE(room_on_plan_level(m, element(3, "IFCSPACE", {0, 0, 10}, {1, 1, 12}), 1));
}

TEST(PlanOverlay, GridsDetailLinesAndDimensions) {
  Model m = two_levels();
  m.grids.push_back(GridLine{0, {-100, 0}, {100, 0}, ""});
  m.grids.push_back(GridLine{1, {-100, 0}, {100, 0}, "B"});
  m.detail_lines.push_back(DetailLine{0, {0, 0}, {10, 10}});
  m.gost.room_separators.push_back(DetailLine{0, {0, 0}, {10, 10}});
  m.native_room_separators.push_back(DetailLine{0, {0, 20}, {10, 20}});
  m.native_room_separators.push_back(DetailLine{1, {0, 30}, {10, 30}});
  NativePlanDimension d;
  d.element = 55;
  d.witnesses = {PlanPoint{0, 0}, PlanPoint{1000, 0}};
  d.placement = {0, 200};
  d.normal = {1, 0};  // measured along x
  m.native_dims.push_back(d);
  const CanvasOverlay o = paint(view(0.1), m);
  // Level 0's grid: a dashed line and two bubbles even with an empty label.
  EXPECT_EQ(count_kind(o, OverlayShape::Kind::Disc), 2u);
  const auto dashed = std::count_if(o.shapes.begin(), o.shapes.end(),
                                    [](const OverlayShape& s) { return s.dash > 0; });
  EXPECT_EQ(dashed, 2);  // the grid line and the room separator
  // The detail line is drawn as its category's line, and nothing unselected
  // in the selection's blue (a detail line cannot be picked).
  const glm::vec2 line_from = plan_overlay_point(view(0.1), kRect, {0, 0});
  const auto detail = std::ranges::find_if(o.shapes, [&](const OverlayShape& s) {
    return s.kind == OverlayShape::Kind::Polyline && s.dash == 0 && s.points.size() == 2 &&
           s.points[0] == line_from && s.stroke == kDetailLineColour;
  });
  EXPECT_NE(detail, o.shapes.end());
  // The file's own room separation line of this level is a thin solid
  // line in the separators' colour; the other level's is not drawn.
  const auto native_separators = std::ranges::count_if(o.shapes, [&](const OverlayShape& s) {
    return s.kind == OverlayShape::Kind::Polyline && s.dash == 0 &&
           s.stroke == kRoomSeparatorColour && s.points.size() == 2 &&
           s.points[0] == plan_overlay_point(view(0.1), kRect, {0, 20});
  });
  EXPECT_EQ(native_separators, 1);
  EXPECT_EQ(std::ranges::count_if(
                o.shapes, [](const OverlayShape& s) { return s.stroke == kRoomSeparatorColour; }),
            2);  // it and the editor's dashed separator
  EXPECT_FALSE(std::ranges::any_of(o.shapes, [](const OverlayShape& s) {
    return s.stroke == hex_colour(0x0B66C3) || s.fill == hex_colour(0x0B66C3);
  }));
  // The dimension measures 1000 mm on a line 200 mm off the witnesses.
  const auto labels = texts(o);
  EXPECT_NE(std::find(labels.begin(), labels.end(), format_length(m.unit, 1000)), labels.end());
  const auto figures = plan_dimension_figures(m, 0);
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_NEAR(figures[0].label_at[1], 200, 1e-9);
  // A hidden owner hides its dimension, also when it is selected: its
  // witness lines, its line, two ticks, the label's background and text.
  ASSERT_EQ(figures[0].witness_lines.size(), 2u);
  const CanvasOverlay without = paint(view(0.1), m, {55}, {55});
  EXPECT_EQ(without.shapes.size(), o.shapes.size() - 7);
  // A selected owner draws it blue and wider, its ticks too.
  const CanvasOverlay chosen = paint(view(0.1), m, {}, {55});
  const auto blue = std::count_if(chosen.shapes.begin(), chosen.shapes.end(),
                                  [](const OverlayShape& s) { return s.width == 2.0f; });
  EXPECT_EQ(blue, 5);
}

// The editor's angles and radii of the level: an angle's two sides and
// end ticks, its arc round the vertex and its degrees; a radius's line,
// arrowhead and "R" label; those of another level drawn nowhere here.
TEST(PlanOverlay, MeasuredAnglesAndRadiiOfTheLevel) {
  Model m = two_levels();
  m.measured_dims.push_back(
      MeasuredDimension{0, MeasureKind::Angular, {{0, 0}, {1000, 0}, {0, 1000}}});
  m.measured_dims.push_back(MeasuredDimension{0, MeasureKind::Radial, {{0, 0}, {0, -500}}});
  m.measured_dims.push_back(
      MeasuredDimension{1, MeasureKind::Angular, {{0, 0}, {-1000, 0}, {0, -1000}}});
  const PlanViewState s = view(0.1);
  const CanvasOverlay o = paint(s, m);
  const auto labels = texts(o);
  EXPECT_EQ(std::ranges::count(labels, std::string("90.0°")), 1);
  EXPECT_EQ(std::ranges::count(labels, "R " + format_length(m.unit, 500)), 1);
  // The arc: its points all 600 mm (0.6 of the shorter side) from the vertex.
  const glm::vec2 vertex = plan_overlay_point(s, kRect, {0, 0});
  const auto arcs = std::ranges::count_if(o.shapes, [&](const OverlayShape& shape) {
    if (shape.kind != OverlayShape::Kind::Polyline || shape.points.size() < 10) return false;
    return std::ranges::all_of(shape.points, [&](glm::vec2 p) {
      return std::abs(glm::length(p - vertex) - 60.0f) < 0.01f;
    });
  });
  EXPECT_EQ(arcs, 1);
  // Sides and ticks (4 segments), the radius and its arrowhead (3).
  std::size_t strokes = 0;
  for (const OverlayShape& shape : o.shapes)
    if (shape.kind == OverlayShape::Kind::Segments) strokes += shape.points.size() / 2;
  EXPECT_EQ(strokes, 7u);
}

// A grid dimension the model adds is drawn where its preview showed it:
// across both axes, on a line through the placement, measuring their
// distance; a dimension string of the document, one entry per segment, is
// drawn with its segments on its one dimension line.
TEST(PlanOverlay, DimensionsAreDrawnAcrossWhatTheyMeasure) {
  Model m = two_levels();
  m.rvt_version = 2023;
  m.grids.push_back(GridLine{0, {0, -5000}, {0, 5000}, "1"});
  m.grids.push_back(GridLine{0, {6000, -5000}, {6000, 5000}, "2"});
  const PlanPoint first{0, 100}, second{6000, -300}, placement{3000, 1500};
  const auto preview = m.preview_grid_dimension(0, first, second, placement, 10, true);
  ASSERT_TRUE(preview && *preview) << (preview ? "" : preview.error());
  ASSERT_TRUE(m.add_grid_dimension(0, 0, 0, first, second, placement, 10, true));
  auto figures = plan_dimension_figures(m, 0);
  ASSERT_EQ(figures.size(), 1u);
  EXPECT_EQ(figures[0].label, format_length(m.unit, 6000));
  // The preview's witness lines and dimension line (its ticks are drawn at
  // screen size on the plan).
  ASSERT_EQ(figures[0].witness_lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    for (int end = 0; end < 2; ++end)
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(figures[0].witness_lines[i][end][k], (*preview)->segments[i][end][k], 1e-9);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(figures[0].line_start[k], (*preview)->line_start[k], 1e-9);
    EXPECT_NEAR(figures[0].line_end[k], (*preview)->line_end[k], 1e-9);
  }
  EXPECT_NEAR(figures[0].label_at[1], 1500, 1e-9);

  // A vertical string of two segments, its line at x = -400.
  Model doc = two_levels();
  for (const auto& [a, b] : {std::pair{PlanPoint{0, 0}, PlanPoint{10, 1000}},
                             std::pair{PlanPoint{10, 1000}, PlanPoint{-5, 2500}}}) {
    NativePlanDimension d;
    d.element = 9;
    d.witnesses = {a, b};
    d.placement = {-400, 77};
    d.normal = {0, -1};
    doc.native_dims.push_back(d);
  }
  figures = plan_dimension_figures(doc, 0);
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].label, format_length(doc.unit, 1000));
  EXPECT_EQ(figures[1].label, format_length(doc.unit, 1500));
  for (const auto& f : figures) EXPECT_NEAR(f.label_at[0], -400, 1e-9);
}

// Dimensions of every direction as painted: the label's text is turned as
// its layout says and centred on its background, which is clear of the
// line; ticks of screen size cross both ends of the line, at any zoom.
TEST(PlanOverlay, DimensionLabelsSitAboveTheirLinesWithTicksAtTheEnds) {
  struct Case {
    const char* what;
    PlanPoint a, b, normal;
    float angle;
    double length_mm;
  };
  const float pi = std::numbers::pi_v<float>;
  const double s45 = std::sqrt(0.5);
  const Case cases[] = {
      {"horizontal", {0, 0}, {3000, 0}, {1, 0}, 0, 3000},
      {"vertical", {0, 0}, {0, 3000}, {0, 1}, -pi / 2, 3000},
      {"vertical, measured downwards", {0, 3000}, {0, 0}, {0, -1}, -pi / 2, 3000},
      {"slanted 45°, rising", {0, 0}, {2000, 2000}, {s45, s45}, -pi / 4, 2000 * std::sqrt(2.0)},
      {"slanted 45°, falling", {0, 2000}, {2000, 0}, {s45, -s45}, pi / 4, 2000 * std::sqrt(2.0)},
  };
  for (const double scale : {0.02, 0.2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(scale));
      Model m = two_levels();
      NativePlanDimension d;
      d.element = 8;
      d.witnesses = {c.a, c.b};
      d.placement = c.a;
      d.normal = c.normal;
      m.native_dims.push_back(d);
      std::vector<PlanDimensionLayout> layouts;
      CanvasOverlay o;
      const std::set<std::int64_t> none;
      const ElementIdSet hidden;
      PlanOverlayInputs in{m, none, hidden, {}};
      in.dimension_layouts = &layouts;
      paint_plan_overlay(view(scale), o, kRect, in);
      ASSERT_EQ(layouts.size(), 1u);
      const PlanDimensionLayout& l = layouts[0];
      EXPECT_EQ(l.owner, 8);
      EXPECT_NEAR(l.label_angle_radians, c.angle, 1e-4f);
      EXPECT_GE(label_clearance(l), kDimensionLabelGap - 1e-3f);
      const auto text = std::ranges::find_if(
          o.shapes, [](const OverlayShape& s) { return s.kind == OverlayShape::Kind::Text; });
      ASSERT_NE(text, o.shapes.end());
      EXPECT_EQ(text->text, format_length(m.unit, c.length_mm));
      EXPECT_EQ(text->anchor, TextAnchor::Centre);
      EXPECT_FLOAT_EQ(text->rotation_radians, l.label_angle_radians);
      EXPECT_EQ(text->points[0], l.label_centre);
      // The line's screen ends are the witness points' images; a tick of
      // screen length crosses each.
      for (const auto& [end, tick] : {std::pair{c.a, l.ticks[0]}, std::pair{c.b, l.ticks[1]}}) {
        const glm::vec2 at = plan_overlay_point(view(scale), kRect, end);
        EXPECT_LT(glm::length((tick[0] + tick[1]) * 0.5f - at), 1e-3f);
        const bool drawn = std::ranges::any_of(o.shapes, [&](const OverlayShape& s) {
          return s.kind == OverlayShape::Kind::Polyline && s.points.size() == 2 &&
                 s.points[0] == tick[0] && s.points[1] == tick[1] && s.width == kDimensionTickWidth;
        });
        EXPECT_TRUE(drawn);
      }
    }
  }
}

// A level with two native floor plans: the editor's plan of the level is
// the first of them, and shows what it owns, what no plan owns and what a
// view other than a floor plan owns, but not what the second plan owns.
TEST(PlanOverlay, DimensionsOfAnotherFloorPlanOfTheLevelStayOnThatPlan) {
  Model m = two_levels();
  struct Case {
    std::int64_t element;
    std::optional<std::int64_t> owner;
    bool drawn;
  };
  const Case cases[] = {
      {1, std::nullopt, true}, {2, 0, true}, {3, 40, true}, {4, 41, false}, {5, 77, true}};
  for (const Case& c : cases) {
    NativePlanDimension d;
    d.element = c.element;
    d.level_id = 1;
    d.level_index = 1;
    d.witnesses = {PlanPoint{0, 0}, PlanPoint{1000, 0}};
    d.normal = {1, 0};
    d.owner_view = c.owner;
    m.native_dims.push_back(d);
  }
  const auto drawn = [&] {
    std::set<std::int64_t> ids;
    for (const PlanDimensionFigure& f : plan_dimension_figures(m, 1)) ids.insert(f.owner.value());
    return ids;
  };
  // Without native plans every dimension of the level is drawn.
  EXPECT_EQ(drawn(), (std::set<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(plan_native_view(m, 1), std::nullopt);
  m.dimension_plans = {{30, 0, "L0 plan"}, {40, 1, "L1"}, {41, 1, "L1 furniture"}};
  EXPECT_EQ(plan_native_view(m, 1), 40);
  std::set<std::int64_t> want;
  for (const Case& c : cases)
    if (c.drawn) want.insert(c.element);
  EXPECT_EQ(drawn(), want);
  EXPECT_TRUE(plan_dimension_figures(m, 0).empty());
}

TEST(PlanOverlay, SymbolCounts) {
  // Insulation waves: 3 at least, 120 at most; revision cloud arcs: 2 at
  // least, 2.5 rounds to 3.
  EXPECT_EQ(insulation_wave_count(5, 48), 3u);
  EXPECT_EQ(insulation_wave_count(1e9f, 4), 120u);
  EXPECT_EQ(cloud_arc_count(20), 2u);
  EXPECT_EQ(cloud_arc_count(40), 3u);

  Model m;
  m.gost.insulations.push_back({0, {0, 0}, {4, 0}, 100});        // 4 points: nothing
  m.gost.insulations.push_back({0, {0, 0}, {6, 0}, 0});          // 0 mm wide: 4-point waves
  m.gost.revision_clouds.push_back({0, {0, 0}, {20, 3.9}, ""});  // two 20-point edges
  m.gost.filled_regions.push_back({0, {0, 0}, {11, 11}, FillPattern::Concrete, {1, 2, 3, 255}});
  m.gost.filled_regions.push_back({0, {0, 0}, {10, 10}, FillPattern::Concrete, {1, 2, 3, 255}});
  const CanvasOverlay o = paint(view(), m);
  std::size_t waves = 0, arcs = 0, dots = 0;
  for (const OverlayShape& s : o.shapes) {
    if (s.stroke == hex_colour(0xA16207)) {
      ++waves;
      EXPECT_EQ(s.points.size(), 8u * 3u + 1u);  // a short strip still has 3 waves
      float most = 0;
      for (const glm::vec2& p : s.points) most = std::max(most, std::abs(p.y - 150));
      EXPECT_NEAR(most, 4.0f, 0.01f);
    }
    if (s.stroke == hex_colour(0xC81E1E)) ++arcs;
    if (s.kind == OverlayShape::Kind::Disc) ++dots;
  }
  EXPECT_EQ(waves, 1u);
  EXPECT_EQ(arcs, 4u);  // the 3.9-point edges carry none
  EXPECT_EQ(dots, 1u);  // 11 points: one dot; 10 points: none
}

TEST(PlanOverlay, HugeHatchedRegionCostsOnlyTheCanvas) {
  Model m;
  for (FillPattern p : {FillPattern::Diagonal45, FillPattern::CrossHatch, FillPattern::Concrete})
    m.gost.filled_regions.push_back({0, {-1e9, -1e9}, {1e9, 1e9}, p, {0, 0, 0, 255}});
  const CanvasOverlay o = paint(view(50.0), m);
  EXPECT_LT(o.shapes.size(), 20000u);
  EXPECT_GT(o.shapes.size(), 100u);
  for (const OverlayShape& s : o.shapes)
    if (s.kind == OverlayShape::Kind::Polyline && s.points.size() == 2)
      for (const glm::vec2& p : s.points) {
        EXPECT_GE(p.x, kRect.min[0] - 0.01f);
        EXPECT_LE(p.x, kRect.max[0] + 0.01f);
      }
}

TEST(PlanOverlay, MarksArrowsTagsAndTexts) {
  Model m = two_levels();
  m.gost.spot_elevations.push_back({0, {0, 0}, 0.0004, ""});
  m.gost.spot_elevations.push_back({0, {0, 0}, -1.25, ""});
  m.gost.spot_slopes.push_back({0, {5, 5}, {5, 5}, 2.5});  // zero length: nothing
  m.gost.spot_slopes.push_back({0, {0, 0}, {100, 0}, 2.5});
  m.gost.north_arrows.push_back({0, {0, 0}, 90.0});
  m.gost.callouts.push_back({7, 0, "", {0, 0}, {10, 10}});
  m.elements[3] = element(3, "IFCDOOR", {0, 0, 0}, {1, 1, 1});
  m.elements[3].name = "Door";
  m.elements[4] = element(4, "IFCSPACE", {0, 0, 0}, {1, 1, 1});
  m.gost.live_tags.push_back({0, 3, {0, 0}, {50, 50}, TagFrame::Hexagon, {}});
  m.gost.live_tags.push_back({0, 4, {0, 0}, {50, 50}, TagFrame::Circle, {}});
  m.gost.live_tags.push_back({0, 99, {0, 0}, {50, 50}, TagFrame::Box, {}});  // deleted element
  m.gost.leader_texts.push_back({0, {0, 0}, {10, 10}, "note"});
  m.text_notes.push_back({0, {0, 0}, "text"});
  m.text_notes.push_back({1, {0, 0}, "other level"});
  const CanvasOverlay o = paint(view(), m);
  const auto t = texts(o);
  for (const std::string& expected :
       {std::string("±0.000"), std::string("-1.250"), std::string("i = 2.5%"),
        tr_format("Ф{0}", "7"), std::string(tr("С")), std::string("Door"), std::string("note"),
        std::string("text")})
    EXPECT_NE(std::find(t.begin(), t.end(), expected), t.end()) << expected;
  EXPECT_EQ(std::count(t.begin(), t.end(), "i = 2.5%"), 1);
  EXPECT_EQ(std::find(t.begin(), t.end(), "other level"), t.end());
  EXPECT_EQ(std::find(t.begin(), t.end(), "#99"), t.end());
  // The north arrow at 90° has its tip 18 points right of its centre.
  const auto arrow = std::find_if(o.shapes.begin(), o.shapes.end(), [](const OverlayShape& s) {
    return s.kind == OverlayShape::Kind::Polygon && s.fill == hex_colour(0x192332);
  });
  ASSERT_NE(arrow, o.shapes.end());
  EXPECT_NEAR(arrow->points[0].x, 200 + 18, 1e-3);
  EXPECT_NEAR(arrow->points[0].y, 150, 1e-3);
  // A one-letter circle tag still has radius 11; hidden targets are not tagged.
  const auto circle = std::find_if(o.shapes.begin(), o.shapes.end(), [](const OverlayShape& s) {
    return s.kind == OverlayShape::Kind::Disc && s.stroke == hex_colour(0x185A9D) &&
           s.fill.r == 255;
  });
  ASSERT_NE(circle, o.shapes.end());
  EXPECT_GE(circle->radius, 11.0f);
  const auto hidden_texts = texts(paint(view(), m, {3}));
  EXPECT_EQ(std::find(hidden_texts.begin(), hidden_texts.end(), "Door"), hidden_texts.end());
}

// A window's and a duct's code must not borrow the OK button's or the east
// compass letter's translation, which share their Russian letters.
TEST(PlanOverlay, TagCodesOfWindowsAndDuctsAreTheirOwn) {
  struct Case {
    Language language;
    std::string_view category, expected;
  };
  const Case cases[] = {
      {Language::Russian, "Окна", "ОК"},        {Language::English, "Окна", "WN"},
      {Language::Chinese, "Окна", "WN"},        {Language::German, "Воздуховоды", "DU"},
      {Language::English, "Воздуховоды", "DU"}, {Language::Russian, "Воздуховоды", "В"},
      {Language::English, "Двери", "D"},        {Language::German, "Мебель", "EL"},
  };
  for (const Case& c : cases) {
    set_current_language(c.language);
    EXPECT_EQ(category_short_code(c.category), c.expected) << c.category;
  }
  // A window made in the editor is tagged with the code and its number.
  Model m = two_levels();
  m.elements[-1'000'000'000'003] = element(-1'000'000'000'003, "IFCWINDOW", {0, 0, 0}, {1, 1, 1});
  set_current_language(Language::English);
  EXPECT_EQ(element_category_label(m, -1'000'000'000'003), "WN-3");
  set_current_language(Language::Russian);
  EXPECT_EQ(element_category_label(m, -1'000'000'000'003), "ОК-3");
}

TEST(PlanOverlay, TagTextsAndTaggingALevel) {
  Model m = two_levels();
  m.elements[5] = element(5, "IFCWALL", {0, 0, 0}, {1, 1, 1});
  m.elements[-1'000'000'000'003] = element(-1'000'000'000'003, "IFCDOOR", {0, 0, 0}, {1, 1, 1});
  m.elements[-1'000'000'000'000] = element(-1'000'000'000'000, "IFCDOOR", {0, 0, 0}, {1, 1, 1});
  m.elements[8] = element(8, "IFCFURNISHINGELEMENT", {0, 0, 0}, {1, 1, 1});
  m.elements[9] = element(9, "IFCSPACE", {0, 0, 0}, {2, 2, 1});
  EXPECT_EQ(element_category_label(m, 42), "#42");
  EXPECT_EQ(element_category_label(m, -7), "#-7");
  EXPECT_EQ(element_category_label(m, 5), "Стены");
  EXPECT_EQ(element_category_label(m, -1'000'000'000'003),
            std::string(tr_in("метка плана", "Д")) + "-3");
  EXPECT_EQ(element_category_label(m, -1'000'000'000'000),
            std::string(tr_in("метка плана", "Д")) + "-1");
  m.elements[5].name = "Наружная";
  EXPECT_EQ(element_category_label(m, 5), "Наружная");
  EXPECT_EQ(category_short_code("Мебель"), tr_in("метка плана", "ЭЛ"));
  EXPECT_EQ(tag_frame_for_category("Мебель"), TagFrame::Box);

  // Doors, windows and rooms once each; a second call adds nothing.
  EXPECT_EQ(tag_all_on_level(m, 0, std::nullopt), 3u);
  EXPECT_EQ(tag_all_on_level(m, 0, std::nullopt), 0u);
  const LiveTag& room = m.gost.live_tags.back();
  EXPECT_EQ(room.target_id, 9);
  EXPECT_EQ(room.frame, TagFrame::Circle);
  EXPECT_NEAR(room.anchor[0], 304.8, 1e-9);
  EXPECT_NEAR(room.head[0], 304.8 + 450, 1e-9);
  EXPECT_NEAR(room.head[1], 304.8 + 350, 1e-9);
  // A room without a level of its own is tagged on every level asked for.
  EXPECT_EQ(tag_all_on_level(m, 1, "Помещения"), 1u);
  EXPECT_EQ(tag_all_on_level(m, 1, "Мебель"), 1u);
  EXPECT_EQ(m.gost.live_tags.back().frame, TagFrame::Box);
}

TEST(PlanViewMarkers, HitsAndShapes) {
  const PlanViewState s = view(1.0 / 304.8);  // one point per foot
  const std::vector<PlanViewMarker> markers = {
      {{{0, 0}, {100, 0}, true}, "Разрез 1", 1},
      {{{0, 50}, {0, 20}, false}, "Север", 2},
  };
  struct Case {
    std::array<float, 2> at;
    std::optional<std::uint32_t> hit;
  };
  const Case cases[] = {
      {{250, 150 + 7.9f}, 1},  // 7.9 points off the section line
      {{250, 150 + 8.5f}, std::nullopt},
      {{200 + 13.9f, 100}, 2},  // within 14 of the elevation's marker
      {{200 + 14.5f, 100}, std::nullopt},
      {{200, 150}, 1},  // both: the first in the list wins
  };
  for (const Case& c : cases)
    EXPECT_EQ(plan_view_marker_hit(s, kRect, markers, c.at), c.hit) << c.at[0] << "," << c.at[1];
  CanvasOverlay o;
  paint_plan_view_markers(s, o, kRect, markers, {});
  const auto t = texts(o);
  EXPECT_EQ(t, (std::vector<std::string>{"Разрез 1", "Север"}));
  // The section's head points to the left of its line in the model: up on
  // the screen for a line running east.
  const auto head = std::find_if(o.shapes.begin(), o.shapes.end(), [](const OverlayShape& sh) {
    return sh.kind == OverlayShape::Kind::Polygon;
  });
  ASSERT_NE(head, o.shapes.end());
  EXPECT_NEAR(head->points[0].y, 150 - 16, 1e-3);
  // The elevation's arrow points from its marker towards the building.
  const auto arrow = std::find_if(std::next(head), o.shapes.end(), [](const OverlayShape& sh) {
    return sh.kind == OverlayShape::Kind::Polygon;
  });
  ASSERT_NE(arrow, o.shapes.end());
  EXPECT_NEAR(arrow->points[0].y, 100 + 15, 1e-3);

  const std::string readout = plan_cursor_text(view(), kRect, {210, 140}, LengthUnit::Mm);
  EXPECT_EQ(readout, tr_format("Внутренние  ·  X {0}  Y {1}", format_length(LengthUnit::Mm, 10),
                               format_length(LengthUnit::Mm, 10)));
}

}  // namespace
}  // namespace dorvek
