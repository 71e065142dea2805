// A grid a project stores twice, its current copy (the partition with the
// greater number) listed first and an older copy that reads as another grid
// listed after it: the open's grids and the grid writers' reading both take
// the current copy alone. Taking every copy listed the grid twice for the
// writers, and the open kept the last one met, the older grid. The records
// are real ones: the source's first two grids, the second one's record
// standing in for the first one's older copy.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/native_grids/grid_records.hpp"
#include "quelmar/native_views/native_views_test_support.hpp"
#include "src/model/document_grids.hpp"

namespace dorvek {
namespace {

using namespace quelmar::views_testing;

constexpr const char* kSource = "2023_Revit_2023.rvt";

// The name the grid writers read from a grid's root.
std::string grid_name(const RealRecord& grid) {
  const quelmar::ArchiveValue* text = grid.root ? grid.root->field("m_text") : nullptr;
  const auto* name = text ? text->get_if<quelmar::av::Str>() : nullptr;
  return name ? name->value : std::string();
}

TEST(StoredTwiceGridCorpus, TheOpenAndTheGridWritersReadTheCurrentCopy) {
  const auto path = quelmar::corpus::corpus_file(kSource);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  const RealSchema& schema = real_schema(kSource);
  auto source = quelmar::RvtFile::open_bytes(quelmar::corpus::read_file_bytes(path));
  ASSERT_TRUE(source.has_value());
  const auto grid_tag = schema.table.tag_of("Grid");
  ASSERT_TRUE(grid_tag.has_value());
  const auto first = first_real_record(
      *source, schema.table, [&](std::int64_t, std::uint16_t tag) { return tag == *grid_tag; });
  ASSERT_TRUE(first.has_value());
  const auto second = first_real_record(
      *source, schema.table,
      [&](std::int64_t id, std::uint16_t tag) { return tag == *grid_tag && id != first->id; });
  ASSERT_TRUE(second.has_value());
  const std::string first_name = grid_name(*first), second_name = grid_name(*second);
  ASSERT_FALSE(first_name.empty());
  ASSERT_NE(first_name, second_name);

  const auto a = static_cast<std::uint64_t>(first->id);
  const auto b = static_cast<std::uint64_t>(second->id);
  const quelmar::RvtFile file =
      stored_twice(schema, {{a, first->body}, {b, second->body}}, {{a, second->body}});

  const DocumentGrids opened = read_document_grids(file, nullptr);
  ASSERT_FALSE(opened.problem.has_value()) << *opened.problem;
  std::vector<std::pair<std::int64_t, std::string>> names;
  for (const auto& [id, grid] : opened.grids) names.emplace_back(id, grid.name);
  EXPECT_EQ(names, (std::vector<std::pair<std::int64_t, std::string>>{{first->id, first_name},
                                                                      {second->id, second_name}}))
      << "the open";

  const auto records = quelmar::read_grid_records(file);
  ASSERT_TRUE(records.has_value()) << records.error().display();
  names.clear();
  for (const quelmar::GridEntry& grid : records->grids) names.emplace_back(grid.id, grid.line.name);
  EXPECT_EQ(names, (std::vector<std::pair<std::int64_t, std::string>>{{first->id, first_name},
                                                                      {second->id, second_name}}))
      << "the grid writers";
  EXPECT_TRUE(records->duplicate_names.empty());
}

}  // namespace
}  // namespace dorvek
