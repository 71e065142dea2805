// A placed plan's room colour fill from hand-made records: the notes for
// what it leaves out, the fills of the rooms with boundaries, and how the
// fill and the white of what covers it are painted on the sheet.

#include "src/export/sheet_publish/plan_room_fill.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/export/sheet_publish/sheet_records.hpp"
#include "src/model/model.hpp"

namespace dorvek::native_sheet {
namespace {

namespace av = quelmar::av;
using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;
using sheet_paint::Point;

// These ids tie the helpers together: shown() names the scheme that source() stores, and
// view_record() carries the phase that source() gives its rooms, so each must be the same in both
// places.
constexpr std::int64_t kView = 70, kLevel = 30, kPhase = 50, kScheme = 40, kLegend = 90;
constexpr std::int64_t kNameParam = -1006900, kSolid = 20;

// The background flag comes in as a raw archive value rather than a bool, so a test can also pass
// one of the wrong type, such as Int{1}.
quelmar::DecodedRecord view_record(ArchiveValue background) {
  quelmar::DecodedRecord record;
  Object root{0,
              {named("m_pColorFillSchemaSetting", av::Ptr{3, 12}),
               named("m_pParamValueSetElementId", av::Ptr{4, 13})}};
  Object phase{0,
               {named("m_paramSet", av::List{{Object{0,
                                                     {named("m_paramId", av::Int{-1012102}),
                                                      named("m_value", av::Int{kPhase})}}}})}};
  record.objects = {{std::nullopt, root},
                    {std::nullopt, Object{0, {named("m_bBackground", std::move(background))}}},
                    {std::nullopt, phase}};
  // The root's targets stand in the order of its two pointer fields: object 1 is the fill setting,
  // object 2 the parameter set. Reordering the objects or the fields needs the same change here.
  record.pointer_targets = {{1, 2}, {}, {}};
  return record;
}

// Room 7 (a kitchen, 0 to 3 m square) has a boundary; room 3 (a kitchen
// too) has none.
RoomFillSource source() {
  RoomFillSource s;
  ColorFillScheme scheme{kNameParam, {}, false};
  scheme.entries.emplace(RoomParamValue::text("Kitchen"), FillEntry{true, {200, 10, 20}, kSolid});
  s.data.schemes.emplace(kScheme, std::move(scheme));
  s.data.solid_patterns = {kSolid};
  // Both rooms get the same level, phase and name, so both match the scheme's Kitchen entry; the
  // loop stored for room 7 is the one difference between them.
  for (const std::int64_t room : {3, 7}) {
    RoomRecord record{kLevel, kPhase, -1, {}};
    record.params.emplace(kNameParam, RoomParamValue::text("Kitchen"));
    s.data.rooms.emplace(room, std::move(record));
  }
  s.data.legends_by_view[kView] = {kLegend};
  s.loops[7] = {{{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}}};
  return s;
}

ViewVisibility shown() {
  ViewVisibility v;
  v.room_fill_scheme = kScheme;
  return v;
}

TEST(PlanRoomFill, FillsTheRoomsWithBoundariesAndNamesWhatItLeavesOut) {
  const RoomFillSource fills = source();
  const PlanRoomFill fill =
      plan_room_fill(&fills, view_record(av::Bool{true}), kView, shown(), kLevel);
  EXPECT_TRUE(fill.background);
  // The whole vector is compared, so the order counts too: the legend comes before the room.
  EXPECT_EQ(fill.notes, (std::vector<std::string>{
                            "ColorFillLegend #90",
                            "room color fill scheme #40: room #3 has no verified boundary"}));
  ASSERT_EQ(fill.fills.size(), 1u);
  EXPECT_EQ(fill.fills[0].room, 7);
  EXPECT_EQ(fill.fills[0].colour, (sheet_paint::Rgba{200, 10, 20, 255}));
  double area = 0;
  // Sums half the cross product of each triangle's edges. The absolute value keeps triangles of
  // opposite winding from cancelling, so the sum must be the room's 3000 × 3000 = 9e6 mm²
  // whichever way they are wound.
  for (const PlanTriangle& t : fill.fills[0].triangles)
    area += std::abs((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) -
                     (t[1][1] - t[0][1]) * (t[2][0] - t[0][0])) /
            2;
  EXPECT_NEAR(area, 9e6, 1e-3);

  // Each change on its own stops the fill. Room 3's note goes with it, since a boundary is missed
  // only where a fill would be drawn.
  const std::vector<std::pair<const char*, std::function<void(ViewVisibility&)>>> no_fills{
      {"rooms hidden", [](ViewVisibility& v) { v.excluded_categories.insert(-2000160); }},
      {"room fills hidden", [](ViewVisibility& v) { v.excluded_categories.insert(-2000551); }},
      {"model categories off", [](ViewVisibility& v) { v.models_excluded = true; }},
      {"no scheme", [](ViewVisibility& v) { v.room_fill_scheme.reset(); }}};
  for (const auto& [what, change] : no_fills) {
    ViewVisibility v = shown();
    change(v);
    const PlanRoomFill none = plan_room_fill(&fills, view_record(av::Bool{true}), kView, v, kLevel);
    EXPECT_TRUE(none.fills.empty()) << what;
    // The legend is still named: only annotations off or legends hidden drop it.
    EXPECT_EQ(none.notes, std::vector<std::string>{"ColorFillLegend #90"}) << what;
  }
  ViewVisibility legends_hidden = shown();
  // Hiding the legend category and room 3 removes both notes: a room the view hides isn't reported
  // for its missing boundary.
  legends_hidden.excluded_categories.insert(-2000550);
  legends_hidden.hidden_elements.insert(3);
  EXPECT_TRUE(plan_room_fill(&fills, view_record(av::Bool{true}), kView, legends_hidden, kLevel)
                  .notes.empty());

  // Int{1} isn't read as true: without a real Bool the draw order is unknown, so nothing is filled
  // and a note says so.
  const PlanRoomFill unordered =
      plan_room_fill(&fills, view_record(av::Int{1}), kView, shown(), kLevel);
  EXPECT_TRUE(unordered.fills.empty());
  EXPECT_EQ(unordered.notes.back(), "room color fill scheme #40: draw order unavailable");
  EXPECT_EQ(
      plan_room_fill(nullptr, view_record(av::Bool{true}), kView, shown(), kLevel).notes,
      std::vector<std::string>{"room color fill scheme #40: scheme or plan phase unavailable"});
}

// Records meshes and clips in call order; the other drawing calls do nothing.
class MeshPainter : public sheet_paint::SheetPainter {
 public:
  struct Mesh {
    std::vector<sheet_paint::MeshVertex> vertices;
  };
  std::vector<Mesh> meshes;
  std::vector<std::array<Point, 2>> clips;

  void rectangle(Point, Point, std::optional<sheet_paint::Rgba>,
                 std::optional<sheet_paint::Stroke>) override {}
  void segment(Point, Point, const sheet_paint::Stroke&) override {}
  void dashed_line(std::span<const Point>, const sheet_paint::Stroke&,
                   std::span<const double>) override {}
  void circle(Point, double, std::optional<sheet_paint::Rgba>,
              std::optional<sheet_paint::Stroke>) override {}
  void text(const sheet_paint::TextBlock&, Point, sheet_paint::Rgba, double) override {}
  void mesh(std::span<const sheet_paint::MeshVertex> vertices,
            std::span<const std::uint32_t> indices) override {
    Mesh m;
    // Copies the vertices through the indices, because the spans don't own their data; each run of
    // three is then one triangle.
    for (const std::uint32_t i : indices) m.vertices.push_back(vertices[i]);
    meshes.push_back(std::move(m));
  }
  void push_clip(Point a, Point b) override { clips.push_back({a, b}); }
  void pop_clip() override {}
  const sheet_paint::SheetFonts& fonts() const override { std::abort(); }
};

// A wall 200 mm thick across the kitchen, 3 m high, hides the fill along
// it; the fill is painted at 1:100 inside the crop, the wall white over it.
TEST(PlanRoomFill, PaintsTheFillThenWhatCoversItInsideTheCrop) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh box;
  const double x0 = 0, x1 = 3000, y0 = 1400, y1 = 1600;
  // The bits of i pick the corner: bit 0 the x side, bit 1 the y side, bit 2 the top. Corner 5
  // (binary 101) is x1, y0, 10 ft up. Mesh positions are in feet, hence the 304.8.
  for (int i = 0; i < 8; ++i) {
    box.positions.push_back(static_cast<float>((i & 1 ? x1 : x0) / 304.8));
    box.positions.push_back(static_cast<float>((i & 2 ? y1 : y0) / 304.8));
    box.positions.push_back(i & 4 ? 10.f : 0.f);
  }
  // Six faces, each wound counter-clockwise seen from outside and cut along its first diagonal
  // into two triangles, 36 indices in all.
  for (const auto& q : std::vector<std::array<std::uint32_t, 4>>{
           {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}})
    box.indices.insert(box.indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  geometry->meshes.push_back(box);
  Model model;
  model.catalog.geometry = geometry;
  Element wall(5, {MeshPlacement{0}});
  wall.ifc = "IFCWALL";
  wall.lo = {x0 / 304.8, y0 / 304.8, 0};
  wall.hi = {x1 / 304.8, y1 / 304.8, 10};
  model.elements.emplace(5, wall);

  const RoomFillSource fills = source();
  PlanRoomFill fill = plan_room_fill(&fills, view_record(av::Bool{true}), kView, shown(), kLevel);
  add_room_fill_occluders(fill, model, 0, {5});
  ASSERT_FALSE(fill.occluders.empty());
  // Only what the plan draws covers the fill.
  PlanRoomFill alone = fill;
  // The copy already holds the wall's occluders, so the empty result also shows that a call
  // replaces them rather than adding to them.
  add_room_fill_occluders(alone, model, 0, {});
  EXPECT_TRUE(alone.occluders.empty());

  PlacedPlanFrame frame;
  frame.scale = 0.01;
  frame.centre = {1, 1};
  frame.crop = std::array<double, 4>{-1, -1, 20, 20};
  const SheetToTarget to_target{{0, 3}, 100};
  MeshPainter painter;
  paint_plan_room_fill(painter, frame, fill, to_target);
  ASSERT_EQ(painter.meshes.size(), 2u);
  ASSERT_EQ(painter.clips.size(), 1u);
  // The crop's lower left, −1 ft at 1:100, lies 0.01 ft before the centre at 1, so x is 99.
  // Because target y runs down from sheet y 3, that same lower edge is the clip's second y, 201.
  EXPECT_NEAR(painter.clips[0][0].x, (1 - 0.01) * 100, 1e-9);
  EXPECT_NEAR(painter.clips[0][1].y, (3 - (1 - 0.01)) * 100, 1e-9);
  // The kitchen's corners land 3000 mm × 1:100 from the view's origin.
  double min_x = 1e9, max_x = -1e9;
  for (const auto& v : painter.meshes[0].vertices) {
    EXPECT_EQ(v.colour, (sheet_paint::Rgba{200, 10, 20, 255}));
    min_x = std::min(min_x, v.at.x);
    max_x = std::max(max_x, v.at.x);
  }
  EXPECT_NEAR(min_x, 100, 1e-6);
  EXPECT_NEAR(max_x, 100 + 3000 / 304.8 * 0.01 * 100, 1e-6);
  for (const auto& v : painter.meshes[1].vertices) {
    EXPECT_EQ(v.colour, (sheet_paint::Rgba{255, 255, 255, 255}));
    // Undoes the placing, from target units to sheet feet to model millimetres: the wall's edge at
    // 1400 mm is painted at about y 195.41, which is 0.0459 ft above the centre, and 0.0459 / 0.01
    // × 304.8 is about 1400 again.
    const double y_mm = (3 - v.at.y / 100 - 1) / 0.01 * 304.8;
    EXPECT_GE(y_mm, y0 - 1e-3);
    EXPECT_LE(y_mm, y1 + 1e-3);
  }
}

}  // namespace
}  // namespace dorvek::native_sheet
