// Every real file opened in the window, its browser's families and groups:
// the families tree holds every element once, each type row's count is the
// number of elements of that type, and "Разгруппировать экземпляр" on a
// group of the document selects that group's members. The type counts are
// checked against a reader that is not ours: tests/record_peer/type_counts.py
// (olefile and zlib) counts the family instances by symbol and the walls by
// wall type straight from the records; what it finds and the tree does not
// hold must be an element the model leaves out with its reason. The same
// reader lists each file's model groups (group instances owned by no view,
// less the one defining each group type), which must be the document's
// groups the browser lists.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/browser_families.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

struct FileTree {
  std::string name;
  std::string skipped;
  std::size_t elements = 0, in_tree = 0, types = 0, groups = 0;
  std::string fault;
  std::string ungroup;  // what ungrouping the first group with a menu did
  // Against the outside reader's records: type rows compared, elements it
  // found that the model leaves out (by reason) or holds.
  std::size_t rows_compared = 0, peer_held = 0;
  std::map<std::string, std::size_t> peer_left_out;
  // The records' model groups, once compared with the browser's.
  bool groups_compared = false;
  std::size_t peer_groups = 0;
};

// What the outside reader found of one element: its type, and why a model
// would not show it as its record says ("view", "family", "unplaced owner",
// "no graphics"; empty when nothing there says so).
struct PeerElement {
  ElementId type = 0;
  std::string not_drawn;
};
// Each file it read, by file name; empty when python3 with olefile is not
// there.
using PeerTypes = std::map<ElementId, PeerElement>;
// And its model groups: the group instances owned by no view, less the one
// defining each group type, ascending.
struct PeerFile {
  PeerTypes types;
  std::vector<ElementId> groups;
};
std::map<std::string, PeerFile> peer_type_census(const std::vector<std::string>& names) {
  const fs::path script = test_paths::source_dir() / "tests/record_peer/type_counts.py";
  std::string files;
  for (const std::string& n : names) files += " '" + quelmar::corpus::corpus_file(n).string() + "'";
  // The first python3 that has olefile (a user's own python3 may not).
  const std::string command =
      "for p in python3 /usr/bin/python3; do if $p -c 'import olefile' "
      "2>/dev/null; then exec $p '" +
      script.string() + "'" + files + "; fi; done 2>/dev/null";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    if (::pclose(pipe) != 0) return {};
  }
  std::map<std::string, PeerFile> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    auto line = json::parse_json_text(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (!line || line->find("error") != nullptr) continue;
    PeerTypes types;
    if (const auto* elements = line->find("elements"); elements && elements->as_object())
      for (const json::JsonMember& m : *elements->as_object()) {
        const json::JsonArray* pair = m.value.as_array();
        if (!pair || pair->size() != 2 || !(*pair)[0].as_u64() || !(*pair)[1].as_string()) continue;
        types[std::stoll(m.key)] = {static_cast<ElementId>(*(*pair)[0].as_u64()),
                                    *(*pair)[1].as_string()};
      }
    PeerFile file{std::move(types), {}};
    if (const auto* groups = line->find("groups"); groups && groups->as_array())
      for (const json::JsonValue& id : *groups->as_array())
        if (id.as_u64()) file.groups.push_back(static_cast<ElementId>(*id.as_u64()));
    out[fs::path(*line->find("path")->as_string()).filename().string()] = std::move(file);
  }
  return out;
}

// The records' elements against the model's tree: an element the tree
// holds is under the records' type; one it does not hold the model left out
// with a reason, or its record says why it is not drawn (both counted by
// reason); and every type row whose elements' types the records count
// shows as many as the records hold.
void compare_with_peer(const Model& m, const PeerTypes& peer, FileTree& r) {
  const quelmar::ModelGeometry* geometry = m.catalog.geometry.get();
  std::map<ElementId, std::size_t> held_by_type;
  std::size_t unexplained = 0;
  for (const auto& [id, found] : peer) {
    const Element* e = m.element(id);
    if (e == nullptr) {
      const auto reason =
          geometry ? geometry->left_out.find(id) : decltype(geometry->left_out.end()){};
      if (geometry && reason != geometry->left_out.end())
        ++r.peer_left_out["model: " + std::string(quelmar::left_out_reason_label(reason->second))];
      else if (geometry && curtain_wall_of_member(*geometry, id))
        ++r.peer_left_out["model: member of a curtain wall"];
      else if (!found.not_drawn.empty())
        ++r.peer_left_out["record: " + found.not_drawn];
      else if (++unexplained <= 5)
        r.fault += "; element " + std::to_string(id) + " of type " + std::to_string(found.type) +
                   " is missing without a reason";
      continue;
    }
    ++r.peer_held;
    ++held_by_type[found.type];
    if (e->type_id != found.type)
      r.fault += "; element " + std::to_string(id) + " of type " + std::to_string(found.type) +
                 " is under " + (e->type_id ? std::to_string(*e->type_id) : "none");
  }
  if (unexplained > 5) r.fault += "; " + std::to_string(unexplained) + " missing in all";
  for (const auto& [category, families] : m.family_type_tree())
    for (const auto& [family, types] : families)
      for (const auto& [type, ids] : types) {
        std::set<ElementId> type_ids;
        for (ElementId id : ids)
          if (const Element* e = m.element(id); e && e->type_id) type_ids.insert(*e->type_id);
        std::size_t expected = 0;
        bool counted = !type_ids.empty();
        for (ElementId t : type_ids) {
          const auto it = held_by_type.find(t);
          if (it == held_by_type.end())
            counted = false;
          else
            expected += it->second;
        }
        if (!counted) continue;
        ++r.rows_compared;
        if (type_row_label(type, ids.size()) != type_row_label(type, expected))
          r.fault += "; row \"" + type_row_label(type, ids.size()) + "\" where the records hold " +
                     std::to_string(expected);
      }
}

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
  // The outside reader runs beside the loads.
  std::shared_future<std::map<std::string, PeerFile>> peer_run =
      std::async(std::launch::async, [&] { return peer_type_census(names); }).share();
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
      const auto peer = peer_run.get().find(r.name);
      if (peer != peer_run.get().end()) compare_with_peer(m, peer->second.types, r);
      const std::vector<BrowserGroupRow> rows = browser_group_rows(m, app.selection_groups);
      r.groups = rows.size();
      // The document's groups the browser lists are those the records hold.
      if (peer != peer_run.get().end()) {
        std::vector<ElementId> listed;
        for (const BrowserGroupRow& row : rows)
          if (!row.selection_group && row.id.starts_with("grp_"))
            listed.push_back(std::stoll(row.id.substr(4)));
        std::ranges::sort(listed);
        r.peer_groups = peer->second.groups.size();
        r.groups_compared = true;
        if (listed != peer->second.groups)
          r.fault += "; " + std::to_string(listed.size()) +
                     " groups listed where the records hold " +
                     std::to_string(peer->second.groups.size());
      }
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
  const bool peer_ran = !peer_run.get().empty();
  if (!peer_ran) std::printf("type counts not compared: no python3 with olefile\n");
  for (const KnownGroups& known : kKnownGroups)
    for (const FileTree& r : results) {
      if (r.name == known.file && r.skipped.empty()) {
        EXPECT_EQ(r.groups, known.rows) << r.name;
      }
    }
  std::size_t compared = 0, with_groups = 0, rows_compared = 0, peer_held = 0;
  std::size_t groups_compared = 0, peer_groups = 0, files_with_peer_groups = 0;
  std::map<std::string, std::size_t> peer_left_out;
  for (const FileTree& r : results) {
    if (!r.skipped.empty()) {
      std::printf("%s: not compared: %s\n", r.name.c_str(), r.skipped.c_str());
      continue;
    }
    ++compared;
    rows_compared += r.rows_compared;
    peer_held += r.peer_held;
    for (const auto& [reason, n] : r.peer_left_out) peer_left_out[reason] += n;
    groups_compared += r.groups_compared;
    peer_groups += r.peer_groups;
    files_with_peer_groups += r.peer_groups > 0;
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
  if (peer_ran) {
    std::string left;
    for (const auto& [reason, n] : peer_left_out)
      left += " " + reason + " " + std::to_string(n) + ";";
    std::printf("type counts against the records: %zu rows, %zu elements held, left out:%s\n",
                rows_compared, peer_held, left.c_str());
    EXPECT_GT(rows_compared, 0u);
    std::printf("groups against the records: %zu files, %zu groups in %zu of them\n",
                groups_compared, peer_groups, files_with_peer_groups);
    EXPECT_GT(files_with_peer_groups, 0u);
  }
}

}  // namespace
}  // namespace dorvek
