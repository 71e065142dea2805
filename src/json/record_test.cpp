/*
 * Drives the record codecs with two fixture structs and checks what they read, write and refuse.
 * Each struct has a json_record description beside it; parsing and writing find it through the
 * struct's type and pass each member to the codec of its field. Two tables hold inputs with the
 * expected error text, or none when the input must read. The other tests look at the resulting
 * values, at the written text and at round trips, for which the structs compare by value. The last
 * one goes through a generic JSON value instead of text.
 */
#include "src/json/record.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/json/document.hpp"

namespace dorvek::json {
namespace {

// Two small records that exercise every field rule; they are fixtures of the
// codec layer, not records of the editor.
struct Sample {
  // Neither optional nor given a default, so it must be present in both the object and the array
  // form.
  std::string name;
  // Optional without a default: a missing key leaves it absent in the object form, but the array
  // form needs a value in its place. So {"name":"a"} reads while ["a"] fails with length 1.
  std::optional<std::uint32_t> year;
  std::uint64_t count = 0;
  // Differs on purpose from the default in the description below, so a test can tell which of the
  // two a missing key produces.
  ClashKind kind = ClashKind::Hard;
  std::vector<std::array<double, 2>> points;

  friend bool operator==(const Sample&, const Sample&) = default;
};

// The order here is a contract: it sets the order of the array form, the order of written members
// and which missing field is reported first. The function is constexpr because the codec keeps its
// result as a compile-time constant.
constexpr auto json_record(Tag<Sample>) {
  return record("Sample",                                     //
                field("name", &Sample::name),                 //
                field("year", &Sample::year),                 //
                field("count", &Sample::count).or_default(),  //
                field("kind", &Sample::kind).or_value(ClashKind::Inside),
                field("points", &Sample::points).or_default());
}

// Handed over as a function pointer, so the string is built when a default is needed and not
// stored in the constexpr description.
std::string default_label() { return "unnamed"; }

struct Holder {
  // JSON keys are strings, so the integer keys are written in quotes, in the numeric order of the
  // map.
  std::map<std::int64_t, std::string> labels;
  std::array<std::uint8_t, 3> colour{};
  std::optional<std::array<std::uint8_t, 4>> fill;
  // Takes the form of an array with two values; errors call it a tuple of size 2.
  std::pair<std::int64_t, std::int64_t> span{};
  // Its own codec changes the type name in messages to usize, where count in the other struct says
  // u64.
  std::size_t size = 0;
  std::string label;
  // The one member here that is left out of the text when absent; fill and scale are written as
  // null.
  std::optional<std::string> note;
  std::vector<Sample> samples;
  // String keys are sorted by their bytes, so "B" comes before "a".
  std::map<std::string, std::uint8_t> weights;
  std::filesystem::path file;
  std::optional<double> scale;
  // Takes JSON of whatever shape, without a fixed type.
  JsonValue extra;

  friend bool operator==(const Holder&, const Holder&) = default;
};

// The label field has two key texts but a single index, so the reader treats both as the same
// field.
constexpr auto json_record(Tag<Holder>) {
  return record("Holder",                                       //
                field("labels", &Holder::labels).or_default(),  //
                field("colour", &Holder::colour).or_default(),  //
                field("fill", &Holder::fill),                   //
                field("span", &Holder::span).or_default(),      //
                field("size", &Holder::size).with_codec<UsizeCodec>().or_default(),
                field("label", &Holder::label).or_else(&default_label).also_accept("title"),
                field("note", &Holder::note).omit_if_absent(),    //
                field("samples", &Holder::samples).or_default(),  //
                field("weights", &Holder::weights).or_default(),  //
                field("file", &Holder::file).or_default(),        //
                field("scale", &Holder::scale).or_default(),      //
                field("extra", &Holder::extra).or_default());
}

// Shared by both tables; the test that uses a table decides which struct its inputs are parsed
// into.
struct ReadCase {
  const char* what;
  const char* input;
  const char* error;  // nullptr: reads
};

// Three positions recur. A wrong value is reported at its last byte: 2.0 fills columns 21 to 23
// and the error says 23. A repeated key is reported at its own closing quote, column 18 in the
// case for a named key twice. A missing field is noticed only after the closing brace, so {} gives
// column 2.
const ReadCase kSampleCases[] = {
    {"only the required key", R"({"name":"a"})", nullptr},
    {"keys in any order", R"({"kind":"duplicate","name":"a","year":2024})", nullptr},
    {"unknown keys are dropped, also when repeated", R"({"name":"a","x":[1,{"y":2}],"x":3})",
     nullptr},
    {"null optional is absent", R"({"name":"a","year":null})", nullptr},
    {"named key twice", R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
    {"required key missing", R"({})", "missing field `name` at line 1 column 2"},
    {"missing key reported in field order", R"({"kind":"hard"})",
     "missing field `name` at line 1 column 15"},
    {"null for a field with a default", R"({"name":"a","count":null})",
     "invalid type: null, expected u64 at line 1 column 24"},
    {"float for an integer", R"({"name":"a","count":2.0})",
     "invalid type: floating point `2.0`, expected u64 at line 1 column 23"},
    {"exponent for an integer", R"({"name":"a","count":1e3})",
     "invalid type: floating point `1000.0`, expected u64 at line 1 column 23"},
    {"negative for an unsigned", R"({"name":"a","year":-1})",
     "invalid value: integer `-1`, expected u32 at line 1 column 21"},
    {"beyond 32 bits", R"({"name":"a","year":4294967296})",
     "invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
    {"beyond 64 bits becomes a float", R"({"name":"a","count":18446744073709551616})",
     "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 40"},
    {"minus zero is a float", R"({"name":"a","count":-0})",
     "invalid type: floating point `-0.0`, expected u64 at line 1 column 22"},
    {"string for an integer", R"({"name":"a","count":"7"})",
     "invalid type: string \"7\", expected u64 at line 1 column 23"},
    {"boolean for a string", R"({"name":true})",
     "invalid type: boolean `true`, expected a string at line 1 column 12"},
    {"unknown variant", R"({"name":"a","kind":"Hard"})",
     "unknown variant `Hard`, expected one of `hard`, `inside`, `clearance`, `duplicate` at line 1 "
     "column 25"},
    {"not a record", R"("a")",
     "invalid type: string \"a\", expected struct Sample at line 1 column 3"},
    {"number for a record", "12",
     "invalid type: integer `12`, expected struct Sample at line 1 column 2"},
    {"empty array form", "[]",
     "invalid length 0, expected struct Sample with 5 elements at line 1 column 2"},
    {"array form: optional without default is required", R"(["a"])",
     "invalid length 1, expected struct Sample with 5 elements at line 1 column 5"},
    {"array form: later fields take defaults", R"(["a",null])", nullptr},
    {"array form: all fields", R"(["a",7,1,"hard",[[1,2]]])", nullptr},
    {"array form: one value too many", R"(["a",null,1,"hard",[],5])",
     "trailing characters at line 1 column 23"},
    {"array form: trailing comma", R"(["a",null,1,"hard",[],])",
     "trailing comma at line 1 column 23"},
    {"point with three values", R"({"name":"a","points":[[1,2,3]]})",
     "trailing characters at line 1 column 28"},
    {"point with one value", R"({"name":"a","points":[[1]]})",
     "invalid length 1, expected an array of length 2 at line 1 column 25"},
    {"point as an object", R"({"name":"a","points":[{"x":1,"y":2}]})",
     "invalid type: map, expected an array of length 2 at line 1 column 23"},
    {"point with trailing comma", R"({"name":"a","points":[[1,2,]]})",
     "trailing comma at line 1 column 28"},
    {"point cut short", R"({"name":"a","points":[[1,2)",
     "EOF while parsing a list at line 1 column 26"},
    {"list as a number", R"({"name":"a","points":5})",
     "invalid type: integer `5`, expected a sequence at line 1 column 22"},
    {"misspelt null of an optional", R"({"name":"a","year":nul})",
     "expected ident at line 1 column 23"},
    {"duplicate found after a bad unknown value", R"({"name":"a","x":[1,})",
     "expected value at line 1 column 20"},
};

// Each table needs a fixture class of its own. gtest runs the test bodies of a class with all rows
// instantiated for it, so a shared class would parse the rows of one struct as the other.
class SampleReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(SampleReadTest, ReadsOrFailsWithTheText) {
  const ReadCase& c = GetParam();
  const auto sample = parse<Sample>(std::string_view(c.input));
  // Rows without an error prove only that the input reads; the values are checked in the tests
  // further down.
  if (c.error == nullptr) {
    EXPECT_TRUE(sample.has_value()) << c.what << ": " << sample.error().display();
  } else {
    ASSERT_FALSE(sample.has_value()) << c.what;
    EXPECT_EQ(sample.error().display(), c.error) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SampleReadTest, testing::ValuesIn(kSampleCases));

TEST(Record, MissingFieldsTakeDefaultsOrBecomeAbsent) {
  // The reader marks each key it meets with one bit per field: count, name and year set bits 2, 0
  // and 1, which makes 7. Bits 3 and 4 stay clear, so kind and points are filled with their
  // defaults after the closing brace. The null year counts as seen.
  const auto sample = parse<Sample>(std::string_view(R"({"count":3,"name":"wall","year":null})"));
  ASSERT_TRUE(sample.has_value()) << sample.error().display();
  EXPECT_EQ(sample->name, "wall");
  EXPECT_EQ(sample->year, std::nullopt);
  EXPECT_EQ(sample->count, 3u);
  EXPECT_EQ(sample->kind, ClashKind::Inside);  // or_value, not the struct's own initialiser
  EXPECT_TRUE(sample->points.empty());
}

TEST(Record, IntegersAreAcceptedAsFloats) {
  const auto sample = parse<Sample>(std::string_view(R"({"name":"a","points":[[1,-2],[0.5,7]]})"));
  ASSERT_TRUE(sample.has_value());
  ASSERT_EQ(sample->points.size(), 2u);
  // The outer parentheses keep the commas of the template arguments and braces from splitting the
  // macro's arguments.
  EXPECT_EQ(sample->points[0], (std::array<double, 2>{1.0, -2.0}));
  EXPECT_EQ(sample->points[1], (std::array<double, 2>{0.5, 7.0}));
}

TEST(Record, WritesMembersInFieldOrderWithAbsentAsNull) {
  Sample sample{.name = "a",
                .year = std::nullopt,
                .count = 2,
                .kind = ClashKind::Clearance,
                .points = {{1, 2.5}}};
  const auto text = to_json(sample, JsonLayout::Compact);
  ASSERT_TRUE(text.has_value());
  // The double 1 is written as 1.0, which keeps it recognisable as a float, while the integer
  // count stays a bare 2.
  EXPECT_EQ(*text, R"({"name":"a","year":null,"count":2,"kind":"clearance","points":[[1.0,2.5]]})");
  const auto back = parse<Sample>(*text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, sample);
}

TEST(Record, ValueFormsRoundTrip) {
  Holder holder;
  // Listed out of order, so the expected text also shows the sorting: -5, 3, 10.
  holder.labels = {{10, "ten"}, {-5, "minus five"}, {3, "three"}};
  holder.colour = {255, 0, 128};
  holder.fill = std::array<std::uint8_t, 4>{1, 2, 3, 4};
  // The smallest 64-bit integer needs the subtraction, because the minus sign is not part of a
  // literal and 9223372036854775808 alone does not fit the signed type.
  holder.span = {-9223372036854775807 - 1, 9223372036854775807};
  // The largest unsigned 64-bit value; reading it by way of a double would lose its last digits.
  holder.size = 18446744073709551615u;
  // Quotes and the tab must be escaped in the text, whereas the slash and the Cyrillic letters are
  // written as they are.
  holder.label = "Стена \"A\"\t/";
  holder.samples = {
      Sample{.name = "x", .year = 1999, .count = 0, .kind = ClashKind::Hard, .points = {}}};
  holder.weights = {{"b", 2}, {"B", 1}, {"a", 3}};
  holder.file = "/tmp/Проект.rvt";
  holder.scale = 0.25;
  holder.extra = JsonValue(JsonArray{JsonValue(1), JsonValue("x"), JsonValue(nullptr)});
  const auto text = to_json(holder, JsonLayout::Compact);
  ASSERT_TRUE(text.has_value()) << text.error().display();
  // The raw literals join into one line of text. There is no note member, because the holder
  // leaves it absent.
  EXPECT_EQ(
      *text,
      R"({"labels":{"-5":"minus five","3":"three","10":"ten"},"colour":[255,0,128],"fill":[1,2,3,4],)"
      R"("span":[-9223372036854775808,9223372036854775807],"size":18446744073709551615,)"
      R"("label":"Стена \"A\"\t/","samples":[{"name":"x","year":1999,"count":0,"kind":"hard","points":[]}],)"
      R"("weights":{"B":1,"a":3,"b":2},"file":"/tmp/Проект.rvt","scale":0.25,"extra":[1,"x",null]})");
  const auto back = parse<Holder>(*text);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  // Holds for the omitted note as well, since a missing optional reads back as absent.
  EXPECT_EQ(*back, holder);
}

TEST(Record, FieldOptions) {
  // or_else builds the default afresh; the alias is accepted; note is left
  // out when absent.
  const auto holder = parse<Holder>(std::string_view("{}"));
  ASSERT_TRUE(holder.has_value());
  EXPECT_EQ(holder->label, "unnamed");
  const auto aliased = parse<Holder>(std::string_view(R"({"title":"old name"})"));
  ASSERT_TRUE(aliased.has_value());
  EXPECT_EQ(aliased->label, "old name");
  // Both keys lead to the same field and hence the same bit, so the second is a duplicate. The
  // message quotes the key text just read; with the two swapped it would name `title`.
  const auto both = parse<Holder>(std::string_view(R"({"title":"a","label":"b"})"));
  ASSERT_FALSE(both.has_value());
  EXPECT_EQ(both.error().message, "duplicate field `label`");
  const auto text = to_json(*holder, JsonLayout::Compact);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find("\"note\""), std::string::npos);
}

// Integer map keys are parsed as numbers between the quotes, which explains their errors. In "042"
// the digit after the zero, column 14, is refused, and in "42 " the space stands where the closing
// quote should be. A key that does not start like a number is reported at its opening quote,
// column 12.
const ReadCase kHolderCases[] = {
    {"colour byte beyond 255", R"({"colour":[255,0,256]})",
     "invalid value: integer `256`, expected u8 at line 1 column 20"},
    {"colour byte as a float", R"({"colour":[255.0,0,0]})",
     "invalid type: floating point `255.0`, expected u8 at line 1 column 16"},
    {"RGBA too short", R"({"fill":[1,2,3]})",
     "invalid length 3, expected an array of length 4 at line 1 column 15"},
    {"null optional colour", R"({"fill":null})", nullptr},
    {"misspelt null colour", R"({"fill":nul})", "expected ident at line 1 column 12"},
    {"integer pair too short", R"({"span":[1]})",
     "invalid length 1, expected a tuple of size 2 at line 1 column 11"},
    {"integer pair as a string", R"({"span":"1,2"})",
     "invalid type: string \"1,2\", expected a tuple of size 2 at line 1 column 13"},
    {"usize in messages", R"({"size":-1})",
     "invalid value: integer `-1`, expected usize at line 1 column 10"},
    {"map key not a number", R"({"labels":{"abc":"x"}})",
     "invalid value: expected key to be a number in quotes at line 1 column 12"},
    {"map key empty", R"({"labels":{"":"x"}})",
     "invalid value: expected key to be a number in quotes at line 1 column 12"},
    {"map key with leading zero", R"({"labels":{"042":"x"}})",
     "invalid number at line 1 column 14"},
    {"map key with a space", R"({"labels":{"42 ":"x"}})", "expected `\"` at line 1 column 15"},
    {"map key beyond i64", R"({"labels":{"9223372036854775808":"x"}})",
     "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 31"},
    {"map key as a float", R"({"labels":{"1.5":"x"}})",
     "invalid type: floating point `1.5`, expected i64 at line 1 column 15"},
    {"map as a list", R"({"labels":[]})",
     "invalid type: sequence, expected a map at line 1 column 11"},
    {"path as a number", R"({"file":1})",
     "invalid type: integer `1`, expected path string at line 1 column 9"},
    {"nested record error", R"({"samples":[{"name":"a"},{"year":1}]})",
     "missing field `name` at line 1 column 35"},
    {"optional float accepts null", R"({"scale":null})", nullptr},
};

class HolderReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(HolderReadTest, ReadsOrFailsWithTheText) {
  // Errors inside a nested record keep their position in the whole text: the second sample lacks a
  // name, and column 35 is the brace that closes it.
  const ReadCase& c = GetParam();
  const auto holder = parse<Holder>(std::string_view(c.input));
  if (c.error == nullptr) {
    EXPECT_TRUE(holder.has_value()) << c.what << ": " << holder.error().display();
  } else {
    ASSERT_FALSE(holder.has_value()) << c.what;
    EXPECT_EQ(holder.error().display(), c.error) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HolderReadTest, testing::ValuesIn(kHolderCases));

TEST(Record, IdKeyedMapKeepsTheLaterOfTwoEqualKeysAndSortsNumerically) {
  const auto holder =
      parse<Holder>(std::string_view(R"({"labels":{"10":"a","9":"b","10":"c","-42":"d"}})"));
  ASSERT_TRUE(holder.has_value()) << holder.error().display();
  EXPECT_EQ(holder->labels, (std::map<std::int64_t, std::string>{{-42, "d"}, {9, "b"}, {10, "c"}}));
  std::string text;
  JsonWriter w(text, JsonLayout::Compact);
  write_json(w, holder->labels);
  // The writer is closed and asked for errors before the text is compared.
  ASSERT_TRUE(w.finish().has_value());
  EXPECT_EQ(text, R"({"-42":"d","9":"b","10":"c"})");
}

TEST(Record, UnsignedMapKeysRejectNegatives) {
  // The key is a well-formed integer, so it is refused for its range and not as a malformed key.
  const auto map = parse<std::map<std::uint64_t, int>>(std::string_view(R"({"-42":1})"));
  ASSERT_FALSE(map.has_value());
  EXPECT_EQ(map.error().message, "invalid value: integer `-42`, expected u64");
  // An empty object reads as the same map type, so the failure above comes from the key alone. The
  // extra parentheses shield the comma in the template arguments from the macro.
  EXPECT_TRUE((parse<std::map<std::uint64_t, int>>(std::string_view("{}")).has_value()));
}

TEST(Record, DigestOfThirtyTwoBytes) {
  std::string text = "[";
  // Adds 31 numbers from 0 to 240 in steps of 8, which all fit a byte, and leaves the bracket open
  // so that both texts below can grow from it.
  for (int i = 0; i < 31; ++i) text += (i ? "," : "") + std::to_string(i * 8);
  const auto short_digest = parse<std::array<std::uint8_t, 32>>(text + "]");
  ASSERT_FALSE(short_digest.has_value());
  EXPECT_EQ(short_digest.error().message, "invalid length 31, expected an array of length 32");
  // The 32nd value completes the array, so the two parses differ only by this one element.
  const auto digest = parse<std::array<std::uint8_t, 32>>(text + ",255]");
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ((*digest)[1], 8);
  EXPECT_EQ((*digest)[31], 255);
}

TEST(Record, PathThatIsNotUtf8CannotBeWritten) {
  Holder holder;
  // The byte ff cannot occur in UTF-8, though a POSIX file name may contain it.
  holder.file = std::filesystem::path(std::string("/tmp/\xff.rvt"));
  const auto text = to_json(holder, JsonLayout::Indented);
  ASSERT_FALSE(text.has_value());
  // The failure arises while writing, so the message has no position in a text.
  EXPECT_EQ(text.error().display(), "path contains invalid UTF-8 characters");
}

TEST(Record, RecordsReadFromAGenericValue) {
  const auto value = parse_json_text(R"({"name":"a","year":5})");
  ASSERT_TRUE(value.has_value());
  // The same record description serves a value already in memory, with the same rules for missing
  // fields.
  const auto sample = from_json_value<Sample>(*value);
  ASSERT_TRUE(sample.has_value());
  EXPECT_EQ(sample->year, 5u);
  const auto bad = from_json_value<Sample>(JsonValue(JsonObject()));
  ASSERT_FALSE(bad.has_value());
  // The same message as for text, but with no line and column, because a generic value has none.
  EXPECT_EQ(bad.error().display(), "missing field `name`");
  const JsonValue tree = to_json_value(
      Sample{.name = "b", .year = {}, .count = 0, .kind = ClashKind::Duplicate, .points = {}});
  // Stops the test if the member is missing, since the next line dereferences the pointer.
  ASSERT_NE(tree.find("kind"), nullptr);
  EXPECT_EQ(*tree.find("kind")->as_string(), "duplicate");
}

}  // namespace
}  // namespace dorvek::json
