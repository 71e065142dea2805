// The bridge's small routines: the review tools it guards, a colour
// argument, and the text of a file that did not read.

#include "src/app/mcp_live/live_utilities.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/json/document.hpp"

namespace dorvek {
namespace {

TEST(LiveUtilities, ReviewToolNamesAreExactlyTheTen) {
  struct Case {
    const char* name;
    bool review;
  };
  // The false cases are near misses: a plural, a name one letter short, upper case and the empty
  // string. They would catch a prefix match or a comparison that ignores case.
  const Case cases[] = {
      {"dorvek_get_issue", true},      {"dorvek_edit_issue", true},
      {"dorvek_list_issues", true},    {"dorvek_claim_issue", true},
      {"dorvek_queue_issues", true},   {"dorvek_cancel_issue", true},
      {"dorvek_export_issues", true},  {"dorvek_preview_issue", true},
      {"dorvek_complete_issue", true}, {"dorvek_inspect_opening", true},
      {"dorvek_get_issues", false},    {"dorvek_inspect_openings", false},
      {"dorvek_get_issu", false},      {"DORVEK_GET_ISSUE", false},
      {"dorvek_get_element", false},   {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_review_tool_name(c.name), c.review) << c.name;
}

TEST(LiveUtilities, ColourChannelsFallBackOneByOne) {
  struct Case {
    const char* rgb;
    std::array<std::uint8_t, 3> colour;
  };
  // -1 and 10.5 are not non-negative integers, so only their own channel falls back; 256 and 511
  // keep their low eight bits, 0 and 255; a fourth item is ignored.
  const Case cases[] = {
      {"[]", {200, 120, 40}},
      {"[255, -1]", {255, 120, 40}},
      {"[10.5, 20, 30]", {200, 20, 30}},
      {"[256, 511, 1]", {0, 255, 1}},
      {"[\"1\", null, true, 7]", {200, 120, 40}},
      {"[1, 2, 3, 4]", {1, 2, 3}},
  };
  for (const Case& c : cases) {
    const auto value = json::parse_json_text(c.rgb);
    // An ASSERT, because the next line dereferences both the parsed value and its array.
    ASSERT_TRUE(value && value->as_array()) << c.rgb;
    EXPECT_EQ(rgb_from_json(*value->as_array()), c.colour) << c.rgb;
  }
}

TEST(LiveUtilities, ReadFailureNamesThePathAndTheError) {
  // The message is translated at the call, so the language is set before each one.
  set_current_language(Language::Russian);
  const quelmar::RvtError error = quelmar::RvtError::io("No such file or directory");
  EXPECT_EQ(read_failure_message("/p/Дом.rvt", error),
            "Не удалось прочитать /p/Дом.rvt: " + error.display());
  set_current_language(Language::English);
  const std::string english = read_failure_message("/p/a.rvt", error);
  // Checks only that the Russian text is gone and the path kept, which leaves the English wording
  // free to change.
  EXPECT_EQ(english.find("Не удалось"), std::string::npos) << english;
  EXPECT_NE(english.find("/p/a.rvt"), std::string::npos) << english;
  // The language setting outlives this test, so later tests in the same process get Russian again.
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
