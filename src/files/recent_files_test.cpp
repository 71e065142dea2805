/*
 * Checks the list in memory, its stored text, the file in the data folder and the background
 * writer. The first tests touch no disk and mostly use records from one helper. The fixture tests
 * write real files in a folder named after the process id, cleared before and after each test.
 * Those about damage put a broken file in place by hand, load or save, and compare the bytes left
 * on disk. The writer test reads the file back after a flush or after the writer has ended.
 */
#include "src/files/recent_files.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/files/recent_files_writer.hpp"
#include "src/json/python_reading.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Counts and time are fixed so that the expected JSON can be spelled out; name and kind follow
// from the path, so Chair.RFA becomes a Family.
RecentFile record(std::string path, std::optional<std::uint32_t> year = 2023) {
  RecentFile r;
  r.path = path;
  r.name = fs::path(path).filename().string();
  r.kind = recent_file_kind_for(path);
  r.rvt_version = year;
  r.elements = 1200;
  r.levels = 3;
  r.opened_unix = 1765000000;
  return r;
}

TEST(RecentFilesTest, WritesTheIndentedForm) {
  // The second record has no year, which must be written as null and not left out.
  std::vector<RecentFile> list = {record("/m/A.rvt"), record("/m/Chair.RFA", std::nullopt)};
  auto text = write_recent_files_json(list);
  ASSERT_TRUE(text.has_value()) << text.error().display();
  EXPECT_EQ(*text,
            "[\n"
            "  {\n"
            "    \"path\": \"/m/A.rvt\",\n"
            "    \"name\": \"A.rvt\",\n"
            "    \"kind\": \"Model\",\n"
            "    \"rvt_version\": 2023,\n"
            "    \"elements\": 1200,\n"
            "    \"levels\": 3,\n"
            "    \"opened_unix\": 1765000000\n"
            "  },\n"
            "  {\n"
            "    \"path\": \"/m/Chair.RFA\",\n"
            "    \"name\": \"Chair.RFA\",\n"
            "    \"kind\": \"Family\",\n"
            "    \"rvt_version\": null,\n"
            "    \"elements\": 1200,\n"
            "    \"levels\": 3,\n"
            "    \"opened_unix\": 1765000000\n"
            "  }\n"
            "]");
  EXPECT_EQ(*write_recent_files_json({}), "[]");
}

TEST(RecentFilesTest, ReadsBackWhatItWrites) {
  // Quotes, backslashes, a tab and a control character all need escapes in JSON. The space after
  // \x01 ends the hex escape, which would otherwise take in a following c.
  RecentFile odd = record("/m/\"quoted\" \\ back\tslash.rvt");
  odd.name = "name with \"quotes\", \\ and \x01 control";
  std::vector<RecentFile> list = {odd, record("/m/Проект.rte", std::nullopt)};
  auto text = write_recent_files_json(list);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("\\u0001"), std::string::npos);
  auto back = parse_recent_files(*text);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  // Compares member by member, so the null year has to come back as an empty optional.
  EXPECT_EQ(*back, list);
  // An independent reader sees the same fields, escapes resolved.
  EXPECT_EQ(json::python_json_reading(*text),
            R"([{"elements":1200,"kind":"Model","levels":3,)"
            R"("name":"name with \"quotes\", \\ and \u0001 control","opened_unix":1765000000,)"
            R"("path":"/m/\"quoted\" \\ back\tslash.rvt","rvt_version":2023},)"
            R"({"elements":1200,"kind":"Model","levels":3,"name":"Проект.rte",)"
            R"("opened_unix":1765000000,"path":"/m/Проект.rte","rvt_version":null}])");
}

TEST(RecentFilesTest, KindFollowsTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    RecentFileKind kind;
  };
  // The last two have no family extension: a bare rfa has no dot and so no extension at all, and
  // a.rfa.bak ends in .bak.
  const Case cases[] = {{"a.rvt", RecentFileKind::Model},    {"a.rte", RecentFileKind::Model},
                        {"a.rfa", RecentFileKind::Family},   {"a.RFA", RecentFileKind::Family},
                        {"a.Rft", RecentFileKind::Family},   {"rfa", RecentFileKind::Model},
                        {"a.rfa.bak", RecentFileKind::Model}};
  for (const Case& c : cases) EXPECT_EQ(recent_file_kind_for(c.path), c.kind) << c.path;
}

TEST(RecentFilesTest, RememberMovesToTheFrontAndKeepsTwentyFour) {
  std::vector<RecentFile> list;
  // Each record goes to the front, so 23 ends up first and 0 last.
  for (int i = 0; i < 24; ++i)
    remember_recent_file(list, record("/m/" + std::to_string(i) + ".rvt"));
  ASSERT_EQ(list.size(), 24u);
  EXPECT_EQ(list.front().path, "/m/23.rvt");

  remember_recent_file(list, record("/m//5.rvt"));  // the same path written differently
  EXPECT_EQ(list.size(), 24u);
  EXPECT_EQ(list.front().path, "/m//5.rvt");
  // Path comparison ignores the doubled slash, so this counts the new record as well; a result of
  // 2 would mean that the earlier one had stayed.
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& r) { return r.path == "/m/5.rvt"; }),
            1);

  // The list is full and this path is new: 25 records are cut back to 24, and 1 becomes the last.
  remember_recent_file(list, record("/m/new.rvt"));
  EXPECT_EQ(list.size(), 24u);
  EXPECT_EQ(list.front().path, "/m/new.rvt");
  EXPECT_EQ(list.back().path, "/m/1.rvt");  // 0 was the oldest and is gone
}

TEST(RecentFilesTest, MakeRecordTakesTheFileNameAndClampsTheClock) {
  using namespace std::chrono;
  auto r =
      make_recent_file("/m/Office.rvt", "Doc", 2026, 10, 2, system_clock::time_point(seconds(99)));
  EXPECT_EQ(r.name, "Office.rvt");
  EXPECT_EQ(r.opened_unix, 99u);
  EXPECT_EQ(r.rvt_version, 2026u);
  // A path ending in a slash has an empty last component, so the document name is used; five
  // seconds before 1970 becomes 0.
  auto before_1970 =
      make_recent_file("/m/", "Doc", std::nullopt, 0, 0, system_clock::time_point(seconds(-5)));
  EXPECT_EQ(before_1970.name, "Doc");
  EXPECT_EQ(before_1970.opened_unix, 0u);
}

class RecentFilesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The inner folder is left uncreated, so a save has to make it. Its parent belongs to the test
    // as well and is what gets removed, with anything put beside the data folder.
    dir_ = fs::temp_directory_path() / ("dorvek_recent_" + std::to_string(::getpid())) / "dorvek";
    fs::remove_all(dir_.parent_path());
  }
  void TearDown() override { fs::remove_all(dir_.parent_path()); }
  fs::path dir_;
};

TEST_F(RecentFilesStoreTest, SavesAndLoadsCreatingTheFolder) {
  auto fresh = load_recent_files(dir_);  // no file yet
  EXPECT_TRUE(fresh.value.empty());
  EXPECT_FALSE(fresh.damaged.has_value());
  std::vector<RecentFile> list = {record("/m/A.rvt"), record("/m/B.rfa")};
  auto saved = save_recent_files(list, dir_);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, 2u);
  EXPECT_EQ(load_recent_files(dir_).value, list);
}

TEST_F(RecentFilesStoreTest, PathThatIsNotUtf8NeverBlocksSaving) {
  std::vector<RecentFile> list = {record("/m/bad\xff.rvt"), record("/m/good.rvt")};
  // This function does not filter the list, so the byte 0xff in the first path fails the whole
  // text; save_recent_files below drops that record and stores the other.
  auto direct = write_recent_files_json(list);
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(direct.error().message, "path contains invalid UTF-8 characters");

  auto saved = save_recent_files(list, dir_);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, 1u);
  auto loaded = load_recent_files(dir_).value;
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].path, "/m/good.rvt");

  // A later save with more files still goes through.
  remember_recent_file(list, record("/m/later.rvt"));
  // The list in memory still holds the bad path: three records, two of them stored.
  ASSERT_TRUE(save_recent_files(list, dir_).has_value());
  EXPECT_EQ(load_recent_files(dir_).value.size(), 2u);
}

// Reads the bytes as they are; a file that is missing gives an empty string.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A damaged list used to load as empty and was then written over by the next
// opening of a model. It must be kept aside and reported first.
TEST_F(RecentFilesStoreTest, DamagedFileIsKeptAsideAndReportedBeforeTheNextSave) {
  struct Case {
    const char* what;
    std::string text;
    std::string reason;
  };
  // Columns count from 1. The first text is 22 characters long and fails at its end; in the third,
  // the closing quote of the lowercase model is character 39.
  const std::vector<Case> cases = {
      {"cut short", "[{\"path\": \"/m/A.rvt\", ", "EOF while parsing a value at line 1 column 22"},
      {"object root", "{}", "invalid type: map, expected a sequence at line 1 column 1"},
      {"one bad record", "[{\"path\":\"/a\",\"name\":\"a\",\"kind\":\"model\"}]",
       "unknown variant `model`, expected `Model` or `Family` at line 1 column 39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A kept copy from the previous case would hold the plain .damaged name and push this one to a
    // numbered name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The temporary stream closes at the end of the statement, so the text is on file before the
    // load.
    std::ofstream(dir_ / "recent-files.json") << c.text;
    auto loaded = load_recent_files(dir_);
    EXPECT_TRUE(loaded.value.empty());
    ASSERT_TRUE(loaded.damaged.has_value());
    EXPECT_EQ(loaded.damaged->reason, c.reason);
    EXPECT_EQ(loaded.damaged->kept_as, dir_ / "recent-files.json.damaged");
    EXPECT_EQ(loaded.damaged->display(), "recent-files.json could not be read (" + c.reason +
                                             "); it was kept as recent-files.json.damaged");
    EXPECT_FALSE(fs::exists(dir_ / "recent-files.json"));
    EXPECT_EQ(file_text(dir_ / "recent-files.json.damaged"), c.text);

    ASSERT_TRUE(save_recent_files(std::vector{record("/m/New.rvt")}, dir_).has_value());
    EXPECT_EQ(file_text(dir_ / "recent-files.json.damaged"), c.text);
    EXPECT_EQ(load_recent_files(dir_).value.size(), 1u);
  }
}

TEST_F(RecentFilesStoreTest, EarlierDamagedCopiesAreNeverReplaced) {
  fs::create_directories(dir_);
  // None of the words is JSON. Each load moves the file away, which frees the name for the next
  // round; numbering of the copies starts at 2.
  for (const char* text : {"first", "second", "third"}) {
    std::ofstream(dir_ / "recent-files.json") << text;
    EXPECT_TRUE(load_recent_files(dir_).damaged.has_value());
  }
  EXPECT_EQ(file_text(dir_ / "recent-files.json.damaged"), "first");
  EXPECT_EQ(file_text(dir_ / "recent-files.json.damaged-2"), "second");
  EXPECT_EQ(file_text(dir_ / "recent-files.json.damaged-3"), "third");
}

// A file damaged after the list was loaded (another program, a second editor)
// is moved aside by the save itself.
TEST_F(RecentFilesStoreTest, SaveMovesAFileDamagedSinceLoadingAside) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "recent-files.json") << "[oops";
  // No load comes before this save, so the save has to find the damage and still succeed.
  ASSERT_TRUE(save_recent_files(std::vector{record("/m/A.rvt")}, dir_).has_value());
  EXPECT_EQ(file_text(dir_ / "recent-files.json.damaged"), "[oops");
  EXPECT_EQ(load_recent_files(dir_).value.size(), 1u);
}

TEST_F(RecentFilesStoreTest, NothingIsWrittenWhenNoNameIsLeftForTheDamagedFile) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "recent-files.json.damaged") << "old";
  // Takes every name a copy could get: the plain one above, then 2 up to the limit.
  for (int n = 2; n <= kMaxDamagedCopies; ++n) {
    std::ofstream(dir_ / ("recent-files.json.damaged-" + std::to_string(n))) << "old";
  }
  std::ofstream(dir_ / "recent-files.json") << "[oops";
  auto loaded = load_recent_files(dir_);
  ASSERT_TRUE(loaded.damaged.has_value());
  EXPECT_TRUE(loaded.damaged->kept_as.empty());
  EXPECT_EQ(loaded.damaged->display(),
            "recent-files.json could not be read (expected value at line 1 column 2); it could "
            "not be moved aside (too many damaged copies beside it) and is left unchanged");
  // With nowhere to put the damaged file, the save must fail and leave its bytes in place.
  EXPECT_FALSE(save_recent_files(std::vector{record("/m/A.rvt")}, dir_).has_value());
  EXPECT_EQ(file_text(dir_ / "recent-files.json"), "[oops");
}

TEST_F(RecentFilesStoreTest, NothingIsWrittenWhenTheDamagedFileCannotBeMoved) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  fs::create_directories(dir_);
  std::ofstream(dir_ / "recent-files.json") << "[oops";
  // The file can still be read, but renaming it needs write permission on the folder.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  auto loaded = load_recent_files(dir_);
  ASSERT_TRUE(loaded.damaged.has_value());
  EXPECT_TRUE(loaded.damaged->kept_as.empty());
  EXPECT_EQ(loaded.damaged->move_error, "Permission denied");
  EXPECT_FALSE(save_recent_files(std::vector{record("/m/A.rvt")}, dir_).has_value());
  // Given back so that TearDown can delete the folder.
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(file_text(dir_ / "recent-files.json"), "[oops");
}

// The writer behind the window: the newest list handed in is the one on
// disk, after a flush and after the writer ends; a failed write is told by
// the flush and does not stop the next one.
TEST_F(RecentFilesStoreTest, BackgroundWriterKeepsTheNewestListAndTellsFailures) {
  std::vector<RecentFile> list;
  {
    RecentFilesWriter writer(dir_);
    EXPECT_EQ(writer.flush(), std::nullopt);  // nothing handed in yet
    // Lists may be replaced before the thread gets to them, so only the last is compared; after 30
    // paths it holds the newest 24.
    for (int i = 0; i < 30; ++i) {
      remember_recent_file(list, record("/m/" + std::to_string(i) + ".rvt"));
      writer.save(list);
    }
    EXPECT_EQ(writer.flush(), std::nullopt);
    EXPECT_EQ(load_recent_files(dir_).value, list);
    remember_recent_file(list, record("/m/last.rvt"));
    writer.save(list);
  }
  // No flush followed the last save, so the list got here through the destructor.
  EXPECT_EQ(load_recent_files(dir_).value, list);

  // The data folder's place is taken by a file: nothing can be written.
  const fs::path blocked = dir_.parent_path() / "blocked";
  // A regular file stands where a parent folder is needed, so the data folder cannot be created.
  std::ofstream(blocked) << "x";
  RecentFilesWriter writer(blocked / "dorvek");
  writer.save(list);
  const std::optional<std::string> failure = writer.flush();
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->empty());
  EXPECT_EQ(writer.flush(), std::nullopt);  // told once
  // With the place free again, the same writer must succeed, which shows that its thread outlived
  // the failure.
  fs::remove(blocked);
  writer.save(list);
  EXPECT_EQ(writer.flush(), std::nullopt);
  EXPECT_EQ(load_recent_files(blocked / "dorvek").value, list);
}

}  // namespace
}  // namespace dorvek
