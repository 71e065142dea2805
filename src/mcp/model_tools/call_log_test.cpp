/*
 * Holds two table-driven tests, one for the log summary of a tool's outcome and one for reading a
 * set of element ids from JSON arguments. Each case pairs an input with the exact text expected,
 * so a changed message or cut length fails here. Success and failure both come down to one string,
 * which lets a single table cover them.
 */
#include "src/mcp/model_tools/call_log.hpp"

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/mcp/model_tools/element_id_set.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonValue;

JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

// A JSON string value whose compact text is exactly `n` characters.
JsonValue text_of_length(std::size_t n, std::string_view letter) {
  std::string s;
  // The two quotes of the compact text count towards n, so 96 gives 94 letters. Writing i + 2 < n
  // rather than i < n - 2 keeps n below 2 from wrapping round.
  for (std::size_t i = 0; i + 2 < n; ++i) s += letter;
  return JsonValue(s);
}

TEST(CallLog, SummariesAreCutByCharactersAndHideClaimTokens) {
  const auto start = std::chrono::steady_clock::now();
  struct Case {
    ToolOutcome outcome;
    std::string summary;
  };
  const Case cases[] = {
      {text_of_length(96, "a"), "\"" + std::string(94, 'a') + "\""},
      {text_of_length(97, "a"), "\"" + std::string(94, 'a') + "…"},
      {parse(R"({"claim_token":"secret","issue":{"id":7}})"),
       "Claimed issue 7 with a private token."},
      {parse(R"({"claim_token":"secret"})"), "Claimed issue null with a private token."},
      {tool_failure(std::string(200, 'e')), std::string(200, 'e')},
  };
  for (const Case& c : cases) {
    const McpCallRecord record = summarize_tool_outcome("dorvek_x", start, c.outcome);
    EXPECT_EQ(record.summary, c.summary);
    EXPECT_EQ(record.succeeded, c.outcome.has_value());
    EXPECT_EQ(record.tool_name, "dorvek_x");
    EXPECT_GT(record.finished_unix_secs, 1'700'000'000u);
  }
  // Cut between characters, never inside one.
  const std::string summary = summarize_tool_outcome("t", start, text_of_length(100, "ж")).summary;
  // In UTF-8 "ж" takes two bytes, so a cut at 95 bytes would keep the quote and only 47 letters,
  // not 94.
  EXPECT_EQ(
      summary, "\"" + [] {
        std::string s;
        for (int i = 0; i < 94; ++i) s += "ж";
        return s;
      }() + "…");
}

TEST(ElementIdSet, ReadsExistingIdsOnceInOrder) {
  Model model;
  model.elements[3] = Element{};
  model.elements[5] = Element{};
  model.elements[-7] = Element{};
  struct Case {
    std::string_view arguments;
    std::string result;  // the ids joined by commas, or the error
  };
  // The fourth row shows that errors come in array order: the unknown 999999 is reported before
  // 2.5 is. The fifth holds INT64_MAX + 1.
  const Case cases[] = {
      {R"({"ids":[]})", ""},
      {R"({"ids":[5,3,5,-7]})", "-7,3,5"},
      {R"({"ids":[3,2.5]})", "Every element ID must be an integer."},
      {R"({"ids":[3,999999,2.5]})", "Unknown element #999999."},
      {R"({"ids":[9223372036854775808]})", "Every element ID must be an integer."},
      {R"({"ids":5})", "Expected ids array."},
      {R"({})", "Expected ids array."},
  };
  for (const Case& c : cases) {
    auto set = read_element_id_set(parse(c.arguments), model);
    std::string got;
    if (set) {
      for (ElementId id : *set) got += (got.empty() ? "" : ",") + std::to_string(id);
    } else {
      got = set.error();
    }
    EXPECT_EQ(got, c.result) << c.arguments;
  }
}

}  // namespace
}  // namespace dorvek::mcp
