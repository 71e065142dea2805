// Where a model's review history lives and who the open document is.

#include "src/review_issues/review_store.hpp"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>
#include <unistd.h>

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own and points DORVEK_REVIEW_DIR into it, so the
// user's own histories are not touched. Only "project" is created: "reviews" is left out, so that
// a test can see whether opening makes it or can put something else in its place.
class ReviewStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("dorvek_review_store_" + std::to_string(::getpid()));
    fs::create_directories(dir / "project");
    ::setenv("DORVEK_REVIEW_DIR", (dir / "reviews").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DORVEK_REVIEW_DIR");
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(ReviewStoreTest, EverySpellingOfOneFileNamesOneHistory) {
  // SHA-256 of "DORVEK review path v1", a zero byte and the path (python3 hashlib).
  EXPECT_EQ(review_file_key("/проекты/Дом.rvt"),
            "22e05575d6c8302d79ff6ef2477cc73d955bb0e8f1e8636f93928629d600b3dc");
  const fs::path model = dir / "project" / "a.rvt";
  std::ofstream(model) << "x";
  const auto plain = ReviewStore::open(model, new_document_token());
  // The token differs from the one above, so equal model ids also show that it plays no part in
  // the key of a document with a path.
  const auto dotted = ReviewStore::open(dir / "project" / ".." / "project" / "a.rvt", "t");
  ASSERT_TRUE(plain && dotted);
  EXPECT_EQ(plain->model_id(), dotted->model_id());
  EXPECT_EQ(plain->path, dir / "reviews" / (plain->model_id() + ".json"));
  EXPECT_TRUE(plain->database.issues.empty());
  EXPECT_FALSE(fs::exists(plain->path));  // nothing is written by opening
}

TEST_F(ReviewStoreTest, UntitledDocumentsAreKeyedByTheirTokenAndTokensDiffer) {
  const std::string first = new_document_token();
  const std::string second = new_document_token();
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.starts_with(std::to_string(::getpid()) + "-"));
  const auto store = ReviewStore::open(std::nullopt, first);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->model_id(), "unsaved-" + first);
  EXPECT_EQ(store->document_token, first);
}

TEST_F(ReviewStoreTest, ADamagedHistoryIsRefusedAndReloadKeepsTheLastGoodCopy) {
  auto store = ReviewStore::open(std::nullopt, "7-1-0");
  ASSERT_TRUE(store);
  // Opening did not create the folder, and the stream below cannot write without it.
  fs::create_directories(store->path.parent_path());
  std::ofstream(store->path) << "{not json";
  const auto again = ReviewStore::open(std::nullopt, "7-1-0");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("Cannot read review history from ")) << again.error();
  // The failed read must not reach `database`: the id checked next comes from the copy loaded
  // before the damage.
  EXPECT_FALSE(store->reload());
  EXPECT_EQ(store->model_id(), "unsaved-7-1-0");
}

// Histories no editor wrote: each is refused with the reading text, none is
// replaced by the refusal, and the oversized one is refused before it is
// read (a process that tried would hold the whole file in memory).
TEST_F(ReviewStoreTest, HistoriesNoEditorWroteAreRefusedAndLeftAsTheyAre) {
  auto store = ReviewStore::open(std::nullopt, "7-1-0");
  ASSERT_TRUE(store);
  fs::create_directories(store->path.parent_path());
  // A history the loader accepts is the starting point, so each case below differs from it by one
  // defect.
  ASSERT_TRUE(save_review_history(store->path, store->database));
  const std::string good = [&] {
    std::ifstream in(store->path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const struct {
    const char* what;
    std::function<void(std::ofstream&)> write;
  } cases[] = {
      {"truncated", [&](std::ofstream& out) { out << good.substr(0, good.size() / 2); }},
      {"not UTF-8",
       [&](std::ofstream& out) {
         // The byte 0xff occurs nowhere in valid UTF-8. It takes the place of the `u` in the model
         // id, so the length and the JSON structure stay as they were.
         std::string text = good;
         text.replace(text.find("unsaved-"), 1, "\xff");
         out << text;
       }},
      {"100 MB",
       [&](std::ofstream& out) {
         // Cuts the closing brace and line end, which are put back after 100 blocks of 1 MiB of
         // spaces. The text remains well-formed JSON of over 104,857,600 bytes, so only its size
         // can be the ground for refusal.
         out << good.substr(0, good.size() - 2);
         const std::string spaces(1 << 20, ' ');
         for (int i = 0; i < 100; ++i) out << spaces;
         out << "}\n";
       }},
  };
  for (const auto& c : cases) {
    {
      // The inner scope closes the stream, so all bytes are in the file before its size is taken.
      std::ofstream out(store->path, std::ios::binary | std::ios::trunc);
      c.write(out);
    }
    const auto size = fs::file_size(store->path);
    const auto opened = ReviewStore::open(std::nullopt, "7-1-0");
    ASSERT_FALSE(opened) << c.what;
    EXPECT_TRUE(opened.error().starts_with("Cannot read review history from " +
                                           store->path.string() + ": "))
        << c.what << ": " << opened.error();
    EXPECT_EQ(fs::file_size(store->path), size) << c.what;
  }
}

TEST_F(ReviewStoreTest, AReviewDirectoryThatIsAFileIsRefused) {
  std::ofstream(dir / "reviews") << "a file";
  const auto store = ReviewStore::open(std::nullopt, "7-1-0");
  // Both outcomes are accepted: the loader may refuse the path at once, or treat the history as
  // missing, in which case creating the folder in lock must fail.
  if (store) {
    // Opening reads nothing; the first change needs the folder.
    const auto held = store->lock();
    ASSERT_FALSE(held);
    EXPECT_FALSE(held.error().empty());
  } else {
    EXPECT_FALSE(store.error().empty());
  }
  // "a file" is six bytes long.
  EXPECT_EQ(fs::file_size(dir / "reviews"), 6u) << "the file was replaced";
}

}  // namespace
}  // namespace dorvek
