/*
 * Checks both JSON forms, the refusal texts and the written form of the creation status, going
 * through the general json entry points rather than calling the reader directly.
 */
#include "src/mcp/review_tools/create_issue_status.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/json/document.hpp"

namespace dorvek {
namespace {

// Folds value and error into one text, so that a single table can hold accepted and refused inputs
// side by side.
std::string read(std::string_view text) {
  const auto status = json::parse<CreateIssueStatus>(text);
  if (!status) return status.error().message;
  return std::string(kCreateIssueStatusNames[static_cast<std::size_t>(*status)]);
}

TEST(CreateIssueStatus, TakesOnlyTheTwoStartingStatusesInEitherForm) {
  struct Case {
    std::string_view text;
    std::string expected;
  };
  // Where a row is wrong in two ways, the expected text fixes which check comes first: {"applied":
  // 1} has a bad word and a bad value, and the word is reported.
  const Case cases[] = {
      {R"("draft")", "draft"},
      {R"("queued")", "queued"},
      {R"({"queued": null})", "queued"},
      {R"("processing")", "unknown variant `processing`, expected `draft` or `queued`"},
      {R"("Draft")", "unknown variant `Draft`, expected `draft` or `queued`"},
      {R"({"applied": 1})", "unknown variant `applied`, expected `draft` or `queued`"},
      {R"({"draft": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"draft": "x"})", "invalid type: string \"x\", expected unit"},
      {R"({"draft": null, "queued": null})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"(1)", "invalid type: integer `1`, expected string or map"},
      {R"([])", "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read(c.text), c.expected);
  }
}

TEST(CreateIssueStatus, WritesTheWord) {
  EXPECT_EQ(json::to_json(CreateIssueStatus::Queued, json::JsonLayout::Compact).value_or(""),
            "\"queued\"");
}

}  // namespace
}  // namespace dorvek
