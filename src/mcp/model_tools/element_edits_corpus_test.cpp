// Edits of real projects that the save cannot write are refused by the edit
// tools when they are asked, with the save's own reason, and the model is
// left as it was: elements stored in more than one partition whose current
// copy the file does not show (measured: a dry run and the parameter tool
// accepted them, and the save refused them; here a real project whose last
// save is not shown later, curtain_walls_without_a_later_save), and
// deletions that something stops, named by class and id. Elements stored
// twice whose current copy the file shows are deleted (every copy goes at
// the save) and edited, and the save writes what the tools took.

#include <optional>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/writeback/undated_save_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/mcp/model_tools/element_edits.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/load_job.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonValue;

struct Case {
  const char* file;
  const char* tool;       // "set" or "delete"
  const char* arguments;  // the tool's arguments
  const char* reason;     // what the refusal names
  bool undated = false;   // the file as curtain_walls_without_a_later_save gives it
};

const Case kCases[] = {
    {"2020_revit-curtainwalls_v20.rvt", "set", R"({"id":6320,"param":"comments","value":"x"})",
     "element 6320 is stored in more than one partition and the file does not show which copy is "
     "current",
     true},
    {"2022_revit-openings_v22-64188eb8.rvt", "delete", R"({"ids":[4643],"dry_run":true})",
     "SWallRectOpening 4703"},
};

// Settled elements stored in two partitions (the save deletes every copy).
const Case kAccepted[] = {
    {"2019_Wall_Roof.rvt", "delete", R"({"ids":[2978],"dry_run":true})", "accepted"},
    {"2019_Wall_Roof.rvt", "delete", R"({"ids":[2978]})", "accepted"},
    {"2020_revit-params_v20.rvt", "delete", R"({"ids":[2476],"dry_run":true})", "accepted"},
    // Settled by the partitions' order: its copies differ.
    {"2020_revit-curtainwalls_v20.rvt", "set", R"({"id":6320,"param":"comments","value":"x"})",
     "accepted"},
};

std::string refusal_of(Model& model, const Case& c) {
  const JsonValue arguments = json::parse_json_text(c.arguments).value();
  if (std::string_view(c.tool) == "set") {
    const ToolOutcome outcome = set_element_parameter(model, arguments);
    return outcome ? std::string("accepted") : outcome.error();
  }
  const ToolOutcome outcome = mcp_tool_delete_elements(model, arguments);
  if (!outcome) return "malformed: " + outcome.error();
  if (!outcome->find("would_delete")->as_array()->empty() ||
      !outcome->find("deleted")->as_array()->empty())
    return "accepted";
  const auto* failures = outcome->find("failures")->as_array();
  if (failures->empty()) return "no failure reported";
  return *failures->front().find("reason")->as_string();
}

TEST(EditRefusalsCorpus, TheToolsRefuseWhatTheSaveWouldRefuseWithItsReason) {
  set_current_language(Language::English);
  for (const Case& c : kCases) {
    auto path = quelmar::corpus::corpus_file(c.file);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    std::optional<quelmar::testing::TempFolder> folder;
    if (c.undated) {
      folder.emplace("undated-copies");
      const auto bytes = quelmar::writeback_testing::curtain_walls_without_a_later_save(
          quelmar::corpus::read_file_bytes(path));
      ASSERT_FALSE(bytes.empty()) << c.file;
      path = folder->path / c.file;
      quelmar::testing::write_file(path, bytes);
    }
    LoadProgress progress;
    auto loaded = load_model_file(progress, path, load_display_name(path));
    ASSERT_TRUE(loaded) << c.file << ": " << loaded.error();
    Model& model = loaded->model;
    const std::uint64_t revision = model.revision;
    const std::string reason = refusal_of(model, c);
    EXPECT_NE(reason.find(c.reason), std::string::npos)
        << c.file << " " << c.arguments << ": " << reason;
    EXPECT_EQ(model.revision, revision) << c.file << " " << c.arguments;
    EXPECT_TRUE(model.journal.empty()) << c.file << " " << c.arguments;
    EXPECT_TRUE(model.suppressed.empty()) << c.file << " " << c.arguments;
  }
}

TEST(EditRefusalsCorpus, SettledElementsStoredTwiceAreEditedAndSaved) {
  set_current_language(Language::English);
  for (const Case& c : kAccepted) {
    const auto path = quelmar::corpus::corpus_file(c.file);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    LoadProgress progress;
    auto loaded = load_model_file(progress, path, load_display_name(path));
    ASSERT_TRUE(loaded) << c.file << ": " << loaded.error();
    EXPECT_EQ(refusal_of(loaded->model, c), c.reason) << c.file << " " << c.arguments;
    // What the tools took, the save writes.
    if (loaded->model.journal.empty()) continue;
    const auto saved = save_native(loaded->model);
    ASSERT_TRUE(saved.has_value()) << c.file << " " << c.arguments << ": " << saved.error();
    EXPECT_TRUE(saved->unwritable.empty())
        << c.file << " " << c.arguments << ": " << saved->unwritable.front().reason;
  }
}

}  // namespace
}  // namespace dorvek::mcp
