// Every real project opened in the window: when the document holds Revit's
// own "{3D}" view, the editor's {3D} tab opens looking the way that view
// looks (its stored direction, and its section box when the view had it on);
// without one it opens at the overview.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// The camera keeps its angles in single precision: a direction read back
// from them is as close as a float angle allows.
constexpr double kDirectionTolerance = 1e-6;

struct FileCamera {
  std::string name;
  std::string skipped;
  bool has_own = false;
  bool turned = false;  // stored direction other than Revit's default one
  std::string fault;
};

glm::dvec3 unit(const glm::dvec3& v) { return v / glm::length(v); }

TEST(Own3dViewCorpus, TheEditorsThreeDTabOpensAsTheDocumentsOwnView) {
  const auto names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  const fs::path data =
      fs::temp_directory_path() / ("dorvek_own_3d_corpus_" + std::to_string(::getpid()));
  fs::create_directories(data);
  const auto start = std::chrono::steady_clock::now();
  std::vector<FileCamera> results(names.size());
  std::mutex window;
  const glm::dvec3 revit_default = unit({1, -1, 1});
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    FileCamera& r = results[i];
    r.name = names[i];
    if (document_kind_of(r.name).value_or("rvt") != "rvt") {
      r.skipped = "not a project";
      return;
    }
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(r.name), r.name);
    if (!loaded) {
      r.skipped = "refused: " + loaded.error();
      return;
    }
    LoadedModelPtr model(new LoadedModel(std::move(*loaded)));
    // The window's work uses the pool: isolated, the thread holding the lock
    // never takes up another file's iteration while it waits there (that
    // iteration would wait for the lock it holds).
    tbb::this_task_arena::isolate([&] {
      const std::lock_guard lock(window);
      App app = App::create({}, std::nullopt, false, data);
      app.adopt_loaded_model(std::move(model));
      const auto own = std::ranges::find(app.model->views_3d, "{3D}", &View3DDef::name);
      const View3d& camera = app.views->view3d;
      if (app.active_view() != ViewRef::default_3d()) r.fault = "the {3D} tab is not the one open";
      if (own == app.model->views_3d.end()) return;
      r.has_own = true;
      const glm::dvec3 stored = unit({own->dir[0], own->dir[1], own->dir[2]});
      r.turned = glm::length(stored - revit_default) > kDirectionTolerance;
      const glm::dvec3 shown = unit(glm::dvec3(camera.eye()) - glm::dvec3(camera.target));
      const double off = glm::length(shown - stored);
      if (!(off <= kDirectionTolerance))
        r.fault += "camera direction off the stored one by " + std::to_string(off);
      const bool box_on = own->section_box && own->section_box_active;
      if (box_on != camera.section_box.has_value())
        r.fault += box_on ? "; the stored section box is not shown" : "; a section box appeared";
      if (camera.reset_requested) r.fault += "; an overview reset is still pending";
    });
  });
  fs::remove_all(data);
  std::size_t compared = 0, own = 0, turned = 0;
  for (const FileCamera& r : results) {
    if (!r.skipped.empty()) continue;
    ++compared;
    EXPECT_EQ(r.fault, "") << r.name;
    own += r.has_own;
    turned += r.turned;
    if (r.turned) std::printf("%s: its {3D} looks in a turned direction\n", r.name.c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("own {3D}: %zu projects opened, %zu hold a {3D}, %zu of them turned, %.1f s\n",
              compared, own, turned, seconds);
  EXPECT_GT(own, 0u);
  EXPECT_GT(turned, 0u);
}

}  // namespace
}  // namespace dorvek
