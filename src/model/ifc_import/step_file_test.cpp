/*
 * Checks the STEP text reader from small to large: single values, the decoding of escapes and
 * bytes, then whole files scanned into a table of entities. Value cases go through value_of, which
 * parses from the start of a string. Scan cases mostly go through file_of, which wraps a few
 * statements in a minimal header and DATA section; the others pass a full text because the frame
 * itself is under test. The last tests cover the order, lookup and size of the entity table.
 */
#include "src/model/ifc_import/step_file.hpp"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// The cursor ends with this call, so a caller sees the value but not how much of the text it took.
std::optional<StepValue> value_of(std::string_view text) {
  StepCursor cursor{text, 0};
  return parse_step_value(cursor);
}

// Data that itself holds "ENDSEC;" closes the section before the wrapper's own one does; a test
// below relies on that.
std::optional<StepFile> file_of(std::string_view data, std::string* error = nullptr) {
  const std::string text = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n" + std::string(data) +
                           "\nENDSEC;\nEND-ISO-10303-21;\n";
  return scan_step_entities(text, error);
}

TEST(StepValue, ValueForms) {
  EXPECT_TRUE(value_of("$")->get_if<step::Null>());
  EXPECT_TRUE(value_of("*")->get_if<step::Derived>());
  EXPECT_EQ(value_of("#42")->as_ref(), 42u);
  EXPECT_FALSE(value_of("#"));
  // 4294967296 is 2^32, one more than a 32-bit id can hold: the reference is refused, not wrapped
  // round to #0.
  EXPECT_FALSE(value_of("#4294967296"));
  EXPECT_EQ(value_of("9223372036854775807")->get_if<step::Integer>()->value,
            std::numeric_limits<std::int64_t>::max());
  // One past the largest 64-bit integer: the number is kept as a real instead of failing or
  // wrapping.
  EXPECT_TRUE(value_of("9223372036854775808")->get_if<step::Real>());
  for (const char* real : {"1.E-5", "1e5", "-0.5", "1.", "+.5"})
    EXPECT_TRUE(value_of(real)->get_if<step::Real>()) << real;
  // A second point, an exponent without digits and a sign alone are refused, while "1." above is a
  // complete real.
  for (const char* bad : {"1.2.3", "1.E", "-", "+"}) EXPECT_FALSE(value_of(bad)) << bad;
  // A comma separates items and is no decimal mark, so this is a list of 1 and 5, not the number
  // 1.5.
  const auto comma = value_of("(1,5)");
  ASSERT_EQ(comma->as_list()->size(), 2u);
  EXPECT_EQ((*comma->as_list())[1].as_i64(), 5);
  for (const char* list : {"(1 2 3)", "(1,2,3)", "(1, /* c */ 2 ,3)"})
    EXPECT_EQ(value_of(list)->as_list()->size(), 3u) << list;
  // An empty place ends the list without failing it: the 1 before it stays, the 2 after it is
  // dropped.
  EXPECT_EQ(value_of("(1,,2)")->as_list()->size(), 1u);
  EXPECT_EQ(value_of(".t.")->as_str(), "T");
  EXPECT_EQ(value_of(".t.")->as_logical(), true);
  EXPECT_EQ(value_of(".U.")->as_logical(), std::nullopt);
  // A quoted 'T' is text and gives no logical, although .t. also reads as the string "T".
  EXPECT_EQ(value_of("'T'")->as_logical(), std::nullopt);
  EXPECT_EQ(value_of("FALSE")->as_logical(), false);
  const auto label = value_of("IFCLABEL('x')");
  ASSERT_TRUE(label->get_if<step::Typed>());
  EXPECT_EQ(label->get_if<step::Typed>()->keyword, "IFCLABEL");
  // as_str looks through the type keyword to the string inside it.
  EXPECT_EQ(label->as_str(), "x");
  EXPECT_TRUE(value_of("IFCREAL()")->innermost().get_if<step::Null>());
  EXPECT_FALSE(value_of("é"));  // a character that starts no value is consumed whole
}

TEST(StepValue, Accessors) {
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where rounding to even would give
  // 2 and -2.
  EXPECT_EQ(value_of("2.5")->as_i64(), 3);
  EXPECT_EQ(value_of("-2.5")->as_i64(), -3);
  // Reals beyond the 64-bit range stop at its ends; a plain cast of such a double is undefined in
  // C++.
  EXPECT_EQ(value_of("1e300")->as_i64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(value_of("-1e300")->as_i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(value_of("3")->as_f64(), 3.0);
  EXPECT_EQ(value_of("3")->as_ref(), std::nullopt);  // an integer is no entity id
  StepValue nan = step::Real{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(nan.as_i64(), 0);
}

TEST(StepValue, DeepNestingReadsAsNoneWithoutExhaustingTheStack) {
  const std::string deep(100000, '(');
  EXPECT_TRUE(value_of(deep));  // the outer lists stop where the limit is reached
  const std::string typed = [] {
    std::string t;
    for (int i = 0; i < 100000; ++i) t += "A(";
    return t;
  }();
  EXPECT_TRUE(value_of(typed));
  std::string nested;
  // One list fewer than the limit, so the 7 stands at the level of the limit itself and must still
  // be read. With a limit of 4 the text would be "(((7". The brackets are never closed, and each
  // list still keeps its one item.
  for (std::size_t i = 0; i < kMaxStepNesting - 1; ++i) nested += "(";
  nested += "7";
  const StepValue v = *value_of(nested);
  const StepValue* inner = &v;
  // The checks are ASSERTs because the next step dereferences the list they test.
  for (std::size_t i = 0; i + 1 < kMaxStepNesting; ++i) {
    ASSERT_TRUE(inner->as_list()) << i;
    ASSERT_EQ(inner->as_list()->size(), 1u) << i;
    inner = &(*inner->as_list())[0];
  }
  EXPECT_EQ(inner->as_i64(), 7);
}

TEST(DecodeStepString, Escapes) {
  struct Case {
    const char* raw;
    const char* decoded;
  };
  const Case cases[] = {
      {"it''s", "it's"},
      {"\\X\\E9", "é"},
      {"\\X2\\041F04400438\\X0\\", "При"},
      {"\\X2\\D83D\\X0\\", "\xEF\xBF\xBD"},
      {"\\X2\\D83DDE00\\X0\\", "\xF0\x9F\x98\x80"},
      {"\\X4\\0001F600\\X0\\", "\xF0\x9F\x98\x80"},
      {"\\X4\\0000D800\\X0\\", ""},
      {"\\X4\\123\\X0\\", ""},
      {"\\S\\a", "á"},
      {"a\\\\b", "a\\b"},
      {"\\X2\\0041", "\\X2\\0041"},
      {"\\N\\", "\\N\\"},
      {"\\x2\\0041\\x0\\", "\\x2\\0041\\x0\\"},
      {"\\X\\ZZ", "\\X\\ZZ"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_step_string(c.raw), c.decoded) << c.raw;
}

TEST(DecodeStepText, ByteOrderMarkAndInvalidBytes) {
  const std::string plain = "#1=IFCX('a');";
  std::vector<std::uint8_t> with_bom{0xEF, 0xBB, 0xBF};
  with_bom.insert(with_bom.end(), plain.begin(), plain.end());
  EXPECT_EQ(decode_step_text(with_bom), plain);
  // Three kinds of bad bytes: FF, which no UTF-8 text contains; E2 82, a sequence cut short,
  // replaced by one character; and ED A0 80, an encoded surrogate, replaced byte by byte by three.
  const std::vector<std::uint8_t> invalid{'a', 0xFF, 'b', 0xE2, 0x82, 'c', 0xED, 0xA0, 0x80};
  // The literal is split because a hex escape takes every hex digit after it: "\xBD" directly
  // followed by "b" would be read as one longer escape.
  EXPECT_EQ(decode_step_text(invalid),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ScanStepEntities, StatementsAndTheirEdgeCases) {
  // The id past 32 bits, the missing id, the two-part #5, and #6 and #8 without a bracket give no
  // entity. The junk between #3 and its equals sign is passed over, and a semicolon inside a
  // string or comment does not end a statement.
  const auto file = file_of(
      "#10=IFCWALL('a');\n#10=IFCSLAB('b');\n#0=IFCX();\n#4294967296=IFCX();\n#=IFCX();\n"
      "#7 =  ifcwall  ( 1 );\n#5=(IFCA()IFCB());\n#6=IFCX;\n#1=IFCLABEL('a;b');\n"
      "#2=IFCY(/* ; */ 3);\n#3 junk = IFCZ(.T.);\nnot a statement;\n#8;\n");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 6u);  // 10, 0, 7, 1, 2, 3
  EXPECT_EQ(file->entity(10)->class_name, "IFCSLAB");
  EXPECT_EQ(file->entity(10)->attributes[0].as_str(), "b");
  EXPECT_TRUE(file->entity(0));
  EXPECT_EQ(file->entity(7)->class_name, "IFCWALL");
  ASSERT_EQ(file->entity(7)->attributes.size(), 1u);
  EXPECT_EQ(file->entity(7)->attributes[0].as_i64(), 1);
  EXPECT_EQ(file->entity(1)->attributes[0].as_str(), "a;b");
  EXPECT_EQ(file->entity(2)->attributes[0].as_i64(), 3);
  EXPECT_EQ(file->entity(3)->class_name, "IFCZ");
  EXPECT_FALSE(file->entity(5));
  EXPECT_FALSE(file->entity(6));
}

TEST(ScanStepEntities, TheThreeFailures) {
  // The messages are compared word for word, so the language has to be set first.
  set_current_language(Language::Russian);
  std::string error;
  EXPECT_FALSE(scan_step_entities("hello", &error));
  EXPECT_EQ(error, "Файл не похож на IFC STEP (ISO-10303-21).");
  EXPECT_FALSE(scan_step_entities("ISO-10303-21; HEADER; ENDSEC;", &error));
  EXPECT_EQ(error, "В IFC отсутствует секция DATA;.");
  // Both statements are of forms the scan drops, so the section exists but yields nothing, and
  // that is an error, not an empty file.
  EXPECT_FALSE(file_of("#5=(IFCA()IFCB());\n#6=IFCX;", &error));
  EXPECT_EQ(error, "В IFC не найдено ни одной сущности в секции DATA.");
}

TEST(ScanStepEntities, SectionBoundsArePlainSearches) {
  // "DATA;" in a header string starts the section there.
  const auto early = scan_step_entities(
      "ISO-10303-21;HEADER;FILE_NAME('DATA;');#1=IFCA(1);ENDSEC;DATA;#2=IFCB(2);ENDSEC;", nullptr);
  ASSERT_TRUE(early);
  // The section runs from the quoted "DATA;" to the next "ENDSEC;", which takes in #1 and leaves
  // #2 outside.
  EXPECT_TRUE(early->entity(1));
  EXPECT_FALSE(early->entity(2));
  // "ENDSEC;" in a string ends the section early.
  const auto cut = file_of("#1=IFCA('x');#2=IFCB('ENDSEC;');#3=IFCC(3);");
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->entity(1));
  EXPECT_FALSE(cut->entity(3));
  // An unterminated string takes the rest of the section.
  const auto open = file_of("#1=IFCA(1);#2=IFCB('no end);#3=IFCC(3);");
  ASSERT_TRUE(open);
  // The open string swallows the text of #3, but #2 itself still counts as an entity.
  EXPECT_EQ(open->size(), 2u);
  EXPECT_FALSE(open->entity(3));
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// The table is walked in id order and found by id whatever order and size
// the ids come in: backwards, with gaps, far beyond the entity count (kept
// out of the direct index, so that one huge id costs no memory), repeated
// (the last statement counts), and a small id after a huge one.
TEST(ScanStepEntities, TableOrderAndLookupForAnyIds) {
  auto file = file_of(
      "#4000000000=IFCWALL('far');#7=IFCCARTESIANPOINT((1.,2.));#3=ifcDirection((1.,0.));"
      "#7=IFCCARTESIANPOINT((5.,6.));#100000=IFCPLANE(#3);#1=IFCCARTESIANPOINT((0.,0.));");
  ASSERT_TRUE(file);
  std::vector<std::uint32_t> ids;
  for (const auto& [id, e] : file->entities()) ids.push_back(id);
  // Walked in rising order though written as 4000000000, 7, 3, 7, 100000, 1; the repeated 7
  // appears once.
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 3, 7, 100000, 4000000000u}));
  ASSERT_TRUE(file->entity(4000000000u));
  EXPECT_EQ(file->entity(4000000000u)->class_name, "IFCWALL");
  EXPECT_EQ(file->entity(3)->class_name, "IFCDIRECTION");
  EXPECT_EQ(file->entity(100000)->class_name, "IFCPLANE");
  const auto* repeated = file->entity(7)->attributes.at(0).as_list();
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->at(0).as_f64(), 5.0);
  // One id below the smallest, three in gaps and one just past the largest.
  for (std::uint32_t missing : {0u, 2u, 8u, 99999u, 4000000001u})
    EXPECT_FALSE(file->entity(missing)) << missing;
  // Entities of one class share one name, which outlives the move of the file.
  StepFile moved = std::move(*file);
  // Compares the addresses of the characters, not the text: equal but separate strings would fail
  // here.
  EXPECT_EQ(moved.entity(1)->class_name.data(), moved.entity(7)->class_name.data());
  EXPECT_EQ(moved.entity(1)->class_name, "IFCCARTESIANPOINT");
}

// A file numbered backwards is ordered once, not once per entity.
TEST(ScanStepEntities, ManyEntitiesNumberedBackwards) {
  std::string data;
  constexpr std::uint32_t kCount = 200000;
  // The loop ends when id reaches 0, so the unsigned counter never steps below zero.
  for (std::uint32_t id = kCount; id >= 1; --id)
    data += "#" + std::to_string(id) + "=IFCCARTESIANPOINT((" + std::to_string(id) + ".,0.));";
  const auto file = file_of(data);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), kCount);
  std::uint32_t expected = 1;
  for (const auto& [id, e] : file->entities()) {
    // Ids must run from 1 without a gap, and each point's x equals its id, so a record filed under
    // the wrong id shows up in the next check.
    ASSERT_EQ(id, expected++);
    ASSERT_EQ(e.attributes.at(0).as_list()->at(0).as_f64(), static_cast<double>(id));
  }
  EXPECT_EQ(file->entity(kCount / 2)->attributes.at(0).as_list()->at(0).as_f64(), kCount / 2.0);
}

}  // namespace
}  // namespace dorvek
