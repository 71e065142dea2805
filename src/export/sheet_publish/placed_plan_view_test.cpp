// A floor plan placed on a sheet: its frame read from hand-made viewport,
// view and viewer records (and the reasons a broken one is not drawn), the
// model-to-sheet mapping for each quarter turn, the crop clip and the order
// and ink of its lines.

#include "src/export/sheet_publish/placed_plan_view.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;
namespace av = quelmar::av;

constexpr std::int64_t kViewport = 500, kView = 600, kViewer = 700;
constexpr std::uint16_t kViewerTag = 12, kPlanTag = 13, kViewportTag = 14;

ArchiveValue xyz(double x, double y, double z) {
  return av::List{{av::F64{x}, av::F64{y}, av::F64{z}}};
}
ArchiveValue pair(ArchiveValue a, ArchiveValue b) { return av::List{{std::move(a), std::move(b)}}; }
ArchiveValue id(std::int64_t v) { return av::Int{v}; }

// A 1:100 plan of the model's axes whose origin lands at (2, 1) on the
// sheet, cropped to 10 ft either side of x = 5 and 4 ft either side of y = 0.
struct PlanRecords {
  Object viewport{kViewportTag,
                  {named("m_offset", xyz(2, 1, 0)), named("m_viewportOrientation", av::Int{0}),
                   named("m_labelLength", av::F64{1.5}), named("m_detailNumber", av::Str{"7"})}};
  Object view{kPlanTag,
              {named("m_origin", xyz(0, 0, 0)), named("m_horzDir", xyz(1, 0, 0)),
               named("m_vertDir", xyz(0, 1, 0)), named("m_scale", av::F64{0.01}),
               named("m_viewerId", id(kViewer))}};
  Object space{0,
               {named("m_orig", xyz(5, 0, 0)),
                named("m_basis", av::List{{xyz(1, 0, 0), xyz(0, 1, 0), xyz(0, 0, -1)}}),
                named("m_boundOffset",
                      av::List{{pair(av::F64{10}, av::F64{-10}), pair(av::F64{4}, av::F64{-4}),
                                pair(av::F64{1000}, av::F64{0.1})}}),
                named("m_boundActive", av::List{{pair(av::Bool{true}, av::Bool{true}),
                                                 pair(av::Bool{true}, av::Bool{true}),
                                                 pair(av::Bool{false}, av::Bool{false})}}),
                named("m_isOn", av::Bool{true})}};
  Object viewer{kViewerTag,
                {named("m_dbViewId", id(kView)), named("m_sketchId", id(-1)),
                 named("m_nonRectangularCropAreaCurvesLoops", av::List{})}};
  // The object the viewer's annotation crop offsets pointer leads to, when
  // it has one (the pointer is the viewer's last field).
  std::optional<Object> annotation_offsets;

  std::map<std::int64_t, quelmar::DecodedRecord> records() const {
    Object whole_viewer = viewer;
    whole_viewer.fields.push_back(named("m_boundedSpace", space));
    if (annotation_offsets)
      whole_viewer.fields.push_back(named("m_pAnnotationCropOffsets", av::Ptr{3, 0}));
    std::map<std::int64_t, quelmar::DecodedRecord> out;
    for (const auto& [key, root] : {std::pair{kViewport, viewport}, std::pair{kView, view},
                                    std::pair{kViewer, whole_viewer}}) {
      quelmar::DecodedRecord record;
      record.objects.push_back({std::nullopt, root});
      record.pointer_targets.emplace_back();
      if (key == kViewer && annotation_offsets) {
        record.objects.push_back({std::nullopt, *annotation_offsets});
        record.pointer_targets = {{1}, {}};
      }
      out[key] = std::move(record);
    }
    return out;
  }
};

void set(Object& object, const std::string& name, ArchiveValue value) {
  for (auto& field : object.fields)
    if (field.name_text() == name) {
      field.value = std::move(value);
      return;
    }
  object.fields.push_back(named(name, std::move(value)));
}

quelmar::ClassTable plan_classes() {
  quelmar::ClassTable classes;
  for (const char* name : {"Viewer", "DBViewPlan", "Viewport"}) {
    quelmar::ClassDef def;
    def.name = name;
    def.tag = static_cast<std::uint16_t>(12 + classes.classes.size());
    classes.classes.push_back(def);
  }
  return classes;
}

TEST(PlacedPlanFrame, ReadsThePlansFrameAndItsCropInViewFeet) {
  const PlanRecords plan;
  const auto records = plan.records();
  EXPECT_EQ(plan_viewer_of(records, kView), kViewer);
  const auto frame = read_placed_plan_frame(records, plan_classes(), kViewport, kView);
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->centre, (SheetXY{2, 1}));
  EXPECT_DOUBLE_EQ(frame->scale, 0.01);
  EXPECT_EQ(frame->orientation, 0);
  ASSERT_TRUE(frame->crop);
  EXPECT_EQ(*frame->crop, (std::array<double, 4>{-5, -4, 15, 4}));
  // The viewport's title: its line's length and the number in its bubble.
  EXPECT_DOUBLE_EQ(frame->label_length, 1.5);
  EXPECT_EQ(frame->detail_number, "7");
}

// The annotation crop: the crop widened by its offsets (sheet feet, so
// many model feet at 1:100) on the view's left, right, top and bottom, the
// crop itself where the offsets do not read, none when it is turned off.
TEST(PlacedPlanFrame, ReadsTheAnnotationCropAroundTheCrop) {
  const std::array<double, 4> crop{-5, -4, 15, 4};
  const auto offsets = [](ArchiveValue four) {
    return Object{0, {named("m_leftRightTopBottomOffsets", std::move(four))}};
  };
  const auto four = [](double l, double r, double t, double b) {
    return av::List{{av::F64{l}, av::F64{r}, av::F64{t}, av::F64{b}}};
  };
  struct Case {
    const char* what;
    std::optional<bool> active;
    std::optional<Object> offsets;
    std::optional<std::array<double, 4>> expected;
  };
  const Case cases[] = {
      {"not said", std::nullopt, std::nullopt, crop},
      {"turned off", false, offsets(four(0.01, 0.02, 0.03, 0.04)), std::nullopt},
      {"on, with offsets", true, offsets(four(0.01, 0.02, 0.03, 0.04)),
       std::array<double, 4>{-6, -8, 17, 7}},
      {"on, without offsets", true, std::nullopt, crop},
      {"on, a negative offset", true, offsets(four(0.01, -0.02, 0.03, 0.04)), crop},
      {"on, three offsets", true, offsets(av::List{{av::F64{0.01}, av::F64{0.02}, av::F64{0.03}}}),
       crop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanRecords plan;
    if (c.active)
      plan.viewer.fields.push_back(named("m_bAnnotationCropActive", av::Bool{*c.active}));
    plan.annotation_offsets = c.offsets;
    const auto frame = read_placed_plan_frame(plan.records(), plan_classes(), kViewport, kView);
    ASSERT_TRUE(frame) << frame.error();
    ASSERT_EQ(frame->annotation_crop.has_value(), c.expected.has_value());
    if (c.expected) {
      for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR((*frame->annotation_crop)[i], (*c.expected)[i], 1e-9) << i;
    }
  }
  // A view without a crop has no annotation crop either.
  PlanRecords uncropped;
  set(uncropped.space, "m_isOn", av::Bool{false});
  uncropped.viewer.fields.push_back(named("m_bAnnotationCropActive", av::Bool{true}));
  const auto frame = read_placed_plan_frame(uncropped.records(), plan_classes(), kViewport, kView);
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_FALSE(frame->annotation_crop);
}

// Each record broken in one way gives its reason; a crop turned off (or
// never set) draws the whole plan.
TEST(PlacedPlanFrame, GivesTheReasonABrokenPlanIsNotDrawn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(PlanRecords&)> change;
    const char* reason;  // null: read, without a crop
  };
  const Case cases[] = {
      {"a NaN sheet position", [&](PlanRecords& p) { set(p.viewport, "m_offset", xyz(nan, 1, 0)); },
       "no position on the sheet"},
      {"a turn past the three Revit has",
       [](PlanRecords& p) { set(p.viewport, "m_viewportOrientation", av::Int{3}); },
       "an unknown turn"},
      {"a scale of zero", [](PlanRecords& p) { set(p.view, "m_scale", av::F64{0}); },
       "no view scale"},
      {"an infinite scale",
       [](PlanRecords& p) {
         set(p.view, "m_scale", av::F64{std::numeric_limits<double>::infinity()});
       },
       "no view scale"},
      {"a section's frame", [](PlanRecords& p) { set(p.view, "m_vertDir", xyz(0, 0, 1)); },
       "not a plan seen from above"},
      {"directions not at right angles",
       [](PlanRecords& p) { set(p.view, "m_vertDir", xyz(0.6, 0.8, 0)); },
       "not a plan seen from above"},
      {"a viewer of another view", [](PlanRecords& p) { set(p.viewer, "m_dbViewId", id(601)); },
       "no viewer record"},
      {"a crop sketch", [](PlanRecords& p) { set(p.viewer, "m_sketchId", id(900)); },
       "a crop that is not a rectangle"},
      {"a crop of curve loops",
       [](PlanRecords& p) {
         set(p.viewer, "m_nonRectangularCropAreaCurvesLoops", av::List{{av::Int{1}}});
       },
       "a crop that is not a rectangle"},
      {"a crop open on one side",
       [](PlanRecords& p) {
         set(p.space, "m_boundActive",
             av::List{{pair(av::Bool{true}, av::Bool{true}), pair(av::Bool{false}, av::Bool{true}),
                       pair(av::Bool{false}, av::Bool{false})}});
       },
       "a crop open on one side"},
      {"a crop turned against the view",
       [](PlanRecords& p) {
         set(p.space, "m_basis", av::List{{xyz(0.6, 0.8, 0), xyz(-0.8, 0.6, 0), xyz(0, 0, -1)}});
       },
       "a crop box turned against the view"},
      {"a crop of no width",
       [](PlanRecords& p) {
         set(p.space, "m_boundOffset",
             av::List{{pair(av::F64{1}, av::F64{1}), pair(av::F64{4}, av::F64{-4}),
                       pair(av::F64{1}, av::F64{0})}});
       },
       "an empty crop"},
      {"a crop turned off", [](PlanRecords& p) { set(p.space, "m_isOn", av::Bool{false}); },
       nullptr},
      {"a crop never set",
       [](PlanRecords& p) {
         set(p.space, "m_boundActive",
             av::List{{pair(av::Bool{false}, av::Bool{false}),
                       pair(av::Bool{false}, av::Bool{false}),
                       pair(av::Bool{false}, av::Bool{false})}});
       },
       nullptr},
  };
  for (const Case& c : cases) {
    PlanRecords plan;
    c.change(plan);
    const auto frame = read_placed_plan_frame(plan.records(), plan_classes(), kViewport, kView);
    if (c.reason) {
      ASSERT_FALSE(frame) << c.what;
      EXPECT_EQ(frame.error(), c.reason) << c.what;
    } else {
      ASSERT_TRUE(frame) << c.what << ": " << frame.error();
      EXPECT_FALSE(frame->crop) << c.what;
    }
  }
  // A viewport of a view deleted from the file, and one whose own record is gone.
  const PlanRecords plan;
  auto records = plan.records();
  records.erase(kView);
  EXPECT_EQ(read_placed_plan_frame(records, plan_classes(), kViewport, kView).error(),
            "no view record");
  records = plan.records();
  records.erase(kViewport);
  EXPECT_EQ(read_placed_plan_frame(records, plan_classes(), kViewport, kView).error(),
            "no viewport record");
}

TEST(PlacedPlanFrame, MapsModelPointsOntoTheSheetForEachQuarterTurn) {
  PlacedPlanFrame frame;
  frame.centre = {2, 1};
  frame.scale = 0.01;
  frame.origin = {10, 20, 3};
  // The model point 100 ft east and 50 ft north of the origin: 1 ft and
  // 0.5 ft on the sheet before the turn.
  const std::array<double, 2> p{110 * 304.8, 70 * 304.8};
  struct Case {
    std::uint8_t orientation;
    SheetXY right, up, expected;
  };
  const Case cases[] = {
      {0, {1, 0}, {0, 1}, {3, 1.5}},
      {1, {1, 0}, {0, 1}, {2.5, 0}},   // a quarter turn clockwise: (x, y) → (y, −x)
      {2, {1, 0}, {0, 1}, {1.5, 2}},   // anticlockwise: (x, y) → (−y, x)
      {0, {0, 1}, {-1, 0}, {2.5, 0}},  // a plan whose right is the model's north
  };
  for (const Case& c : cases) {
    frame.orientation = c.orientation;
    frame.right = c.right;
    frame.up = c.up;
    const SheetXY at = placed_plan_sheet_point(frame, p);
    EXPECT_NEAR(at[0], c.expected[0], 1e-12) << int(c.orientation);
    EXPECT_NEAR(at[1], c.expected[1], 1e-12) << int(c.orientation);
  }
}

TEST(ClipSegmentToRect, KeepsThePartInsideTheRectangle) {
  using Segment = std::optional<std::array<SheetXY, 2>>;
  struct Case {
    SheetXY a, b;
    Segment expected;
  };
  const Case cases[] = {
      {{1, 1}, {2, 2}, std::array<SheetXY, 2>{SheetXY{1, 1}, SheetXY{2, 2}}},
      {{-2, 1}, {2, 1}, std::array<SheetXY, 2>{SheetXY{0, 1}, SheetXY{2, 1}}},
      {{-1, 2}, {5, 2}, std::array<SheetXY, 2>{SheetXY{0, 2}, SheetXY{4, 2}}},
      {{2, -1}, {2, 5}, std::array<SheetXY, 2>{SheetXY{2, 0}, SheetXY{2, 3}}},
      {{-1, -1}, {5, 5}, std::array<SheetXY, 2>{SheetXY{0, 0}, SheetXY{3, 3}}},
      {{5, 1}, {6, 2}, std::nullopt},     // wholly right of it
      {{-1, 4}, {5, 4}, std::nullopt},    // level, above it
      {{5, -1}, {5, 5}, std::nullopt},    // upright, right of it
      {{-1, 2.5}, {1, 5}, std::nullopt},  // past the corner
      {{-1, 2}, {2, 5}, std::nullopt},    // touching the corner only
      {{1, 1}, {1, 1}, std::nullopt},     // no length
  };
  for (const Case& c : cases) {
    const Segment kept = clip_segment_to_rect({0, 0}, {4, 3}, c.a, c.b);
    EXPECT_EQ(kept, c.expected) << c.a[0] << "," << c.a[1] << " → " << c.b[0] << "," << c.b[1];
  }
}

// Keeps the segments it is asked to draw with their strokes.
class SegmentPainter : public sheet_paint::SheetPainter {
 public:
  struct Drawn {
    sheet_paint::Point a, b;
    sheet_paint::Stroke stroke;
  };
  std::vector<Drawn> drawn;

  void rectangle(sheet_paint::Point, sheet_paint::Point, std::optional<sheet_paint::Rgba>,
                 std::optional<sheet_paint::Stroke>) override {}
  void segment(sheet_paint::Point a, sheet_paint::Point b,
               const sheet_paint::Stroke& stroke) override {
    drawn.push_back({a, b, stroke});
  }
  void dashed_line(std::span<const sheet_paint::Point>, const sheet_paint::Stroke&,
                   std::span<const double>) override {}
  void circle(sheet_paint::Point, double, std::optional<sheet_paint::Rgba>,
              std::optional<sheet_paint::Stroke>) override {}
  void text(const sheet_paint::TextBlock&, sheet_paint::Point, sheet_paint::Rgba, double) override {
  }
  void mesh(std::span<const sheet_paint::MeshVertex>, std::span<const std::uint32_t>) override {}
  void push_clip(sheet_paint::Point, sheet_paint::Point) override {}
  void pop_clip() override {}
  const sheet_paint::SheetFonts& fonts() const override { std::abort(); }
};

TEST(PaintPlacedPlanView, DrawsSeenEdgesThenCutEdgesClippedToTheCrop) {
  PlacedPlanFrame frame;
  frame.centre = {1, 1};
  frame.scale = 0.01;
  frame.crop = std::array<double, 4>{-50, -50, 50, 50};  // 1 ft of sheet each way
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double ft = 304.8;
  const std::vector<VectorSegment> lines{
      {{0, 0}, {10 * ft, 0}, 7, true},                 // the wall's cut line, listed first
      {{0, 0}, {10 * ft, 0}, 7, false},                // the same wall seen from above
      {{-100 * ft, 20 * ft}, {0, 20 * ft}, 8, false},  // leaves the crop on the left
      {{60 * ft, 0}, {80 * ft, 0}, 9, false},          // wholly outside it
      {{nan, 0}, {1, 1}, 10, false},                   // not numbers: left out and counted
  };
  // 100 units per sheet foot with the sheet's (0, 2) at the target's origin.
  const SheetToTarget to_target{{0, 2}, 100};
  for (const bool screen : {false, true}) {
    SegmentPainter painter;
    const PlanInk ink{screen ? 1.0 : 100 / 304.8, screen};
    EXPECT_EQ(paint_placed_plan_view(painter, frame, lines, to_target, ink), 1u);
    ASSERT_EQ(painter.drawn.size(), 3u);
    // Seen edges first, then the cut line over them.
    EXPECT_EQ(painter.drawn[0].stroke.colour, (sheet_paint::Rgba{0x69, 0x69, 0x69}));
    EXPECT_EQ(painter.drawn[1].stroke.colour, (sheet_paint::Rgba{0x69, 0x69, 0x69}));
    EXPECT_EQ(painter.drawn[2].stroke.colour, kSheetInk);
    // The line leaving the crop ends on its left edge: sheet x = 0.5.
    EXPECT_NEAR(painter.drawn[1].a.x, 50, 1e-9);
    EXPECT_NEAR(painter.drawn[1].a.y, 80, 1e-9);
    EXPECT_NEAR(painter.drawn[2].b.x, 110, 1e-9);
    EXPECT_NEAR(painter.drawn[2].b.y, 100, 1e-9);
    if (screen) {
      // A pixel a millimetre would make seen edges hairlines: the screen keeps 0.45 px.
      EXPECT_DOUBLE_EQ(painter.drawn[0].stroke.width, 0.45);
      EXPECT_DOUBLE_EQ(painter.drawn[2].stroke.width, 0.46);
    } else {
      EXPECT_DOUBLE_EQ(painter.drawn[0].stroke.width, 0.18 * 100 / 304.8);
      EXPECT_DOUBLE_EQ(painter.drawn[2].stroke.width, 0.46 * 100 / 304.8);
    }
  }
}

}  // namespace
}  // namespace dorvek::native_sheet
