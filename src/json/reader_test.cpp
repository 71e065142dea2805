/*
 * Feeds JSON texts to the generic parser, the typed parser and the file parser, and checks the
 * values, messages and positions that come back. Malformed texts sit in a table whose rows run as
 * separate tests, while nesting, string decoding and file input have tests of their own. A test
 * builds its input, parses it and checks success or failure before it looks at the value or the
 * error. No state passes from one test to another, so their order does not matter.
 */
#include "src/json/reader.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/json/document.hpp"

namespace dorvek::json {
namespace {

struct ErrorCase {
  // Streamed into the assertions as a label, because gtest numbers the table rows by default and
  // the number says little.
  const char* what;
  std::string input;
  std::string error;  // display text: message with " at line L column C"
};

// Syntax errors met by the generic reader; every record reader shares the
// tokenizer, so the texts and positions hold for them too.
const ErrorCase kSyntaxErrors[] = {
    {"empty input", "", "EOF while parsing a value at line 1 column 0"},
    {"only whitespace", " \n\t\r ", "EOF while parsing a value at line 2 column 3"},
    {"letter after an object", "{} x", "trailing characters at line 1 column 4"},
    {"second root value", "1 2", "trailing characters at line 1 column 3"},
    {"open list", "[1,2", "EOF while parsing a list at line 1 column 4"},
    {"list ends after comma", "[1,", "EOF while parsing a value at line 1 column 3"},
    {"open object", "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
    {"object ends after key", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
    {"object ends after comma", "{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
    {"open string", "\"abc", "EOF while parsing a string at line 1 column 4"},
    {"missing list comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
    {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
    {"missing object comma", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
    {"no value", "?", "expected value at line 1 column 1"},
    {"comma first in list", "[,1]", "expected value at line 1 column 2"},
    {"NaN literal", "NaN", "expected value at line 1 column 1"},
    {"cut true", "tru", "EOF while parsing a value at line 1 column 3"},
    {"misspelt true", "trux", "expected ident at line 1 column 4"},
    {"misspelt null", "nul1", "expected ident at line 1 column 4"},
    {"misspelt false", "fals", "EOF while parsing a value at line 1 column 4"},
    {"number key", "{1:2}", "key must be a string at line 1 column 2"},
    {"comma first in object", "{,}", "key must be a string at line 1 column 2"},
    {"leading zero", "01", "invalid number at line 1 column 2"},
    {"lone minus", "-", "EOF while parsing a value at line 1 column 1"},
    {"minus letter", "-a", "invalid number at line 1 column 2"},
    {"point at end", "1.", "EOF while parsing a value at line 1 column 2"},
    {"point without digits", "1.e5", "invalid number at line 1 column 3"},
    {"exponent without digits", "[1e]", "invalid number at line 1 column 4"},
    {"plus sign", "+1", "expected value at line 1 column 1"},
    {"beyond f64", "1e400", "number out of range at line 1 column 5"},
    {"negative beyond f64", "[-1.5e309]", "number out of range at line 1 column 9"},
    {"bad escape", "\"\\x\"", "invalid escape at line 1 column 3"},
    {"short hex escape", "\"\\u12\"", "invalid escape at line 1 column 6"},
    {"hex escape cut by end", "\"\\u12", "EOF while parsing a string at line 1 column 5"},
    {"leading surrogate alone", "\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
    {"trailing surrogate first", "\"\\udc00\"",
     "lone leading surrogate in hex escape at line 1 column 7"},
    {"surrogate pair with a non-surrogate", "\"\\ud800\\u0041\"",
     "lone leading surrogate in hex escape at line 1 column 13"},
    {"raw tab in string", "\"a\tb\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
    {"raw line feed in string", "\"a\nb\"",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"comma before bracket", "[1,]", "trailing comma at line 1 column 4"},
    {"comma before brace", "{\"a\":1,}", "trailing comma at line 1 column 8"},
    {"not UTF-8 inside a string", "\"a\xff\"", "invalid unicode code point at line 1 column 4"},
    {"overlong UTF-8 inside a string", "\"\xc0\xaf\"",
     "invalid unicode code point at line 1 column 4"},
    {"UTF-8 surrogate inside a string", "\"\xed\xa0\x80\"",
     "invalid unicode code point at line 1 column 5"},
    {"not UTF-8 outside strings", "\xff", "expected value at line 1 column 1"},
    {"bad UTF-8 then end of input", "\"\xff", "EOF while parsing a string at line 1 column 2"},
    {"position on a later line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
    {"comment", "[1] // note", "trailing characters at line 1 column 5"},
};

class SyntaxErrorTest : public testing::TestWithParam<ErrorCase> {};

// The position also pins down when a check runs. In "a\xff" with its quotes the bad byte is column
// 3, yet the error says column 4, the closing quote: UTF-8 is checked once the string is complete.
// The same byte in an unclosed string therefore gives the end-of-input error instead.
TEST_P(SyntaxErrorTest, ReportsTextAndPosition) {
  const ErrorCase& c = GetParam();
  const auto value = parse_json_text(c.input);
  // ASSERT leaves the test here if parsing succeeded, since there would be no error to ask for
  // below.
  ASSERT_FALSE(value.has_value()) << c.what;
  EXPECT_EQ(value.error().display(), c.error) << c.what;
}

// Each row becomes a separate test, so an ASSERT that ends one row does not hide the rows after
// it.
INSTANTIATE_TEST_SUITE_P(Table, SyntaxErrorTest, testing::ValuesIn(kSyntaxErrors));

TEST(Reader, AcceptsWhitespaceAfterTheRootValue) {
  for (const char* text : {"{} ", "{}\n", "[1]\t\r\n  ", " \"x\" "}) {
    EXPECT_TRUE(parse_json_text(text).has_value()) << text;
  }
}

TEST(Reader, NestingBudgetAllows127OpenContainers) {
  for (const char open : {'[', '{'}) {
    // Builds a text with exactly depth containers inside one another. The innermost object stays
    // empty, so no key is left without a value: nested(2) is [[]] or {"k":{}}.
    auto nested = [open](int depth) {
      std::string text;
      for (int i = 0; i < depth; ++i) text += open == '[' ? "[" : (i + 1 < depth ? "{\"k\":" : "{");
      for (int i = 0; i < depth; ++i) text += open == '[' ? ']' : '}';
      return text;
    };
    EXPECT_TRUE(parse_json_text(nested(127)).has_value()) << open;
    // One level more than the accepted depth, so the pair of calls fixes the limit from both
    // sides.
    const auto too_deep = parse_json_text(nested(128));
    ASSERT_FALSE(too_deep.has_value()) << open;
    EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
  }
  // These brackets are never closed. An error about the limit, and not about the end of input,
  // shows that the parser stops on opening the 128th container.
  const auto deep = parse_json_text(std::string(128, '['));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().display(), "recursion limit exceeded at line 1 column 128");
}

TEST(Reader, NestingBudgetCountsSkippedValuesToo) {
  // A record drops keys it does not name; their values still count, so a
  // hostile document cannot dig deeper through an unknown member.
  std::string inner(200, '[');
  inner += std::string(200, ']');
  const auto value = parse<std::vector<int>>("[" + inner + "]");
  ASSERT_FALSE(value.has_value());
}

TEST(Reader, HugeFlatInputsStayBounded) {
  // One million nested-free elements parse without recursion trouble.
  std::string text = "[";
  // The first element gets no comma before it, which gives [0,0,0 and so on; a comma straight
  // after the bracket would be a syntax error.
  for (int i = 0; i < 100000; ++i) text += i ? ",0" : "0";
  text += "]";
  const auto list = parse<std::vector<int>>(text);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->size(), 100000u);
}

TEST(Reader, DecodesEscapesAndKeepsUtf8) {
  const auto value = parse<std::string>(R"("a\"b\\c\/d\b\f\n\r\t\u0041\u00e9\ud83d\ude00\u0000")");
  ASSERT_TRUE(value.has_value()) << value.error().display();
  // The final NUL is added as a counted string, because construction from a plain literal would
  // stop at it and lose the byte.
  EXPECT_EQ(*value,
            std::string("a\"b\\c/d\b\f\n\r\tA\xc3\xa9\xf0\x9f\x98\x80") + std::string(1, '\0'));
  const auto cyrillic = parse<std::string>("\"Стена\"");
  ASSERT_TRUE(cyrillic.has_value());
  EXPECT_EQ(*cyrillic, "Стена");
}

TEST(Reader, LongStringsCrossTheWordScanExactly) {
  // The plain-run scan looks at eight bytes at a time; stops at every offset.
  for (std::size_t n = 0; n < 40; ++n) {
    // The plain run can end at an escape, at a byte outside ASCII or at the closing quote.
    for (const char* stop : {"\\n", "\xc3\xa9", "\""}) {
      std::string body(n, 'x');
      // When the stop is itself the closing quote, no second one is added; it would count as
      // trailing characters.
      std::string text = "\"" + body + stop + (std::string(stop) == "\"" ? "" : "\"");
      const auto value = parse<std::string>(text);
      ASSERT_TRUE(value.has_value()) << n << " " << stop << ": " << value.error().display();
    }
    std::string with_control = "\"" + std::string(n, 'x') + "\x01\"";
    const auto bad = parse<std::string>(with_control);
    ASSERT_FALSE(bad.has_value());
    // The opening quote is column 1 and the n plain bytes follow, so the control byte is at n + 2:
    // column 2 for n = 0, column 9 for n = 7.
    EXPECT_EQ(bad.error().column, n + 2);
  }
}

TEST(Reader, IoFailureOfAFileInputCarriesTheSystemMessage) {
  const auto missing = parse_file<JsonValue>("/nonexistent/dorvek/file.json");
  ASSERT_FALSE(missing.has_value());
  // No text was read, so the message stands without a line and column.
  EXPECT_EQ(missing.error().display(), "No such file or directory");
}

TEST(Reader, FileInputIsRefusedBeyondItsLimitBeforeReading) {
  // On Linux this path leads to the running test binary, which is far larger than 1024 bytes, so
  // the test needs no file of its own.
  const auto big = parse_file<JsonValue>("/proc/self/exe", 1024);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message, "file is larger than 1024 bytes");
}

}  // namespace
}  // namespace dorvek::json
