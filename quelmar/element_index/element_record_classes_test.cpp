// Classes of element records looked up by id on a real project: a record of
// each kind the editor names in a reference, an element stored in two
// partitions, ids the file has no element record of, and a file whose
// partitions are longer than the readers' stream limit (a large project's
// are), which the lookup reads as the scan that located the records did.

#include "quelmar/element_index/element_record_classes.hpp"

#include <array>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// The class names of `ids` in the file, read with the given stream limit.
std::map<std::int64_t, std::string> class_names(std::span<const std::int64_t> ids,
                                                std::uint64_t max_stream_bytes) {
  const auto path = corpus::corpus_file("2020_revit-elements_v20.rvt");
  ReadLimits limits;
  limits.max_stream_bytes = max_stream_bytes;
  auto file = RvtFile::open_path(path.string(), limits);
  EXPECT_TRUE(file) << file.error().display();
  if (!file) return {};
  auto table = class_table(*file);
  EXPECT_TRUE(table) << table.error().display();
  auto found = element_record_classes(*file, ids);
  EXPECT_TRUE(found) << found.error().display();
  std::map<std::int64_t, std::string> out;
  if (!table || !found) return out;
  for (const auto& [id, tag] : *found) {
    const ClassDef* def = (*table)->class_def(tag);
    out.emplace(id, def ? def->name : "?");
  }
  return out;
}

TEST(ElementRecordClasses, NameEachRecordsClass) {
  const std::array<std::int64_t, 7> ids = {2484, 2775, 86, 2473, 1679, 9'999'999, -1};
  const std::map<std::int64_t, std::string> expected = {
      {2484, "SWall"},                           // stored in two partitions
      {2775, "SWall"},                           // in three
      {86, "MaterialElem"}, {2473, "DBView3d"},  // in two
      {1679, "Level"},
  };
  EXPECT_EQ(class_names(ids, max_stream_bytes), expected);
  // Above the schema stream (158,389 bytes), below the two largest
  // partitions (167,600 and 188,070), which hold most of these records.
  EXPECT_EQ(class_names(ids, 160'000), expected);
}

}  // namespace
}  // namespace quelmar
