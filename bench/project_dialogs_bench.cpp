// The project dialogs' cost in the editor's frame: for each dialog, 300
// frames of the whole window (1500 x 920, drawn offscreen by Mesa's software
// renderer under xvfb-run) with the dialog open, against 300 frames of the
// same window with every dialog closed. The two are interleaved in blocks of
// 10 frames, so a change of the machine's load falls on both, and each is
// the median frame of its blocks. A dialog may add at most 1 ms to a frame. The materials dialog,
// which lists every material of the project with its swatch, is measured on 2022_ModelCreation (the
// corpus project with the most materials, 148) and must keep the whole frame within 16 ms as well;
// the others on the richest project, or the one DORVEK_BENCH_PROJECT names. The selection filter
// works on every element of the project selected; the type windows show the first type with layers
// (else the first type), and the rename window that type's name.
// Beside them stand the same frames as the editor's window draws them
// ("window_…"): a frame laid out exactly as the last painted one is not
// painted again (the pixel fill was most of an idle frame's cost), so they
// say what a dialog left open costs while nothing in it changes; the
// others, what every painted frame costs.
// Beside each median frame of real time stands the median processor time of
// the whole process per frame (the software renderer's threads too): on a
// loaded machine a frame's real time is mostly its wait for cores, while its
// processor time stays the work the frame does.
// Without a display each case reports the missing display.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_threads.hpp"
#include "bench_window.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "richest_projects.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/settings_dialogs_host.hpp"
#include "src/app/commands/command.hpp"
#include "src/model/model.hpp"
#include "src/model/model_params.hpp"
#include "src/ui/offscreen_frame.hpp"
#include "src/ui/repeated_frame_filter.hpp"

namespace dorvek {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1500, kHeight = 920;
constexpr int kFrames = 300;
constexpr int kBlock = 10;
constexpr int kSettleFrames = 5;
constexpr double kExtraLimitMs = 1.0;
constexpr double kMaterialsFrameLimitMs = 16.0;

// The dialogs but the materials are measured on the richest project (or the
// one DORVEK_BENCH_PROJECT names); the materials on the project with the
// most materials.
// Taken once: the ranking is made on first use and read back after, and
// two projects of equal content may come in either order.
std::filesystem::path project() {
  static const std::filesystem::path chosen = quelmar::bench::named_or_richest_project();
  return chosen;
}
std::filesystem::path materials_project() {
  return quelmar::corpus::corpus_file("2022_ModelCreation.rvt");
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The type the type windows show: the first element type of the project
// with layers, else the first element type.
std::optional<ElementId> shown_type(const Model& model) {
  std::optional<ElementId> first;
  for (const auto& [id, element] : model.elements) {
    if (!element.type_id) continue;
    if (type_compound(model, *element.type_id)) return element.type_id;
    if (!first) first = element.type_id;
  }
  return first;
}

struct Window {
  bench::BenchWindow commands;
  App app = App::create(AppContext{}, std::nullopt, false, {});
  std::filesystem::path opened;
  std::string error;
  std::optional<ElementId> type;

  // Opens `path` unless it is open already, as the window's frames do.
  void open(const std::filesystem::path& path) {
    if (path == opened && error.empty()) return;
    opened = path;
    error.clear();
    app.start_model_load(path);
    const auto until = Clock::now() + std::chrono::minutes(10);
    while (app.document.model_load.active() && Clock::now() < until) frame();
    if (!app.model || app.model->path != path) {
      error = "the project did not open: " + app.status;
      return;
    }
    type = shown_type(*app.model);
    for (int i = 0; i < 10; ++i) frame();
  }

  void frame() {
    bench::offscreen_frame()->draw(
        kWidth, kHeight, [this] { app.update(commands); }, {{}}, false);
  }
  // The same frames as the editor's window draws them: one that shows what
  // the last painted one showed is laid out but neither painted nor
  // swapped (repeated_frame_filter.hpp). The real and processor
  // milliseconds per frame, and the frames painted.
  struct WindowFrames {
    double real_ms = 0, cpu_ms = 0;
    int painted = 0;
  };
  WindowFrames frames_as_window(int count, RepeatedFrameFilter& repeats) {
    const Clock::time_point start = Clock::now();
    const double cpu_start = bench_threads::process_cpu_seconds();
    WindowFrames out;
    for (int i = 0; i < count; ++i)
      out.painted += bench::offscreen_frame()->draw_as_window(
          kWidth, kHeight, [this] { app.update(commands); }, repeats);
    out.cpu_ms = (bench_threads::process_cpu_seconds() - cpu_start) * 1e3 / count;
    out.real_ms = ms(Clock::now() - start) / count;
    return out;
  }
  // The real and the processor milliseconds per frame of `count` frames.
  std::pair<double, double> frames(int count) {
    const Clock::time_point start = Clock::now();
    const double cpu_start = bench_threads::process_cpu_seconds();
    for (int i = 0; i < count; ++i) frame();
    const double cpu = bench_threads::process_cpu_seconds() - cpu_start;
    return {ms(Clock::now() - start) / count, cpu * 1e3 / count};
  }
};

Window* window() {
  static std::unique_ptr<Window> w =
      bench::offscreen_frame() ? std::make_unique<Window>() : nullptr;
  return w.get();
}

// What the window shows of the dialogs: every one closed, or the one case's.
struct Shown {
  DialogFlags flags;
  std::optional<std::int64_t> assembly_type;
  std::optional<TypeDuplication> duplication;
  std::optional<ElementId> type_properties;
  std::optional<RenameDialog> rename;
};

Shown shown(const App& app) {
  return {app.dialogs.project.flags, app.dialogs.project.assembly_type,
          app.dialogs.project.duplication, app.properties.type_properties_target,
          app.dialogs.rename_dialog};
}
void show(App& app, const Shown& s) {
  app.dialogs.project.flags = s.flags;
  app.dialogs.project.assembly_type = s.assembly_type;
  app.dialogs.project.duplication = s.duplication;
  app.properties.type_properties_target = s.type_properties;
  app.dialogs.rename_dialog = s.rename;
}

// How a case opens its dialog: as the user does, by its command, or for the
// type windows and the rename window on the type's name, as the type
// window's buttons do.
enum class Opening { Command, TypeProperties, Assembly, Duplicate, Rename };

struct DialogCase {
  const char* name;
  bool materials_project;
  Opening opening;
  CommandId command = CommandId::Tool;
  // The filter works on a selection: every element of the project selected.
  bool select_all = false;
};

void measure(benchmark::State& state, const DialogCase& c) {
  Window* w = window();
  if (!w) return state.SkipWithError("no display");
  w->open(c.materials_project ? materials_project() : project());
  if (!w->error.empty()) return state.SkipWithError(w->error.c_str());
  App& app = w->app;
  const Shown closed{};
  show(app, closed);
  if (c.select_all) {
    for (const auto& [id, element] : app.model->elements) app.selection.insert(id);
    ++app.selection_revision;
  }
  switch (c.opening) {
    case Opening::Command: app.execute_command(Command::of(c.command)); break;
    case Opening::TypeProperties:
    case Opening::Assembly:
    case Opening::Duplicate:
    case Opening::Rename:
      if (!w->type) return state.SkipWithError("the project has no element types");
      if (c.opening == Opening::TypeProperties) app.properties.type_properties_target = w->type;
      if (c.opening == Opening::Assembly) app.dialogs.project.assembly_type = *w->type;
      if (c.opening == Opening::Duplicate)
        app.dialogs.project.duplication = TypeDuplication{*w->type, "Копия"};
      if (c.opening == Opening::Rename)
        app.dialogs.rename_dialog =
            RenameDialog{*w->type, app.model->name_of(*w->type).value_or("")};
      break;
  }
  const Shown open = shown(app);
  if (open.flags == closed.flags && !open.assembly_type && !open.duplication &&
      !open.type_properties && !open.rename)
    return state.SkipWithError(("the dialog did not open: " + app.status).c_str());
  // Each by the median of its blocks: a block that another process's burst
  // slowed counts no more than one quick block.
  std::vector<double> with, without, with_cpu, without_cpu;
  for (auto _ : state) {
    for (int done = 0; done < kFrames; done += kBlock) {
      show(app, closed);
      const auto [empty, empty_cpu] = w->frames(kBlock);
      without.push_back(empty);
      without_cpu.push_back(empty_cpu);
      show(app, open);
      const auto [dialog, dialog_cpu] = w->frames(kBlock);
      with.push_back(dialog);
      with_cpu.push_back(dialog_cpu);
    }
  }
  // Then as the window draws them: each side a run of 300 frames with its
  // own filter, as a window showing it all along, the dialog's after the
  // frames it takes to settle once opened (a window placed on appearing is
  // laid out again in its second frame). An unchanged frame is laid out,
  // not painted. Not interleaved: opening the dialog anew in each block
  // would make every block's first frames the opening's.
  RepeatedFrameFilter open_shown, closed_shown;
  show(app, closed);
  for (int i = 0; i < kSettleFrames; ++i) w->frames_as_window(1, closed_shown);
  const Window::WindowFrames window_without = w->frames_as_window(kFrames, closed_shown);
  show(app, open);
  for (int i = 0; i < kSettleFrames; ++i) w->frames_as_window(1, open_shown);
  const Window::WindowFrames window_with = w->frames_as_window(kFrames, open_shown);
  show(app, closed);
  if (c.select_all) {
    app.selection.clear();
    ++app.selection_revision;
  }
  const double with_ms = median(with), without_ms = median(without);
  state.counters["dialog_frame_ms"] = with_ms;
  state.counters["empty_frame_ms"] = without_ms;
  state.counters["extra_ms"] = with_ms - without_ms;
  const double with_cpu_ms = median(with_cpu), without_cpu_ms = median(without_cpu);
  state.counters["dialog_cpu_ms"] = with_cpu_ms;
  state.counters["empty_cpu_ms"] = without_cpu_ms;
  state.counters["extra_cpu_ms"] = with_cpu_ms - without_cpu_ms;
  state.counters["extra_limit_ms"] = kExtraLimitMs;
  state.counters["window_extra_ms"] = window_with.real_ms - window_without.real_ms;
  state.counters["window_extra_cpu_ms"] = window_with.cpu_ms - window_without.cpu_ms;
  state.counters["window_dialog_cpu_ms"] = window_with.cpu_ms;
  state.counters["window_empty_cpu_ms"] = window_without.cpu_ms;
  state.counters["window_painted_dialog"] = window_with.painted;
  state.counters["window_painted_empty"] = window_without.painted;
  if (c.opening == Opening::Command && c.command == CommandId::Materials) {
    state.counters["frame_limit_ms"] = kMaterialsFrameLimitMs;
    state.counters["materials"] = static_cast<double>(material_rows(*app.model).size());
  }
  state.SetLabel(w->opened.filename().string() + ", 300 frames each, per frame");
}

const DialogCase kCases[] = {
    {"Units", false, Opening::Command, CommandId::ProjectUnits},
    {"Levels", false, Opening::Command, CommandId::Levels},
    {"Phases", false, Opening::Command, CommandId::Phases},
    {"ProjectInformation", false, Opening::Command, CommandId::ProjectInformation},
    {"GlobalParameters", false, Opening::Command, CommandId::GlobalParameters},
    {"ProjectParameters", false, Opening::Command, CommandId::ProjectParameters},
    {"KeyboardShortcuts", false, Opening::Command, CommandId::KeyboardShortcuts},
    {"Snaps", false, Opening::Command, CommandId::SnapSettings},
    {"WorkPlane", false, Opening::Command, CommandId::WorkPlane},
    {"FindReplace", false, Opening::Command, CommandId::FindReplace},
    {"ViewTemplates", false, Opening::Command, CommandId::ViewTemplates},
    {"ObjectStyles", false, Opening::Command, CommandId::ObjectStyles},
    {"VisibilityGraphics", false, Opening::Command, CommandId::VisibilityGraphics},
    {"SelectionFilter", false, Opening::Command, CommandId::SelectionFilter, true},
    {"SelectByCode", false, Opening::Command, CommandId::SelectById},
    {"TypeProperties", false, Opening::TypeProperties},
    {"TypeDuplicate", false, Opening::Duplicate},
    {"TypeAssembly", false, Opening::Assembly},
    {"Rename", false, Opening::Rename},
    {"Materials", true, Opening::Command, CommandId::Materials},
};

[[maybe_unused]] const bool registered = [] {
  for (const DialogCase& c : kCases)
    benchmark::RegisterBenchmark((std::string("BM_ProjectDialogFrames/") + c.name).c_str(),
                                 [&c](benchmark::State& state) { measure(state, c); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  return true;
}();

}  // namespace
}  // namespace dorvek
