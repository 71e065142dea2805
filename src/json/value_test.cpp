/*
 * Checks parsed, built and converted JSON values, mostly by printing them back and comparing the
 * whole text. Text goes through parse_json_text into a JsonValue, and compact() sends the tree
 * through a JsonWriter, so a mismatch can come from the reading or the writing side. The later
 * tests cover the helpers that turn C++ containers into values and the step from a value to a
 * fixed-size point.
 */
#include "src/json/value.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/json/tool_results.hpp"
#include "src/json/value_forms.hpp"

namespace dorvek::json {
namespace {

std::string compact(const JsonValue& v) {
  std::string text;
  JsonWriter w(text, JsonLayout::Compact);
  w.value(v);
  // EXPECT, because ASSERT returns without a value and this helper must return one; after a
  // failure the text written so far is still compared.
  EXPECT_TRUE(w.finish().has_value());
  return text;
}

TEST(Value, LaterKeyWinsAndKeysComeOutInByteOrder) {
  const auto value = parse_json_text(R"({"b":1,"a":2,"a":3})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value->find("a")->as_u64(), 3u);
  EXPECT_EQ(*value->find("b")->as_u64(), 1u);
  EXPECT_EQ(compact(*value), R"({"a":3,"b":1})");
  // Byte order puts the empty key first, then B (0x42) before a (0x61), and a before ab, of which
  // it is a prefix.
  const auto mixed = parse_json_text(R"({"b":0,"a":0,"B":0,"ab":0,"":0})");
  EXPECT_EQ(compact(*mixed), R"({"":0,"B":0,"a":0,"ab":0,"b":0})");
}

TEST(Value, NumbersKeepTheirKind) {
  // The inputs sit on both sides of each limit: 18446744073709551615 is 2^64-1 and still U64, one
  // more becomes F64; -9223372036854775808 is the lowest I64, one less becomes F64.
  const auto value = parse_json_text(
      "[5,-5,5.0,-0,18446744073709551615,18446744073709551616,-9223372036854775808,"
      "-9223372036854775809,1e2]");
  ASSERT_TRUE(value.has_value());
  const JsonArray& a = *value->as_array();
  EXPECT_EQ(a[0].kind(), JsonValue::Kind::U64);
  EXPECT_EQ(a[1].kind(), JsonValue::Kind::I64);
  EXPECT_EQ(a[2].kind(), JsonValue::Kind::F64);
  // An integer zero has no sign, so -0 is kept as a double and printed as -0.0.
  EXPECT_EQ(a[3].kind(), JsonValue::Kind::F64);
  EXPECT_EQ(*a[4].as_u64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(a[5].kind(), JsonValue::Kind::F64);
  EXPECT_EQ(*a[6].as_i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(a[7].kind(), JsonValue::Kind::F64);
  EXPECT_EQ(a[8].kind(), JsonValue::Kind::F64);
  // The kind can be seen in the output but the spelling is not kept: 1e2 comes back as 100.0.
  EXPECT_EQ(compact(*value),
            "[5,-5,5.0,-0.0,18446744073709551615,1.8446744073709552e+19,-9223372036854775808,"
            "-9.223372036854776e+18,100.0]");
}

TEST(Value, BuiltObjectsSortAndReplace) {
  JsonObject object;
  object.insert("b", JsonValue(1));
  object.insert("a", JsonValue("x"));
  object.insert("B", JsonValue(true));
  // Replaces the "x" stored under the same key, so a appears once, as null.
  object.insert("a", JsonValue(nullptr));
  EXPECT_EQ(compact(JsonValue(std::move(object))), R"({"B":true,"a":null,"b":1})");
}

TEST(Value, IndentedValueTree) {
  const auto value = parse_json_text(R"({"z":[],"a":{"k":[1,{}]}})");
  std::string text;
  JsonWriter w(text, JsonLayout::Indented);
  w.value(*value);
  ASSERT_TRUE(w.finish().has_value());
  // Empty containers close on the same line; others indent two spaces per level.
  EXPECT_EQ(text, "{\n  \"a\": {\n    \"k\": [\n      1,\n      {}\n    ]\n  },\n  \"z\": []\n}");
}

TEST(ToolResults, Gathering) {
  EXPECT_EQ(compact(json_array_from_int64s(std::vector<std::int64_t>{})), "[]");
  EXPECT_EQ(compact(json_object_from_counts({})), "{}");
  // The largest int64 must keep all its digits, which a detour through double would round.
  EXPECT_EQ(compact(json_array_from_int64s(std::vector<std::int64_t>{-5, 0, 9223372036854775807})),
            "[-5,0,9223372036854775807]");
  EXPECT_EQ(compact(json_object_from_counts(
                {{"Walls", 2}, {"Doors", 1}, {"walls", 18446744073709551615u}})),
            R"({"Doors":1,"Walls":2,"walls":18446744073709551615})");
  EXPECT_EQ(compact(json_array_from_id_set({12, -3, 7})), "[-3,7,12]");
  // Infinity turns into null without failing the array.
  EXPECT_EQ(compact(json_array_from_vec3({1, std::numeric_limits<double>::infinity(), -0.5})),
            "[1.0,null,-0.5]");
  const std::vector<std::string> texts{"a", "Стена"};
  EXPECT_EQ(compact(json_array_from_strings(texts)), R"(["a","Стена"])");
  // Borrowed texts keep their bytes untrimmed, in order.
  constexpr const char* kTable[] = {" a ", "Стена", "", "line\nfeed", nullptr};
  // The null pointer becomes an empty string, so the array still has one element per table entry.
  EXPECT_EQ(compact(json_array_from_str_slice(kTable)), R"([" a ","Стена","","line\nfeed",""])");
  EXPECT_EQ(compact(json_array_from_str_slice({})), "[]");
  constexpr std::string_view kViews[] = {"b", "Дверь"};
  EXPECT_EQ(compact(json_array_from_str_list(kViews)), R"(["b","Дверь"])");
}

TEST(ToolResults, FirstConversionErrorWinsAndNothingPartialSurvives) {
  const std::vector<int> records{1, 2, 3, 4, 5};
  int converted = 0;
  const auto result =
      json_array_from_list(records, [&](int r) -> std::expected<JsonValue, std::string> {
        // Counting the calls shows that conversion stops at record 3, with 4 and 5 not visited.
        ++converted;
        if (r == 3) return std::unexpected(std::string("record 3 is broken"));
        return JsonValue(r);
      });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "record 3 is broken");
  EXPECT_EQ(converted, 3);
}

TEST(ValueForms, PointsFromAGenericValue) {
  EXPECT_EQ(point2_from_value(*parse_json_text("[1,2.5]")).value(),
            (std::array<double, 2>{1, 2.5}));
  struct Case {
    const char* input;
    const char* error;
  };
  // These texts carry no line and column, as the conversion starts from a built value. One element
  // too few and one too many are worded differently.
  const Case cases[] = {
      {"{\"x\":1}", "invalid type: map, expected an array of length 2"},
      {"[1]", "invalid length 1, expected an array of length 2"},
      {"[1,2,3]", "invalid length 3, expected fewer elements in array"},
      {"[1,\"2\"]", "invalid type: string \"2\", expected f64"},
  };
  for (const Case& c : cases) {
    const auto point = point2_from_value(*parse_json_text(c.input));
    ASSERT_FALSE(point.has_value()) << c.input;
    EXPECT_EQ(point.error().display(), c.error);
  }
  EXPECT_EQ(point3_from_value(*parse_json_text("[1,2]")).error().message,
            "invalid length 2, expected an array of length 3");
}

}  // namespace
}  // namespace dorvek::json
