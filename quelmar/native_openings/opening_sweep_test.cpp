// Bad input for the readers that take a project's bytes: a file cut short,
// a file whose partition frames were overwritten, and a file past the 2 GiB
// a project may have are each refused with an error, in bounded time, and
// the caller's bytes stay as they were.

#include "quelmar/native_openings/opening_sweep.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/base/limits.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_rect_openings/rect_opening_check.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NativeOpeningBadInput, DamagedFilesAreRefusedAndLeftAsTheyWere) {
  const Bytes stored = corpus::read_file_bytes(corpus::corpus_file("2019_LittleHouse.rvt"));
  ASSERT_FALSE(stored.empty());
  // Every byte of the second half overwritten: the partitions there hold
  // no frame that inflates.
  Bytes overwritten = stored;
  for (std::size_t i = overwritten.size() / 2; i < overwritten.size(); ++i)
    overwritten[i] = static_cast<std::uint8_t>(i * 31 + 7);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"cut short", Bytes(stored.begin(), stored.begin() + stored.size() / 2)},
      {"overwritten frames", overwritten},
      {"no bytes", {}},
  };
  for (const Case& c : cases) {
    const Bytes kept = c.bytes;
    const auto start = std::chrono::steady_clock::now();
    auto rect = verify_native_rect_opening(c.bytes, 128413, 130968, {1, 2, 3, 4, 0});
    EXPECT_FALSE(rect.has_value()) << c.what;
    auto file = RvtFile::open_bytes(c.bytes);
    if (file) {
      auto read = read_native_openings(*file);
      // What still reads is an answer; what does not is an error.
      if (read) {
        for (const OpeningReading& r : *read) EXPECT_GT(r.instance_id, 0) << c.what;
      } else {
        EXPECT_FALSE(read.error().text().empty()) << c.what;
      }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.what;
    EXPECT_TRUE(c.bytes == kept) << c.what;
  }
}

TEST(NativeOpeningBadInput, AFilePastTwoGibibytesIsRefusedBeforeItIsRead) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("quelmar_openings_" + std::to_string(::getpid()) + ".rvt");
  {
    std::ofstream out(path, std::ios::binary);
    out.write("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  }
  std::filesystem::resize_file(path, max_file_bytes + 1);  // sparse: no disk is used
  const auto start = std::chrono::steady_clock::now();
  auto file = RvtFile::open_path(path.string());
  EXPECT_FALSE(file.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quelmar
