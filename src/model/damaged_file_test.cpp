// Damaged copies of a small real project through the editor's open (the
// load job the window and the open tool share): structural damage of the
// compound file refuses the open with the library's text, and a flipped
// byte in a partition member opens the model with the damage named.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/damaged_copy_test_support.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

using damage_testing::DamagedCopy;

// Each test builds damaged copies of one intact file held in memory, writes a copy to a scratch
// folder and loads it through the same call the editor uses. The two tests split the damage by
// outcome: a broken sector chain, a bad directory entry or a cut file must be refused, while one
// flipped byte in a compressed member must still give a model.
class DamagedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
    whole_ =
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt"));
    ASSERT_FALSE(whole_.empty());
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ =
        std::filesystem::temp_directory_path() / ("dorvek_damaged_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  LoadResult open(const damage_testing::Bytes& bytes) const {
    const auto path = folder_ / "copy.rvt";
    {
      // The inner scope closes the stream, so that all bytes are written out before the load reads
      // the file.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    LoadProgress progress;
    return load_model_file(progress, path, load_display_name(path));
  }

  // Matches the text anywhere in the description and takes the first hit. The result refers into
  // `copies`, which must outlive it.
  const DamagedCopy& copy_named(const std::vector<DamagedCopy>& copies, std::string_view start) {
    for (const DamagedCopy& copy : copies)
      if (copy.what.find(start) != std::string::npos) return copy;
    ADD_FAILURE() << "no copy " << start;
    return copies.front();
  }

  damage_testing::Bytes whole_;
  std::filesystem::path folder_;
};

TEST_F(DamagedFile, ABrokenSectorChainRefusesTheOpenWithTheLibrarysText) {
  const auto copies = damage_testing::damaged_copies(whole_);
  ASSERT_FALSE(copies.empty());
  for (const char* damage : {"loops back", "starts past the end"}) {
    const DamagedCopy& copy = copy_named(copies, damage);
    const LoadResult opened = open(copy.bytes);
    ASSERT_FALSE(opened.has_value()) << copy.what << " opened";
    EXPECT_TRUE(opened.error().starts_with("CFB: Stream '")) << copy.what << ": " << opened.error();
  }
  // Cut short anywhere: refused, with a text.
  for (const DamagedCopy& copy : copies) {
    if (!copy.what.starts_with("cut to")) continue;
    const LoadResult opened = open(copy.bytes);
    ASSERT_FALSE(opened.has_value()) << copy.what << " opened";
    EXPECT_FALSE(opened.error().empty()) << copy.what;
  }
}

TEST_F(DamagedFile, AFlippedMemberByteOpensWithTheDamageNamed) {
  // Loading the intact file first shows that damage reported further down comes from the flip.
  const LoadResult clean = open(whole_);
  ASSERT_TRUE(clean.has_value()) << clean.error();
  EXPECT_TRUE(clean->model.damaged_frames.empty());

  // The spread flips keep their default count, so the copy is picked by name. With one member flip
  // the middle member is hit halfway: of 101 members index 50, and at a stored length of 218, byte
  // 10 + 200 / 2 = 110.
  const auto copies = damage_testing::damaged_copies(
      whole_, {.truncations = 0, .member_flips = 1, .other_flips = 0});
  const DamagedCopy& copy = copy_named(copies, "(gzip member) flipped");
  const LoadResult opened = open(copy.bytes);
  ASSERT_TRUE(opened.has_value()) << copy.what << ": " << opened.error();
  // The whole list is compared, so damage reported for a further stream fails too.
  const std::vector<quelmar::StreamDamage> want = {{copy.stream, 1}};
  EXPECT_EQ(opened->model.damaged_frames, want) << copy.what;
}

}  // namespace
}  // namespace dorvek
