/*
 * Pins the JSON text of a review bundle, what the readers accept and refuse, and how the file on
 * disk behaves. The format tests share one sample bundle and the exact text it must produce. The
 * store tests work in a temporary folder and check that a missing file is no error and that a
 * damaged one is kept.
 */
#include "src/clash_review/review_bundle.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/files/safe_write.hpp"
#include "src/json/python_reading.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Two entries that between them cover an open and a finished review, empty and filled comment
// lists, a negative id and an empty source file.
ReviewBundle sample() {
  ReviewBundle b{"Office", "ivanov", {}};
  ClashReviewRecord open{ClashStatus::Active, false, "", "", {}};
  ClashReviewRecord done{ClashStatus::Resolved,
                         true,
                         "petrov",
                         "07.03 14:05",
                         {{"Office", "petrov", false, "Сдвинуть трубу", "07.03 13:00"},
                          {"", "ivanov", true, "ok", "07.03 14:05"}}};
  // Added before the entry with a = -7 on purpose: the writer has to put that one first, so a
  // missing sort shows up in the text.
  b.entries.push_back({12, 40, ClashKind::Clearance, done});
  b.entries.push_back({-7, 3, ClashKind::Hard, open});
  return b;
}

// The exact bytes expected: fields in declaration order, an empty list on one line, Cyrillic
// written as it is and no line break at the end.
constexpr std::string_view kSampleText =
    "{\n"
    "  \"model_name\": \"Office\",\n"
    "  \"author\": \"ivanov\",\n"
    "  \"entries\": [\n"
    "    {\n"
    "      \"a\": -7,\n"
    "      \"b\": 3,\n"
    "      \"kind\": \"hard\",\n"
    "      \"record\": {\n"
    "        \"status\": \"Active\",\n"
    "        \"done\": false,\n"
    "        \"done_by\": \"\",\n"
    "        \"done_at\": \"\",\n"
    "        \"comments\": []\n"
    "      }\n"
    "    },\n"
    "    {\n"
    "      \"a\": 12,\n"
    "      \"b\": 40,\n"
    "      \"kind\": \"clearance\",\n"
    "      \"record\": {\n"
    "        \"status\": \"Resolved\",\n"
    "        \"done\": true,\n"
    "        \"done_by\": \"petrov\",\n"
    "        \"done_at\": \"07.03 14:05\",\n"
    "        \"comments\": [\n"
    "          {\n"
    "            \"source_file\": \"Office\",\n"
    "            \"author\": \"petrov\",\n"
    "            \"done\": false,\n"
    "            \"text\": \"Сдвинуть трубу\",\n"
    "            \"at\": \"07.03 13:00\"\n"
    "          },\n"
    "          {\n"
    "            \"source_file\": \"\",\n"
    "            \"author\": \"ivanov\",\n"
    "            \"done\": true,\n"
    "            \"text\": \"ok\",\n"
    "            \"at\": \"07.03 14:05\"\n"
    "          }\n"
    "        ]\n"
    "      }\n"
    "    }\n"
    "  ]\n"
    "}";

TEST(ReviewBundleTest, WritesSortedAndReadsBack) {
  const std::string text = write_clash_review_bundle_json(sample());
  EXPECT_EQ(text, kSampleText);
  auto back = parse_clash_review_bundle(text);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  ReviewBundle expected = sample();
  // What comes back is in sorted order, so the expected entries are swapped; sample() itself is
  // unsorted.
  std::swap(expected.entries[0], expected.entries[1]);
  EXPECT_EQ(*back, expected);
  // The bytes reader for exchange files must give the same bundle as the text reader for stored
  // ones.
  auto imported = parse_clash_report_json(as_bytes_of(text));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_EQ(*imported, expected);
}

TEST(ReviewBundleTest, PythonReadsTheSameFields) {
  // The reading lists keys alphabetically and without spaces, so it checks names and values apart
  // from field order and layout.
  EXPECT_EQ(
      json::python_json_reading(write_clash_review_bundle_json(sample())),
      R"({"author":"ivanov","entries":[{"a":-7,"b":3,"kind":"hard","record":{"comments":[],)"
      R"("done":false,"done_at":"","done_by":"","status":"Active"}},{"a":12,"b":40,)"
      R"("kind":"clearance","record":{"comments":[{"at":"07.03 13:00","author":"petrov",)"
      R"("done":false,"source_file":"Office","text":"Сдвинуть трубу"},{"at":"07.03 14:05",)"
      R"("author":"ivanov","done":true,"source_file":"","text":"ok"}],"done":true,)"
      R"("done_at":"07.03 14:05","done_by":"petrov","status":"Resolved"}}],"model_name":"Office"})");
}

TEST(ReviewBundleTest, AcceptedForms) {
  struct Case {
    const char* what;
    const char* text;
    ReviewBundle expected;
  };
  const ClashReviewRecord fresh{ClashStatus::New, false, "", "", {}};
  // A record may also be an array with its fields by position, so [5,9,"hard",[...]] is a, b, kind
  // and record. An enum value may be an object with a null, as {"duplicate":null}. Ids need not be
  // positive or in order: (-5, -9) stays as it stands.
  const Case cases[] = {
      {"empty entries", R"({"model_name":"M","author":"A","entries":[]})", {"M", "A", {}}},
      {"unknown members skipped",
       R"({"version":2,"model_name":"M","x":{"y":[1,{"z":null}]},"author":"A","entries":[]})",
       {"M", "A", {}}},
      {"array forms",
       R"(["M","A",[[5,9,"hard",["New",false,"","",[]]]]])",
       {"M", "A", {{5, 9, ClashKind::Hard, fresh}}}},
      {"variant objects and negative ids",
       R"({"model_name":"M","author":"A","entries":[{"a":-5,"b":-9,"kind":{"duplicate":null},)"
       R"("record":{"status":{"Approved":null},"done":false,"done_by":"","done_at":"","comments":[]}}]})",
       {"M", "A", {{-5, -9, ClashKind::Duplicate, {ClashStatus::Approved, false, "", "", {}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bundle = parse_clash_review_bundle(c.text);
    ASSERT_TRUE(bundle.has_value()) << bundle.error().display();
    EXPECT_EQ(*bundle, c.expected);
  }
}

// The whole message is compared, position included, because an importing user is shown it.
TEST(ReviewBundleTest, MalformedBundlesFailWithTheirMessage) {
  struct Case {
    std::string text;
    const char* message;
  };
  // This prefix is 42 bytes long, which is where the columns below start from. In the repeated `a`
  // case ten more bytes reach the end of the second "a", hence column 52.
  const std::string head = R"({"model_name":"M","author":"A","entries":[)";
  const std::string rec =
      R"("record":{"status":"New","done":false,"done_by":"","done_at":"","comments":[]})";
  // Columns count bytes, not letters: "Исправлена" takes 20 bytes against 8 for "resolved", so its
  // error stands at 110 instead of 98. In the last case the outer object is one level and the
  // 127th bracket the 128th, which gives column 5 + 127 = 132.
  const Case cases[] = {
      {R"({"model_name":"M","entries":[]})", "missing field `author` at line 1 column 31"},
      {R"({"model_name":"M","model_name":"N","author":"A","entries":[]})",
       "duplicate field `model_name` at line 1 column 30"},
      {head + R"({"a":1,"a":2,"b":3,"kind":"hard",)" + rec + "}]}",
       "duplicate field `a` at line 1 column 52"},
      {head + R"([5,9,"hard"]]})",
       "invalid length 3, expected struct ReviewBundleEntry with 4 elements at line 1 column 54"},
      {head + R"({"a":1,"b":2,"kind":"Hard",)" + rec + "}]}",
       "unknown variant `Hard`, expected one of `hard`, `inside`, `clearance`, `duplicate` at line "
       "1 column 68"},
      {head +
           R"({"a":1,"b":2,"kind":"hard","record":{"status":"resolved","done":false,"done_by":"","done_at":"","comments":[]}}]})",
       "unknown variant `resolved`, expected one of `New`, `Active`, `Reviewed`, `Approved`, "
       "`Resolved` at line 1 column 98"},
      {head +
           R"({"a":1,"b":2,"kind":"hard","record":{"status":"Исправлена","done":false,"done_by":"","done_at":"","comments":[]}}]})",
       "unknown variant `Исправлена`, expected one of `New`, `Active`, `Reviewed`, `Approved`, "
       "`Resolved` at line 1 column 110"},
      {head +
           R"({"a":1,"b":2,"kind":"hard","record":{"status":"New","done":false,"done_by":"","comments":[]}}]})",
       "missing field `done_at` at line 1 column 134"},
      {head +
           R"({"a":1,"b":2,"kind":"hard","record":{"status":"New","done":false,"done_by":null,"done_at":"","comments":[]}}]})",
       "invalid type: null, expected a string at line 1 column 121"},
      {head +
           R"({"a":1,"b":2,"kind":"hard","record":{"status":"New","done":1,"done_by":"","done_at":"","comments":[]}}]})",
       "invalid type: integer `1`, expected a boolean at line 1 column 102"},
      {head + R"({"a":2.0,"b":2,"kind":"hard",)" + rec + "}]}",
       "invalid type: floating point `2.0`, expected i64 at line 1 column 50"},
      {head + R"({"a":9223372036854775808,"b":2,"kind":"hard",)" + rec + "}]}",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 66"},
      {R"({"model_name":"M","author":"A","entries":[],})", "trailing comma at line 1 column 45"},
      {R"({"model_name":"M","author":"A","entries":{}})",
       "invalid type: map, expected a sequence at line 1 column 42"},
      {R"("bundle")",
       "invalid type: string \"bundle\", expected struct ReviewBundle at line 1 column 8"},
      {R"({"model_name":"M","author":"A","entries":[]}{"model_name":"M","author":"A","entries":[]})",
       "trailing characters at line 1 column 45"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"model_name\":\"\xC0\xFF\",\"author\":\"A\",\"entries\":[]}",
       "invalid unicode code point at line 1 column 18"},
      {R"({"x":)" + std::string(200, '[') + std::string(200, ']') + "}",
       "recursion limit exceeded at line 1 column 132"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto bundle = parse_clash_report_json(as_bytes_of(c.text));
    ASSERT_FALSE(bundle.has_value());
    EXPECT_EQ(bundle.error(), c.message);
    // The stored-file reader must refuse the same text with the same message, though it returns an
    // error object and not a string.
    auto stored = parse_clash_review_bundle(c.text);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().display(), c.message);
  }
}

// Gives each store test a folder of its own that does not exist yet. A test that needs the folder
// before saving has to create it.
class ClashReviewStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("dorvek_clash_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left after stopping before
    // TearDown.
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ClashReviewStoreTest, SavesAndLoads) {
  // Neither the temporary folder nor "reviews" exists yet, so the save below succeeds only if it
  // creates both.
  const fs::path file = dir_ / "reviews" / "Office.clash-review.json";
  auto fresh = load_clash_reviews(file);
  // A missing file is the normal first start: an empty bundle, and no damage reported.
  EXPECT_FALSE(fresh.damaged.has_value());
  EXPECT_EQ(fresh.value, ReviewBundle{});
  ASSERT_TRUE(save_clash_reviews(file, sample()).has_value());
  auto loaded = load_clash_reviews(file);
  EXPECT_FALSE(loaded.damaged.has_value());
  EXPECT_EQ(loaded.value.entries.size(), 2u);
}

// Reviews used to start empty when their file did not read, and the next
// change wrote the empty set over every status and comment.
TEST_F(ClashReviewStoreTest, DamagedReviewsAreKeptAsideBeforeTheNextSave) {
  const fs::path file = dir_ / "Office.clash-review.json";
  fs::create_directories(dir_);
  std::string text = write_clash_review_bundle_json(sample());
  // Half of the text ends in the middle of the document, so it cannot parse, as after an
  // interrupted write.
  text.resize(text.size() / 2);
  // The temporary stream is closed at the end of this statement, so the load sees the whole text.
  std::ofstream(file) << text;
  auto loaded = load_clash_reviews(file);
  ASSERT_TRUE(loaded.damaged.has_value());
  EXPECT_EQ(loaded.damaged->kept_as, dir_ / "Office.clash-review.json.damaged");
  EXPECT_TRUE(loaded.value.entries.empty());
  // Saves the empty bundle just loaded, the step that would wipe the reviews if the damaged file
  // were still in its place.
  ASSERT_TRUE(save_clash_reviews(file, loaded.value).has_value());
  std::ifstream in(dir_ / "Office.clash-review.json.damaged");
  // The file set aside must hold the damaged text byte for byte, even after the new save.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

}  // namespace
}  // namespace dorvek
