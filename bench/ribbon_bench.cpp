// What the ribbon strip and the bars around the views cost a frame, against
// the limit that matters: the same frame with nothing in it. Drawn offscreen
// at 1500 x 920 on the machine's OpenGL (llvmpipe under xvfb-run); the
// target is under 1 ms more than the empty frame. Without a display every
// case reports the missing display.

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "bench_window.hpp"
#include "src/app/commands/ribbon_view.hpp"
#include "src/app/commands/view_bars.hpp"
#include "src/ui/icon_tiles.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/region_texture.hpp"

namespace {

using namespace dorvek;
using namespace dorvek::commands;

OffscreenFrame* frame() { return bench::offscreen_frame(); }

constexpr int kWidth = 1500, kHeight = 920;

// What the frame handed the renderer: the software rasteriser's cost grows
// with the triangles as much as with the pixels they cover.
void count_geometry(benchmark::State& state) {
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return;
  int commands = 0;
  double area = 0;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList& list = *data->CmdLists[i];
    commands += list.CmdBuffer.Size;
    for (int k = 0; k + 2 < list.IdxBuffer.Size; k += 3) {
      const ImVec2 a = list.VtxBuffer[list.IdxBuffer[k]].pos;
      const ImVec2 b = list.VtxBuffer[list.IdxBuffer[k + 1]].pos;
      const ImVec2 c = list.VtxBuffer[list.IdxBuffer[k + 2]].pos;
      area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
  }
  // Pixels the triangles cover, overdraw counted: the fragments to shade.
  state.counters["kpixels"] = area / 1000;
  state.counters["triangles"] = data->TotalIdxCount / 3.0;
  state.counters["draw_calls"] = commands;
}

void BM_EmptyFrame(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  for (auto _ : state) frame()->draw(kWidth, kHeight, [] {}, {{}});
  count_geometry(state);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// How the band is drawn each frame.
enum Mode : int {
  // Drawn into the band's texture again every frame, as when every frame
  // changed it (a redraw).
  Redraw = 0,
  // Shown from its texture, drawn once (an unchanged frame).
  Cached = 1,
  // Its triangles handed to the renderer every frame, icons from tiles.
  Triangles = 2,
  // The same, every icon's own triangles as well (before the icon tiles).
  TrianglesNoTiles = 3,
};

// Args: the ribbon tab (0 Architecture, the widest band; 11 View; 14
// Modify), and the mode.
void BM_RibbonAndBars(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  const int mode = static_cast<int>(state.range(1));
  set_region_textures_enabled(mode == Redraw || mode == Cached);
  set_icon_tiles_enabled(mode != TrianglesNoTiles);
  const Tool tool;
  RibbonStripInput input;
  input.tab = static_cast<RibbonTab>(state.range(0));
  input.model_open = true;
  input.tool = &tool;
  // The bars of a project with three views open, the 3D view active.
  const ViewTabEntry tabs[] = {{"{3D}", view_tab_icon(ViewKind::Default3d)},
                               {"Уровень 1", view_tab_icon(ViewKind::FloorPlan)},
                               {"Спецификация стен", view_tab_icon(ViewKind::CategorySchedule)}};
  VisualStyle style = VisualStyle::Shaded;
  bool orthographic = false;
  std::optional<Command> slot;
  const auto bars = [&] {
    ImGui::SetCursorScreenPos(ImVec2(0, kRibbonStripHeight));
    show_view_tab_strip(tabs, 0);
    ViewControlBarContext control;
    control.view = ViewKind::Default3d;
    control.visual_style = &style;
    control.orthographic = &orthographic;
    control.temporarily_hidden = 2;
    control.slot = &slot;
    ImGui::SetCursorScreenPos(ImVec2(0, kHeight - 2 * kViewControlBarHeight));
    show_view_control_bar(control);
    StatusIndicatorsContext indicators;
    indicators.model_open = true;
    indicators.selected = 3;
    indicators.unit_mark = "мм";
    indicators.pinned = 1;
    indicators.revision = 4;
    ImGui::SetCursorScreenPos(ImVec2(0, kHeight - kViewControlBarHeight));
    show_status_indicators(indicators, kWidth - 8);
  };
  const int redraws_before = ribbon_band_redraws();
  std::size_t frames = 0;
  for (auto _ : state) {
    if (mode == Redraw) forget_ribbon_band();
    frame()->draw(kWidth, kHeight,
                  [&] {
                    show_ribbon_strip(input, 0, 0, kWidth, kRibbonStripHeight);
                    bars();
                  },
                  {{}});
    ++frames;
  }
  count_geometry(state);
  state.counters["band_redraws_per_frame"] =
      frames ? double(ribbon_band_redraws() - redraws_before) / double(frames) : 0;
  set_region_textures_enabled(true);
  set_icon_tiles_enabled(true);
}
BENCHMARK(BM_RibbonAndBars)
    ->ArgsProduct({{0, 11, 14}, {Redraw, Cached, Triangles, TrianglesNoTiles}})
    ->Unit(benchmark::kMicrosecond);

// The window's first frame draws every pictogram of the band into its tile:
// the band's frame with every tile drawn anew and the band's texture drawn
// again. `tiles` is how many tiles that frame drew. The first iteration also
// pays for the rasteriser's first pass into the tile texture. Under
// valgrind, count the frame alone with --toggle-collect='*first_band_frame*'
// (LP_NUM_THREADS=0 keeps the rasteriser on the calling thread).
[[gnu::noinline]] void first_band_frame(const RibbonStripInput& input) {
  frame()->draw(kWidth, kHeight,
                [&] { show_ribbon_strip(input, 0, 0, kWidth, kRibbonStripHeight); }, {{}});
}

void BM_RibbonFirstFrame(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  const Tool tool;
  RibbonStripInput input;
  input.tab = RibbonTab::Architecture;  // the widest band
  input.model_open = true;
  input.tool = &tool;
  frame()->draw(kWidth, kHeight, [] {}, {{}});
  int tiles = 0;
  for (auto _ : state) {
    forget_icon_tiles();
    forget_ribbon_band();
    first_band_frame(input);
    tiles = icon_tiles_drawn();
  }
  state.counters["tiles"] = tiles;
}
BENCHMARK(BM_RibbonFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
