// Every corpus project's schedules as a user saves them: each category's
// CSV and XLSX with the default columns, and the itemized schedules of
// walls, floors, roofs, windows and doors. openpyxl and ExcelJS
// (tests/xlsx_peer) must read every workbook and find the CSV's cells.
// The itemized schedules list one row per element, so their row counts are
// checked against the file's own census of those records: floors, roofs and
// windows must agree in every file; walls and doors do not yet (the editor
// model leaves some wall and door records out), and the files that differ
// are named. A file the editor does not open is skipped with its reason.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_report.hpp"
#include "src/export/schedules/schedule_csv.hpp"
#include "src/export/schedules/schedule_xlsx.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

struct Counted {
  const char* census;    // the census line's name
  const char* category;  // the schedule's category label
  bool must_agree;
};
constexpr Counted kCounted[] = {{"walls", "Стены", false},
                                {"floors", "Перекрытия", true},
                                {"roofs", "Крыши", true},
                                {"windows", "Окна", true},
                                {"doors", "Двери", false}};

void save(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's own census of those records, read again from the file: the
// editor model keeps what it places, not every record.
std::map<std::string, std::uint64_t> census_of(const Model& model) {
  std::map<std::string, std::uint64_t> out;
  if (!model.source_file) return out;
  auto report = quelmar::model_file_report(*model.source_file);
  if (!report) return out;
  for (const quelmar::CensusCheck& check : report->census) out[check.what] = check.listed;
  return out;
}

TEST(ScheduleFilesCorpus, EveryWorkbookReadsAsItsCsvAndCountsMatchTheCensus) {
  const auto names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::Russian);
  const std::filesystem::path peer = test_paths::source_dir() / "tests/xlsx_peer";
  const bool peers = std::filesystem::exists(peer / "node_modules" / "exceljs" / "package.json") &&
                     std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") == 0;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("dorvek_schedule_corpus_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> workbooks;
  std::map<std::string, std::uint64_t> rows_total, census_total;
  std::map<std::string, std::vector<std::string>> differing;
  std::size_t projects = 0;
  for (const std::string& name : names) {
    if (!name.ends_with(".rvt")) continue;
    LoadProgress progress;
    LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
    if (!loaded) {
      std::printf("%s: not opened: %s\n", name.c_str(), loaded.error().c_str());
      continue;
    }
    const Model& model = loaded->model;
    ++projects;
    const ScheduleUnits units = schedule_units_of(model.pro_data.units);
    auto write = [&](const ScheduleTable& table, const std::string& stem) {
      const std::string csv = write_schedule_csv(table);
      auto xlsx = write_schedule_xlsx(table);
      ASSERT_TRUE(xlsx) << name << " " << table.category << ": " << xlsx.error();
      save(dir / (stem + ".csv"), csv);
      save(dir / (stem + ".xlsx"),
           std::string_view(reinterpret_cast<const char*>(xlsx->data()), xlsx->size()));
      workbooks.push_back((dir / (stem + ".xlsx")).string());
    };
    const std::string project = std::to_string(projects);
    std::size_t k = 0;
    for (const std::string& category : distinct_category_names(model))
      write(build_schedule(model, category, default_schedule_config(), units),
            project + "_" + std::to_string(k++));
    const std::map<std::string, std::uint64_t> census = census_of(model);
    for (const Counted& counted : kCounted) {
      ScheduleConfig itemized = default_schedule_config();
      itemized.itemize_every_instance = true;
      const ScheduleTable table = build_schedule(model, counted.category, itemized, units);
      write(table, project + "_items_" + counted.census);
      const auto listed = census.find(counted.census);
      ASSERT_NE(listed, census.end()) << name << ": no census of " << counted.census;
      rows_total[counted.census] += table.rows.size();
      census_total[counted.census] += listed->second;
      if (table.rows.size() == listed->second) continue;
      differing[counted.census].push_back(name + " (" + std::to_string(table.rows.size()) + " of " +
                                          std::to_string(listed->second) + ")");
      if (counted.must_agree)
        ADD_FAILURE() << name << ": " << table.rows.size() << " " << counted.census
                      << " in the schedule, " << listed->second << " in the file";
    }
  }
  for (const Counted& counted : kCounted) {
    std::printf("%s: %llu schedule rows, %llu records in %zu projects\n", counted.census,
                static_cast<unsigned long long>(rows_total[counted.census]),
                static_cast<unsigned long long>(census_total[counted.census]), projects);
    for (const std::string& file : differing[counted.census])
      std::printf("  %s differ: %s\n", counted.census, file.c_str());
  }
  if (peers && !workbooks.empty()) {
    std::string command = "/usr/bin/python3 '" + (peer / "check_schedules.py").string() + "'";
    for (const std::string& path : workbooks) command += " '" + path + "'";
    std::string printed;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
      char buffer[8192];
      while (std::fgets(buffer, sizeof buffer, pipe)) {
        const std::string line = buffer;
        printed += line;
        if (line.find("\"problems\": []") == std::string::npos && line.starts_with("{"))
          ADD_FAILURE() << line;
      }
      ::pclose(pipe);
    }
    const std::string summary = std::to_string(workbooks.size()) + " passed, 0 failed";
    EXPECT_NE(printed.find(summary), std::string::npos) << printed.substr(0, 4000);
    std::printf("%zu workbooks read by openpyxl and ExcelJS\n", workbooks.size());
  } else {
    std::printf("openpyxl or ExcelJS missing: %zu workbooks written, not read back\n",
                workbooks.size());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
