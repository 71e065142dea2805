// A level, a grid and a view plan a project stores twice, their current
// copies (the partition with the greater number) listed first and older
// copies after them: the file report reads each element once, from its
// current copy, as the open's readers do. Taking every copy met listed the
// level and the grid twice; taking the last one met read the older view.
// The records are real ones (the first of each class in a corpus project,
// under its class table); the view's root is re-encoded with its name
// changed, so that the two copies of it differ.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/native_views/file_report.hpp"
#include "quelmar/native_views/native_views_test_support.hpp"

namespace quelmar {
namespace {

using namespace views_testing;

constexpr const char* kSource = "2023_Revit_2023.rvt";

// The first record of `class_name` in the source.
std::optional<RealRecord> first_of_class(const RvtFile& file, const ClassTable& table,
                                         std::string_view class_name) {
  const auto tag = table.tag_of(class_name);
  if (!tag) return std::nullopt;
  return first_real_record(file, table, [&](std::int64_t, std::uint16_t t) { return t == *tag; });
}

Bytes renamed(const ClassTable& table, Object root, const std::string& name) {
  for (ObjectField& f : root.fields)
    if (f.name_text() == "m_viewName") f.value = av::Str{name};
  return body_of(table, root);
}

TEST(StoredTwiceReportCorpus, TheReportReadsEveryElementOnceFromItsCurrentCopy) {
  const auto path = corpus::corpus_file(kSource);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  const RealSchema& schema = real_schema(kSource);
  auto source = RvtFile::open_bytes(corpus::read_file_bytes(path));
  ASSERT_TRUE(source.has_value());
  const auto level = first_of_class(*source, schema.table, "Level");
  const auto grid = first_of_class(*source, schema.table, "Grid");
  const auto view = first_of_class(*source, schema.table, "DBViewPlan");
  ASSERT_TRUE(level && grid && view && view->root);

  // The current copies in the partition listed first, the older ones after.
  ASSERT_EQ(element_id_width(schema.table), 4u);
  const std::vector<RecordSpec> current{
      {static_cast<std::uint64_t>(level->id), level->body},
      {static_cast<std::uint64_t>(grid->id), grid->body},
      {static_cast<std::uint64_t>(view->id), renamed(schema.table, *view->root, "current")}};
  std::vector<RecordSpec> older = current;
  older[2].body = renamed(schema.table, *view->root, "older");
  const RvtFile file = stored_twice(schema, current, older);
  ASSERT_EQ(partition_stream_names(file),
            (std::vector<std::string>{"Partitions/12", "Partitions/5"}))
      << "the older copies are met last";

  const auto report = read_file_report(file);
  ASSERT_TRUE(report.has_value()) << report.error().display();
  const auto levels = collect_level_datum_records(file);
  ASSERT_TRUE(levels.has_value()) << levels.error().display();
  ASSERT_EQ(levels->size(), 1u) << "the open's level reader";

  const auto reported_view = [&]() -> std::vector<std::string> {
    std::vector<std::string> names;
    for (const ReportedView& v : report->views)
      if (v.id == view->id) names.push_back(v.name);
    return names;
  };
  const struct {
    const char* what;
    std::size_t reported;
  } once[] = {
      {"levels", report->levels.size()},
      {"grids", report->grid_names.size() + report->incomplete_grids},
      {"views", report->views.size()},
  };
  for (const auto& c : once) EXPECT_EQ(c.reported, 1u) << c.what;
  EXPECT_EQ(report->levels, *levels) << "the report's level is the open's";
  EXPECT_EQ(reported_view(), std::vector<std::string>{"current"});
  EXPECT_EQ(report->views_in_several_partitions, 0u);
}

}  // namespace
}  // namespace quelmar
