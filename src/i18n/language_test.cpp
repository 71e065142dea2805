/*
 * Tests language parsing, the detection order, the stored language file and the change report,
 * plus the data folder choice behind them. Environment changes go through a scoped helper, and
 * tests that store a file point LOCALAPPDATA at a folder of their own, which keeps the developer's
 * settings out of it. Detection is called directly, since the current-language cell is decided by
 * it at most once per process. The last test changes that shared cell and puts it back.
 */
#include "src/i18n/language.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/app_data_dir.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back after.
class ScopedEnv {
 public:
  // A null value unsets the variable, while "" sets it to an empty text, so a test can check both
  // states.
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (auto [name, value] : vars) {
      const char* old = std::getenv(name);
      // The old value is copied before the change: the pointer from getenv may not stay valid
      // after setenv.
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  // Nested scopes unwind innermost first, so each puts back what the enclosing one had set.
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The run's own folder (by process id), removed when the program ends: left
// behind, one piles up per run.
struct RunFolder {
  fs::path path = fs::temp_directory_path() / ("dorvek_lang_test_" + std::to_string(::getpid()));
  ~RunFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

fs::path fresh_dir(const char* name) {
  // Static, so the tests share one run folder, and its destructor removes it when the program
  // exits.
  static RunFolder run;
  fs::path dir = run.path / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(ParseLanguageTest, ReadsCodesAndLocaleNames) {
  struct Case {
    const char* text;
    std::optional<Language> expected;
  };
  // "sr@latin" and "uk_UA" are cut to "sr" and "uk", codes the language table lacks. The last case
  // has a no-break space before the code and an ideographic space after it, which ASCII-only
  // trimming would leave in place.
  const Case cases[] = {
      {"ru", Language::Russian},
      {"RU", Language::Russian},
      {"ru-RU", Language::Russian},
      {"ru_RU.UTF-8", Language::Russian},
      {"  de\n", Language::German},
      {"DE\n", Language::German},
      {"ja_JP.UTF-8", Language::Japanese},
      {"pt_BR", Language::Portuguese},
      {"sr@latin", std::nullopt},
      {"zh.GB2312", Language::Chinese},
      {"ko", Language::Korean},
      {"tr_TR", Language::Turkish},
      {"C", Language::English},
      {"POSIX", Language::English},
      {"C.UTF-8", Language::English},
      {"c", Language::English},
      {"", std::nullopt},
      {"xx", std::nullopt},
      {"uk_UA", std::nullopt},
      {"english", std::nullopt},
      {"\u00A0fr\u3000", Language::French},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_language(c.text), c.expected) << c.text;
}

TEST(LanguageTest, CodesAndNamesFollowTheFixedOrder) {
  const char* codes[] = {"en", "ru", "de", "fr", "es", "pt", "it", "pl", "tr", "zh", "ja", "ko"};
  // Ties the enum value, the position in the language table and the list above together: a
  // language inserted in the middle of just one of them fails here.
  for (std::size_t i = 0; i < kLanguageCount; ++i) {
    Language l = static_cast<Language>(i);
    EXPECT_EQ(language_code(l), codes[i]);
    EXPECT_EQ(parse_language(codes[i]), l);
    EXPECT_FALSE(language_native_name(l).empty());
  }
  // 12 is the first value past the last language; 255 is the cell's undecided marker.
  EXPECT_EQ(language_from_byte(12), Language::English);
  EXPECT_EQ(language_from_byte(255), Language::English);
}

TEST(AppDataDirTest, FollowsTheFirstUsableVariable) {
  struct Case {
    const char* local;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/l", "/x", "/h", "/l/dorvek"},
      {"", "/x", "/h", "/x/dorvek"},  // empty counts as unset
      {nullptr, "/x", "/h", "/x/dorvek"},
      {nullptr, "", "/h", "/h/.local/share/dorvek"},
      {nullptr, "relative/x", "/h", "/h/.local/share/dorvek"},  // XDG rule: ignore relative
      {nullptr, nullptr, "/h", "/h/.local/share/dorvek"},
  };
  for (const Case& c : cases) {
    // All four variables are set or cleared for each case, so one present on the machine cannot
    // decide the result.
    ScopedEnv env{{"LOCALAPPDATA", c.local},
                  {"XDG_DATA_HOME", c.xdg},
                  {"HOME", c.home},
                  {"USERPROFILE", nullptr}};
    EXPECT_EQ(app_data_dir(), fs::path(c.expected));
    EXPECT_EQ(private_app_data_dir(), fs::path(c.expected));
  }
  ScopedEnv none{{"LOCALAPPDATA", nullptr},
                 {"XDG_DATA_HOME", nullptr},
                 {"HOME", nullptr},
                 {"USERPROFILE", nullptr}};
  EXPECT_EQ(app_data_dir().filename(), "dorvek");
  // The temporary folder is everybody's: nothing private is kept there.
  EXPECT_EQ(private_app_data_dir(), std::nullopt);
}

TEST(DetectLanguageTest, EnvironmentThenFileThenLocale) {
  fs::path data = fresh_dir("detect");
  // Clears the variables detection reads and leads the data folder to an empty one, so the first
  // check reaches the final English fallback.
  ScopedEnv env{{"LOCALAPPDATA", data.c_str()},
                {"DORVEK_LANG", nullptr},
                {"LC_ALL", nullptr},
                {"LC_MESSAGES", nullptr},
                {"LANG", nullptr}};
  EXPECT_EQ(detect_language(), Language::English);  // nothing set at all

  {
    ScopedEnv lang{{"LANG", "pl_PL.UTF-8"}};
    EXPECT_EQ(detect_language(), Language::Polish);
  }
  {
    ScopedEnv both{{"LANG", "pl_PL.UTF-8"}, {"LC_ALL", "it_IT.UTF-8"}};
    EXPECT_EQ(detect_language(), Language::Italian);
  }

  fs::create_directories(data / "dorvek");
  // The temporary stream closes at the end of the statement, so the text is written out before
  // detection reads it.
  std::ofstream(data / "dorvek" / "lang.txt") << "DE\n";
  {
    ScopedEnv lang{{"LANG", "pl_PL.UTF-8"}};
    EXPECT_EQ(detect_language(), Language::German);
  }
  {
    ScopedEnv explicit_lang{{"DORVEK_LANG", "ja_JP.UTF-8"}};
    EXPECT_EQ(detect_language(), Language::Japanese);
  }
  {
    ScopedEnv unknown{{"DORVEK_LANG", "xx"}};
    EXPECT_EQ(detect_language(), Language::German);  // falls through to the file
  }
  // These two bytes are not valid UTF-8: the file is passed over and the locale decides.
  std::ofstream(data / "dorvek" / "lang.txt", std::ios::trunc) << "\xff\xfe";
  {
    ScopedEnv lang{{"LANG", "fr_FR"}};
    EXPECT_EQ(detect_language(), Language::French);
  }
  fs::remove_all(data);
}

TEST(SaveLanguageTest, WritesTwoBytesCreatingTheFolder) {
  fs::path data = fresh_dir("save");
  ScopedEnv env{{"LOCALAPPDATA", data.c_str()}, {"DORVEK_LANG", nullptr}};
  ASSERT_FALSE(fs::exists(data / "dorvek"));
  save_language(Language::Korean);
  std::ifstream in(data / "dorvek" / "lang.txt", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "ko");
  EXPECT_EQ(detect_language(), Language::Korean);
  // The second save must replace the first text, not append to it.
  save_language(Language::Russian);
  std::ifstream again(data / "dorvek" / "lang.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "ru");
  fs::remove_all(data);
}

TEST(SaveLanguageTest, UnwritableFolderIsIgnored) {
  {
    // /proc refuses new folders even to root, so both creating the folder and opening the file
    // fail.
    ScopedEnv env{{"LOCALAPPDATA", "/proc/definitely/not/writable"}};
    save_language(Language::German);  // must simply do nothing
    EXPECT_FALSE(fs::exists("/proc/definitely"));
  }
  // A file where the folder should be (unwritable even for root): it is
  // left as it was, and nothing is thrown.
  const fs::path data = fresh_dir("blocked");
  std::ofstream(data / "dorvek", std::ios::binary) << "not a folder";
  ScopedEnv env{{"LOCALAPPDATA", data.c_str()}};
  save_language(Language::German);
  ASSERT_TRUE(fs::is_regular_file(data / "dorvek"));
  std::ifstream in(data / "dorvek", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "not a folder");
  fs::remove_all(data);
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

TEST(LanguageChangedSince, FirstCallRecordsThenReportsEachSwitchOnce) {
  // This read settles the detection, so the calls below see only the changes made by this test.
  const Language before = current_language();
  std::optional<Language> seen;
  EXPECT_FALSE(language_changed_since(seen));
  EXPECT_EQ(seen, before);
  // Differs from the starting language whatever the machine gives, so the switch is a real one.
  const Language other = before == Language::German ? Language::French : Language::German;
  set_current_language(other);
  EXPECT_TRUE(language_changed_since(seen));
  EXPECT_FALSE(language_changed_since(seen));
  EXPECT_EQ(seen, other);
  // Restores the cell for tests that run later in the process, and counts as one more switch.
  set_current_language(before);
  EXPECT_TRUE(language_changed_since(seen));
}

}  // namespace
}  // namespace dorvek
