/*
 * Runs the validator over a table of schema, value and expected message, all given as text. One
 * test walks the table and compares whole messages, so a change of wording in the validator has to
 * be matched in the rows. A second test calls truncate_chars and member_path directly, for inputs
 * that are easier to state without a schema.
 */
#include "src/mcp/rpc/argument_validation.hpp"

#include <gtest/gtest.h>

#include "src/mcp/rpc/test_json.hpp"

namespace dorvek::mcp {
namespace {

using testing::parse;

// The schema and the value are JSON source text, parsed anew for each row, so number forms such as
// 5 and 5.0 reach the validator as written.
struct Case {
  const char* name;
  const char* schema;
  const char* value;
  const char* error;  // null: accepted
};

// Most rows use a single keyword and leave out "type", which shows that a keyword works alone.
// Some rows fix the order of checks or the choice of message. In the "wall" and "door" oneOf, the
// value's "kind" picks the second alternative, so 1.5 for "w" is refused at arguments.w and not
// with the general text. The two-match row has no properties to choose by, so both alternatives
// are tried, both accept 5, and the count of 2 fails "exactly one".
const Case kCases[] = {
    {"integer refuses a fraction form", R"({"type":"integer"})", "5.0",
     R"(arguments: expected "integer" (use an integer token without a decimal point))"},
    {"integer accepts 5", R"({"type":"integer"})", "5", nullptr},
    {"integer accepts -5", R"({"type":"integer"})", "-5", nullptr},
    {"type list accepts null", R"({"type":["string","null"]})", "null", nullptr},
    {"type list accepts a string", R"({"type":["string","null"]})", R"("a")", nullptr},
    {"type list refuses a number without suffix", R"({"type":["string","null"]})", "3",
     R"(arguments: expected ["string","null"])"},
    {"unknown keyword first", R"({"type":"object","title":"x"})", "{}",
     "arguments: unsupported built-in schema keyword title"},
    {"minimum is inclusive", R"({"minimum":0})", "0", nullptr},
    {"exclusiveMinimum refuses the bound", R"({"exclusiveMinimum":0})", "0",
     "arguments: expected a number greater than 0"},
    {"maximum with a fraction", R"({"maximum":1.5})", "2",
     "arguments: expected a number at most 1.5"},
    {"large unsigned compared exactly", R"({"maximum":18446744073709551614})",
     "18446744073709551615", "arguments: expected a number at most 18446744073709551614"},
    {"negative against unsigned bound", R"({"minimum":0})", "-1",
     "arguments: expected a number at least 0"},
    {"non-number bound breaks every number", R"({"minimum":"0"})", "5",
     R"(arguments: expected a number at least "0")"},
    {"maxLength counts characters", R"({"maxLength":3})", R"("Дом")", nullptr},
    {"maxLength refuses four characters", R"({"maxLength":3})", R"("Дома")",
     "arguments: expected at most 3 characters, got 4"},
    {"minItems", R"({"minItems":2})", "[1]", "arguments: expected at least 2 items, got 1"},
    {"negative count bound ignored", R"({"minItems":-1})", "[]", nullptr},
    {"uniqueItems refuses a repeat", R"({"uniqueItems":true})", "[1,2,1]",
     "arguments[2]: duplicate item"},
    {"uniqueItems keeps number forms apart", R"({"uniqueItems":true})", "[1,1.0]", nullptr},
    {"uniqueItems compares objects by members", R"({"uniqueItems":true})",
     R"([{"a":1,"b":[2]},{"b":[2],"a":1}])", "arguments[1]: duplicate item"},
    {"required member", R"({"required":["ids"]})", "{}",
     "arguments.ids: required field is missing"},
    {"nested path of an odd key", R"({"properties":{"element id":{"type":"integer"}}})",
     R"({"element id":"x"})",
     R"(arguments["element id"]: expected "integer" (use an integer token without a decimal point))"},
    {"additionalProperties false", R"({"properties":{"a":{}},"additionalProperties":false})",
     R"({"a":1,"b":2})", "arguments.b: unexpected field"},
    {"no additionalProperties accepts", R"({"properties":{"a":{}}})", R"({"a":1,"b":2})", nullptr},
    {"additionalProperties as schema", R"({"additionalProperties":{"type":"string"}})",
     R"({"a":1})", R"(arguments.a: expected "string")"},
    {"items with index path", R"({"items":{"type":"integer"}})", "[1,2,\"x\"]",
     R"(arguments[2]: expected "integer" (use an integer token without a decimal point))"},
    {"const", R"({"const":"wall"})", R"("door")", R"(arguments: expected "wall")"},
    {"enum", R"({"enum":["a",1]})", "2", R"(arguments: expected one of ["a",1])"},
    {"empty enum refuses all", R"({"enum":[]})", "1", "arguments: expected one of []"},
    {"enum that is not an array is ignored", R"({"enum":"a"})", "1", nullptr},
    {"false schema", "false", "1", "arguments: this value is not allowed"},
    {"true schema", "true", "1", nullptr},
    {"missing schema", "null", "{}", "arguments: invalid built-in tool schema"},
    {"unknown type name matches nothing", R"({"type":"date"})", R"("x")",
     R"(arguments: expected "date")"},
    {"discriminated oneOf picks its alternative",
     R"({"oneOf":[{"properties":{"kind":{"enum":["wall"]},"h":{"type":"number"}},"required":["kind"]},{"properties":{"kind":{"enum":["door"]},"w":{"type":"integer"}},"required":["kind"]}]})",
     R"({"kind":"door","w":1.5})",
     R"(arguments.w: expected "integer" (use an integer token without a decimal point))"},
    {"discriminated oneOf names the allowed values",
     R"({"oneOf":[{"properties":{"kind":{"enum":["wall"]}},"required":["kind"]},{"properties":{"kind":{"enum":["door"]}},"required":["kind"]}]})",
     R"({"kind":"roof"})", R"(arguments.kind: expected one of "wall", "door")"},
    {"oneOf with two matches", R"({"oneOf":[{"type":"number"},{"type":"integer"}]})", "5",
     "arguments: input must match exactly one of the declared alternatives"},
    {"oneOf with one match", R"({"oneOf":[{"type":"number"},{"type":"integer"}]})", "5.5", nullptr},
    {"anyOf first match", R"({"anyOf":[{"type":"number"},{"type":"integer"}]})", "5", nullptr},
    {"anyOf none", R"({"anyOf":[{"type":"string"}]})", "5",
     "arguments: input must match one of the declared alternatives"},
    {"empty oneOf", R"({"oneOf":[]})", "5",
     "arguments: input must match exactly one of the declared alternatives"},
    {"long key cut to 80 characters",
     R"({"required":["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaZZ"]})",
     "{}",
     R"(arguments["aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"]: required field is missing)"},
};

// All rows share one test, so each assertion prints the row's name to tell which one failed.
TEST(ToolArgumentValidationTest, EveryKeywordAndMessage) {
  for (const Case& c : kCases) {
    // The parsed schema and value are temporaries that end with this statement. The result may
    // outlive them because it owns its message string.
    auto checked = validate_tool_arguments(parse(c.schema), parse(c.value), "arguments");
    if (c.error) {
      // Must be an ASSERT: reading error() from a result that holds success is undefined. A
      // failure here leaves the test, so later rows do not run.
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), c.error) << c.name;
    } else {
      // error() is read only on the branch where the result is a refusal. As an EXPECT, a failure
      // lets the remaining rows run.
      EXPECT_TRUE(checked) << c.name << ": " << (checked ? "" : checked.error());
    }
  }
}

TEST(ToolArgumentValidationTest, TruncatesByScalarValues) {
  // Each of these letters takes two bytes, so three characters are six bytes; a cut by bytes would
  // split the second letter.
  EXPECT_EQ(truncate_chars("Дверь", 3), "Две");
  // A limit beyond the end returns the whole text without padding.
  EXPECT_EQ(truncate_chars("ab", 5), "ab");
  EXPECT_EQ(member_path("arguments", "ok_1"), "arguments.ok_1");
  // An empty key takes the bracket form, since a dotted path would show nothing after the dot.
  EXPECT_EQ(member_path("arguments", ""), R"(arguments[""])");
  // The quote inside the key is escaped, so the bracketed part remains one valid JSON string.
  EXPECT_EQ(member_path("arguments", "a\"b"), R"(arguments["a\"b"])");
}

}  // namespace
}  // namespace dorvek::mcp
