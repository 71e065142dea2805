/*
 * Holds the JSON text to exact bytes, reached both by hand through the writer's own calls and
 * through to_json or write_json on records described by json_record. The cases with a digest or
 * file sink show that a sink receives the same bytes a string would. Several cases also parse the
 * text back, so that writing and reading stay one format. The failure cases look at the error
 * returned once writing has ended.
 */
#include "src/json/writer.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/json/sink.hpp"

namespace dorvek::json {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An object whose first member holds the text A, the second the integers 1
// and 2, the third an empty list: eight lines, no line feed at the end.
constexpr std::string_view kPrettyExample =
    "{\n"
    "  \"text\": \"A\",\n"
    "  \"numbers\": [\n"
    "    1,\n"
    "    2\n"
    "  ],\n"
    "  \"empty\": []\n"
    "}";

struct Example {
  std::string text;
  std::vector<std::int64_t> numbers;
  std::vector<std::int64_t> empty;
};
// The order of the fields here is the order of the members in the text, so moving one breaks
// kPrettyExample and the fixed digest below.
constexpr auto json_record(Tag<Example>) {
  return record("Example", field("text", &Example::text), field("numbers", &Example::numbers),
                field("empty", &Example::empty));
}
const Example kExample{"A", {1, 2}, {}};

TEST(Writer, IndentedExampleByteForByte) {
  std::string text;
  JsonWriter w(text, JsonLayout::Indented);
  w.begin_object();
  w.key("text");
  w.string("A");
  w.key("numbers");
  w.begin_array();
  w.integer(1);
  w.integer(2);
  w.end_array();
  w.key("empty");
  // Opened and closed with nothing between, the array must stay on the line of its key.
  w.begin_array();
  w.end_array();
  w.end_object();
  ASSERT_TRUE(w.finish().has_value());
  EXPECT_EQ(text, kPrettyExample);
  EXPECT_EQ(to_json(kExample, JsonLayout::Indented).value(), kPrettyExample);
  EXPECT_EQ(to_json(kExample, JsonLayout::Compact).value(),
            R"({"text":"A","numbers":[1,2],"empty":[]})");
}

TEST(Writer, IndentedNesting) {
  std::vector<Example> list{kExample};
  EXPECT_EQ(to_json(std::vector<Example>{}, JsonLayout::Indented).value(), "[]");
  // Each open container adds two spaces: the object stands at 2, its members at 4 and the numbers
  // at 6.
  EXPECT_EQ(to_json(list, JsonLayout::Indented).value(),
            "[\n  {\n    \"text\": \"A\",\n    \"numbers\": [\n      1,\n      2\n    ],\n"
            "    \"empty\": []\n  }\n]");
  EXPECT_EQ(to_json(std::array<double, 3>{1, 2, 3}, JsonLayout::Indented).value(),
            "[\n  1.0,\n  2.0,\n  3.0\n]");
  // A map is written as an object even with integer keys, so an empty one gives braces and not
  // brackets.
  EXPECT_EQ(to_json(std::map<std::int64_t, int>{}, JsonLayout::Indented).value(), "{}");
}

TEST(Writer, ContinuesAnObjectOpenedByTheCaller) {
  std::string text = "{";
  JsonWriter w(text, JsonLayout::Indented);
  // The brace is already in the text, so this call adds nothing to it. The first key then gets a
  // line break without a comma, and end_object closes the caller's brace.
  w.continue_object();
  w.key("a");
  w.integer(1);
  w.end_object();
  ASSERT_TRUE(w.finish().has_value());
  EXPECT_EQ(text, "{\n  \"a\": 1\n}");
}

TEST(Writer, StringEscapes) {
  // The zero byte is appended as a single char, because a string built from a literal ends at the
  // first zero byte.
  const std::string input =
      std::string("q\" b\\ t\t n\n r\r f\f b\b ") + '\0' + " \x01 \x1b \x1f / \x7f Стена";
  // Short escapes are used where JSON has them, and the other control bytes below 0x20 become four
  // lowercase hex digits. The slash, 0x7f and UTF-8 text pass through unchanged.
  EXPECT_EQ(
      to_json(input, JsonLayout::Compact).value(),
      "\"q\\\" b\\\\ t\\t n\\n r\\r f\\f b\\b \\u0000 \\u0001 \\u001b \\u001f / \x7f Стена\"");
  const auto back = parse<std::string>(*to_json(input, JsonLayout::Compact));
  EXPECT_EQ(back.value(), input);
}

TEST(Writer, IntegerAndFloatMembersStayApart) {
  std::string text;
  JsonWriter w(text, JsonLayout::Compact);
  w.begin_array();
  w.integer(std::int64_t{3});
  w.number(3.0);
  // An 8-bit integer has to come out as digits, not as a character; integer() widens it to 64 bits
  // first.
  w.integer(std::int8_t{-128});
  // The largest 64-bit value, 2^64 - 1, needs the unsigned branch of integer(); cast to int64_t it
  // would come out as -1.
  w.integer(std::uint64_t{18446744073709551615u});
  w.end_array();
  ASSERT_TRUE(w.finish().has_value());
  EXPECT_EQ(text, "[3,3.0,-128,18446744073709551615]");
}

// A record holding plain numbers, whose reader requires numbers.
struct Placement {
  double offset_mm = 0;
  std::array<double, 2> at{};
  std::optional<double> rotation;
};
constexpr auto json_record(Tag<Placement>) {
  return record("Placement", field("offset_mm", &Placement::offset_mm), field("at", &Placement::at),
                field("rotation", &Placement::rotation));
}

TEST(Writer, RefusesNonFiniteNumbersThatCouldNotBeReadBack) {
  // Writing null here would store a document that its own reader rejects
  // ("invalid type: null, expected f64"), losing the whole file.
  struct Case {
    Placement placement;
    const char* error;
  };
  // The message names the key written last, so an infinity in either element of the array is
  // reported under `at`, without its index.
  const Case cases[] = {
      {{.offset_mm = kNaN, .at = {}, .rotation = {}}, "refusing to write NaN in field `offset_mm`"},
      {{.offset_mm = 1, .at = {kInf, 0}, .rotation = {}},
       "refusing to write infinity in field `at`"},
      {{.offset_mm = 1, .at = {0, -kInf}, .rotation = {}},
       "refusing to write -infinity in field `at`"},
  };
  for (const Case& c : cases) {
    const auto text = to_json(c.placement, JsonLayout::Compact);
    ASSERT_FALSE(text.has_value()) << c.error;
    EXPECT_TRUE(text.error().message.starts_with(c.error)) << text.error().message;
    // A writing error has no position in a source text, so the line stays 0.
    EXPECT_EQ(text.error().line, 0u);
  }
  // An optional number reads null back as absent, so null is stored there.
  const auto text =
      to_json(Placement{.offset_mm = 1, .at = {}, .rotation = kNaN}, JsonLayout::Compact);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({"offset_mm":1.0,"at":[0.0,0.0],"rotation":null})");
  const auto back = parse<Placement>(*text);
  ASSERT_TRUE(back.has_value());
  // The value does not survive the round trip: NaN went in and an absent number comes back.
  EXPECT_EQ(back->rotation, std::nullopt);
  // And the reader indeed rejects null for the plain number.
  const auto unreadable = parse<Placement>(std::string_view(R"({"offset_mm":null,"at":[0,0]})"));
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_EQ(unreadable.error().message, "invalid type: null, expected f64");
}

TEST(Writer, NonFiniteAsNullWhereNothingReadsItBack) {
  std::string text;
  JsonWriter w(text, JsonLayout::Compact, NonFinite::WriteNull);
  write_json(w, Placement{.offset_mm = kNaN, .at = {kInf, 1}, .rotation = {}});
  ASSERT_TRUE(w.finish().has_value());
  // The first two nulls stand for NaN and infinity, the last for an absent number; the text does
  // not tell them apart.
  EXPECT_EQ(text, R"({"offset_mm":null,"at":[null,1.0],"rotation":null})");
  // A JsonValue made from NaN is null from the start, with no writer policy involved.
  EXPECT_TRUE(JsonValue(kNaN).is_null());
}

TEST(Writer, NothingMoreIsWrittenAfterAFailure) {
  std::string text;
  JsonWriter w(text, JsonLayout::Compact);
  w.begin_array();
  // The writer was made with the default policy, Refuse, so this call is the one that fails.
  w.number(kNaN);
  w.integer(5);
  w.end_array();
  EXPECT_FALSE(w.finish().has_value());
  // The bracket written before the failure remains, while the 5 and the closing bracket are
  // dropped.
  EXPECT_EQ(text, "[");
}

TEST(Writer, Sha256SinkDigestsTheSameText) {
  // sha256sum of kPrettyExample.
  constexpr std::array<std::uint8_t, 32> kExpected = {
      0x14, 0x2f, 0x5f, 0x61, 0x40, 0xb6, 0x4a, 0x6f, 0xd1, 0x88, 0xc3,
      0x93, 0x6c, 0x79, 0xdc, 0x4b, 0x7f, 0xc6, 0x21, 0xbf, 0x66, 0xeb,
      0xc3, 0x1f, 0x0a, 0x12, 0xdd, 0x34, 0x90, 0x52, 0xae, 0xb3};
  Sha256Sink sink;
  JsonWriter w(sink, JsonLayout::Indented);
  write_json(w, kExample);
  // The writer has to finish before the sink does: this short text fits in the staging buffer, and
  // bytes still held there would be missing from the digest.
  ASSERT_TRUE(w.finish().has_value());
  EXPECT_EQ(sink.finish(), kExpected);
}

TEST(Writer, Sha256SinkOfALongTextEqualsTheDigestOfTheBuffer) {
  // Longer than the 8 KiB staging buffer, with pieces larger than it.
  std::vector<std::string> texts{std::string(20000, 'x'), "short", std::string(8192, 'y')};
  // These add about 28,900 bytes in small pieces, enough to fill the 8192-byte buffer more than
  // three times.
  for (int i = 0; i < 3000; ++i) texts.push_back(std::to_string(i));
  std::string buffer;
  JsonWriter wb(buffer, JsonLayout::Indented);
  write_json(wb, texts);
  ASSERT_TRUE(wb.finish().has_value());
  Sha256Sink direct;
  // The reference digest takes the whole text in one write, with no staging buffer between.
  ASSERT_TRUE(direct.write(buffer).has_value());
  Sha256Sink through_writer;
  JsonWriter ws(through_writer, JsonLayout::Indented);
  write_json(ws, texts);
  ASSERT_TRUE(ws.finish().has_value());
  EXPECT_EQ(through_writer.finish(), direct.finish());
}

TEST(Writer, FileSinkWritesTheSameBytes) {
  const auto path = std::filesystem::temp_directory_path() / "dorvek_json_writer_test.json";
  // Each element takes 83 bytes at this depth, so the list is about 41 KB and passes through the
  // staging buffer several times.
  std::vector<Example> list(500, kExample);
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    JsonFileSink sink(file);
    JsonWriter w(sink, JsonLayout::Indented);
    write_json(w, list);
    ASSERT_TRUE(w.finish().has_value());
    // Closed before the file is read back, since stdio may hold bytes in its own buffer until
    // then.
    std::fclose(file);
  }
  const auto bytes = read_document_file(path);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, to_json(list, JsonLayout::Indented).value());
  std::filesystem::remove(path);
}

TEST(Writer, FileSinkFailureCarriesTheSystemMessage) {
  // On Linux this device opens normally, but writes to it fail with ENOSPC.
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  JsonFileSink sink(full);
  JsonWriter w(sink, JsonLayout::Compact);
  // About 100 KB, far more than the staging buffer holds, so the sink is written to before
  // finish() and a failure there must last until finish() reports it.
  write_json(w, std::vector<std::string>(100, std::string(1000, 'z')));
  const auto done = w.finish();
  // Closed ahead of the checks, because a failing ASSERT leaves the test at once.
  std::fclose(full);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().display(), "No space left on device");
}

}  // namespace
}  // namespace dorvek::json
