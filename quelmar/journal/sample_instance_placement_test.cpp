// The reference rule of the sample placement on one small project: an
// element the instance refers to is taken as this project's only when its
// records are the sample's byte for byte, unless the caller maps it; a
// reference neither rule takes refuses with the element named and nothing
// written.

#include "quelmar/journal/sample_instance_placement.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/sample_instance_test_support.hpp"
#include "quelmar/journal/stored_element_records.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/element_references.hpp"
#include "quelmar/writeback/rename_edit.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

// The id of the first element of class `name` the instance refers to.
std::optional<std::int64_t> referenced_of_class(const RvtFile& file, std::int64_t instance,
                                                std::string_view name) {
  auto table = class_table(file);
  auto records = stored_element_records(file, instance);
  if (!table || !records) return std::nullopt;
  std::set<std::int64_t> refs;
  for (const auto& [kind, record] : *records) {
    auto found = referenced_ids_of_body(**table, record.body, instance);
    if (!found) return std::nullopt;
    refs.insert(found->begin(), found->end());
  }
  for (const std::int64_t id : refs) {
    auto target = stored_element_records(file, id);
    if (target && target->contains(102) && root_class_name(**table, target->at(102).body) == name)
      return id;
  }
  return std::nullopt;
}

TEST(SampleInstancePlacement, TakesOnlyIdenticalOrMappedReferences) {
  const fs::path path = corpus::corpus_file("2020_revit-elements_v20.rvt");
  const fs::path without_family = corpus::corpus_file("2020_revit-walls_v20.rvt");
  if (!fs::exists(path) || !fs::exists(without_family)) GTEST_SKIP() << "corpus files missing";
  auto sample = RvtFile::open_bytes(corpus::read_file_bytes(path));
  ASSERT_TRUE(sample);
  const auto instances = journal_testing::placeable_instances(*sample, 1);
  ASSERT_EQ(instances.size(), 1u);
  const std::int64_t instance = instances.front();
  const auto level = referenced_of_class(*sample, instance, "Level");
  const auto family = referenced_of_class(*sample, instance, "Family");
  ASSERT_TRUE(level && family);

  // The same project with its level renamed: the level's record differs.
  auto renamed = apply_record_edits_with_ids(
      corpus::read_file_bytes(path),
      {rename_record_edit(static_cast<std::uint64_t>(*level), "Уровень образца")}, {});
  ASSERT_TRUE(renamed && renamed->rejected.empty());
  auto project = RvtFile::open_bytes(std::move(renamed->bytes));
  ASSERT_TRUE(project);
  const SampleInstancePlacement plain{instance, {2, 1, 0}, 0, {}};
  auto differs = place_instance_from_sample(*sample, *project, plain);
  ASSERT_FALSE(differs);
  EXPECT_EQ(differs.error().reason(), RvtErrorReason::Refused);
  EXPECT_EQ(differs.error().text(), "sample element " + std::to_string(*level) +
                                        " (Level) differs from this project's element " +
                                        std::to_string(*level));

  // Mapped by the caller (the same level, matched by the plan), it is taken.
  SampleInstancePlacement mapped = plain;
  mapped.id_map = {{*level, *level}};
  auto placed = place_instance_from_sample(*sample, *project, mapped);
  ASSERT_TRUE(placed) << placed.error().display();
  EXPECT_EQ(placed->references.at(*level), *level);
  for (const auto& [from, to] : placed->references) EXPECT_EQ(from, to);

  // A project that never loaded the family.
  auto other = RvtFile::open_bytes(corpus::read_file_bytes(without_family));
  ASSERT_TRUE(other);
  auto missing = place_instance_from_sample(*sample, *other, plain);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "sample element " + std::to_string(*family) +
                                        " (Family) has no counterpart in this project");

  // An instance the sample does not hold is the same-file writer's refusal.
  auto absent = place_instance_from_sample(*sample, *project, {INT32_MAX - 7, {1, 0, 0}, 0, {}});
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().text(),
            "prototype " + std::to_string(INT32_MAX - 7) + " is not a model element");
}

}  // namespace
}  // namespace quelmar
