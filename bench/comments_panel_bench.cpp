// The comments panel's cost in the editor's frame: 300 frames of the whole
// window (1500 x 920, drawn offscreen by Mesa's software renderer under
// xvfb-run, a corpus project open) with the panel open on 1,000 issues
// listed, against 300 frames of the same window with it closed. The two are
// interleaved in blocks of 30 frames within each iteration, so a change of
// the machine's load falls on both; the limit is 1.3×. The panel re-reads
// the history file every 2 seconds as it does for a user, so those reads
// count too. Another project may be named by DORVEK_BENCH_PROJECT. Without a
// display the case reports the missing display.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench_window.hpp"
#include "richest_projects.hpp"
#include "src/app/application/app.hpp"
#include "src/model/model.hpp"
#include "src/review_issues/review_history.hpp"
#include "src/ui/offscreen_frame.hpp"

namespace dorvek {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1500, kHeight = 920;
constexpr int kFrames = 300;
constexpr int kBlock = 30;
constexpr std::uint64_t kIssues = 1000;
constexpr double kLimit = 1.3;

std::filesystem::path project() { return quelmar::bench::named_or_richest_project(); }

// 1,000 issues on the project's elements, each status in turn, as a review
// of a large model leaves them.
Database generated_history(const ReviewStore& store, const Model& model) {
  Database db = new_review_database(store.model_id());
  auto element = model.elements.begin();
  for (std::uint64_t id = 1; id <= kIssues; ++id) {
    if (element == model.elements.end()) element = model.elements.begin();
    Issue issue;
    issue.id = id;
    issue.version = 1;
    issue.status = static_cast<IssueStatus>(id % 5);
    issue.text = "Проверить узел примыкания, замечание " + std::to_string(id);
    issue.source = "text";
    ElementContext context;
    context.id = element->first;
    context.name = element->second.name;
    context.category = "Walls";
    issue.anchor = ElementsAnchor{{context}};
    issue.view.kind = "3d";
    issue.view.name = "{3D}";
    issue.source_id = store.source_id;
    issue.document_token = store.document_token;
    issue.created_ms = issue.updated_ms = 1767000000000 + id * 1000;
    db.issues.push_back(std::move(issue));
    ++element;
  }
  db.next_id = kIssues + 1;
  return db;
}

struct Window {
  bench::BenchWindow commands;
  std::filesystem::path data = std::filesystem::temp_directory_path() /
                               ("dorvek_comments_panel_bench_" + std::to_string(::getpid()));
  App app = App::create(AppContext{}, std::nullopt, false, data);
  std::string label;
  std::string error;

  Window() {
    ::setenv("DORVEK_REVIEW_DIR", (data / "reviews").c_str(), 1);
    const std::filesystem::path path = project();
    label = path.filename().string();
    app.start_model_load(path);
    const auto until = Clock::now() + std::chrono::minutes(10);
    while (!app.model && app.document.model_load.active() && Clock::now() < until) frame();
    if (!app.model) {
      error = "the project did not open: " + app.status;
      return;
    }
    auto store = ReviewStore::open_for_document(*app.model);
    if (!store) {
      error = "no review store: " + store.error();
      return;
    }
    std::filesystem::create_directories(store->path.parent_path());
    if (auto saved = save_review_history(store->path, generated_history(*store, *app.model));
        !saved) {
      error = "the history was not written: " + saved.error();
      return;
    }
    app.review_store = std::move(*store);
    app.comment_draft.panel_open = true;
    for (int i = 0; i < 10; ++i) frame();
    if (app.review_store->database.issues.size() != kIssues) error = "the panel lists other issues";
  }
  ~Window() { std::filesystem::remove_all(data); }

  void frame() {
    offscreen()->draw(
        kWidth, kHeight, [this] { app.update(commands); }, {{}}, false);
  }
  static OffscreenFrame* offscreen() { return bench::offscreen_frame(); }
  Clock::duration frames(int count, bool open) {
    app.comment_draft.panel_open = open;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) frame();
    return Clock::now() - start;
  }
};

Window* window() {
  static std::unique_ptr<Window> w =
      bench::offscreen_frame() ? std::make_unique<Window>() : nullptr;
  return w.get();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_CommentsPanelFrames(benchmark::State& state) {
  Window* w = window();
  if (!w) return state.SkipWithError("no display");
  if (!w->error.empty()) return state.SkipWithError(w->error.c_str());
  Clock::duration with{}, without{};
  for (auto _ : state) {
    for (int done = 0; done < kFrames; done += kBlock) {
      without += w->frames(kBlock, false);
      with += w->frames(kBlock, true);
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["with_ms"] = ms(with) / n;
  state.counters["without_ms"] = ms(without) / n;
  state.counters["ratio"] = ms(with) / ms(without);
  state.counters["limit"] = kLimit;
  state.SetLabel(w->label + ", " + std::to_string(kIssues) + " issues, 300 frames each");
}
BENCHMARK(BM_CommentsPanelFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace dorvek
