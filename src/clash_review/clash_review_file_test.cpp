// The per-model review file and the exchange bundle: its name, the order it
// is written in, what a load keeps, and the import merge, which must never
// lose or repeat anything.

#include "src/clash_review/clash_review_file.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/python_reading.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Views the text's own storage without copying, so the text must outlive the use of the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives each test its own clean folder path and a known author name. SetUp removes leftovers but
// does not create the folder, so a test that writes a file by hand must first create it or save
// through the code under test.
class ClashReviewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("USERNAME", "ivanov", 1);
    // The process id keeps test processes that run at the same time apart; tests within one
    // process share the path and rely on the removals.
    dir = fs::temp_directory_path() / ("dorvek_clash_file_" + std::to_string(::getpid()));
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Pins the exact names, because any change to the hashed text would make a model look for its
// saved reviews under another file name.
TEST(ClashReviewFileNameTest, HashesNameAndPath) {
  // Digests from Python's hashlib.
  EXPECT_EQ(clash_review_file_name("Проект", std::nullopt), "f45edf0068510853.json");
  // The same model name as above, now with a path, must lead to a different file.
  EXPECT_EQ(clash_review_file_name("Проект", fs::path("/home/a/Проект.rvt")),
            "977bc6666e1a5e60.json");
  // A path that is not UTF-8 hashes with U+FFFD in place of the bad byte.
  EXPECT_EQ(clash_review_file_name("Office", fs::path("/tmp/\xff.rvt")), "ac9427bd766fe1bc.json");
  // Only the folder's name is checked, since what lies above it depends on the user's data folder.
  EXPECT_EQ(clash_review_path("Проект", std::nullopt).parent_path().filename(), "clashes");
}

TEST_F(ClashReviewFileTest, BundleIsSortedAndReadByPython) {
  ClashReviewMap reviews;
  // The ids are given high first, so the key has to swap them to 12 and 40.
  reviews[make_clash_key(40, 12, ClashKind::Clearance)] = {
      ClashStatus::Resolved,
      true,
      "petrov",
      "07.03 14:05",
      {{"Office", "petrov", false, "Сдвинуть \"трубу\"", "07.03 13:00"}}};
  // Added second but expected first, as -7 sorts before 12. Only the status is set, which is why
  // the expected text shows the other fields of this record empty or false.
  reviews[make_clash_key(3, -7, ClashKind::Hard)].status = ClashStatus::Active;
  const ReviewBundle bundle = build_review_bundle("Office", reviews);
  EXPECT_EQ(bundle.author, "ivanov");
  ASSERT_EQ(bundle.entries.size(), 2u);
  EXPECT_EQ(bundle.entries[0].a, -7);
  EXPECT_EQ(bundle.entries[1].a, 12) << "stored as lo, hi";
  EXPECT_EQ(bundle.entries[1].b, 40);
  EXPECT_EQ(
      json::python_json_reading(write_clash_review_bundle_json(bundle)),
      R"({"author":"ivanov","entries":[{"a":-7,"b":3,"kind":"hard","record":{"comments":[],)"
      R"("done":false,"done_at":"","done_by":"","status":"Active"}},{"a":12,"b":40,"kind":)"
      R"("clearance","record":{"comments":[{"at":"07.03 13:00","author":"petrov","done":false,)"
      R"("source_file":"Office","text":"Сдвинуть \"трубу\""}],"done":true,"done_at":"07.03 14:05",)"
      R"("done_by":"petrov","status":"Resolved"}}],"model_name":"Office"})");
  // Searched in the raw text, where a space follows the colon, unlike in the reading compared
  // above. An empty map must still write its entries list rather than leave it out.
  EXPECT_NE(
      write_clash_review_bundle_json(build_review_bundle("Empty", {})).find("\"entries\": []"),
      std::string::npos);
}

TEST_F(ClashReviewFileTest, SavesLoadsAndLaterEntriesWin) {
  const fs::path file = dir / "clashes" / "x.json";
  ClashReviewMap reviews;
  reviews[make_clash_key(1, 2, ClashKind::Hard)].status = ClashStatus::Approved;
  // The same pair under another kind is a separate review, so both records must survive the round
  // trip.
  reviews[make_clash_key(1, 2, ClashKind::Inside)].status = ClashStatus::Reviewed;
  ASSERT_TRUE(save_clash_review_map(file, "Office", reviews));
  EXPECT_EQ(load_clash_review_map(file).reviews, reviews);

  // (5, 2) and (2, 5) are one pair: the second entry is the review.
  // Written by hand: our writer would sort them the other way round.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << R"({"model_name":"Office","author":"x","entries":[)"
         R"({"a":5,"b":2,"kind":"hard","record":{"status":"Active","done":false,"done_by":"",)"
         R"("done_at":"","comments":[]}},)"
         R"({"a":2,"b":5,"kind":"hard","record":{"status":"Approved","done":false,"done_by":"",)"
         R"("done_at":"","comments":[]}}]})";
  // Both entries get the key (2, 5, Hard), so one record remains; keeping the first instead would
  // give Active.
  const ClashReviewLoad loaded = load_clash_review_map(file);
  ASSERT_EQ(loaded.reviews.size(), 1u);
  EXPECT_EQ(loaded.reviews.at(make_clash_key(2, 5, ClashKind::Hard)).status, ClashStatus::Approved);

  EXPECT_TRUE(load_clash_review_map(dir / "missing.json").reviews.empty());
  // A file that was never saved is no damage, so there is nothing to tell the user.
  EXPECT_FALSE(load_clash_review_map(dir / "missing.json").damaged);
}

TEST_F(ClashReviewFileTest, UnreadableFilesGiveAnEmptyMapAndAreKept) {
  fs::create_directories(dir);
  const fs::path file = dir / "r.json";
  // A valid bundle, so in the first case below the byte-order mark alone makes the file
  // unreadable.
  const std::string good = write_clash_review_bundle_json({"M", "a", {}});
  for (const std::string& text : {std::string("\xEF\xBB\xBF") + good,
                                  std::string("{\"model_name\":"), std::string("\xff\xfe{}")}) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const ClashReviewLoad loaded = load_clash_review_map(file);
    EXPECT_TRUE(loaded.reviews.empty());
    EXPECT_TRUE(loaded.damaged.has_value()) << "the user is told the file was set aside";
    EXPECT_FALSE(fs::exists(file)) << "moved aside, not left for the next save to overwrite";
    // Clears away the file that was set aside, so every round starts with an empty folder.
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry);
  }
  // A folder that cannot be made is reported, not ignored.
  std::ofstream(dir / "plain") << "x";
  // "plain" is a regular file, so no folder can be made beneath it, whatever permissions the test
  // runs with.
  EXPECT_FALSE(save_clash_review_map(dir / "plain" / "sub" / "r.json", "M", {}));
}

// Each local key stands for one merge rule: one has a status but no done mark, one is absent, and
// one is already done.
TEST_F(ClashReviewFileTest, ImportMerges) {
  ClashReviewMap local;
  const ClashKey reviewed = make_clash_key(1, 2, ClashKind::Hard);
  const ClashKey fresh = make_clash_key(3, 4, ClashKind::Hard);
  const ClashKey done = make_clash_key(5, 6, ClashKind::Hard);
  // The same pair as the first key under another kind; the import must not create it.
  const ClashKey other_kind = make_clash_key(1, 2, ClashKind::Clearance);
  local[reviewed].status = ClashStatus::Reviewed;
  local[done] = {ClashStatus::Resolved, true, "me", "01.01 10:00", {}};

  ReviewBundle bundle{"Colleague", "sidorov", {}};
  // One record serves all three entries, so any difference in the results comes from the local
  // state. Its first comment has no source and its second names its own, to cover both cases.
  const ClashReviewRecord imported{
      ClashStatus::Approved,
      true,
      "sidorov",
      "02.02 12:00",
      {{"", "sidorov", true, "Проверил", "02.02 12:00"}, {"Other.rvt", "kim", false, "ok", ""}}};
  // Two of the pairs are written high id first and must still reach the local keys (1, 2) and (5,
  // 6).
  bundle.entries = {{2, 1, ClashKind::Hard, imported},
                    {3, 4, ClashKind::Hard, imported},
                    {6, 5, ClashKind::Hard, imported}};
  const std::string text = write_clash_review_bundle_json(bundle);
  auto count = import_clash_review_json(local, bytes_of(text), "file.json");
  ASSERT_TRUE(count) << count.error();
  // Counts the entries in the bundle, not the records that changed.
  EXPECT_EQ(*count, 3u);

  EXPECT_EQ(local[reviewed].status, ClashStatus::Reviewed) << "only a local New takes the status";
  EXPECT_TRUE(local[reviewed].done) << "an imported mark fills a record not yet done";
  EXPECT_EQ(local[reviewed].done_by, "sidorov");
  EXPECT_EQ(local[fresh].status, ClashStatus::Approved);
  EXPECT_EQ(local[done].done_by, "me") << "a local mark is never overwritten";
  EXPECT_EQ(local[done].done_at, "01.01 10:00");
  EXPECT_EQ(local[fresh].comments[0].source_file, "Colleague");
  EXPECT_EQ(local[fresh].comments[1].source_file, "Other.rvt");
  // Asked with contains, because indexing the map would insert the very key being tested for.
  EXPECT_FALSE(local.contains(other_kind));

  const ClashReviewMap after_first = local;
  // By now no status is New, every record is done, and the stored comments carry the filled-in
  // source, so each rule finds nothing to add.
  ASSERT_TRUE(import_clash_review_json(local, bytes_of(text), "file.json"));
  EXPECT_EQ(local, after_first) << "a second import adds no second comment";

  // A blank model name gives the comments the file's name as their source.
  bundle.model_name = "  ";
  // Starts from an empty map, so the first comment found under the key comes from this import.
  ClashReviewMap blank;
  ASSERT_TRUE(import_clash_review_json(blank, bytes_of(write_clash_review_bundle_json(bundle)),
                                       "file.json"));
  EXPECT_EQ(blank[fresh].comments[0].source_file, "file.json");
}

TEST_F(ClashReviewFileTest, BadBundlesLeaveTheMapAlone) {
  ClashReviewMap local;
  // A record with a status other than the default, so a map that was cleared or reset would show
  // in the comparison.
  local[make_clash_key(1, 2, ClashKind::Hard)].status = ClashStatus::Active;
  const ClashReviewMap before = local;
  const std::string good = write_clash_review_bundle_json({"M", "a", {}});
  // The cases are a byte-order mark before a good bundle, JSON whose top level is a list, an entry
  // with the kind "Hard" instead of "hard" and no record, and no text at all.
  for (const std::string& text :
       {std::string("\xEF\xBB\xBF") + good, std::string("[1,2]"),
        std::string(R"({"model_name":"M","author":"a","entries":[{"a":1,"b":2,"kind":"Hard"}]})"),
        std::string()}) {
    auto result = import_clash_review_json(local, bytes_of(text), "f.json");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("Некорректный JSON отчёта коллизий: "))
        << result.error();
    // The message must go on after the fixed opening, so that the user also sees the parser's
    // reason.
    EXPECT_GT(result.error().size(),
              std::string_view("Некорректный JSON отчёта коллизий: ").size());
    EXPECT_EQ(local, before);
  }
}

}  // namespace
}  // namespace dorvek
