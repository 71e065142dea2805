/*
 * Checks that read_strict_key maps each known key to its position and stops at the first unknown
 * one. keys_of drives a JsonReader over one object and returns either the positions as digits or
 * the error text, so a table of cases can compare both outcomes as plain strings.
 */
#include "src/review_issues/strict_fields.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/mcp/review_tools/review_edit_fields.hpp"

namespace dorvek {
namespace {

// Reads an object's keys through the strict matcher, skipping the values;
// gives the positions or the error message.
std::string keys_of(std::string_view text, std::span<const std::string_view> fields) {
  json::JsonReader r(text);
  std::string out;
  if (!r.begin_object("struct")) return r.error().message;
  json::JsonReader::Seq seq;
  for (;;) {
    const auto step = r.next_key(seq);
    if (step == json::JsonReader::Step::Error) return r.error().message;
    if (step == json::JsonReader::Step::End) break;
    std::size_t index = 0;
    // read_strict_key stops after the colon, so the value has to be skipped before next_key can go
    // on to the next member.
    if (!read_strict_key(r, fields, index) || !r.skip_value()) return r.error().message;
    // One digit per key in the order of the text, which is readable because the field lists here
    // are short. On an error the digits gathered so far are dropped and only the message is
    // returned.
    out += std::to_string(index);
  }
  return out;
}

TEST(StrictFields, KnownKeysGiveTheirPositionAndAnyOtherKeyRefusesTheRecord) {
  struct Case {
    const char* name;
    std::string_view text;
    std::span<const std::string_view> fields;
    std::string expected;
  };
  const Case cases[] = {
      {"linked element in any order",
       R"({"link_revision": 3, "identity": "x", "source_element_id": 5, "link_id": "a"})",
       kLinkedElementTargetFields, "3210"},
      {"linked element with another key", R"({"link_id": "a", "source_model": "b"})",
       kLinkedElementTargetFields,
       "unknown field `source_model`, expected one of `link_id`, `source_element_id`, "
       "`identity`, `link_revision`"},
      {"move of a locked grid with a note", R"({"grid": 1, "delta_m": [0, 1], "note": "x"})",
       kMoveLockedGridEditFields, "unknown field `note`, expected `grid` or `delta_m`"},
      {"set parameter", R"({"id": 1, "param": "Mark", "value": "A"})", kSetParameterEditFields,
       "012"},
      {"keys differ in case", R"({"Id": 1})", kSetParameterEditFields,
       "unknown field `Id`, expected one of `id`, `param`, `value`"},
      {"escaped key text is compared decoded", R"({"gr\u0069d": 1})", kMoveLockedGridEditFields,
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys_of(c.text, c.fields), c.expected);
  }
}

}  // namespace
}  // namespace dorvek
