// Edits of real projects that the save cannot write are refused by the edit
// tools when they are asked, with the save's own reason, and the model is
// left as it was: elements stored in more than one partition whose current
// copy the file does not show (measured: a dry run and the parameter tool
// accepted them, and the save refused them), and deletions that something
// stops, named by class and id. Elements stored twice whose current copy
// the file shows are deleted (every copy goes at the save).

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/mcp/model_tools/element_edits.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/load_job.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonValue;

struct Case {
  const char* file;
  const char* tool;       // "set" or "delete"
  const char* arguments;  // the tool's arguments
  const char* reason;     // what the refusal names
};

const Case kCases[] = {
    {"2020_revit-curtainwalls_v20.rvt", "set", R"({"id":6320,"param":"comments","value":"x"})",
     "element 6320 is stored in more than one partition and the file does not show which copy is "
     "current"},
    {"2022_revit-openings_v22-64188eb8.rvt", "delete", R"({"ids":[4643],"dry_run":true})",
     "SWallRectOpening 4703"},
};

// Settled elements stored in two partitions (the save deletes every copy).
const Case kAccepted[] = {
    {"2019_Wall_Roof.rvt", "delete", R"({"ids":[2978],"dry_run":true})", "accepted"},
    {"2019_Wall_Roof.rvt", "delete", R"({"ids":[2978]})", "accepted"},
    {"2020_revit-params_v20.rvt", "delete", R"({"ids":[2476],"dry_run":true})", "accepted"},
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
    const auto path = quelmar::corpus::corpus_file(c.file);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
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

TEST(EditRefusalsCorpus, SettledElementsStoredTwiceAreDeleted) {
  set_current_language(Language::English);
  for (const Case& c : kAccepted) {
    const auto path = quelmar::corpus::corpus_file(c.file);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    LoadProgress progress;
    auto loaded = load_model_file(progress, path, load_display_name(path));
    ASSERT_TRUE(loaded) << c.file << ": " << loaded.error();
    EXPECT_EQ(refusal_of(loaded->model, c), c.reason) << c.file << " " << c.arguments;
  }
}

}  // namespace
}  // namespace dorvek::mcp
