// A native sheet drawn in its tab, frame by frame, beside a plan tab's frame
// of the same number of lines: the sheet A100 of 2023_02-03_OfficeLayout (an
// A1 title block with its labels) fitted into a 1500 × 920 window, against
// the plan line renderer drawing the sheet's own segments as plan lines
// into its picture, shown in the same window. Both through the interface's
// whole frame on the same OpenGL context (Mesa's software rasteriser under
// Xvfb), in turn frame by frame so that both meet the same load, 300
// frames each. Target: the sheet's median frame at most 1.5 times the
// plan's.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "bench_window.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/app/native_sheet/draw_list_sheet_painter.hpp"
#include "src/export/sheet_paint/sheet_text.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/gpu/plan_lines.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

constexpr int kWidth = 1500, kHeight = 920;
constexpr int kFrames = 300;

// Counts what a sheet frame strokes, and keeps its segments (sheet
// points, y down) for the plan to draw the same lines.
class LineCounter final : public sheet_paint::SheetPainter {
 public:
  explicit LineCounter(std::shared_ptr<const sheet_paint::SheetFonts> fonts)
      : fonts_(std::move(fonts)) {}
  void rectangle(sheet_paint::Point min, sheet_paint::Point max, std::optional<sheet_paint::Rgba>,
                 std::optional<sheet_paint::Stroke> outline) override {
    if (!outline) return;
    line(min, {max.x, min.y});
    line({max.x, min.y}, max);
    line(max, {min.x, max.y});
    line({min.x, max.y}, min);
  }
  void segment(sheet_paint::Point a, sheet_paint::Point b, const sheet_paint::Stroke&) override {
    line(a, b);
  }
  void dashed_line(std::span<const sheet_paint::Point> points, const sheet_paint::Stroke&,
                   std::span<const double>) override {
    for (std::size_t i = 1; i < points.size(); ++i) line(points[i - 1], points[i]);
  }
  void circle(sheet_paint::Point, double, std::optional<sheet_paint::Rgba>,
              std::optional<sheet_paint::Stroke>) override {}
  void text(const sheet_paint::TextBlock& block, sheet_paint::Point, sheet_paint::Rgba,
            double) override {
    for (const sheet_paint::TextLine& l : block.lines) glyphs += l.glyphs.size();
  }
  void mesh(std::span<const sheet_paint::MeshVertex>, std::span<const std::uint32_t>) override {}
  void push_clip(sheet_paint::Point, sheet_paint::Point) override {}
  void pop_clip() override {}
  const sheet_paint::SheetFonts& fonts() const override { return *fonts_; }

  std::vector<LineIn> lines;
  std::size_t glyphs = 0;

 private:
  void line(sheet_paint::Point a, sheet_paint::Point b) {
    // Sheet points as plan millimetres, y up as a plan's.
    lines.push_back({{static_cast<float>(a.x), static_cast<float>(-a.y)},
                     {static_cast<float>(b.x), static_cast<float>(-b.y)},
                     0xff000000u,
                     1.0f,
                     0});
  }
  std::shared_ptr<const sheet_paint::SheetFonts> fonts_;
};

struct Fixture {
  std::unique_ptr<Model> model;
  native_sheet::SheetPaper paper;
  std::shared_ptr<const sheet_paint::SheetFonts> fonts;
  std::vector<LineIn> lines;  // what the sheet strokes, as plan lines
  std::size_t glyphs = 0;
  std::string error;
};

void load(Fixture& out) {
  const char* name = "2023_02-03_OfficeLayout.rvt";
  const std::filesystem::path path = quelmar::corpus::corpus_file(name);
  if (!std::filesystem::exists(path)) {
    out.error = "no corpus";
    return;
  }
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, name);
  if (!loaded || loaded->model.native_sheets.empty()) {
    out.error = "the project or its sheet did not read";
    return;
  }
  out.model = std::make_unique<Model>(std::move(loaded->model));
  auto paper = native_sheet::read_sheet_paper(*out.model, out.model->native_sheets.begin()->first);
  if (!paper) {
    out.error = paper.error();
    return;
  }
  out.paper = std::move(*paper);
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  if (!fonts) {
    out.error = fonts.error();
    return;
  }
  out.fonts = *fonts;
}

Fixture& fixture() {
  static Fixture f = [] {
    Fixture out;
    load(out);
    return out;
  }();
  return f;
}

// The paper fitted into the canvas with the tab's margin, as the tab
// draws it at zoom 1, moved by `shift` pixels.
struct Fit {
  double scale;
  sheet_paint::Point corner;
};
Fit fit_paper(const native_sheet::SheetPaper& paper, ImVec2 origin, ImVec2 room, double shift) {
  constexpr float kMargin = 16;
  const double w = paper.max[0] - paper.min[0], h = paper.max[1] - paper.min[1];
  const double scale = std::min((room.x - 2 * kMargin) / w, (room.y - 2 * kMargin) / h);
  return {scale,
          {origin.x + (room.x - w * scale) / 2 + shift, origin.y + (room.y - h * scale) / 2}};
}

void sheet_frame_ui(const Fixture& f, double shift) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 room = ImGui::GetContentRegionAvail();
  const Fit fit = fit_paper(f.paper, origin, room, shift);
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(origin, {origin.x + room.x, origin.y + room.y},
                      IM_COL32(0xd8, 0xd8, 0xd8, 255));
  sheet_paint::DrawListSheetPainter painter(*list, *ImGui::GetFont(), f.fonts);
  painter.push_clip({origin.x, origin.y}, {origin.x + room.x, origin.y + room.y});
  (void)native_sheet::render_sheet_paper(painter, f.paper, fit.corner, fit.scale, true);
  painter.pop_clip();
}

// The plan tab's frame: the renderer's picture of the lines, shown in the
// canvas as the plan view shows it.
struct PlanSide {
  std::unique_ptr<PlanLineRenderer> renderer;
  std::string error;
};

void plan_frame_ui(PlanSide& plan, const Fixture& f, double shift) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 room = ImGui::GetContentRegionAvail();
  if (!plan.renderer && plan.error.empty()) {
    plan.renderer = create_gl_plan_line_renderer({}, plan.error);
    if (plan.renderer) plan.renderer->upload(0, 0, f.lines, 1);
  }
  if (!plan.renderer) return;
  // The lines are in the canvas' own pixels (y up): one pixel a millimetre,
  // the picture's middle over the canvas' middle, moved as the sheet is.
  const PlanLineView view{room.x / 2 - shift, -room.y / 2, 1.0, 1.0f};
  (void)plan.renderer->render(static_cast<std::uint32_t>(room.x),
                              static_cast<std::uint32_t>(room.y), view);
  if (const std::uint64_t texture = plan.renderer->picture_handle())
    ImGui::GetWindowDrawList()->AddImage(
        reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), origin,
        {origin.x + room.x, origin.y + room.y}, {0, 1}, {1, 0});
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_SheetTabFrameSideBySide(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  OffscreenFrame* frame = bench::offscreen_frame();
  if (!frame) return state.SkipWithError("no X display or OpenGL context");
  // The sheet's segments, counted at the size the tab draws them, become
  // the plan's lines: the same count and the same places on screen.
  if (f.lines.empty()) {
    LineCounter counter(f.fonts);
    const Fit fit = fit_paper(f.paper, {0, 0}, {kWidth, kHeight}, 0);
    (void)native_sheet::render_sheet_paper(counter, f.paper, fit.corner, fit.scale, true);
    f.glyphs = counter.glyphs;
    f.lines = std::move(counter.lines);
  }
  PlanSide plan;
  const std::vector<PointerInput> one_step{PointerInput{}};
  // The first frame of each makes its targets and uploads; not timed. Both
  // must show their lines, or the race is against an empty picture.
  const auto dark_pixels = [](const RgbaImage& image) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4)
      n += std::max({image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]}) < 100;
    return n;
  };
  const std::size_t sheet_ink = dark_pixels(frame->render(
      kWidth, kHeight, [&] { sheet_frame_ui(f, 0); }, one_step));
  const std::size_t plan_ink = dark_pixels(frame->render(
      kWidth, kHeight, [&] { plan_frame_ui(plan, f, 0); }, one_step));
  if (!plan.renderer) return state.SkipWithError(("no plan renderer: " + plan.error).c_str());
  if (sheet_ink < 1000 || plan_ink < 1000)
    return state.SkipWithError("a side drew no lines to speak of");
  std::vector<double> sheet_ms, plan_ms;
  const auto timed = [&](const std::function<void()>& ui) {
    const auto start = std::chrono::steady_clock::now();
    frame->draw(kWidth, kHeight, ui, one_step);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  // Under an instruction counter (which cannot tell the two sides' frames
  // apart inside one loop) DORVEK_TAB_FRAME_SIDE=sheet or =plan draws only
  // that side's frames, and =none neither: the counts of those runs less
  // that of the last are the sides' frames.
  const std::string_view side =
      std::getenv("DORVEK_TAB_FRAME_SIDE") ? std::getenv("DORVEK_TAB_FRAME_SIDE") : "both";
  const bool sheet_side = side == "both" || side == "sheet";
  const bool plan_side = side == "both" || side == "plan";
  int step = 0;
  for (auto _ : state) {
    const double shift = 0.5 * (++step % 2);  // a new picture every frame
    if (sheet_side) sheet_ms.push_back(timed([&] { sheet_frame_ui(f, shift); }));
    if (plan_side) plan_ms.push_back(timed([&] { plan_frame_ui(plan, f, shift); }));
  }
  if (sheet_ms.empty() || plan_ms.empty()) return;
  state.counters["lines"] = static_cast<double>(f.lines.size());
  state.counters["sheet_ink_px"] = static_cast<double>(sheet_ink);
  state.counters["plan_ink_px"] = static_cast<double>(plan_ink);
  state.counters["glyphs"] = static_cast<double>(f.glyphs);
  state.counters["sheet_ms"] = median(sheet_ms);
  state.counters["plan_ms"] = median(plan_ms);
  state.counters["sheet_over_plan"] = median(sheet_ms) / median(plan_ms);
  state.SetLabel(
      "A100 of 2023_02-03_OfficeLayout, 1500 x 920 (target: sheet over plan at most 1.5)");
}
BENCHMARK(BM_SheetTabFrameSideBySide)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace dorvek
