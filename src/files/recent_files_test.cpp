#include "src/files/recent_files.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace dorvek {
namespace {

namespace fs = std::filesystem;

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
  RecentFile odd = record("/m/\"quoted\" \\ back\tslash.rvt");
  odd.name = "name with \"quotes\", \\ and \x01 control";
  std::vector<RecentFile> list = {odd, record("/m/Проект.rte", std::nullopt)};
  auto text = write_recent_files_json(list);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("\\u0001"), std::string::npos);
  auto back = parse_recent_files(*text);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, list);
}

TEST(RecentFilesTest, KindFollowsTheExtensionInAnyCase) {
  struct Case {
    const char* path;
    RecentFileKind kind;
  };
  const Case cases[] = {{"a.rvt", RecentFileKind::Model},    {"a.rte", RecentFileKind::Model},
                        {"a.rfa", RecentFileKind::Family},   {"a.RFA", RecentFileKind::Family},
                        {"a.Rft", RecentFileKind::Family},   {"rfa", RecentFileKind::Model},
                        {"a.rfa.bak", RecentFileKind::Model}};
  for (const Case& c : cases) EXPECT_EQ(recent_file_kind_for(c.path), c.kind) << c.path;
}

TEST(RecentFilesTest, RememberMovesToTheFrontAndKeepsTwentyFour) {
  std::vector<RecentFile> list;
  for (int i = 0; i < 24; ++i)
    remember_recent_file(list, record("/m/" + std::to_string(i) + ".rvt"));
  ASSERT_EQ(list.size(), 24u);
  EXPECT_EQ(list.front().path, "/m/23.rvt");

  remember_recent_file(list, record("/m//5.rvt"));  // the same path written differently
  EXPECT_EQ(list.size(), 24u);
  EXPECT_EQ(list.front().path, "/m//5.rvt");
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& r) { return r.path == "/m/5.rvt"; }),
            1);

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
  auto before_1970 =
      make_recent_file("/m/", "Doc", std::nullopt, 0, 0, system_clock::time_point(seconds(-5)));
  EXPECT_EQ(before_1970.name, "Doc");
  EXPECT_EQ(before_1970.opened_unix, 0u);
}

class RecentFilesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dorvek_recent_" + std::to_string(::getpid())) / "dorvek";
    fs::remove_all(dir_.parent_path());
  }
  void TearDown() override { fs::remove_all(dir_.parent_path()); }
  fs::path dir_;
};

TEST_F(RecentFilesStoreTest, SavesAndLoadsCreatingTheFolder) {
  EXPECT_TRUE(load_recent_files(dir_).empty());  // no file yet
  std::vector<RecentFile> list = {record("/m/A.rvt"), record("/m/B.rfa")};
  auto saved = save_recent_files(list, dir_);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, 2u);
  EXPECT_EQ(load_recent_files(dir_), list);
}

TEST_F(RecentFilesStoreTest, PathThatIsNotUtf8NeverBlocksSaving) {
  std::vector<RecentFile> list = {record("/m/bad\xff.rvt"), record("/m/good.rvt")};
  auto direct = write_recent_files_json(list);
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(direct.error().message, "path contains invalid UTF-8 characters");

  auto saved = save_recent_files(list, dir_);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(*saved, 1u);
  auto loaded = load_recent_files(dir_);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].path, "/m/good.rvt");

  // A later save with more files still goes through.
  remember_recent_file(list, record("/m/later.rvt"));
  ASSERT_TRUE(save_recent_files(list, dir_).has_value());
  EXPECT_EQ(load_recent_files(dir_).size(), 2u);
}

TEST_F(RecentFilesStoreTest, DamagedFileGivesAnEmptyList) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "recent-files.json") << "[{\"path\": \"/m/A.rvt\"}, ";
  EXPECT_TRUE(load_recent_files(dir_).empty());
  std::ofstream(dir_ / "recent-files.json", std::ios::trunc) << "{}";
  EXPECT_TRUE(load_recent_files(dir_).empty());
}

}  // namespace
}  // namespace dorvek
