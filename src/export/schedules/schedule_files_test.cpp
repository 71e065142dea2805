// The schedule's CSV and XLSX files: the CSV's exact text, and the workbook
// read back by openpyxl and ExcelJS (tests/xlsx_peer), whose cells must be
// the CSV's. Texts with XML's reserved characters, control characters, line
// feeds and bytes that are no UTF-8 must give a workbook both read.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/export/schedules/schedule_csv.hpp"
#include "src/export/schedules/schedule_group_rows.hpp"
#include "src/export/schedules/schedule_xlsx.hpp"
#include "src/i18n/language.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

// The texts below are the Russian ones the files carry in a Russian session.
class RussianTexts : public ::testing::Environment {
 public:
  // Runs once before the first test, so the Cyrillic headings, ИТОГО and the family fallback
  // compared below come out in Russian whatever language the process started with.
  void SetUp() override { set_current_language(Language::Russian); }
};
// A namespace-scope initializer registers the environment before any test runs. Googletest takes
// ownership of the object, so it is not deleted here; the variable exists just to make the call
// happen.
const auto* const russian = ::testing::AddGlobalTestEnvironment(new RussianTexts);

// The parameter id is read for Param columns alone, so 0 serves every other kind.
ScheduleField field(ScheduleFieldKind kind) { return {kind, 0, {}}; }

// A table written out by hand rather than built from a model, so the file writers are tested apart
// from build_schedule. The totals must therefore be kept in step with the rows by hand: 1 + 2
// elements, 12.5 + 3 metres, 0 + 4.25 square metres.
ScheduleTable small_table() {
  ScheduleTable table;
  table.category = "Стены";
  table.columns = {field(ScheduleFieldKind::Family), field(ScheduleFieldKind::Mark),
                   field(ScheduleFieldKind::LengthM), field(ScheduleFieldKind::AreaM2)};
  table.units = {"м²", "м³", 2};
  // The values are cells, ids, count, length, area and volume, in that order. The first row has no
  // area and so an empty area cell, as schedule_quantity_text would give it.
  table.rows = {{{"Стена; наружная", "M\"1\"", "12.50", ""}, {1}, 1, 12.5, 0, 0},
                {{"Стена <b>", "", "3.00", "4.25"}, {2, 3}, 2, 3, 4.25, 0}};
  table.total_count = 3;
  table.total_length_m = 15.5;
  table.total_area_m2 = 4.25;
  return table;
}

TEST(ScheduleCsv, QuotesOnlyWhatWouldBreakTheFieldsAndEndsWithTotals) {
  // The file opens with the UTF-8 byte order mark. The semicolon is the separator, so "Стена;
  // наружная" is quoted; the quotes in M"1" are doubled inside an outer pair, while <b> stays
  // bare.
  EXPECT_EQ(write_schedule_csv(small_table()),
            "\xEF\xBB\xBF"
            "Семейство;Марка;Длина, м;Площадь, м²;Количество\n"
            "\"Стена; наружная\";\"M\"\"1\"\"\";12.50;;1\n"
            "Стена <b>;;3.00;4.25;2\n"
            "ИТОГО;;15.50;4.25;3\n");
  ScheduleTable empty = small_table();
  empty.rows.clear();
  empty.total_count = 0;
  empty.total_length_m = empty.total_area_m2 = 0;
  // A total of zero is written as 0.00, unlike a zero quantity in a row, whose cell is empty.
  EXPECT_EQ(write_schedule_csv(empty),
            "\xEF\xBB\xBF"
            "Семейство;Марка;Длина, м;Площадь, м²;Количество\n"
            "ИТОГО;;0.00;0.00;0\n");
  EXPECT_EQ(csv_field("a\nb"), "\"a\nb\"");
  EXPECT_EQ(csv_field("a\rb"), "\"a\rb\"");
  EXPECT_EQ(csv_field("<&>"), "<&>");
}

TEST(ScheduleCsv, AQuantityInTheFirstColumnShowsItsTotal) {
  // With a length in the first column there is no room for the word ИТОГО: the total takes that
  // cell, so the last line equals the single data line.
  ScheduleTable table = small_table();
  table.columns = {field(ScheduleFieldKind::LengthM)};
  table.rows = {{{"2.00"}, {1}, 1, 2, 0, 0}};
  table.total_count = 1;
  table.total_length_m = 2;
  EXPECT_EQ(write_schedule_csv(table),
            "\xEF\xBB\xBF"
            "Длина, м;Количество\n2.00;1\n2.00;1\n");
}

TEST(TypeSummaryCsv, GroupsByTypeWithLevelsAndMarksInOrder) {
  Model model;
  // Both levels have elevation 0, so their names decide: Этаж 2 comes before Этаж 10, although its
  // id is the higher one.
  model.levels = {{10, "Этаж 10", 0.0}, {11, "Этаж 2", 0.0}};
  model.names = {{500, "Дверь 900"}};
  auto door = [&](ElementId id, ElementId level, std::optional<ParamValue> mark) {
    Element e;
    e.id = id;
    e.ifc = "IFCDOOR";
    e.level = level;
    e.type_id = 500;
    if (mark) e.params.emplace_back(-1001203, *mark);
    model.elements.emplace(id, e);
  };
  // Doors 2 and 3 share the mark A-2, which must appear once, and A-10 must follow A-2 although
  // door 1 is met first.
  door(1, 10, ParamValue{ParamValue::Text{"A-10"}});
  door(2, 11, ParamValue{ParamValue::Text{"A-2"}});
  door(3, 11, ParamValue{ParamValue::Text{"A-2"}});
  // A mark stored as a number is written with four decimals, and 3.5000 sorts ahead of the A marks
  // because the byte of "3" is below that of "A".
  door(4, 10, ParamValue{ParamValue::Double{3.5}});
  // This door sets neither type nor level. Its line in the CSV below still names Этаж 2, which is
  // what the model's level_of_element gives for it.
  Element untyped;
  untyped.id = 5;
  untyped.ifc = "IFCDOOR";
  model.elements.emplace(5, untyped);
  const std::vector<ScheduleGroupRow> rows = group_schedule_by_type(model, "Двери");
  ASSERT_EQ(rows.size(), 2u);
  // Both families read "Системное семейство"; "Дверь" sorts before "—" by its bytes.
  EXPECT_EQ(rows[1].family, "Системное семейство");
  EXPECT_EQ(rows[1].type_name, "\u2014");
  EXPECT_EQ(rows[0].levels, "Этаж 2, Этаж 10");
  EXPECT_EQ(rows[0].marks, "3.5000, A-2, A-10");
  // An id without an element still counts.
  EXPECT_EQ(schedule_group_row(model, 500, {1, 99}).ids.size(), 2u);
  EXPECT_EQ(write_type_summary_csv(model, "Двери"),
            "\xEF\xBB\xBF"
            "Семейство;Тип;Уровни;Марки;Количество\n"
            "Системное семейство;Дверь 900;Этаж 2, Этаж 10;3.5000, A-2, A-10;4\n"
            "Системное семейство;—;Этаж 2;;1\n");
}

// Writes each table's CSV and XLSX and has both peers read them; the
// checker's JSON lines, or why it could not run.
std::string check_with_peers(const std::vector<ScheduleTable>& tables) {
  const std::filesystem::path peer = test_paths::source_dir() / "tests/xlsx_peer";
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dorvek_schedule_files_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string command = "/usr/bin/python3 '" + (peer / "check_schedules.py").string() + "'";
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string stem = (dir / std::to_string(i)).string();
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // checker is started.
    std::ofstream(stem + ".csv", std::ios::binary) << write_schedule_csv(tables[i]);
    auto xlsx = write_schedule_xlsx(tables[i]);
    if (!xlsx) return "not written: " + xlsx.error();
    std::ofstream(stem + ".xlsx", std::ios::binary)
        .write(reinterpret_cast<const char*>(xlsx->data()),
               static_cast<std::streamsize>(xlsx->size()));
    // The command line names the workbook alone; its CSV lies beside it under the same stem.
    command += " '" + stem + ".xlsx'";
  }
  std::string printed;
  // Error output is merged into the pipe, so a Python traceback ends up in the returned text and
  // in the failure message. If the pipe cannot be opened the text stays empty, which the caller's
  // search for the pass count rejects.
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    ::pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  return printed;
}

bool peers_installed() {
  // The file check comes first and short-circuits, so Python is not started when ExcelJS is
  // absent.
  return std::filesystem::exists(test_paths::source_dir() /
                                 "tests/xlsx_peer/node_modules/exceljs/package.json") &&
         std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0;
}

TEST(ScheduleXlsx, OpenpyxlAndExcelJsReadTheCsvsCells) {
  if (!peers_installed())
    GTEST_SKIP()
        << "openpyxl or ExcelJS missing (python3-openpyxl; npm ci --prefix tests/xlsx_peer)";
  ScheduleTable awkward = small_table();
  awkward.rows[0].cells[0] = "A & B < C > D \"E\" 'F'";
  // XML 1.0 allows tab, line feed and 0x7F in text but not 0x07 or 0x1B, so this one cell mixes
  // characters from both groups.
  awkward.rows[1].cells[0] = "tab\there, line\nfeed, bell\x07, escape\x1b, \x7f";
  // The bytes FF and FE occur nowhere in UTF-8, and C3 opens a two-byte sequence that ends here
  // without its second byte.
  awkward.rows[1].cells[1] = "no UTF-8: \xff\xfe\xc3";
  awkward.columns.push_back({ScheduleFieldKind::Param, -1001, "Огнестойкость <EI>"});
  // Each row needs one cell per column, so the added column calls for an added cell.
  for (ScheduleRow& row : awkward.rows) row.cells.push_back("EI 60");
  ScheduleTable wide = small_table();
  // 27 columns: the 27th is AA and the count column AB.
  wide.columns.assign(27, field(ScheduleFieldKind::Comments));
  for (ScheduleRow& row : wide.rows) row.cells.assign(27, "x");
  ScheduleTable empty = small_table();
  empty.rows.clear();
  // Four tables make four workbooks, hence the count of 4 in the expected text.
  const std::string printed = check_with_peers({small_table(), awkward, wide, empty});
  EXPECT_NE(printed.find("4 passed, 0 failed"), std::string::npos) << printed;
}

TEST(ScheduleXlsx, RefusesWhatASheetCannotHold) {
  ScheduleTable table = small_table();
  // A spreadsheet cell holds at most 32767 characters, so this is one too many. The error must
  // name A2, as row 1 holds the headings.
  table.rows[0].cells[0] = std::string(32768, 'x');
  auto refused = write_schedule_xlsx(table);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("A2"), std::string::npos) << refused.error();
  table.rows[0].cells[0] = std::string(32767, 'x');
  EXPECT_TRUE(write_schedule_xlsx(table));
  // A sheet has at most 16384 columns, and the count column added after these makes 16385.
  table.columns.assign(16384, field(ScheduleFieldKind::Comments));
  EXPECT_FALSE(write_schedule_xlsx(table));
}

}  // namespace
}  // namespace dorvek
