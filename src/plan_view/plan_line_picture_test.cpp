// When the plan's lines and flags go to the renderer: only when their key
// changed, counted on a renderer that records what it was sent; and the
// overhead lines' dashes.

#include "src/plan_view/plan_line_picture.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_symbol_lines.hpp"
#include "src/plan_view/plan_test_models.hpp"
#include "src/plan_view/plan_view_fit.hpp"

namespace dorvek {
namespace {

class CountingRenderer : public PlanLineRenderer {
 public:
  void upload(double ox, double oy, std::span<const LineIn> lines, std::uint32_t slots) override {
    ++uploads;
    origin = {ox, oy};
    last_lines.assign(lines.begin(), lines.end());
    stats_.flag_size = flag_texture_size(std::uint64_t{slots} + 1, 4096);
  }
  void write_flags(std::span<const std::uint8_t> flags) override {
    ++flag_writes;
    last_flags.assign(flags.begin(), flags.end());
  }
  void drop_cached_frame() override {}
  PictureStatus render(std::uint32_t, std::uint32_t, const PlanLineView&) override {
    return PictureStatus::NoPicture;
  }
  bool read_picture(std::vector<unsigned char>&, std::uint32_t&, std::uint32_t&) override {
    return false;
  }
  std::uint64_t picture_handle() const override { return 0; }
  const Stats& stats() const override { return stats_; }

  int uploads = 0, flag_writes = 0;
  std::array<double, 2> origin{};
  std::vector<LineIn> last_lines;
  std::vector<std::uint8_t> last_flags;
  Stats stats_;
};

struct Fixture {
  Model model = plan_test::boxes_model({{10, {0, 0, 0}, {10, 1, 10}},
                                        {20, {0, 3, 0}, {1, 9, 10}},
                                        {30, {0, 0, -1}, {12, 12, 0}, "IFCSLAB", false}});
  std::shared_ptr<const PlanEdgeCache> edges = build_plan_edges(model);
  PlanViewState state{0};
  CountingRenderer* renderer = nullptr;
  PlanRendererFactory factory = [this] {
    auto r = std::make_unique<CountingRenderer>();
    renderer = r.get();
    return r;
  };
  bool frame(const std::set<std::int64_t>& selection = {}, const ElementIdSet& hidden = {}) {
    const bool rebuilt = refresh_plan_line_set(state, model, *edges, hidden, factory);
    refresh_plan_flags(state, selection, hidden);
    return rebuilt;
  }
};

TEST(PlanLinePicture, UploadsOnlyWhenTheirKeysChange) {
  Fixture f;
  EXPECT_TRUE(f.frame());
  ASSERT_NE(f.renderer, nullptr);
  EXPECT_EQ(f.renderer->uploads, 1);
  EXPECT_EQ(f.renderer->flag_writes, 1);
  // Nothing changed: nothing is sent.
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(f.frame());
  EXPECT_EQ(f.renderer->uploads, 1);
  EXPECT_EQ(f.renderer->flag_writes, 1);
  // Selection and hover touch only the flags.
  f.frame({10});
  f.frame({10});
  f.state.hovered = 20;
  f.frame({10});
  f.frame({10});
  EXPECT_EQ(f.renderer->uploads, 1);
  EXPECT_EQ(f.renderer->flag_writes, 3);
  // A model change, a hidden element and a colour override rebuild the lines.
  ++f.model.revision;
  EXPECT_TRUE(f.frame({10}));
  EXPECT_TRUE(f.frame({10}, {20}));
  f.state.element_colors[10] = {200, 0, 0};
  EXPECT_TRUE(f.frame({10}, {20}));
  EXPECT_FALSE(f.frame({10}, {20}));
  EXPECT_EQ(f.renderer->uploads, 4);
  EXPECT_EQ(f.renderer->flag_writes, 6);
  EXPECT_EQ(f.state.line_uploads, 4u);
  EXPECT_EQ(f.state.flag_uploads, 6u);
}

TEST(PlanLinePicture, FlagsMarkSelectedHiddenAndHoveredSlots) {
  Fixture f;
  f.frame();
  f.state.hovered = 20;
  f.frame({10, 999}, {30});
  const auto& flags = f.renderer->last_flags;
  const auto slot = [&](std::int64_t id) { return f.state.flag_slots.at(id); };
  EXPECT_EQ(flags[slot(10)], 1);
  EXPECT_EQ(flags[slot(20)], 8);
  EXPECT_EQ(flags[0], 0) << "slot 0 is no element";
  // A hidden element has no lines at all, so no slot to flag.
  EXPECT_FALSE(f.state.flag_slots.contains(30));
}

TEST(PlanLinePicture, FlagUploadOrsEachListsBitAndSkipsSlotsPastTheTexture) {
  CountingRenderer r;
  r.stats_.flag_size = {4, 2};
  plan_line_flags_upload(r, {{{1, 3}, {3}, {}, {5}, {5, 7}, {7, 8, 400}}});
  EXPECT_EQ(r.last_flags, (std::vector<std::uint8_t>{0, 1, 0, 1 | 2, 0, 16 | 32, 0, 32 | 64}));
  plan_line_flags_upload(r, {});
  EXPECT_EQ(r.last_flags, std::vector<std::uint8_t>(8, 0)) << "every byte starts at zero";
}

TEST(PlanLinePicture, RecordsCutLinesOverProjectedWithTheirColours) {
  Fixture f;
  f.state.category_colors[std::string(category_label_for_ifc_class("IFCWALL"))] = {0, 150, 0};
  f.state.element_colors[20] = {0, 0, 220};
  f.frame();
  const auto& lines = f.renderer->last_lines;
  ASSERT_EQ(lines.size(), f.state.segments.size());
  bool seen_cut = false;
  for (const LineIn& l : lines) {
    const bool cut = l.width == kCutLineWidth;
    EXPECT_FALSE(seen_cut && !cut) << "a projected edge after a cut line";
    seen_cut = seen_cut || cut;
  }
  // Element colour beats category colour; the slab keeps the default.
  for (const auto& [id, want] :
       std::vector<std::pair<std::int64_t, std::uint32_t>>{{10, 0xff009600u}, {20, 0xffdc0000u}}) {
    const std::uint32_t slot = f.state.flag_slots.at(id);
    for (const LineIn& l : lines) {
      if (l.slot != slot) continue;
      EXPECT_EQ(l.color, want) << id;
    }
  }
  EXPECT_NEAR(f.renderer->origin[0], 6 * kMillimetresPerFoot, 1e-9);
  EXPECT_NEAR(f.renderer->origin[1], 6 * kMillimetresPerFoot, 1e-9);
}

TEST(PlanLinePicture, OverheadLinesAreDashedUnderTheOthers) {
  const struct {
    std::array<double, 2> b;
    std::vector<std::array<double, 2>> dashes;  // along x: start and end
  } cases[] = {
      // 300 mm dashes 150 mm apart from the start, the last one cut short.
      {{1000, 0}, {{0, 300}, {450, 750}, {900, 1000}}},
      {{750, 0}, {{0, 300}, {450, 750}}},
      // No longer than a dash: the dash itself.
      {{300, 0}, {{0, 300}}},
      {{0, 0}, {{0, 0}}},
      // Too many dashes to tell apart, or no length: drawn whole.
      {{1e7, 0}, {{0, 1e7}}},
      {{std::nan(""), 0}, {{0, std::nan("")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.b[0]);
    const auto dashes = overhead_dashes({0, 0}, c.b);
    ASSERT_EQ(dashes.size(), c.dashes.size());
    for (std::size_t k = 0; k < dashes.size(); ++k) {
      if (std::isnan(c.b[0])) continue;
      EXPECT_NEAR(dashes[k][0][0], c.dashes[k][0], 1e-9) << k;
      EXPECT_NEAR(dashes[k][1][0], c.dashes[k][1], 1e-9) << k;
    }
  }
  // A beam above the cut of a plan with walls: its outline's dashes come
  // first, thin, and every other line is drawn once over them.
  Fixture f;
  f.model = plan_test::boxes_model(
      {{10, {0, 0, 0}, {10, 1, 10}}, {40, {0, 5, 8.86}, {10, 6, 9.84}, "IFCBEAM", false}});
  f.edges = build_plan_edges(f.model);
  f.frame();
  std::size_t overhead = 0;
  for (const PlanSegment& s : f.state.segments) overhead += s.cut == kOverheadLine ? 1 : 0;
  ASSERT_EQ(overhead, 4u);
  const auto& lines = f.renderer->last_lines;
  // Two sides of 3048 mm in 7 dashes each and two of 304.8 mm in one each.
  const std::size_t dashes = 2 * 7 + 2 * 1;
  ASSERT_EQ(lines.size(), f.state.segments.size() - overhead + dashes);
  const std::uint32_t beam = f.state.flag_slots.at(40);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].slot == beam, k < dashes) << k;
    if (k < dashes) {
      EXPECT_EQ(lines[k].width, kProjectedLineWidth);
    }
  }
}

// The floor plan's line set is its walls and elements, the framing overhead,
// then the doors' and windows' family lines, in that order, on the first
// build and on a rebuild that hides an element alike.
TEST(PlanLinePicture, FloorPlanLinesAreFollowedByTheFramingAndTheFamilyLines) {
  Fixture f;
  f.model = plan_test::boxes_model({{10, {0, 0, 0}, {10, 1, 10}},
                                    {20, {0, 3, 0}, {1, 9, 10}},
                                    {40, {0, 5, 8.86}, {10, 6, 9.84}, "IFCBEAM", false}});
  f.edges = build_plan_edges(f.model);
  const double inf = std::numeric_limits<double>::infinity();
  auto symbols = std::make_shared<PlanSymbolLines>();
  symbols->elements[20] = {
      f.model.element(20)->parts,
      0,
      {{{0, 4, 0}, {1, 4, 0}, -inf, inf, 7}, {{0, 5, 0}, {1, 6, 0}, -inf, inf, 7}}};
  f.state.symbol_lines = symbols;
  for (const ElementIdSet& hidden : {ElementIdSet{}, ElementIdSet{40}, ElementIdSet{20}}) {
    ASSERT_TRUE(f.frame({}, hidden));
    const double elevation = plan_level_elevation_ft(f.model, 0);
    std::vector<PlanSegment> want =
        collect_floor_plan_elements(f.model, *f.edges, elevation, hidden);
    const auto family = symbol_band_linework(*symbols, f.model, floor_plan_band(elevation), hidden);
    EXPECT_EQ(family.size(), hidden.contains(20) ? 0u : 2u);
    want.insert(want.end(), family.begin(), family.end());
    EXPECT_EQ(f.state.segments, want) << hidden.size();
    EXPECT_EQ(f.state.segment_count, want.size());
  }
}

TEST(PlanLinePicture, StyleHashSeesNameBytesAndColourOrder) {
  PlanViewState a(0), b(0);
  a.category_colors["Стены"] = {1, 2, 3};
  b.category_colors["Двери"] = {1, 2, 3};  // the same byte length
  EXPECT_NE(line_set_style_hash(a, {}), line_set_style_hash(b, {}));
  PlanViewState c(0), d(0);
  c.element_colors = {{1, {255, 0, 0}}, {2, {0, 255, 0}}};
  d.element_colors = {{1, {0, 255, 0}}, {2, {255, 0, 0}}};  // swapped
  EXPECT_NE(line_set_style_hash(c, {}), line_set_style_hash(d, {}));
  EXPECT_NE(line_set_style_hash(c, {}), line_set_style_hash(c, {5}));
  EXPECT_EQ(line_set_style_hash(c, {5, 6}), line_set_style_hash(c, {6, 5}));
}

TEST(PlanLinePicture, FirstBuildFitsTheModelOrHonoursAZoomBox) {
  Fixture f;
  f.state.canvas_size = std::array<float, 2>{1000, 500};
  f.frame();
  EXPECT_NEAR(f.state.center_mm[0], 6 * kMillimetresPerFoot, 1e-6);
  EXPECT_NEAR(f.state.scale, 0.9 * 500 / (12 * kMillimetresPerFoot), 1e-12);
  // A later rebuild leaves the view where the user put it.
  f.state.center_mm = {1, 2};
  ++f.model.revision;
  f.frame();
  EXPECT_EQ(f.state.center_mm, (std::array<double, 2>{1, 2}));
  f.state.zoom_to_box = PlanFeetBox{{0, 0, 0}, {1, 1, 1}};
  ++f.model.revision;
  f.frame();
  EXPECT_NEAR(f.state.center_mm[0], 0.5 * kMillimetresPerFoot, 1e-9);
  EXPECT_NEAR(f.state.scale, 0.9 * 500 / 1000.0, 1e-12) << "no extent below 1 m";
  EXPECT_FALSE(f.state.zoom_to_box);
}

TEST(PlanLinePicture, EmptyModelAndEmptyCanvasKeepAUsableScale) {
  Model empty;
  PlanViewState s(0);
  s.canvas_size = std::array<float, 2>{1200, 800};
  refresh_plan_line_set(s, empty, {}, {}, {});
  EXPECT_EQ(s.center_mm, (std::array<double, 2>{0, 0}));
  EXPECT_NEAR(s.scale, 0.09, 1e-12) << "12 m by 8 m at 90 %";
  fit_plan_box_mm(s, 0, 1000, 0, 1000, {0, 0});
  EXPECT_EQ(s.scale, kMinPlanScale) << "a canvas without area never gives zoom 0";
  fit_plan_box_mm(s, NAN, NAN, 0, 1, {100, 100});
  EXPECT_GE(s.scale, kMinPlanScale);
}

}  // namespace
}  // namespace dorvek
