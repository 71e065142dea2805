// Bad input to the edit and save tools, on copies of real projects, as one
// table: an edit of an element the file stores twice without showing which
// copy is current, the deletion of a pinned element, of a group's member and
// of an element others depend on, a parameter the element lacks, a value of
// the wrong type or out of range, a reference to nothing, and a save into the
// open file's backup, a folder, a read-only file or onto a full disk. Each is
// refused with its reason when it is asked for: an edit before it is queued
// (the journal stays empty), a save before anything replaces a file; the
// project file and every file beside it stay byte for byte as they were.

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/writeback/undated_save_test_support.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/mcp/model_tools/element_edits.hpp"
#include "src/mcp/model_tools/file_tools.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek::mcp {
namespace {

namespace fs = std::filesystem;
using json::JsonValue;

constexpr const char* kOpenings = "2022_revit-openings_v22-64188eb8.rvt";
constexpr const char* kCurtainWalls = "2020_revit-curtainwalls_v20.rvt";
// Where a pinned element and a member of a model group are looked for.
constexpr const char* kPinnedOrGrouped[] = {"2020_revit-elements_v20.rvt", "2019_LittleHouse.rvt",
                                            "2021_LittleHouse.rvt", "2019_rhino-to-revit.0001.rvt"};

// Every file in the folder with its bytes.
std::map<std::string, std::vector<std::uint8_t>> folder_contents(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> out;
  for (const auto& entry : fs::directory_iterator(folder))
    out[entry.path().filename()] = entry.is_regular_file()
                                       ? quelmar::corpus::read_file_bytes(entry.path())
                                       : std::vector<std::uint8_t>{};
  return out;
}

NativeSaver native_saver() {
  return [](const Model& model) -> std::expected<NativeSaveResult, std::string> {
    auto saved = save_native(model);
    if (!saved) return std::unexpected(saved.error());
    NativeSaveResult out;
    out.bytes.assign(saved->bytes.span().begin(), saved->bytes.span().end());
    for (const UnwritableEdit& u : saved->unwritable) out.unwritten.push_back({u.label, u.reason});
    return out;
  };
}

// A copy of a corpus project in a folder of its own (changed by `change`
// where given), opened, with the save targets the cases use beside it: the
// project's backup, a folder and a read-only file under project names.
using FileChange = std::vector<std::uint8_t> (*)(const std::vector<std::uint8_t>&);
struct OpenCopy {
  quelmar::testing::TempFolder folder;
  fs::path file;
  std::vector<std::uint8_t> bytes;  // as copied
  std::optional<Model> model;

  explicit OpenCopy(const std::string& name, FileChange change = nullptr)
      : folder("bad-input-" + fs::path(name).stem().string()), file(folder.path / name) {
    const fs::path source = quelmar::corpus::corpus_file(name);
    if (!fs::exists(source)) return;
    bytes = quelmar::corpus::read_file_bytes(source);
    if (change != nullptr) bytes = change(bytes);
    if (bytes.empty()) return;
    quelmar::testing::write_file(file, bytes);
    quelmar::testing::write_file(backup_path_for(file), {'o', 'l', 'd'});
    fs::create_directory(folder.path / "Folder.rvt");
    quelmar::testing::write_file(folder.path / "Locked.rvt", {'k', 'e', 'p', 't'});
    ::chmod((folder.path / "Locked.rvt").c_str(), 0444);
    auto opened = Model::from_rvt_bytes(bytes, file.string());
    if (!opened) return;
    model = std::move(opened->first);
    model->path = file;
  }
  ~OpenCopy() { ::chmod(file.c_str(), 0644); }
  OpenCopy(const OpenCopy&) = delete;
  OpenCopy& operator=(const OpenCopy&) = delete;
};

std::string call_refusal(const ToolOutcome& outcome) {
  if (!outcome) return outcome.error();
  // The delete tool answers refusals inside a successful call.
  if (const JsonValue* failures = outcome->find("failures");
      failures && failures->as_array() && !failures->as_array()->empty())
    return *failures->as_array()->front().find("reason")->as_string();
  return "accepted";
}

ToolOutcome set_param(Model& m, const std::string& arguments) {
  return set_element_parameter(m, json::parse_json_text(arguments).value());
}
ToolOutcome delete_ids(Model& m, const std::string& arguments) {
  return mcp_tool_delete_elements(m, json::parse_json_text(arguments).value());
}
ToolOutcome save_to(Model& m, const fs::path& target) {
  json::JsonObject arguments;
  arguments.insert("output_path", JsonValue(target.string()));
  return mcp_tool_save_model(m, JsonValue(std::move(arguments)), native_saver());
}

// The first element of the candidate files that `pick` finds, as the
// arguments of a delete of it.
std::optional<std::pair<std::string, std::string>> first_of(
    const std::function<std::optional<ElementId>(const Model&)>& pick) {
  for (const char* name : kPinnedOrGrouped) {
    const fs::path path = quelmar::corpus::corpus_file(name);
    if (!fs::exists(path)) continue;
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
    if (!opened) continue;
    if (const auto id = pick(opened->first))
      return std::pair{std::string(name), "{\"ids\":[" + std::to_string(*id) + "]}"};
  }
  return std::nullopt;
}

struct Case {
  std::string what;
  std::string file;
  // The request; the folder is the copy's, for the save targets.
  std::function<ToolOutcome(Model&, const fs::path& folder)> ask;
  std::string reason;           // a part of the refusal
  bool saves = false;           // a save: the model keeps one edit that is fine to save
  FileChange change = nullptr;  // what the copy of the file is made from
};

std::vector<Case> cases() {
  std::vector<Case> out = {
      // The file as if its last save had changed nothing later: nothing
      // shows which copy of panel 6320 is current.
      {"an edit of an element stored twice", kCurtainWalls,
       [](Model& m, const fs::path&) {
         return set_param(m, R"({"id":6320,"param":"comments","value":"x"})");
       },
       "is stored in more than one partition", false,
       quelmar::writeback_testing::curtain_walls_without_a_later_save},
      {"the deletion of an element others depend on", kOpenings,
       [](Model& m, const fs::path&) { return delete_ids(m, R"({"ids":[4643]})"); },
       "SWallRectOpening 4703 depends on it"},
      {"a parameter the element lacks", kOpenings,
       [](Model& m, const fs::path&) {
         return set_param(m, R"({"id":4643,"param":-1006317,"value":"Tower"})");
       },
       "The element has no parameter -1006317"},
      {"a parameter nothing defines", kOpenings,
       [](Model& m, const fs::path&) {
         return set_param(m, R"({"id":4643,"param":12345,"value":1})");
       },
       "neither built into Revit nor defined in the document"},
      {"a text for a length", kOpenings,
       [](Model& m, const fs::path&) {
         return set_param(m, R"({"id":4643,"param":-1001109,"value":"tall"})");
       },
       "Enter a number"},
      {"a yes/no value out of range", kOpenings,
       [](Model& m, const fs::path&) {
         return set_param(m, R"({"id":4643,"param":-1001596,"value":5})");
       },
       "takes only"},
      {"a reference to no element", kOpenings,
       [](Model& m, const fs::path&) {
         return set_param(m, R"({"id":4643,"param":-1012100,"value":999999})");
       },
       "#999999 is not in the document"},
      {"a reference to a record of another kind", kOpenings,
       [](Model& m, const fs::path&) {
         return set_param(m, R"({"id":4643,"param":-1012100,"value":1850})");
       },
       "is of another kind"},
      {"a save into the open file's backup", kOpenings,
       [](Model& m, const fs::path&) { return save_to(m, backup_path_for(*m.path)); },
       "is the backup of the open model", true},
      {"a save into a folder", kOpenings,
       [](Model& m, const fs::path& folder) { return save_to(m, folder / "Folder.rvt"); },
       "is a folder, not a file", true},
      {"a save into a read-only file", kOpenings,
       [](Model& m, const fs::path& folder) { return save_to(m, folder / "Locked.rvt"); },
       "is read-only", true},
      {"a save of the open file marked read-only", kOpenings,
       [](Model& m, const fs::path&) {
         ::chmod(m.path->c_str(), 0444);
         return save_to(m, *m.path);
       },
       "is read-only", true},
      // A disk that fills while the file is written: here a limit on the
      // size of the files this process writes, which fails the write as a
      // full disk does.
      {"a save onto a full disk", kOpenings,
       [](Model& m, const fs::path&) {
         rlimit before{};
         ::getrlimit(RLIMIT_FSIZE, &before);
         const auto previous = ::signal(SIGXFSZ, SIG_IGN);
         rlimit limited = before;
         limited.rlim_cur = 64 * 1024;
         ::setrlimit(RLIMIT_FSIZE, &limited);
         ToolOutcome outcome = save_to(m, *m.path);
         ::setrlimit(RLIMIT_FSIZE, &before);
         ::signal(SIGXFSZ, previous);
         return outcome;
       },
       "File too large", true},
  };
  if (auto pinned = first_of([](const Model& m) -> std::optional<ElementId> {
        for (ElementId id : m.pinned)
          if (m.elements.contains(id)) return id;
        return std::nullopt;
      }))
    out.push_back({"the deletion of a pinned element", pinned->first,
                   [arguments = pinned->second](Model& m, const fs::path&) {
                     return delete_ids(m, arguments);
                   },
                   "pinned"});
  if (auto grouped = first_of([](const Model& m) -> std::optional<ElementId> {
        for (const quelmar::ModelGroup& g : m.groups)
          for (ElementId id : g.members)
            if (m.elements.contains(id) && m.is_group_member(id)) return id;
        return std::nullopt;
      }))
    out.push_back({"the deletion of a group's member", grouped->first,
                   [arguments = grouped->second](Model& m, const fs::path&) {
                     return delete_ids(m, arguments);
                   },
                   "group"});
  return out;
}

TEST(BadInputCorpus, EachIsRefusedWithItsReasonBeforeAnythingIsWritten) {
  if (!fs::exists(quelmar::corpus::corpus_file(kOpenings))) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  const std::vector<Case> all = cases();
  // The pinned and the grouped element are found in the corpus, not named.
  EXPECT_EQ(all.size(), 15u) << "no pinned element or no group member found";
  for (const Case& c : all) {
    OpenCopy copy(c.file, c.change);
    ASSERT_TRUE(copy.model.has_value()) << c.what << ": " << c.file;
    Model& m = *copy.model;
    if (c.saves) {
      ASSERT_TRUE(set_param(m, R"({"id":4643,"param":"comments","value":"fine"})")) << c.what;
    }
    const std::size_t queued = m.journal.size();
    const std::uint64_t revision = m.revision;
    const auto before = folder_contents(copy.folder.path);
    const std::string refusal = call_refusal(c.ask(m, copy.folder.path));
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.what << ": " << refusal;
    EXPECT_EQ(m.journal.size(), queued) << c.what;
    EXPECT_EQ(m.revision, revision) << c.what;
    EXPECT_EQ(m.path, copy.file) << c.what;
    // Nothing written: every file as it was, none added (a save in place
    // may leave its lock file, which every save keeps).
    auto after = folder_contents(copy.folder.path);
    const std::string lock = lock_path_for(copy.file).filename().string();
    if (!before.contains(lock)) after.erase(lock);
    EXPECT_EQ(after, before) << c.what;
    EXPECT_EQ(quelmar::corpus::read_file_bytes(copy.file), copy.bytes) << c.what;
  }
}

}  // namespace
}  // namespace dorvek::mcp
