// Start-up cost of the interface shell: baking the font atlas and painting
// the icons, measured against the limit that matters, an empty frame plus
// sending the atlas to the GPU. The first frame should stay within twice
// that. Without a cached atlas the first frame bakes the current language's texts (DORVEK_LANG,
// else lang.txt or the locale). Needs an X display (run under xvfb-run); without one every case
// reports the missing display.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "bench_window.hpp"
#include "src/ui/font_atlas_cache.hpp"
#include "src/ui/icon_catalogue.hpp"
#include "src/ui/interface_fonts.hpp"
#include "src/ui/offscreen_frame.hpp"

namespace {

using namespace dorvek;

OffscreenFrame* frame() { return bench::offscreen_frame(); }

void rebuild_atlas(FontCoverage coverage) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  io.FontDefault = add_interface_fonts(*io.Fonts, coverage).proportional;
  io.Fonts->Build();
}

void paint_all_icons() {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (const IconEntry& e : icon_catalogue()) {
    const float x = static_cast<float>(static_cast<int>(e.icon) % 10 * 80);
    const float y = static_cast<float>(static_cast<int>(e.icon) / 10 * 36);
    for (float size : {16.0f, 24.0f, 32.0f}) {
      paint_icon(*draw, {x, y}, {x + size, y + size}, e.icon, IM_COL32(52, 74, 104, 255));
    }
  }
}

constexpr int kWidth = 1500, kHeight = 920;

// The peer: one empty frame and the upload of the first frame's atlas,
// baked beforehand.
void BM_EmptyFramePlusAtlasUpload(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  rebuild_atlas(FontCoverage::Interface);
  for (auto _ : state) {
    frame()->upload_fonts();
    frame()->draw(kWidth, kHeight, [] {}, {});
  }
  state.counters["atlas_px"] = ImGui::GetIO().Fonts->TexWidth * ImGui::GetIO().Fonts->TexHeight;
}
BENCHMARK(BM_EmptyFramePlusAtlasUpload)->Unit(benchmark::kMillisecond);

// Arg 0: the interface coverage of the first frame; 1: the full coverage
// baked once right after it.
void BM_FontAtlasBuild(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  const auto coverage = state.range(0) ? FontCoverage::Full : FontCoverage::Interface;
  for (auto _ : state) rebuild_atlas(coverage);
  state.counters["atlas_px"] = ImGui::GetIO().Fonts->TexWidth * ImGui::GetIO().Fonts->TexHeight;
  rebuild_atlas(FontCoverage::Interface);
  frame()->upload_fonts();
}
BENCHMARK(BM_FontAtlasBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IconPainting(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  for (auto _ : state) frame()->draw(kWidth, kHeight, paint_all_icons, {});
  state.SetItemsProcessed(state.iterations() * 3 * kIconCount);
}
BENCHMARK(BM_IconPainting)->Unit(benchmark::kMillisecond);

// Every icon once at the ribbon's size: more than any first frame shows.
void paint_each_icon_once() {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (const IconEntry& e : icon_catalogue()) {
    const float x = static_cast<float>(static_cast<int>(e.icon) % 10 * 40);
    const float y = static_cast<float>(static_cast<int>(e.icon) / 10 * 40);
    paint_icon(*draw, {x, y}, {x + 30, y + 30}, e.icon, IM_COL32(49, 69, 92, 255));
  }
}

// The window's first frame: bake the interface coverage, upload, paint the
// icons and draw.
void BM_FirstFrame(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  for (auto _ : state) {
    rebuild_atlas(FontCoverage::Interface);
    frame()->upload_fonts();
    frame()->draw(kWidth, kHeight, paint_each_icon_once, {});
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// The window's first frame of every run after the first: the interface
// coverage read from the per-user cache (a folder of the benchmark's own)
// instead of baked, then upload, icons and drawing as above.
void BM_FirstFrameFromCache(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  const auto folder = std::filesystem::temp_directory_path() / "dorvek-shell-startup-bench";
  ::unsetenv("LOCALAPPDATA");
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  ImGuiIO& io = ImGui::GetIO();
  rebuild_atlas(FontCoverage::Interface);
  InstalledFonts fonts;
  fonts.proportional = fonts.monospace = io.FontDefault;
  if (auto error = store_font_atlas(FontCoverage::Interface, *io.Fonts, fonts))
    return state.SkipWithError(error->c_str());
  for (auto _ : state) {
    io.Fonts->Clear();
    const auto cached = load_cached_font_atlas(FontCoverage::Interface, *io.Fonts);
    if (!cached) return state.SkipWithError("the cached atlas did not read back");
    io.FontDefault = cached->proportional;
    frame()->upload_fonts();
    frame()->draw(kWidth, kHeight, paint_each_icon_once, {});
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FirstFrameFromCache)->Unit(benchmark::kMillisecond);

}  // namespace
