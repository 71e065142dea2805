// Reading Navisworks clash reports as people hand them to us: English and
// Russian wording, UTF-16 with a byte-order mark, CDATA, comments, files cut
// off mid-tag, every unit, capitalised names, and markup that a strict XML
// parser would refuse.

#include "src/clash_review/navis_xml_import.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Feet in a metre, 1 / 0.3048. The reader gives lengths in feet, so expected values written in
// metres are multiplied by it; the millimetre cases use the same ratio as 1 / 304.8.
constexpr double kFtPerM = 3.280839895013123;
// Compared as a whole string, so any change to the reader's wording has to be made here too.
constexpr std::string_view kNoTests = "В XML-файле не найдены проверки Navisworks (<clashtest>).";

// A view of the caller's characters, not a copy: the text must outlive the span. The length comes
// from the view, so NUL bytes inside the text are kept.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// For reports that must read. A failure is recorded with the reader's message but does not stop
// the test: the caller gets an empty vector, which is why callers check the size before they
// index.
std::vector<ImportedClashTest> read(std::string_view text) {
  auto tests = import_navisworks_clash_xml(bytes_of(text));
  EXPECT_TRUE(tests) << (tests ? "" : tests.error());
  return tests ? std::move(*tests) : std::vector<ImportedClashTest>{};
}

// A report as Navisworks writes it, in English.
constexpr std::string_view kEnglishReport = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE exchange [ <!ENTITY evil "boom"> ]>
<exchange xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" units="m" filename="Office.nwd">
  <batchtest name="Office" internal_name="Office">
    <clashtests>
      <clashtest name="Трубы vs Балки" test_type="hard" status="ok" tolerance="0.0100">
        <clashresults>
          <clashgroup name="Этаж 1" status="active"><clashresults>
          <clashresult name="Clash1" guid="x" href="a.jpg" status="active" distance="-0.0500">
            <description>Hard</description>
            <clashpoint><pos3f x="1.0000" y="2.0000" z="-3.0000"/></clashpoint>
            <createddate><date year="2024" month="1" day="2"/></createddate>
            <comments>
              <comment id="1" status="active"><user>ivanov</user><body>Move &amp; check</body></comment>
              <comment><user></user><body>  no author  </body></comment>
              <comment><user>x</user><body>   </body></comment>
            </comments>
            <clashobjects>
              <clashobject>
                <objectattribute><name>Element ID</name><value>#345</value></objectattribute>
                <layer>Уровень 1</layer>
                <pathlink><node>File</node><node>Office.rvt</node><node>Трубы</node><node>Труба 50</node></pathlink>
                <smarttags>
                  <smarttag><name>Item Name</name><value>Pipe Type</value></smarttag>
                  <smarttag><name>Item Type</name><value>ignored: name already set</value></smarttag>
                  <smarttag><name>Item Source File</name><value>Other.nwc</value></smarttag>
                </smarttags>
              </clashobject>
              <clashobject>
                <smarttag><name>Element ID</name><value>ID: 1 234</value></smarttag>
              </clashobject>
            </clashobjects>
          </clashresult>
          </clashresults></clashgroup>
          <clashresult name="Clash2" status="Approved" distance="-0.5">
            <clashpoint><pos3f x="0" y="0" z="0"/></clashpoint>
          </clashresult>
        </clashresults>
      </clashtest>
    </clashtests>
  </batchtest>
</exchange>
)";

// One report with a result inside a group and one after it, so that values taken from the file and
// the defaults for absent parts are checked side by side.
TEST(NavisXmlImportTest, EnglishReport) {
  const auto tests = read(kEnglishReport);
  ASSERT_EQ(tests.size(), 1u);
  const ImportedClashTest& test = tests[0];
  EXPECT_EQ(test.name, "Трубы vs Балки");
  // The tolerance is converted on its own: 0.0100 in a file in metres is 10 mm, not feet like the
  // other lengths.
  EXPECT_NEAR(test.tolerance_mm, 10.0, 1e-9);
  ASSERT_EQ(test.results.size(), 2u);

  const ImportedClashResult& r = test.results[0];
  EXPECT_EQ(r.name, "Clash1");
  EXPECT_EQ(r.group, "Этаж 1");
  EXPECT_EQ(r.status, ClashStatus::Active);
  ASSERT_EQ(r.comments.size(), 2u) << "a blank body is not a comment";
  // The source is a fixed text rather than the file's name, the done flag is false and the time
  // empty. The body's &amp; is already decoded.
  EXPECT_EQ(r.comments[0], (ClashComment{"Navisworks XML", "ivanov", false, "Move & check", ""}));
  // An empty user element gets this fallback author, and the spaces around the body are trimmed.
  EXPECT_EQ(r.comments[1].author, "Navisworks");
  EXPECT_EQ(r.comments[1].text, "no author");

  // The value is "#345": the sign before the digits does not make the id unreadable.
  EXPECT_EQ(r.element_a.id, 345);
  EXPECT_EQ(r.element_a.category, "Уровень 1") << "the layer comes before the path";
  // The path's last node gives the name. The later "Item Name" and "Item Type" tags find it set
  // and do not replace it.
  EXPECT_EQ(r.element_a.name, "Труба 50") << "the path link came before the smart tags";
  // Taken from the path link as well; "Other.nwc" in the later smart tag does not override it.
  EXPECT_EQ(r.element_a.source_file, "Office.rvt");
  // From "ID: 1 234": the words before the number are passed over and the space between the digits
  // does not end it.
  EXPECT_EQ(r.element_b.id, 1234);
  // Differs from the default "Элемент" checked below, which stays only when the result has no
  // clash object at all.
  EXPECT_EQ(r.element_b.category, "") << "a clash object without a layer has no category";

  EXPECT_EQ(r.hit.a, 345);
  EXPECT_EQ(r.hit.b, 1234);
  EXPECT_EQ(r.hit.fields.kind, quelmar::ClashKind::Hard);
  // In this hard test a negative distance is a penetration: -0.05 m becomes a depth of about 0.164
  // ft, and the distance field stays 0.
  EXPECT_NEAR(r.hit.fields.depth, 0.05 * kFtPerM, 1e-12);
  EXPECT_EQ(r.hit.fields.distance, 0);
  EXPECT_NEAR(r.hit.fields.point[2], -3 * kFtPerM, 1e-12);
  // The zone reaches 0.5 ft from the point although half the depth is only about 0.082 ft. In the
  // second result the depth is 1.64 ft and the zone reaches 0.82 ft, half of it, so both the small
  // and the large case are held.
  EXPECT_NEAR(r.hit.fields.zone_max[0] - r.hit.fields.point[0], 0.5, 1e-12);

  const ImportedClashResult& r2 = test.results[1];
  // The group's end tag came before this result, so the name "Этаж 1" must not carry over.
  EXPECT_EQ(r2.group, "") << "outside every group";
  EXPECT_EQ(r2.status, ClashStatus::Approved) << "status read case-blind in Latin";
  EXPECT_NEAR(r2.hit.fields.depth, 1.6404199475, 1e-9);
  EXPECT_NEAR(r2.hit.fields.zone_max[1], 0.82020997375, 1e-9);
  EXPECT_EQ(r2.element_a, ImportedClashElement{}) << "no clash objects: the default element";
  EXPECT_EQ(r2.element_a.category, "Элемент");
  EXPECT_EQ(r2.hit.b, 0);
}

// The same kind of report in Russian wording, in capitals and in UTF-16.
constexpr std::string_view kRussianReport = R"(<?xml version="1.0" encoding="UTF-16"?>
<EXCHANGE UNITS="MM">
<!-- отчёт Navisworks, русская версия -->
<ClashTests><ClashTest Name="Зазоры ОВ" Test_Type="Зазор, проверка зазора" Tolerance='50'>
  <ClashGroup><ClashResults>
  <ClashResult Name="Конфликт1" Status=" проверена " Distance="+25">
    <ClashPoint><Pos3f X="1000" Y="-2000" Z="3e3"></Pos3f></ClashPoint>
    <Comments><Comment><User><![CDATA[Пётр & <Ко>]]></User><Body>Ок &#1087;&#x440;&#X438;</Body></Comment></Comments>
    <ClashObjects><ClashObject>
      <SmartTags>
        <SmartTag><Name>код элемента</Name><Value>  77 </Value></SmartTag>
        <SmartTag><Name>КАТЕГОРИЯ</Name><Value>upper-case Cyrillic key matches nothing</Value></SmartTag>
        <SmartTag><Name>категория</Name><Value>Воздуховоды</Value></SmartTag>
        <SmartTag><Name>имя</Name><Value>Воздуховод 200</Value></SmartTag>
        <SmartTag><Name>файл</Name><Value>ОВ.rvt</Value></SmartTag>
      </SmartTags>
    </ClashObject></ClashObjects>
  </ClashResult>
  </ClashResults></ClashGroup>
</ClashTest></ClashTests></EXCHANGE>)";

// Encodes a test report as UTF-16 with its byte-order mark in front. The input must be well-formed
// UTF-8: continuation bytes are read without a check that they are there.
std::vector<std::uint8_t> utf16(std::string_view utf8, bool little_endian) {
  std::vector<std::uint8_t> out =
      little_endian ? std::vector<std::uint8_t>{0xFF, 0xFE} : std::vector<std::uint8_t>{0xFE, 0xFF};
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0;
    // The lead byte gives the length of the sequence: below 0x80 one byte, below 0xE0 two, below
    // 0xF0 three, otherwise four.
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte; each continuation byte then adds six more. For "П",
    // D0 9F, that is 0x10, then 0x10 << 6 | 0x1F = 0x41F.
    c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    // Code points above U+FFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600, whose upper
    // bits give D83D and whose lower ten bits give DE00.
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  // The byte order here has to agree with the mark written at the start, or the reader would swap
  // every unit.
  for (char16_t u : units) {
    const std::uint8_t lo = u & 0xFF, hi = u >> 8;
    if (little_endian) {
      out.push_back(lo);
      out.push_back(hi);
    } else {
      out.push_back(hi);
      out.push_back(lo);
    }
  }
  return out;
}

// Reads one report as plain UTF-8, UTF-8 with a mark and UTF-16 in both byte orders, and expects
// the same result each time. The text declares UTF-16 in all four, so the bytes decide the
// encoding and the declaration does not.
TEST(NavisXmlImportTest, RussianReportInEveryEncoding) {
  std::vector<std::uint8_t> bom8 = {0xEF, 0xBB, 0xBF};
  bom8.insert(bom8.end(), kRussianReport.begin(), kRussianReport.end());
  const std::vector<std::uint8_t> encodings[] = {
      std::vector<std::uint8_t>(kRussianReport.begin(), kRussianReport.end()), bom8,
      utf16(kRussianReport, true), utf16(kRussianReport, false)};
  for (const auto& bytes : encodings) {
    auto tests = import_navisworks_clash_xml(bytes);
    ASSERT_TRUE(tests) << tests.error();
    ASSERT_EQ(tests->size(), 1u);
    const ImportedClashTest& test = (*tests)[0];
    EXPECT_EQ(test.name, "Зазоры ОВ");
    EXPECT_NEAR(test.tolerance_mm, 50.0, 1e-9);
    ASSERT_EQ(test.results.size(), 1u);
    const ImportedClashResult& r = test.results[0];
    // The default is for a group that is open but unnamed; a result outside every group has an
    // empty string instead.
    EXPECT_EQ(r.group, "Группа") << "a group without a name";
    // Read from " проверена ": the spaces around a status are ignored.
    EXPECT_EQ(r.status, ClashStatus::Reviewed);
    // The type is "Зазор, проверка зазора". Its capitalised first word would not match, since
    // Cyrillic case is not folded, but the lower-case "зазора" further on does.
    EXPECT_EQ(r.hit.fields.kind, quelmar::ClashKind::Clearance);
    // "+25" reads as 25, so a leading plus is accepted. In a clearance test it is a gap: 25 mm is
    // about 0.082 ft, and the depth stays 0.
    EXPECT_NEAR(r.hit.fields.distance, 25 / 304.8, 1e-12);
    EXPECT_EQ(r.hit.fields.depth, 0);
    EXPECT_NEAR(r.hit.fields.point[0], 1000 / 304.8, 1e-9);
    EXPECT_NEAR(r.hit.fields.point[1], -2000 / 304.8, 1e-9);
    // The file has "3e3", so exponents are read: 3000 mm.
    EXPECT_NEAR(r.hit.fields.point[2], 3000 / 304.8, 1e-9);
    ASSERT_EQ(r.comments.size(), 1u);
    EXPECT_EQ(r.comments[0].author, "Пётр & <Ко>") << "CDATA is taken as it stands";
    // The last three letters are numeric references, one decimal and two hexadecimal, with a small
    // and a capital x.
    EXPECT_EQ(r.comments[0].text, "Ок при");
    EXPECT_EQ(r.element_a.id, 77);
    // The tag with the capitalised key stands first in the file and must be passed over, leaving
    // the lower-case one to set the category.
    EXPECT_EQ(r.element_a.category, "Воздуховоды");
    EXPECT_EQ(r.element_a.name, "Воздуховод 200");
    EXPECT_EQ(r.element_a.source_file, "ОВ.rvt");
  }
}

// Each case reads a small report and checks the unit through a coordinate and a depth, and the
// tolerance apart from them, because it comes out in millimetres.
TEST(NavisXmlImportTest, UnitsAndTolerances) {
  struct Case {
    const char* units;  // null: no attribute
    const char* tolerance;
    double feet_per_unit;
    double tolerance_mm;
  };
  // A negative tolerance loses its sign, so -3 mm gives 3, while 0 is raised to 0.1. An unreadable
  // one gives 2 mm whatever the unit. A unit that is not recognised falls back to metres, so "1"
  // with "centimeters" becomes 1000 mm and not 10.
  const Case cases[] = {
      {nullptr, "0.002", kFtPerM, 2.0},
      {"m", "0.002", kFtPerM, 2.0},
      {"mm", "2", 1 / 304.8, 2.0},
      {"mm", "0", 1 / 304.8, 0.1},  // at least 0.1
      {"mm", "-3", 1 / 304.8, 3.0},
      {"cm", "1", 0.03280839895013123, 10.0},
      {"centimeters", "1", kFtPerM, 1000.0},  // spelled out: not a known unit, metres
      {"ft", "1", 1.0, 304.8},
      {"Feet", "1", 1.0, 304.8},
      {"in", "1", 1.0 / 12, 25.4},
      {"inches", "1", 1.0 / 12, 25.4},
      {" mm", "1", kFtPerM, 1000.0},  // not trimmed
      {"mm", "abc", 1 / 304.8, 2.0},  // unreadable: missing
      {"mm", " 2", 1 / 304.8, 2.0},   // numbers are not trimmed
      {"mm", "inf", 1 / 304.8, 2.0},
  };
  for (const Case& c : cases) {
    std::string text = "<exchange";
    // A null leaves the attribute out altogether, which is a different input from an empty or
    // unknown unit.
    if (c.units) text += std::string(" units=\"") + c.units + "\"";
    text += std::string("><clashtest tolerance=\"") + c.tolerance +
            "\"><clashresult distance=\"-1\"><pos3f x=\"2\"/></clashresult></clashtest></exchange>";
    const auto tests = read(text);
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_NEAR(tests[0].tolerance_mm, c.tolerance_mm, 1e-9) << text;
    ASSERT_EQ(tests[0].results.size(), 1u);
    // The point has x = 2 and the distance is -1, so in millimetres the point lies at 2 / 304.8 ft
    // and the depth is 1 / 304.8 ft.
    EXPECT_NEAR(tests[0].results[0].hit.fields.point[0], 2 * c.feet_per_unit, 1e-12) << text;
    EXPECT_NEAR(tests[0].results[0].hit.fields.depth, c.feet_per_unit, 1e-12) << text;
  }
}

// Type and status are independent, so each row tests one wording of both. Words that are not
// recognised give Hard and New.
TEST(NavisXmlImportTest, TestTypesAndStatuses) {
  struct Case {
    const char* test_type;
    const char* status;
    quelmar::ClashKind kind;
    ClashStatus parsed;
  };
  // Case is folded for Latin letters only: "REVIEWED" matches, but "Активные" and "Согласована"
  // fall back to New and "Дубликаты" to Hard. Both spellings of "подтверждённые", with ё and with
  // е, are accepted.
  const Case cases[] = {
      {"hard", "new", quelmar::ClashKind::Hard, ClashStatus::New},
      {"hard_conservative", "active", quelmar::ClashKind::Hard, ClashStatus::Active},
      {" Clearance ", "Активные", quelmar::ClashKind::Clearance, ClashStatus::New},
      {"duplicate", "resolved", quelmar::ClashKind::Duplicate, ClashStatus::Resolved},
      {"дубликаты", "исправленные", quelmar::ClashKind::Duplicate, ClashStatus::Resolved},
      {"Дубликаты", "исправлена", quelmar::ClashKind::Hard,
       ClashStatus::Resolved},  // Cyrillic capital
      {"inside", "подтверждённые", quelmar::ClashKind::Inside, ClashStatus::Approved},
      {"внутренние", "подтвержденные", quelmar::ClashKind::Inside, ClashStatus::Approved},
      {"зазор", "согласована", quelmar::ClashKind::Clearance, ClashStatus::Approved},
      {"hard", "Согласована", quelmar::ClashKind::Hard, ClashStatus::New},  // Cyrillic capital
      {"", "проверенные", quelmar::ClashKind::Hard, ClashStatus::Reviewed},
      {"hard", "REVIEWED", quelmar::ClashKind::Hard, ClashStatus::Reviewed},
      {"hard", "done", quelmar::ClashKind::Hard, ClashStatus::New},
  };
  for (const Case& c : cases) {
    // The same status stands on a self-closed result and on one with an end tag. Only the second
    // may be counted, so the size check below expects one result and not two.
    const std::string text = std::string("<clashtest test_type=\"") + c.test_type +
                             "\"><clashresult status=\"" + c.status +
                             "\" distance=\"0.1\"/><clashresult status=\"" + c.status +
                             "\" distance=\"0.1\"></clashresult></clashtest>";
    const auto tests = read(text);
    ASSERT_EQ(tests.size(), 1u);
    ASSERT_EQ(tests[0].results.size(), 1u) << "a self-closed result opens nothing";
    EXPECT_EQ(tests[0].results[0].hit.fields.kind, c.kind) << c.test_type;
    EXPECT_EQ(tests[0].results[0].status, c.parsed) << c.status;
  }
}

TEST(NavisXmlImportTest, EntityDecoding) {
  struct Case {
    const char* text;
    const char* decoded;
  };
  // A name runs from '&' to the next ';', wherever that is. In "x & y;&lt;" the first name is "
  // y", which is unknown and stays as written; decoding goes on after its ';' and turns &lt; into
  // '<'. Decoded text is not scanned again, so "&amp;lt;" ends as "&lt;".
  const Case cases[] = {
      {"plain", "plain"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&#65;&#x41;&#X41;&#+65;", "AAAA"},
      {"a&#xD800;b", "ab"},        // a surrogate vanishes
      {"a&#;b&#x;c", "abc"},       // no digits
      {"a&#x110000;b", "ab"},      // beyond Unicode
      {"a&#99999999999;b", "ab"},  // overflow
      {"a&#12a;b", "ab"},          // malformed
      {"&nbsp;&;", "&nbsp;&;"},    // other names stay
      {"a & b", "a & b"},          // no ';' after it
      {"&amp;lt;", "&lt;"},        // single pass
      {"x & y;&lt;", "x & y;<"},   // the next ';' closes the name
      {"&#128512;", "\U0001F600"},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_unescape(c.text), c.decoded) << c.text;
}

// Holds the leniency that real reports depend on. Making the tokenizer stricter would turn many of
// these cases into errors.
TEST(NavisXmlImportTest, LenientMarkup) {
  struct Case {
    const char* behaviour;
    const char* text;
    std::vector<std::string> tests;  // names of the tests read; empty: the error
    // Results in the first test read. Left at 0 where the list is empty, since the error branch
    // does not look at it.
    std::size_t results_of_first = 0;
  };
  // Where a report is cut off, the tests already closed must survive and the open one must not
  // appear. A self-closed test or result opens nothing, so the cut-off case with <clashresult/>
  // expects no results. "</ CLASHTEST junk>" still closes its test: the space before the name, its
  // case and the words after it do not matter.
  const Case cases[] = {
      {"results outside every test", "<clashresult name='a'></clashresult>", {}},
      {"only a self-closed test", "<exchange><clashtest name='a'/></exchange>", {}},
      {"a test without results", "<clashtest name='a'></clashtest>", {"a"}, 0},
      {"no markup at all", "hello", {}},
      {"empty", "", {}},
      {"cut off inside a tag keeps closed tests",
       "<clashtest name='a'><clashresult/></clashtest><clashtest name='b'><clashres",
       {"a"}},
      {"cut off inside a quoted value",
       "<clashtest name='a'></clashtest><clashtest name='b",
       {"a"}},
      {"cut off inside a comment", "<clashtest name='a'></clashtest><!-- <clashtest>", {"a"}},
      {"cut off inside CDATA", "<clashtest name='a'></clashtest><![CDATA[ </clashtest>", {"a"}},
      {"cut off inside a declaration", "<clashtest name='a'></clashtest><?xml", {"a"}},
      {"an unclosed test is dropped", "<clashtest name='a'><clashresult></clashresult>", {}},
      {"unquoted first value: no attributes",
       "<clashtest name=a tolerance='1'></clashtest>",
       {"Проверка XML"}},
      {"'>' inside quotes does not end the tag",
       "<clashtest name='a > b'><clashresult name=\"x>y\"></clashresult></clashtest>",
       {"a > b"},
       1},
      {"a new test discards an unclosed one",
       "<clashtest name='a'><clashtest name='b'></clashtest>",
       {"b"}},
      {"end names are not matched to start names",
       "<clashtest name='a'><clashresult><foo></bar></clashresult></clashtest>",
       {"a"},
       1},
      {"DOCTYPE entities stay unexpanded",
       "<!DOCTYPE x [<!ENTITY e 'boom'>]><clashtest name='&e;'></clashtest>",
       {"&e;"}},
      {"unknown elements are skipped",
       "<clashtest name='a'><foo><clashresult/></foo><clashresult></clashresult></clashtest>",
       {"a"},
       1},
      {"end tags read their first word", "<clashtest name='a'></ CLASHTEST junk>", {"a"}},
      {"empty tags are ignored", "<><clashtest name='a'></></clashtest>", {"a"}},
  };
  for (const Case& c : cases) {
    auto tests = import_navisworks_clash_xml(bytes_of(c.text));
    // An empty list stands for the error. Such a case ends here, because there is no value to
    // compare names with.
    if (c.tests.empty()) {
      ASSERT_FALSE(tests) << c.behaviour;
      EXPECT_EQ(tests.error(), kNoTests) << c.behaviour;
      continue;
    }
    ASSERT_TRUE(tests) << c.behaviour;
    std::vector<std::string> names;
    for (const auto& t : *tests) names.push_back(t.name);
    EXPECT_EQ(names, c.tests) << c.behaviour;
    // A successful read holds at least one test, so the first can be indexed.
    EXPECT_EQ((*tests)[0].results.size(), c.results_of_first) << c.behaviour;
  }
}

// A decimal comma, a NaN, a number too large for a double and a doubled sign. Each must count as
// absent instead of being read in part: "1,5" does not become 1.
TEST(NavisXmlImportTest, UnreadableNumbersCountAsMissing) {
  const auto tests = read(
      "<clashtest tolerance='x'><clashresult distance='1,5'><pos3f x='nan' y='1e400' z='--1'/>"
      "</clashresult></clashtest>");
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].tolerance_mm, 2.0);
  const auto& f = tests[0].results[0].hit.fields;
  EXPECT_EQ(f.depth, 0);
  EXPECT_EQ(f.point, (quelmar::Vec3{0, 0, 0}));
  // A NaN or infinity that got through would spread into the zone around the point, so its bounds
  // are checked too.
  EXPECT_TRUE(std::isfinite(f.zone_min[0]));
}

TEST(NavisXmlImportTest, Utf16WithoutMarkReadsAsUtf8WithReplacements) {
  // "<clashtest>" in UTF-16 LE without a mark: NUL bytes between the
  // letters, so no tag name reads as clashtest.
  const std::vector<std::uint8_t> bytes = utf16("<clashtest name='a'></clashtest>", true);
  // Drops the two mark bytes and leaves only the UTF-16 units.
  auto tests = import_navisworks_clash_xml(std::span(bytes).subspan(2));
  ASSERT_FALSE(tests);
  EXPECT_EQ(tests.error(), kNoTests);
  // Invalid UTF-8 inside a value becomes U+FFFD, the rest reads.
  auto bad = import_navisworks_clash_xml(bytes_of("<clashtest name='a\xff'></clashtest>"));
  ASSERT_TRUE(bad);
  EXPECT_EQ((*bad)[0].name, "a\uFFFD");
  // An unpaired surrogate in UTF-16 too; an odd last byte is ignored.
  std::vector<std::uint8_t> lone = utf16("<clashtest name='", true);
  // Bytes 00 D8 are the unit D800 in little-endian order, a high surrogate. The quote that follows
  // is no low surrogate, so the unit stays unpaired.
  lone.push_back(0x00);
  lone.push_back(0xD8);
  const auto tail = utf16("'></clashtest>", true);
  // Skips the second mark, which would otherwise stand inside the attribute value.
  lone.insert(lone.end(), tail.begin() + 2, tail.end());
  // A single byte cannot form a UTF-16 unit.
  lone.push_back(0x41);
  auto read_lone = import_navisworks_clash_xml(lone);
  ASSERT_TRUE(read_lone);
  EXPECT_EQ((*read_lone)[0].name, "\uFFFD");
}

TEST(NavisXmlImportTest, DeepAndUnclosedReports) {
  // A million open groups and a comment that never ends: both read to the
  // end without running out of stack or starting over at every byte.
  std::string deep = "<clashtest name='a'>";
  // The groups are never closed, so they are all still open when the test's end tag arrives. That
  // tag must close the test all the same.
  for (int i = 0; i < 1'000'000; ++i) deep += "<clashgroup>";
  deep += "</clashtest>";
  // Every dash could begin the closing "-->". A reader that looked for the end afresh from each
  // one would take time growing with the square of the length.
  std::string comment = "<clashtest name='b'></clashtest><!--" + std::string(20'000'000, '-');
  EXPECT_EQ(read(deep).size(), 1u);
  EXPECT_EQ(read(comment).size(), 1u);
}

}  // namespace
}  // namespace dorvek
