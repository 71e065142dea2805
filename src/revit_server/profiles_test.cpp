/*
 * Checks the JSON form of the connection list and its life on disk. The parser tests feed text
 * straight to the reader and pin defaults, limits and exact messages. The store tests work in a
 * temporary folder and follow a list through load and save, including a file that does not read.
 */
#include "src/revit_server/profiles.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/files/safe_write.hpp"
#include "src/json/python_reading.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Lets the cases be written as string literals while the reader under test takes bytes.
json::JsonResult<std::vector<RevitServerProfile>> parse(std::string_view text) {
  return parse_revit_server_profiles(as_bytes_of(text));
}

// The remaining six members keep the defaults of the struct, so comparing with this also checks
// what the reader fills in.
RevitServerProfile minimal(std::string label, std::string host) {
  RevitServerProfile p;
  p.label = std::move(label);
  p.host = std::move(host);
  return p;
}

TEST(RevitServerProfilesTest, LabelAndHostReadAsACompleteConnection) {
  // The object and the array form must give the same profile; the array ends after two of eight
  // elements.
  for (std::string_view text : {R"([{"label":"A","host":"srv"}])", R"([["A","srv"]])"}) {
    auto list = parse(text);
    ASSERT_TRUE(list.has_value()) << list.error().display();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0], minimal("A", "srv"));
    EXPECT_EQ((*list)[0].http_port, 80);
    EXPECT_EQ((*list)[0].tcp_port, 808);
    EXPECT_FALSE((*list)[0].use_https);
    EXPECT_FALSE((*list)[0].year.has_value());
  }
}

TEST(RevitServerProfilesTest, KeysMatchExactlyAndOthersAreSkipped) {
  // An extra key reads as if it were absent; "Host" is not "host", so the
  // required host is missing.
  auto extra = parse(R"([{"label":"A","host":"srv","colour":[1,2],"comment":{"x":1}}])");
  ASSERT_TRUE(extra.has_value()) << extra.error().display();
  EXPECT_EQ((*extra)[0], minimal("A", "srv"));
  // "Host" is skipped as an unknown key, so it neither supplies the host nor counts as a duplicate
  // of it.
  auto cased = parse(R"([{"label":"A","Host":"srv","host":"real"}])");
  ASSERT_TRUE(cased.has_value()) << cased.error().display();
  EXPECT_EQ((*cased)[0].host, "real");
  EXPECT_FALSE(parse(R"([{"label":"A","Host":"srv"}])").has_value());
}

TEST(RevitServerProfilesTest, WritesEveryMemberAndReadsBack) {
  // Each member differs from its default here, so a member lost in writing or reading shows in the
  // comparison.
  RevitServerProfile full{"Офис", "10.0.0.5", 8080, 8808, true, 2023, "acc.local", "ivanov"};
  const std::vector<RevitServerProfile> list = {minimal("A", "srv"), full};
  auto text = write_revit_server_profiles_json(list);
  ASSERT_TRUE(text.has_value());
  // The exact text pins the member order, the two-blank indent, Cyrillic written unescaped and no
  // line break at the end.
  EXPECT_EQ(*text,
            "[\n"
            "  {\n"
            "    \"label\": \"A\",\n"
            "    \"host\": \"srv\",\n"
            "    \"http_port\": 80,\n"
            "    \"tcp_port\": 808,\n"
            "    \"use_https\": false,\n"
            "    \"year\": null,\n"
            "    \"accelerator\": \"\",\n"
            "    \"username\": \"\"\n"
            "  },\n"
            "  {\n"
            "    \"label\": \"Офис\",\n"
            "    \"host\": \"10.0.0.5\",\n"
            "    \"http_port\": 8080,\n"
            "    \"tcp_port\": 8808,\n"
            "    \"use_https\": true,\n"
            "    \"year\": 2023,\n"
            "    \"accelerator\": \"acc.local\",\n"
            "    \"username\": \"ivanov\"\n"
            "  }\n"
            "]");
  auto back = parse(*text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, list);
  // Reads the same text a second way, with the keys sorted and the blanks gone, so the values are
  // checked apart from the layout.
  EXPECT_EQ(json::python_json_reading(*text),
            R"([{"accelerator":"","host":"srv","http_port":80,"label":"A","tcp_port":808,)"
            R"("use_https":false,"username":"","year":null},{"accelerator":"acc.local",)"
            R"("host":"10.0.0.5","http_port":8080,"label":"Офис","tcp_port":8808,)"
            R"("use_https":true,"username":"ivanov","year":2023}])");
}

TEST(RevitServerProfilesTest, ValueEdgesRead) {
  // Zero and 65535 are the ends of the port range, and 4294967295 is the largest year that fits 32
  // bits. Empty texts are accepted even for the two required members. The second profile stops at
  // its seventh element, so the user name takes its default.
  auto list = parse(R"([{"label":"","host":"","http_port":0,"tcp_port":65535,"year":null},)"
                    R"(["B","h",1,2,true,4294967295,"x"]])");
  ASSERT_TRUE(list.has_value()) << list.error().display();
  EXPECT_EQ((*list)[0].http_port, 0);
  EXPECT_EQ((*list)[0].tcp_port, 65535);
  EXPECT_FALSE((*list)[0].year.has_value());
  EXPECT_EQ((*list)[1], (RevitServerProfile{"B", "h", 1, 2, true, 4294967295u, "x", ""}));
}

// The messages are compared whole, position included. The column is that of the last character
// read: in the second case the missing label is noticed at the closing brace, column 15, and 65536
// is refused at its last digit, column 42.
TEST(RevitServerProfilesTest, MalformedDocumentsFailWithTheirMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Null is fine for the year but refused for a port or a text: a default covers an absent member,
  // not a null one.
  const Case cases[] = {
      {R"({})", "invalid type: map, expected a sequence at line 1 column 1"},
      {R"([{"host":"srv"}])", "missing field `label` at line 1 column 15"},
      {R"([{}])", "missing field `label` at line 1 column 3"},
      {R"([{"label":"A","host":"srv"},{"label":"B"}])", "missing field `host` at line 1 column 41"},
      {R"([["A"]])",
       "invalid length 1, expected struct RevitServerProfile with 8 elements at line 1 column 6"},
      {R"([[]])",
       "invalid length 0, expected struct RevitServerProfile with 8 elements at line 1 column 3"},
      {R"([["A","h",1,2,true,null,"","",9]])", "trailing characters at line 1 column 31"},
      {R"([{"label":"A","host":"h","http_port":null}])",
       "invalid type: null, expected u16 at line 1 column 41"},
      {R"([{"label":"A","host":"h","http_port":65536}])",
       "invalid value: integer `65536`, expected u16 at line 1 column 42"},
      {R"([{"label":"A","host":"h","tcp_port":-1}])",
       "invalid value: integer `-1`, expected u16 at line 1 column 38"},
      {R"([{"label":"A","host":"h","use_https":1}])",
       "invalid type: integer `1`, expected a boolean at line 1 column 38"},
      {R"([{"label":"A","host":"h","year":2023.5}])",
       "invalid type: floating point `2023.5`, expected u32 at line 1 column 38"},
      {R"([{"label":"A","host":"h","accelerator":null}])",
       "invalid type: null, expected a string at line 1 column 43"},
      {R"([{"label":"A","label":"B","host":"h"}])", "duplicate field `label` at line 1 column 21"},
      {R"(42)", "invalid type: integer `42`, expected a sequence at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    // Names the failing document in the output, since the cases share the same assertions.
    SCOPED_TRACE(c.text);
    auto list = parse(c.text);
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error().display(), c.message);
  }
}

// Runs the store against a folder of its own for each process, removed before and after each test.
class RevitServerStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The inner "dorvek" folder is not created here, so a test that needs it beforehand makes it,
    // and saving has to cope with its absence.
    dir_ = fs::temp_directory_path() / ("dorvek_rvs_" + std::to_string(::getpid())) / "dorvek";
    fs::remove_all(dir_.parent_path());
  }
  void TearDown() override { fs::remove_all(dir_.parent_path()); }
  fs::path dir_;
};

TEST_F(RevitServerStoreTest, MissingOrEmptyListGivesTheLocalServer) {
  auto fresh = load_revit_server_profiles(dir_, "petrov");
  EXPECT_FALSE(fresh.damaged.has_value());
  ASSERT_EQ(fresh.value.size(), 1u);
  EXPECT_EQ(fresh.value[0].host, "127.0.0.1");
  EXPECT_EQ(fresh.value[0].username, "petrov");
  EXPECT_EQ(fresh.value[0].http_port, 80);
  EXPECT_EQ(fresh.value[0].tcp_port, 808);

  fs::create_directories(dir_);
  // A list that reads well but is empty counts as no list, not as damage.
  std::ofstream(dir_ / "revit-servers.json") << "[]";
  auto empty = load_revit_server_profiles(dir_, "petrov");
  EXPECT_FALSE(empty.damaged.has_value());
  EXPECT_EQ(empty.value, fresh.value);
}

// The data folder does not exist yet, so this also covers its creation on the first save.
TEST_F(RevitServerStoreTest, SavesAndLoads) {
  const std::vector<RevitServerProfile> list = {minimal("A", "srv"), minimal("B", "srv2")};
  ASSERT_TRUE(save_revit_server_profiles(list, dir_).has_value());
  auto loaded = load_revit_server_profiles(dir_, "petrov");
  EXPECT_FALSE(loaded.damaged.has_value());
  EXPECT_EQ(loaded.value, list);
}

// The list used to fall back to the default profile when its file did not
// read, and the next save wrote that one profile over the user's list.
TEST_F(RevitServerStoreTest, DamagedListIsKeptAsideBeforeTheDefaultIsSaved) {
  // A port out of range, and a key written twice (which of the two the
  // user meant cannot be told).
  const std::pair<std::string, std::string> cases[] = {
      {R"([{"label":"Офис","host":"10.0.0.5","http_port":70000}])",
       "invalid value: integer `70000`, expected u16 at line 1 column 56"},
      {R"([{"label":"Офис","host":"10.0.0.5","host":"10.0.0.6"}])",
       "duplicate field `host` at line 1 column 45"},
  };
  for (const auto& [damaged, reason] : cases) {
    SCOPED_TRACE(damaged);
    // Starts each case without the ".damaged" copy of the one before, which could otherwise
    // satisfy the last check.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "revit-servers.json") << damaged;
    auto loaded = load_revit_server_profiles(dir_, "petrov");
    ASSERT_TRUE(loaded.damaged.has_value());
    EXPECT_EQ(loaded.damaged->reason, reason);
    ASSERT_EQ(loaded.value.size(), 1u);
    EXPECT_EQ(loaded.value[0].host, "127.0.0.1");
    // Saving the default straight after the load is the dangerous step; the copy set aside must
    // still hold the original text afterwards.
    ASSERT_TRUE(save_revit_server_profiles(loaded.value, dir_).has_value());
    std::ifstream in(dir_ / "revit-servers.json.damaged");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
  }
}

}  // namespace
}  // namespace dorvek
