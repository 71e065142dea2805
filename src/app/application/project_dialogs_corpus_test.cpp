// Every real project opened in the window, what its project dialogs show
// against a reader that is not ours: tests/record_peer/project_records.py
// (olefile and zlib) reads the records of the levels, the materials and the
// project information straight from the file.
// - The levels dialog lists the project's levels (those no family owns),
//   each under its name and with an elevation.
// - The materials dialog lists materials only, and every material a mesh
//   part of an element shows.
// - The project information dialog shows the name, number and client the
//   "ProjectInfo" record holds; a text the record lacks or leaves empty
//   shows the document's name or the dialog's default.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/application/settings_dialogs_host.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

struct PeerLevel {
  std::int64_t id = 0;
  std::string name;
};
struct PeerProject {
  std::vector<PeerLevel> levels;
  std::set<std::int64_t> materials;
  // Every element record it read: of an id not among them it knows nothing.
  std::set<std::int64_t> records;
  // None when the record's texts did not read (the reason beside it).
  std::optional<ProjectIdentity> info;
  std::string info_error;
};

std::optional<std::string> text_of(const json::JsonValue* object, const char* key) {
  const json::JsonValue* value = object ? object->find(key) : nullptr;
  if (!value || !value->as_string()) return std::nullopt;
  return *value->as_string();
}

std::optional<std::int64_t> id_of(const json::JsonValue& value) {
  if (const std::int64_t* id = value.as_i64()) return *id;
  if (const std::uint64_t* id = value.as_u64()) return static_cast<std::int64_t>(*id);
  return std::nullopt;
}

// Each project the reader read, by file name; empty when python3 with
// olefile is not there.
std::map<std::string, PeerProject> peer_projects(const std::vector<std::string>& names) {
  const fs::path script = test_paths::source_dir() / "tests/record_peer/project_records.py";
  std::string files;
  for (const std::string& n : names) files += " '" + quelmar::corpus::corpus_file(n).string() + "'";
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
  std::map<std::string, PeerProject> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    auto line = json::parse_json_text(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (!line || line->find("error") != nullptr) continue;
    PeerProject project;
    if (const auto* levels = line->find("levels"); levels && levels->as_array())
      for (const json::JsonValue& row : *levels->as_array()) {
        const json::JsonArray* level = row.as_array();
        if (!level || level->size() != 2) continue;
        PeerLevel read{id_of((*level)[0]).value_or(0), ""};
        if (const std::string* name = (*level)[1].as_string()) read.name = *name;
        project.levels.push_back(std::move(read));
      }
    if (const auto* materials = line->find("materials"); materials && materials->as_array())
      for (const json::JsonValue& id : *materials->as_array())
        if (const std::optional<std::int64_t> read = id_of(id)) project.materials.insert(*read);
    if (const auto* records = line->find("records"); records && records->as_array())
      for (const json::JsonValue& id : *records->as_array())
        if (const std::optional<std::int64_t> read = id_of(id)) project.records.insert(*read);
    if (const auto* info = line->find("project_info"); info && info->as_object())
      project.info =
          ProjectIdentity{text_of(info, "name"), text_of(info, "number"), text_of(info, "client")};
    project.info_error = text_of(&*line, "project_info_error").value_or("");
    out[fs::path(*line->find("path")->as_string()).filename().string()] = std::move(project);
  }
  return out;
}

struct FileDialogs {
  std::string name;
  std::string skipped;
  std::string fault;
  std::size_t levels = 0, materials = 0, peer_materials = 0;
  std::size_t levels_compared = 0, materials_compared = 0;
  bool info_compared = false;
};

// The levels dialog's rows against the records' levels: every level of the
// records listed under its name, and no level listed that the records hold
// as another element. The elevation of a level is not in its root (its
// datum line may be drawn at any height), so each row just shows one.
void compare_levels(const Model& m, const std::vector<LevelRow>& rows, const PeerProject& peer,
                    FileDialogs& r) {
  std::map<std::int64_t, std::string> held;
  for (const PeerLevel& level : peer.levels) held[level.id] = level.name;
  for (const LevelRow& row : rows) {
    const Level& level = m.levels[row.index];
    if (row.elevation.empty()) r.fault += "; level \"" + row.label + "\" shows no elevation";
    const auto record = held.find(level.id);
    if (record != held.end()) {
      if (record->second != row.label)
        r.fault += "; level " + std::to_string(level.id) + " listed as \"" + row.label +
                   "\" where its record names \"" + record->second + "\"";
      held.erase(record);
      ++r.levels_compared;
    } else if (level.id >= 0 && peer.records.contains(level.id)) {
      r.fault += "; \"" + row.label + "\" (" + std::to_string(level.id) +
                 ") is listed but its record is not a project level";
    }
  }
  for (const auto& [id, name] : held)
    r.fault += "; level " + std::to_string(id) + " \"" + name + "\" is not listed";
}

// The materials dialog's rows against the records: each a material of the
// file, so a row whose id the records hold as another element is a fault.
void compare_materials(const std::vector<MaterialRow>& rows, const PeerProject& peer,
                       FileDialogs& r) {
  for (const MaterialRow& row : rows) {
    if (peer.materials.contains(row.id)) {
      ++r.materials_compared;
    } else if (peer.records.contains(row.id)) {
      r.fault += "; material " + std::to_string(row.id) + " \"" + row.name +
                 "\" is listed but its record is not a material";
    }
  }
}

// What the dialog shows for one text: the record's, or when it lacks it or
// leaves it empty, what the dialog shows without it.
std::string shown_for(const std::optional<std::string>& record, const std::string& without) {
  return record && !record->empty() ? *record : without;
}

TEST(ProjectDialogsCorpus, LevelsMaterialsAndProjectInformationAreThoseOfTheRecords) {
  std::vector<std::string> names;
  for (const std::string& n : quelmar::corpus::corpus_files())
    if (fs::path(n).extension() == ".rvt") names.push_back(n);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  std::shared_future<std::map<std::string, PeerProject>> peer_run =
      std::async(std::launch::async, [&] { return peer_projects(names); }).share();
  const fs::path data =
      fs::temp_directory_path() / ("dorvek_project_dialogs_corpus_" + std::to_string(::getpid()));
  fs::create_directories(data);
  std::vector<FileDialogs> results(names.size());
  std::mutex window;
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    FileDialogs& r = results[i];
    r.name = names[i];
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(r.name), r.name);
    if (!loaded) {
      r.skipped = "refused: " + loaded.error();
      return;
    }
    LoadedModelPtr model(new LoadedModel(std::move(*loaded)));
    tbb::this_task_arena::isolate([&] {
      const std::lock_guard lock(window);
      App app = App::create({}, std::nullopt, false, data);
      app.adopt_loaded_model(std::move(model));
      const Model& m = *app.model;
      const std::vector<LevelRow> levels = level_rows(m);
      const std::vector<MaterialRow> materials = material_rows(m);
      r.levels = levels.size();
      r.materials = materials.size();
      // Every material a mesh part shows is listed, and none that is not a
      // material (a part drawn without one has none).
      std::set<std::int64_t> listed;
      for (const MaterialRow& row : materials) {
        listed.insert(row.id);
        if (row.id == quelmar::kNoMaterial) r.fault += "; \"" + row.name + "\" is listed";
      }
      for (const auto& [id, element] : m.elements)
        for (const MeshPlacement& part : element.parts)
          if (const quelmar::GeometryMesh* mesh = m.mesh(part.mesh_index))
            for (const quelmar::MaterialRun& run : mesh->material_runs)
              if (run.material_id != quelmar::kNoMaterial && !listed.contains(run.material_id))
                r.fault += "; material " + std::to_string(run.material_id) + " of element " +
                           std::to_string(id) + " is not listed";
      const auto peer = peer_run.get().find(r.name);
      if (peer == peer_run.get().end()) return;
      compare_levels(m, levels, peer->second, r);
      r.peer_materials = peer->second.materials.size();
      compare_materials(materials, peer->second, r);
      if (!peer->second.info) {
        if (!peer->second.info_error.empty())
          r.fault += "; the records' project information: " + peer->second.info_error;
        return;
      }
      sync_project_information(app);
      const ProProjectInfo& shown = app.project_dialogs.project_data.project_info;
      const ProProjectInfo defaults = ProProjectInfo::defaults();
      const ProjectIdentity& held = *peer->second.info;
      r.info_compared = true;
      if (shown.name != shown_for(held.name, m.name))
        r.fault += "; the name shown is \"" + shown.name + "\"";
      if (shown.number != shown_for(held.number, defaults.number))
        r.fault += "; the number shown is \"" + shown.number + "\"";
      if (shown.client != shown_for(held.client, defaults.client))
        r.fault += "; the client shown is \"" + shown.client + "\"";
    });
  });
  fs::remove_all(data);
  const bool peer_ran = !peer_run.get().empty();
  if (!peer_ran) std::printf("not compared with the records: no python3 with olefile\n");
  std::size_t opened = 0, levels = 0, materials = 0, peer_materials = 0, infos = 0;
  std::size_t levels_compared = 0, materials_compared = 0;
  for (const FileDialogs& r : results) {
    if (!r.skipped.empty()) {
      std::printf("%s: not compared: %s\n", r.name.c_str(), r.skipped.c_str());
      continue;
    }
    ++opened;
    levels += r.levels;
    materials += r.materials;
    peer_materials += r.peer_materials;
    infos += r.info_compared;
    levels_compared += r.levels_compared;
    materials_compared += r.materials_compared;
    EXPECT_EQ(r.fault, "") << r.name;
  }
  std::printf(
      "project dialogs: %zu of %zu projects opened; %zu levels listed, %zu of them compared "
      "with their records; %zu materials listed, %zu of them among the %zu material records "
      "read; project information of %zu compared with the records\n",
      opened, names.size(), levels, levels_compared, materials, materials_compared, peer_materials,
      infos);
  EXPECT_EQ(opened, names.size());
  if (peer_ran) {
    // The reader's schema rules do not cover the oldest releases.
    EXPECT_GE(peer_run.get().size() * 10, names.size() * 9);
    EXPECT_GE(infos * 10, names.size() * 9);
  }
}

}  // namespace
}  // namespace dorvek
