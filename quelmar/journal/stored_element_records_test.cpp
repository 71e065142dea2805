// An element's stored records read from a file whose partitions are longer
// than the readers' limit for a whole stream (a large project's are): the
// records are found as the scan that located them found them, byte for byte
// the same as under the usual limit.

#include "quelmar/journal/stored_element_records.hpp"

#include <array>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"

namespace quelmar {
namespace {

RvtResult<StoredElementRecords> records_of(std::int64_t id, std::uint64_t max_stream_bytes) {
  ReadLimits limits;
  limits.max_stream_bytes = max_stream_bytes;
  auto file =
      RvtFile::open_path(corpus::corpus_file("2020_revit-elements_v20.rvt").string(), limits);
  if (!file) return fail(file.error());
  return stored_element_records(*file, id);
}

TEST(StoredElementRecords, ReadBeyondTheWholeStreamLimit) {
  // A wall, a material, a 3D view and a level; the two largest partitions
  // (167,600 and 188,070 bytes) hold most of them.
  for (const std::int64_t id : std::array<std::int64_t, 4>{2484, 86, 2473, 1679}) {
    SCOPED_TRACE(id);
    const auto usual = records_of(id, ReadLimits{}.max_stream_bytes);
    ASSERT_TRUE(usual) << usual.error().display();
    EXPECT_FALSE(usual->empty());
    // Above the schema stream (158,389 bytes), below those partitions.
    const auto limited = records_of(id, 160'000);
    ASSERT_TRUE(limited) << limited.error().display();
    EXPECT_EQ(*limited, *usual);
  }
}

}  // namespace
}  // namespace quelmar
