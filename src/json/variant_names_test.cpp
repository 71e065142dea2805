/*
 * Checks which JSON forms of an enumeration are accepted and which error the others give, with
 * line and column as part of the compared text in the case tables. Plain enumerations go through
 * parse, to_json and variant_name. Two fixtures cover variants with content: Column reads through
 * read_enum_value with a content callback, Shape through read_internally_tagged. Each has a small
 * parse function that runs the reader and turns its error into a result.
 */
#include "src/json/variant_names.hpp"

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "src/json/document.hpp"

namespace dorvek::json {
namespace {

// One input with either the index it must give or the full error text; error stays null for
// accepted inputs, where the loop does not read it.
struct EnumCase {
  const char* input;
  int index;          // -1: fails
  const char* error;  // display text when it fails
};

// Columns count bytes from 1. An unknown name is reported at its closing quote, so "Hard" with its
// quotes gives 6 and " hard" gives 7. An unexpected byte is reported at that byte: the brace of {}
// at 2, the comma before a second member at 13. Input that ends early gives the number of bytes
// read, 12 for the unclosed object and 0 for empty text.
const EnumCase kClashKinds[] = {
    {R"("hard")", 0, nullptr},
    {R"("duplicate")", 3, nullptr},
    {R"("h\u0061rd")", 0, nullptr},  // escapes are decoded before matching
    {R"({"inside":null})", 1, nullptr},
    {R"( { "clearance" : null } )", 2, nullptr},
    {R"("Hard")", -1,
     "unknown variant `Hard`, expected one of `hard`, `inside`, `clearance`, `duplicate` at line 1 "
     "column 6"},
    {R"(" hard")", -1,
     "unknown variant ` hard`, expected one of `hard`, `inside`, `clearance`, `duplicate` at line "
     "1 column 7"},
    {R"({"hard":0})", -1, "invalid type: integer `0`, expected unit at line 1 column 9"},
    {R"({"hard":nul})", -1, "expected ident at line 1 column 12"},
    {R"({"hard":null,"inside":null})", -1, "expected value at line 1 column 13"},
    {R"({})", -1, "expected value at line 1 column 2"},
    {R"({1:null})", -1, "key must be a string at line 1 column 2"},
    {R"({"hard" null})", -1, "expected `:` at line 1 column 9"},
    {R"({"hard":null)", -1, "EOF while parsing an object at line 1 column 12"},
    {R"(3)", -1, "expected value at line 1 column 1"},
    {R"("3")", -1,
     "unknown variant `3`, expected one of `hard`, `inside`, `clearance`, `duplicate` at line 1 "
     "column 3"},
    {R"(null)", -1, "expected value at line 1 column 1"},
    {R"([])", -1, "expected value at line 1 column 1"},
    {"", -1, "EOF while parsing a value at line 1 column 0"},
    {"\"\xff\"", -1, "invalid unicode code point at line 1 column 3"},
};

TEST(VariantNames, ClashKindForms) {
  for (const EnumCase& c : kClashKinds) {
    const auto kind = parse<ClashKind>(std::string_view(c.input));
    if (c.index >= 0) {
      ASSERT_TRUE(kind.has_value()) << c.input << ": " << kind.error().display();
      EXPECT_EQ(static_cast<int>(*kind), c.index) << c.input;
    } else {
      ASSERT_FALSE(kind.has_value()) << c.input;
      // Compares the position too, so a change in where the reader stops fails here even if the
      // wording is the same.
      EXPECT_EQ(kind.error().display(), c.error) << c.input;
    }
  }
}

TEST(VariantNames, UnknownVariantListsTheNames) {
  const auto folder = parse<RecentFileKind>(std::string_view(R"("Folder")"));
  ASSERT_FALSE(folder.has_value());
  // Two names are joined with "or", while longer tables are listed after "one of". message leaves
  // out the position that display() adds.
  EXPECT_EQ(folder.error().message, "unknown variant `Folder`, expected `Model` or `Family`");
  const auto status = parse<ClashStatus>(std::string_view(R"({"New":null})"));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, ClashStatus::New);
}

TEST(VariantNames, WritersUseTheNames) {
  EXPECT_EQ(to_json(ClashKind::Clearance, JsonLayout::Compact).value(), R"("clearance")");
  EXPECT_EQ(to_json(RecentFileKind::Family, JsonLayout::Compact).value(), R"("Family")");
  EXPECT_EQ(variant_name(IssueStatus::Processing), "processing");
  EXPECT_EQ(variant_name(LinkChangeKind::Ambiguous), "ambiguous");
  // The round trip ties writing and reading to each other; the literal comparisons above tie names
  // to enumerators.
  for (auto s : {IssueStatus::Draft, IssueStatus::Queued, IssueStatus::Processing,
                 IssueStatus::Applied, IssueStatus::Rejected}) {
    EXPECT_EQ(parse<IssueStatus>(*to_json(s, JsonLayout::Compact)).value(), s);
  }
}

// A fixture enumeration with one variant carrying a tuple (id, title), the way
// a schedule column names a parameter.
struct Column {
  // Index into kColumnNames; id and title are filled by read_param only for index 1.
  std::size_t variant = 0;  // 0 Name, 1 Param
  std::int64_t id = 0;
  std::string title;
};
// The order fixes the indexes: Param is 1, which is the bit set in the 0b10 mask of parse_column.
constexpr std::array<std::string_view, 2> kColumnNames{"Name", "Param"};

// Reads the content of Param as an array of exactly two elements, the id and then the title. The
// reader must stand at the value after the key's colon.
bool read_param(JsonReader& r, Column& out) {
  constexpr std::string_view kTuple = "tuple variant Column::Param";
  if (!r.begin_array(kTuple)) return false;
  JsonReader::Seq seq;
  // Asking for an element before each read catches an array that ends early, with i as the number
  // read so far: [1] ends at i = 1 and reports length 1.
  for (int i = 0; i < 2; ++i) {
    const auto step = r.next_element(seq);
    if (step == JsonReader::Step::Error) return false;
    if (step == JsonReader::Step::End) {
      return r.fail_here(invalid_length_message(static_cast<std::uint64_t>(i),
                                                "tuple variant Column::Param with 2 elements"));
    }
    if (i == 0 ? !r.read_integer(out.id) : !Codec<std::string>::read(r, out.title)) return false;
  }
  // Refuses a third element: for [1,"a",2] both reads succeed and the error comes from here, at
  // the 2 in column 17.
  return r.end_fixed_array();
}

JsonResult<Column> parse_column(std::string_view text) {
  JsonReader r(text);
  Column column;
  // With bit 1 set, the bare string "Name" is complete, while "Param" needs the object form. The
  // callback can ignore the index because no other variant has its bit set.
  const bool ok =
      read_enum_value(r, kColumnNames, 0b10, "tuple variant", column.variant,
                      [&](std::size_t, JsonReader& reader) { return read_param(reader, column); });
  // A failed read skips finish(), so the error returned is the one from the read.
  if (!ok || !r.finish()) return std::unexpected(r.error());
  return column;
}

TEST(VariantNames, VariantWithContent) {
  const auto param = parse_column(R"({"Param":[-7,"Notes"]})");
  ASSERT_TRUE(param.has_value()) << param.error().display();
  EXPECT_EQ(param->variant, 1u);
  EXPECT_EQ(param->id, -7);
  EXPECT_EQ(param->title, "Notes");
  EXPECT_EQ(parse_column(R"("Name")").value().variant, 0u);
  struct Case {
    const char* input;
    const char* error;
  };
  // The bare "Param" does match a name and fails at its closing quote, column 7, for lack of
  // content. 1.5 has the wrong type for the id, while 9223372036854775808 is an integer one above
  // the int64 maximum, so it is reported as an invalid value.
  const Case cases[] = {
      {R"("Param")", "invalid type: unit variant, expected tuple variant at line 1 column 7"},
      {R"({"Param":[1]})",
       "invalid length 1, expected tuple variant Column::Param with 2 elements at line 1 column "
       "12"},
      {R"({"Param":[1,"a",2]})", "trailing characters at line 1 column 17"},
      {R"({"Param":[1.5,"a"]})",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 13"},
      {R"({"Param":[9223372036854775808,"a"]})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 29"},
      {R"({"Param":[1,null]})", "invalid type: null, expected a string at line 1 column 16"},
      {R"({"Param":{}})",
       "invalid type: map, expected tuple variant Column::Param at line 1 column 10"},
  };
  for (const Case& c : cases) {
    const auto column = parse_column(c.input);
    ASSERT_FALSE(column.has_value()) << c.input;
    EXPECT_EQ(column.error().display(), c.error) << c.input;
  }
}

// Internally tagged fixture: {"kind": "Circle", "r": ...} or {"kind": "Rect", "w": ..., "h": ...}.
struct Circle {
  double r = 0;
};
constexpr auto json_record(Tag<Circle>) { return record("Circle", field("r", &Circle::r)); }
struct Rect {
  double w = 0;
  double h = 0;
};
// kind is not listed, so the second pass over the object meets it as an unknown key. A listed
// field that is absent is an error, as the case without h shows.
constexpr auto json_record(Tag<Rect>) {
  return record("Rect", field("w", &Rect::w), field("h", &Rect::h));
}
using Shape = std::variant<Circle, Rect>;
// Must keep the order of the alternatives in Shape, since the callback in parse_shape takes index
// 0 for Circle.
constexpr std::array<std::string_view, 2> kShapeNames{"Circle", "Rect"};

JsonResult<Shape> parse_shape(std::string_view text) {
  JsonReader r(text);
  Shape shape;
  std::size_t index = 0;
  const bool ok =
      read_internally_tagged(r, "kind", kShapeNames, "internally tagged enum Shape", index,
                             [&](std::size_t i, JsonReader& reader) {
                               // Runs after the rewind, with the reader back at the opening brace.
                               // emplace makes the chosen alternative active and returns a
                               // reference to it, so the record is read in place.
                               if (i == 0)
                                 return Codec<Circle>::read(reader, shape.emplace<Circle>());
                               return Codec<Rect>::read(reader, shape.emplace<Rect>());
                             });
  if (!ok || !r.finish()) return std::unexpected(r.error());
  return shape;
}

TEST(VariantNames, InternallyTagged) {
  // The tag stands between the fields: the first pass skips w and h to find it, and both are
  // stored when the object is read again as a Rect.
  const auto rect = parse_shape(R"({"w":2,"kind":"Rect","h":3})");
  ASSERT_TRUE(rect.has_value()) << rect.error().display();
  ASSERT_TRUE(std::holds_alternative<Rect>(*rect));
  EXPECT_EQ(std::get<Rect>(*rect).h, 3.0);
  struct Case {
    const char* input;
    const char* error;
  };
  // All but one of these fail in the first pass or before it. A missing tag is known only at the
  // closing brace, column 7, and a repeated tag is reported at the end of its second key, column
  // 23. The missing h comes from the second pass, once the tag has been accepted.
  const Case cases[] = {
      {R"({"r":1})", "missing field `kind` at line 1 column 7"},
      {R"({"kind":"Square"})",
       "unknown variant `Square`, expected `Circle` or `Rect` at line 1 column 16"},
      {R"({"kind":1})",
       "invalid type: integer `1`, expected variant identifier at line 1 column 9"},
      {R"({"kind":"Circle","kind":"Rect"})", "duplicate field `kind` at line 1 column 23"},
      {R"({"kind":"Rect","w":1})", "missing field `h` at line 1 column 21"},
      {R"([])", "invalid type: sequence, expected internally tagged enum Shape at line 1 column 1"},
  };
  for (const Case& c : cases) {
    const auto shape = parse_shape(c.input);
    ASSERT_FALSE(shape.has_value()) << c.input;
    EXPECT_EQ(shape.error().display(), c.error) << c.input;
  }
}

}  // namespace
}  // namespace dorvek::json
