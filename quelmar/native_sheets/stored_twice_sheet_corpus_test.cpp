// A sheet a project stores twice, its current copy (the partition with the
// greater number) listed first and an older copy with another number listed
// after it: the file report, the sheet register and the open's root reader
// all read the current copy, at 1 and 8 threads. Taking the last copy met
// read the older one. The sheet's root is a real one (a corpus sheet under
// its file's class table), re-encoded with its number changed.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/element_index/element_table_test_support.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"
#include "quelmar/native_views/file_report.hpp"
#include "quelmar/native_views/native_views_test_support.hpp"
#include "quelmar/native_views/sheet_census.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

using namespace views_testing;

constexpr const char* kSource = "2023_02-03_OfficeLayout.rvt";

// The root of the source's first sheet.
std::optional<std::pair<std::int64_t, Object>> first_sheet_root(const RvtFile& file,
                                                                const ClassTable& table) {
  auto sheets = read_native_sheets(file);
  if (!sheets || sheets->empty()) return std::nullopt;
  const std::int64_t id = sheets->begin()->first;
  auto record =
      first_real_record(file, table, [&](std::int64_t at, std::uint16_t) { return at == id; });
  if (!record || !record->root) return std::nullopt;
  return std::pair{id, std::move(*record->root)};
}

Bytes numbered(const ClassTable& table, Object root, const std::string& number) {
  for (ObjectField& f : root.fields)
    if (f.name_text() == "m_sheetNumber") f.value = av::Str{number};
  return body_of(table, root);
}

TEST(StoredTwiceSheetCorpus, EveryReaderReadsTheCurrentCopy) {
  const auto path = corpus::corpus_file(kSource);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  const RealSchema& schema = real_schema(kSource);
  auto source = RvtFile::open_bytes(corpus::read_file_bytes(path));
  ASSERT_TRUE(source.has_value());
  const auto sheet = first_sheet_root(*source, schema.table);
  ASSERT_TRUE(sheet.has_value());
  const auto& [id, root] = *sheet;

  const auto copy = [&, id = id](const std::string& number) {
    return std::vector<RecordSpec>{
        {static_cast<std::uint64_t>(id), numbered(schema.table, root, number)}};
  };
  const RvtFile file = stored_twice(schema, copy("A-current"), copy("A-older"));
  ASSERT_EQ(partition_stream_names(file),
            (std::vector<std::string>{"Partitions/12", "Partitions/5"}))
      << "the older copy is met last";

  const auto report = read_file_report(file);
  ASSERT_TRUE(report.has_value()) << report.error().display();
  ASSERT_EQ(report->sheets.size(), 1u);
  EXPECT_EQ(report->sheets[0].number, "A-current") << "file report";

  const auto registered = read_native_sheets(file);
  ASSERT_TRUE(registered.has_value()) << registered.error().display();
  ASSERT_EQ(registered->size(), 1u);
  EXPECT_EQ(registered->begin()->second.sheet.number, "A-current") << "sheet register";
  EXPECT_EQ(registered->begin()->second.layout, report->sheet_layouts[0]);

  for (const int threads : {1, 8}) {
    SheetCensus census(schema.table);
    IfcConversionOptions options;
    options.element_roots = &census;
    bool built = false;
    tbb::task_arena(threads).execute([&] { built = build_ifc_model(file, options).has_value(); });
    ASSERT_TRUE(built) << threads << " threads";
    ASSERT_EQ(census.sheets.size(), 1u) << threads << " threads";
    EXPECT_EQ(census.sheets.begin()->second.number, "A-current") << threads << " threads";
    EXPECT_EQ(census.sheets.begin()->second, report->sheets[0])
        << "open, " << threads << " threads";
  }
}

}  // namespace
}  // namespace quelmar
