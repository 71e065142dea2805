// The Navisworks XML and CSV exports, checked as other programs read them:
// xmllint for well-formed XML, our own import for the round trip, Python's
// csv module for the table.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/clash_review/clash_csv_export.hpp"
#include "src/clash_review/navis_xml_export.hpp"
#include "src/clash_review/navis_xml_import.hpp"
#include "src/export/csv_text/csv_field.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Two elements, ids 4 and 9; id 77, used by one fixture row, is left out on purpose so that the
// exports meet an unknown element. The model name holds every character that XML text and a quoted
// attribute must escape except the apostrophe, and the pipe's name holds the quote and the
// semicolon that force CSV quoting.
Model sample_model() {
  Model model;
  model.name = "Office & <Co> \"1\"";
  Element pipe(4, {});
  pipe.ifc = "IFCPIPESEGMENT";
  pipe.name = "Труба \"50\"; сталь";
  Element beam(9, {});
  beam.ifc = "IFCBEAM";
  beam.name = "Балка";
  model.elements[4] = pipe;
  model.elements[9] = beam;
  // Elevations are in feet like the clash points: z = 12 lies 2 ft above the second level, which
  // the table shows as "+0.61 м".
  model.levels = {{0, "Этаж 1", 0.0}, {1, "Этаж 2", 10.0}};
  return model;
}

// Builds a hit in feet. The zone is always 0.1 x 0.2 x 0 ft around the point, so every CSV row
// shows "30x61x0": 0.1 * 304.8 = 30.48 and 0.2 * 304.8 = 60.96, rounded to whole millimetres.
quelmar::ClashHit hit(std::int64_t a, std::int64_t b, quelmar::ClashKind kind, double depth,
                      double gap, quelmar::Vec3 point) {
  // The empty braces give the fields their defaults, so whatever is not set below does not vary
  // between runs.
  quelmar::ClashHit h{a, b, {}};
  h.fields.kind = kind;
  h.fields.depth = depth;
  h.fields.distance = gap;
  h.fields.point = point;
  h.fields.zone_min = {point[0] - 0.05, point[1] - 0.1, point[2]};
  h.fields.zone_max = {point[0] + 0.05, point[1] + 0.1, point[2]};
  return h;
}

// Runs a shell command and returns what it printed, with stderr folded into stdout so that a
// tool's complaint appears in the failed comparison.
std::string run_tool(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    // A tool that fails without printing still yields a non-empty text, so a test that expects ""
    // notices it.
    if (status != 0) out += "\nexit status " + std::to_string(status);
  }
  return out;
}

// Writes the text to a file in the temporary directory and returns its path; the caller removes
// it. The process id in the name keeps test processes running side by side apart, while a second
// call with the same name in one process overwrites the first file.
fs::path write_temp(std::string_view name, std::string_view text) {
  const fs::path file =
      fs::temp_directory_path() /
      ("dorvek_clash_export_" + std::to_string(::getpid()) + "_" + std::string(name));
  // Binary mode keeps the bytes as exported, "\r\n" included. The stream is a temporary that is
  // destroyed at the end of this statement, so the file is flushed and closed before a tool opens
  // it.
  std::ofstream(file, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  return file;
}

// Four rows and their reviews, shared by the export tests. The rows cover each clash kind once, a
// group that returns after another row, an empty group and a group of spaces only.
struct Fixture {
  Model model = sample_model();
  ClashReviewMap reviews;
  std::vector<ClashExportRow> rows;
  Fixture() {
    // Row 0 names its pair as 9, 4 while its review is stored under 4, 9, so finding the review
    // depends on the key ignoring the order. Rows 0, 2 and 3 are the same pair and differ by kind.
    rows = {
        {"Конфликт #1", "A", hit(9, 4, quelmar::ClashKind::Hard, 0.5, 0, {1, 2, 3})},
        {"Конфликт <2>", "", hit(4, 77, quelmar::ClashKind::Clearance, 0, 0.1, {-1, 0.5, 12})},
        {"Конфликт #3", "A", hit(4, 9, quelmar::ClashKind::Inside, 0, 0, {0, 0, 0})},
        {"Конфликт #4", "   ", hit(4, 9, quelmar::ClashKind::Duplicate, 0.01, 0, {3, 3, 3})},
    };
    // Row 2 (Inside) and row 1 (Clearance with 77) get no record, so both must be exported as New.
    reviews[make_clash_key(4, 9, ClashKind::Hard)] = {
        ClashStatus::Approved,
        true,
        "petrov",
        "07.03 14:05",
        {{"Office", "ivanov", false, "Сдвинуть & проверить", "07.03 13:00"},
         {"Office", "kim", true, "ok; \"done\"", "07.03 14:00"}}};
    // Another kind of the same pair: its review must not leak into the Hard row.
    reviews[make_clash_key(4, 9, ClashKind::Duplicate)].status = ClashStatus::Active;
  }
};

// With no rows the test type falls to "hard" and the results element is still written. The
// tolerance is given in millimetres and written in metres with four decimals: 2.0 becomes 0.0020.
// The whole document is compared, so any change of layout or indentation shows here.
TEST(NavisXmlExportTest, EmptyTestDocument) {
  const Model model = sample_model();
  EXPECT_EQ(
      export_navisworks_clash_xml(model, "T", 2.0, {}, {}),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<exchange units=\"m\">\n"
      "  <batchtest name=\"Office &amp; &lt;Co&gt; &quot;1&quot;\" internal_name=\"DORVEK\">\n"
      "    <clashtests>\n"
      "      <clashtest name=\"T\" test_type=\"hard\" status=\"ok\" tolerance=\"0.0020\">\n"
      "        <clashresults>\n"
      "        </clashresults>\n"
      "      </clashtest>\n"
      "    </clashtests>\n"
      "  </batchtest>\n"
      "</exchange>\n");
  EXPECT_EQ(xml_escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
}

// Lengths go out in metres with four decimals, the depth as a negative distance and the gap as a
// positive one: 0.5 ft deep is -0.1524, a gap of 0.1 ft is 0.0305.
TEST(NavisXmlExportTest, ResultBlocksGroupsAndNumbers) {
  const Fixture f;
  const std::string xml =
      export_navisworks_clash_xml(f.model, "Трубы ↔ Балки", 2.0, f.rows, f.reviews);
  // The done mark has no place of its own in this format and becomes the first comment, written by
  // the marker, ahead of the real ones. Element 9 comes first because the export follows the hit's
  // own order, not the sorted key.
  const std::string first_block =
      "          <clashgroup name=\"A\" status=\"active\">\n"
      "            <clashresults>\n"
      "              <clashresult name=\"Конфликт #1\" status=\"approved\" distance=\"-0.1524\">\n"
      "                <clashpoint>\n"
      "                  <pos3f x=\"0.3048\" y=\"0.6096\" z=\"0.9144\"/>\n"
      "                </clashpoint>\n"
      "                <comments>\n"
      "                  <comment><user>petrov</user><body>Сделано (07.03 14:05)</body></comment>\n"
      "                  <comment><user>ivanov</user><body>Сдвинуть &amp; "
      "проверить</body></comment>\n"
      "                  <comment><user>kim</user><body>ok; &quot;done&quot;</body></comment>\n"
      "                </comments>\n"
      "                <clashobjects>\n"
      "                  <clashobject>\n"
      "                    <objectattribute><name>Element "
      "ID</name><value>9</value></objectattribute>\n"
      "                    <layer>Балки</layer>\n"
      "                    <smarttags>\n"
      "                      <smarttag><name>Item Name</name><value>Балка</value></smarttag>\n"
      "                      <smarttag><name>Item Source File</name><value>Office &amp; &lt;Co&gt; "
      "&quot;1&quot;.rvt</value></smarttag>\n"
      "                    </smarttags>\n"
      "                  </clashobject>\n";
  EXPECT_NE(xml.find(first_block), std::string::npos) << xml;
  EXPECT_NE(xml.find("test_type=\"hard\""), std::string::npos) << "the first row's kind";
  // The third row (group A again) joins the first group; the blank and the
  // spaces-only groups are written bare, each on its own.
  const auto pos = [&](std::string_view s) { return xml.find(s); };
  // Position shows membership: result #3 must begin before the first group closes. Were it
  // missing, find would return npos, the greatest value, and the comparison would fail. A zero
  // depth keeps its minus sign, hence "-0.0000".
  EXPECT_LT(pos("name=\"Конфликт #3\" status=\"new\" distance=\"-0.0000\""),
            pos("            </clashresults>\n          </clashgroup>"));
  // The line break and the ten spaces are part of the check: a result inside a group is indented
  // by fourteen, so this text matches only one written directly under the test's results.
  EXPECT_NE(pos("\n          <clashresult name=\"Конфликт &lt;2&gt;\" status=\"new\" "
                "distance=\"0.0305\">"),
            std::string::npos);
  // The status comes from the record stored for the Duplicate kind, not from the Approved one of
  // the same pair. The distance is 0.01 * 0.3048 = 0.003048, written as -0.0030.
  EXPECT_NE(
      pos("\n          <clashresult name=\"Конфликт #4\" status=\"active\" distance=\"-0.0030\">"),
      std::string::npos);
  EXPECT_EQ(xml.find("clashgroup name=\"   \""), std::string::npos);
  // An id the model lacks: "Элемент" and an empty name.
  EXPECT_NE(pos("<value>77</value></objectattribute>\n                <layer>Элемент</layer>\n"
                "                <smarttags>\n"
                "                  <smarttag><name>Item Name</name><value></value></smarttag>"),
            std::string::npos);
}

// Checks the file twice: an independent parser must accept it, and our import must give back the
// rows, within the four decimals that the file keeps.
TEST(NavisXmlExportTest, XmllintAcceptsAndImportReadsBack) {
  const Fixture f;
  const std::string xml =
      export_navisworks_clash_xml(f.model, "Проверка <1>", 2.0, f.rows, f.reviews);
  const fs::path file = write_temp("roundtrip.xml", xml);
  // With --noout xmllint prints nothing for a well-formed document, so any output at all is a
  // failure.
  EXPECT_EQ(run_tool("xmllint --noout " + file.string()), "");
  fs::remove(file);

  auto tests =
      import_navisworks_clash_xml({reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()});
  ASSERT_TRUE(tests) << tests.error();
  // Asserted rather than expected, since the next line indexes the list; the result count below
  // guards the loop in the same way.
  ASSERT_EQ(tests->size(), 1u);
  const ImportedClashTest& test = (*tests)[0];
  EXPECT_EQ(test.name, "Проверка <1>");
  // Written as 0.0020 m and read back as 2 mm, so the unit change must cancel out.
  EXPECT_NEAR(test.tolerance_mm, 2.0, 1e-9);
  // Written grouped: A's rows first, then the bare ones.
  const std::size_t order[] = {0, 2, 1, 3};
  ASSERT_EQ(test.results.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const ClashExportRow& row = f.rows[order[i]];
    const ImportedClashResult& back = test.results[i];
    EXPECT_EQ(back.name, row.name);
    // Blank groups go out without a clash group and come back outside one.
    const bool bare = row.group.find_first_not_of(' ') == std::string_view::npos;
    EXPECT_EQ(back.group, bare ? std::string_view() : row.group) << row.name;
    // The ids return in the order of the row (9, 4 for row 0), not sorted as in the review key.
    EXPECT_EQ(back.hit.a, row.hit.a);
    EXPECT_EQ(back.hit.b, row.hit.b);
    // Row 2 has no record, so New is expected there although the same pair is Approved as Hard.
    EXPECT_EQ(back.status, clash_status_of(f.reviews, clash_key_of(row.hit))) << row.name;
    for (int k = 0; k < 3; ++k) {
      // Compared in metres, because that is the unit that was rounded: four decimals allow an
      // error of half the last digit, 0.00005.
      EXPECT_NEAR(back.hit.fields.point[k] * 0.3048, row.hit.fields.point[k] * 0.3048, 0.00005);
    }
  }
  std::vector<std::string> texts;
  for (const ClashComment& c : test.results[0].comments) texts.push_back(c.text);
  // The done mark returns as an ordinary first comment, with its time inside the text.
  EXPECT_EQ(texts, (std::vector<std::string>{"Сделано (07.03 14:05)", "Сдвинуть & проверить",
                                             "ok; \"done\""}));
  // The layer is read back as the category, and the source file is the model name with ".rvt"
  // added.
  EXPECT_EQ(test.results[0].element_a.category, "Балки");
  EXPECT_EQ(test.results[0].element_a.name, "Балка");
  EXPECT_EQ(test.results[0].element_a.source_file, "Office & <Co> \"1\".rvt");
}

// The test type follows the first row, here the only one: Inside gives "hard_conservative", where
// the mixed rows of the other tests start with Hard and give "hard".
TEST(NavisXmlExportTest, InsideGoesOutAsHardConservative) {
  const Fixture f;
  const ClashExportRow inside[] = {f.rows[2]};
  const std::string xml = export_navisworks_clash_xml(f.model, "T", 2.0, inside, f.reviews);
  EXPECT_NE(xml.find("test_type=\"hard_conservative\""), std::string::npos);
  auto tests =
      import_navisworks_clash_xml({reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()});
  ASSERT_TRUE(tests);
  // The kind is part of the review key, so a hit read back this way looks up the Hard review of
  // its pair and not the Inside one.
  EXPECT_EQ((*tests)[0].results[0].hit.fields.kind, quelmar::ClashKind::Hard)
      << "Navisworks has no Inside test; the review bundle keeps the kind";
}

// Reads the table with Python and returns it as JSON, one array per row, so that the test compares
// fields and not quoting. A failed assertion in the script comes back as its traceback and shows
// up in the comparison.
std::string python_csv_rows(const std::string& csv) {
  const fs::path file = write_temp("table.csv", csv);
  // The script stands in double quotes for the shell, so it uses only single quotes itself. It
  // requires the byte-order mark in the raw bytes, then lets utf-8-sig drop it, as it would
  // otherwise stick to the first header. The empty newline argument leaves line ends to the csv
  // module, and ensure_ascii=False keeps Cyrillic readable.
  const std::string out = run_tool(
      "/usr/bin/python3 -c \"import csv,json,sys\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "assert raw.startswith(b'\\xef\\xbb\\xbf'), 'no byte-order mark'\n"
      "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), "
      "delimiter=';'))\n"
      "sys.stdout.write(json.dumps(rows, ensure_ascii=False))\" " +
      file.string());
  fs::remove(file);
  return out;
}

TEST(ClashCsvExportTest, PythonReadsOneRowPerClash) {
  const Fixture f;
  std::vector<ClashListRow> list;
  for (const ClashExportRow& r : f.rows) {
    // Both report descriptions are absent, as for the own run, so categories and names must come
    // from the model.
    list.push_back(
        {std::string(r.name), std::string(r.group), std::nullopt, std::nullopt, r.hit, 0});
  }
  list[1].group.clear();
  // The rows take the same path as the list on screen: list rows to export rows to text. An empty
  // group is filled with the two categories, "Инженерные системы ↔ Элемент", while the group of
  // spaces stays as it is.
  const std::string csv =
      export_clash_csv("Тест;1", f.model, clash_export_rows(f.model, list), f.reviews);
  // The last row ends with a line break too.
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  // The raw strings use the delimiter j wherever the text contains a parenthesis followed by a
  // quote, which would end a plain raw string early.
  const std::string header =
      R"j(["Тест", "Группа", "Конфликт", "Тип", "Статус", "Сделано", "Кто отметил", "Глубина/Зазор (мм)", )j"
      R"j("Зона dX×dY×dZ (мм)", "Объём (дм³)", "Уровень и оси", "X (м)", "Y (м)", "Z (м)", "ID 1", )j"
      R"("Категория 1", "Тип 1", "ID 2", "Категория 2", "Тип 2", "Комментарии"])";
  // Depth and gap share one column, in millimetres and without a sign: 0.5 ft is 152.4, a gap of
  // 0.1 ft is 30.5. A clash exactly at its level shows no offset. The done mark has columns of its
  // own, so unlike in the XML it is not repeated among the comments, which are joined by " | ".
  EXPECT_EQ(
      python_csv_rows(csv),
      "[" + header + ", " +
          R"j(["Тест;1", "A", "Конфликт #1", "Жёсткое", "Согласована", "Да", "petrov", "152.4", )j"
          R"j("30x61x0", "0.00", "Этаж 1 (+0.91 м)", "0.305", "0.610", "0.914", "9", "Балки", "Балка", )j"
          R"j("4", "Инженерные системы", "Труба \"50\"; сталь", )j"
          R"j("ivanov: Сдвинуть & проверить | kim: ok; \"done\""], )j"
          R"j(["Тест;1", "Инженерные системы ↔ Элемент", "Конфликт <2>", "Зазор", "Новая", "Нет", "", "30.5", )j"
          R"j("30x61x0", "0.00", "Этаж 2 (+0.61 м)", "-0.305", "0.152", "3.658", "4", "Инженерные системы", )j"
          R"j("Труба \"50\"; сталь", "77", "Элемент", "", ""], )j"
          R"j(["Тест;1", "A", "Конфликт #3", "Внутри", "Новая", "Нет", "", "0.0", "30x61x0", )j"
          R"j("0.00", "Этаж 1", "0.000", "0.000", "0.000", "4", "Инженерные системы", "Труба \"50\"; сталь", )j"
          R"("9", "Балки", "Балка", ""], )"
          R"j(["Тест;1", "   ", "Конфликт #4", "Дубликат", "Активная", "Нет", "", "3.0", )j"
          R"j("30x61x0", "0.00", "Этаж 1 (+0.91 м)", "0.914", "0.914", "0.914", "4", "Инженерные системы", )j"
          R"j("Труба \"50\"; сталь", "9", "Балки", "Балка", ""]])j");
  // Without rows the table is still the byte-order mark and the header line. Here the raw text is
  // compared, which also pins the separator and the unquoted headers.
  EXPECT_EQ(export_clash_csv("T", f.model, {}, f.reviews),
            "\xEF\xBB\xBF" +
                std::string(R"j(Тест;Группа;Конфликт;Тип;Статус;Сделано;Кто отметил;)j") +
                "Глубина/Зазор (мм);Зона dX×dY×dZ (мм);Объём (дм³);Уровень и оси;X (м);Y (м);Z (м);"
                "ID 1;Категория 1;Тип 1;ID 2;Категория 2;Тип 2;Комментарии\r\n");
}

TEST(ClashCsvExportTest, FieldsAndUnmarkedReviews) {
  struct Case {
    const char* text;
    const char* field;
  };
  // A field is quoted only when it holds the separator, a quote or a line-break character, a lone
  // "\r" included; quotes inside are doubled.
  const Case cases[] = {{"", ""},
                        {"plain", "plain"},
                        {"a;b", "\"a;b\""},
                        {"say \"hi\"", "\"say \"\"hi\"\"\""},
                        {"two\nlines", "\"two\nlines\""},
                        {"cr\r", "\"cr\r\""}};
  for (const Case& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;

  // Marked done, then unmarked: "Нет", and still the last marker's name.
  Fixture f;
  // The fixture's record is changed in place, so the status and the marker's name remain from
  // before.
  f.reviews[make_clash_key(4, 9, ClashKind::Hard)].done = false;
  const std::vector<ClashCsvRow> rows = {{"n", "g", f.rows[0].hit, "loc"}};
  const std::string csv = export_clash_csv("T", f.model, rows, f.reviews);
  // Status, done and marker are neighbouring columns, so one search checks all three: unmarking
  // must not lower the Approved status.
  EXPECT_NE(csv.find(";Согласована;Нет;petrov;"), std::string::npos) << csv;
}

}  // namespace
}  // namespace dorvek
