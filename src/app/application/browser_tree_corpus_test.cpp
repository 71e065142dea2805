// Every real file opened in the window, its browser's families and groups:
// the families tree holds every element once, each type row's count is the
// number of elements of that type, and "Разгруппировать экземпляр" on a
// group of the document selects that group's members.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/browser_families.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

struct FileTree {
  std::string name;
  std::string skipped;
  std::size_t elements = 0, in_tree = 0, types = 0, groups = 0;
  std::string fault;
  std::string ungroup;  // what ungrouping the first group with a menu did
};

// The "ElementGroup" records of model groups (owned by no view) that a plain
// walk of these files finds, less the instance that defines its type. The
// family's five are the members of one array of groups, whose records name
// the family document's own family rather than -1; the other files hold
// detail groups only or none.
struct KnownGroups {
  const char* file;
  std::size_t rows;
};
constexpr KnownGroups kKnownGroups[] = {
    {"2018_Array_Sample-a1d717ff.rfa", 5},
    {"2019_LittleHouse.rvt", 1},
    {"2021_LittleHouse.rvt", 1},
    {"2021_ProjectGroupDetail2021.rvt", 0},
};

TEST(BrowserTreeCorpus, FamiliesHoldEveryElementOnceAndGroupsUngroupToTheirMembers) {
  const auto names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  const fs::path data =
      fs::temp_directory_path() / ("dorvek_browser_tree_corpus_" + std::to_string(::getpid()));
  fs::create_directories(data);
  const auto start = std::chrono::steady_clock::now();
  std::vector<FileTree> results(names.size());
  std::mutex window;
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    FileTree& r = results[i];
    r.name = names[i];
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
      const Model& m = *app.model;
      r.elements = m.elements.size();
      std::set<ElementId> seen;
      for (const auto& [category, families] : m.family_type_tree())
        for (const auto& [family, types] : families)
          for (const auto& [type, ids] : types) {
            ++r.types;
            r.in_tree += ids.size();
            for (ElementId id : ids) {
              const Element* e = m.element(id);
              if (!e || !seen.insert(id).second) {
                r.fault += "; element " + std::to_string(id) + " missing or listed twice";
                continue;
              }
              if (category != category_label_for_ifc_class(e->ifc))
                r.fault += "; element " + std::to_string(id) + " under another category";
              if (type != "—" && e->type_id && m.name_of(*e->type_id).value_or("") != type)
                r.fault += "; element " + std::to_string(id) + " under another type";
            }
          }
      if (r.in_tree != r.elements) r.fault += "; the tree does not hold every element";
      const std::vector<BrowserGroupRow> rows = browser_group_rows(m, app.selection_groups);
      r.groups = rows.size();
      for (const BrowserGroupRow& row : rows) {
        if (!row.model_group_menu) continue;
        const std::set<ElementId> members = m.group_member_ids(*row.model_group_menu);
        BrowserRequests requests;
        requests.ungroup_instance = *row.model_group_menu;
        carry_out_browser_requests(app, requests);
        const bool dissolved = !app.model->group_in_force(*row.model_group_menu);
        if (dissolved && app.selection != members)
          r.fault += "; ungrouping did not select the members";
        if (!dissolved && !app.selection.empty())
          r.fault += "; a refused ungroup changed the selection";
        r.ungroup = dissolved ? std::to_string(members.size()) + " members selected"
                              : "refused: " + app.status;
        break;
      }
    });
  });
  fs::remove_all(data);
  for (const KnownGroups& known : kKnownGroups)
    for (const FileTree& r : results) {
      if (r.name == known.file && r.skipped.empty()) {
        EXPECT_EQ(r.groups, known.rows) << r.name;
      }
    }
  std::size_t compared = 0, with_groups = 0;
  for (const FileTree& r : results) {
    if (!r.skipped.empty()) {
      std::printf("%s: not compared: %s\n", r.name.c_str(), r.skipped.c_str());
      continue;
    }
    ++compared;
    EXPECT_EQ(r.fault, "") << r.name;
    if (r.groups) {
      ++with_groups;
      std::printf("%s: %zu groups listed; %s\n", r.name.c_str(), r.groups,
                  r.ungroup.empty() ? "none with a menu" : r.ungroup.c_str());
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("browser tree: %zu files compared, %zu list groups, %.1f s\n", compared, with_groups,
              seconds);
  EXPECT_GE(compared * 10, results.size() * 9);
  EXPECT_GT(with_groups, 0u);
}

}  // namespace
}  // namespace dorvek
