// The "Свойства" palette with a 1,000-element selection must draw within one
// frame budget (16 ms at 60 Hz). Measured as whole offscreen frames beside
// the peer that matters, an empty frame of the same size, so the palette's
// own share is the difference. The selection comes from a real project: its
// elements, cloned under fresh ids until there are 1,000, keep their real
// parameters, types and classes. Needs an X display (run under xvfb-run).

#include <string>

#include <benchmark/benchmark.h>

#include "bench_window.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/properties/palette.hpp"
#include "src/app/properties/palette_fixture.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/ui/offscreen_frame.hpp"

namespace {

using namespace dorvek;

constexpr int kWidth = 300, kHeight = 900;
constexpr double kFrameBudgetMs = 16.0;

OffscreenFrame* frame() { return bench::offscreen_frame(); }

// The corpus project with the most elements, its elements cloned under new
// ids (and their record facts with them) until `count` are there.
Model thousand_element_model(std::size_t count, std::string& label) {
  Model best;
  for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, path, path.filename().string());
    if (loaded && loaded->model.elements.size() > best.elements.size()) {
      best = std::move(loaded->model);
      label = path.filename().string();
    }
  }
  if (best.elements.empty()) {
    best = test::palette_fixture_model();
    label = "fixture";
  }
  auto geometry = best.catalog.geometry
                      ? std::make_shared<quelmar::ModelGeometry>(*best.catalog.geometry)
                      : std::make_shared<quelmar::ModelGeometry>();
  const std::vector<Element> originals = [&] {
    std::vector<Element> list;
    for (const auto& [id, e] : best.elements) list.push_back(e);
    return list;
  }();
  ElementId next = best.elements.rbegin()->first + 1;
  for (std::size_t i = 0; best.elements.size() < count; ++i) {
    Element copy = originals[i % originals.size()];
    const ElementId source = copy.id;
    copy.id = next++;
    if (const auto it = geometry->classes.find(source); it != geometry->classes.end())
      geometry->classes[copy.id] = it->second;
    if (const auto it = geometry->infos.find(source); it != geometry->infos.end())
      geometry->infos[copy.id] = it->second;
    best.elements[copy.id] = std::move(copy);
  }
  best.catalog.geometry = geometry;
  return best;
}

struct PaletteScene {
  Model model;
  std::set<ElementId> selection;
  std::uint64_t selection_revision = 0;
  std::string status;
  PaletteState state;
  std::string label;

  void draw() {
    PaletteHost host;
    host.model = &model;
    host.selection = &selection;
    host.selection_revision = &selection_revision;
    host.status = &status;
    host.view.kind = PaletteViewKind::Default3d;
    properties_palette_ui(state, host);
  }
};

PaletteScene& scene() {
  static PaletteScene s = [] {
    PaletteScene p;
    p.model = thousand_element_model(1000, p.label);
    std::size_t n = 0;
    for (const auto& [id, e] : p.model.elements)
      if (n++ < 1000) p.selection.insert(id);
    return p;
  }();
  return s;
}

void report(benchmark::State& state) { state.counters["budget_ms"] = kFrameBudgetMs; }

// The peer: an empty frame of the palette's size.
void BM_EmptyFrame(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  for (auto _ : state) frame()->draw(kWidth, kHeight, [] {}, {{}});
  report(state);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

// The palette of 1,000 selected elements: category map, shared rows, header.
void BM_PaletteThousandSelected(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  set_current_language(Language::Russian);
  PaletteScene& s = scene();
  for (auto _ : state) frame()->draw(kWidth, kHeight, [&] { s.draw(); }, {{}});
  state.SetLabel(s.label + ", " + std::to_string(s.selection.size()) + " selected");
  report(state);
}
BENCHMARK(BM_PaletteThousandSelected)->Unit(benchmark::kMillisecond);

// One wall of the same project, for scale.
void BM_PaletteOneElement(benchmark::State& state) {
  if (!frame()) return state.SkipWithError("no display");
  PaletteScene& s = scene();
  const std::set<ElementId> all = s.selection;
  s.selection = {*all.begin()};
  for (auto _ : state) frame()->draw(kWidth, kHeight, [&] { s.draw(); }, {{}});
  s.selection = all;
  report(state);
}
BENCHMARK(BM_PaletteOneElement)->Unit(benchmark::kMillisecond);

}  // namespace
