// The interface settings kept between sessions: a change reaches the file at
// once, another version's values survive it, and a damaged file neither
// stops the editor nor is written over.

#include "src/ui/gui_memory.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/document.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kId = "show plan cursor coordinates";

class GuiMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder;
    // remove_all then clears what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("dorvek_gui_memory_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / kEditorSettingsName;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // test loads it.
  void write(std::string_view text) const { std::ofstream(file_, std::ios::binary) << text; }
  std::string read() const {
    std::ostringstream text;
    text << std::ifstream(file_, std::ios::binary).rdbuf();
    return text.str();
  }

  fs::path dir_, file_;
};

TEST_F(GuiMemoryTest, AChangeIsStoredAtOnceAndReadByTheNextSession) {
  StoreLoad<GuiMemory> first = GuiMemory::load(file_);
  EXPECT_FALSE(first.damaged);
  EXPECT_FALSE(first.value.flag(kId)) << "never set: off";
  EXPECT_FALSE(fs::exists(file_)) << "reading alone writes nothing";
  EXPECT_EQ(first.value.set_flag(kId, true), std::nullopt);
  EXPECT_TRUE(first.value.flag(kId));
  auto stored = json::parse<json::JsonValue>(read());
  ASSERT_TRUE(stored) << read();
  ASSERT_TRUE(stored->as_object());
  // A fresh load sees only what reached the file, so this fails if set_flag changed nothing but
  // the map of `first`.
  EXPECT_TRUE(GuiMemory::load(file_).value.flag(kId));
  EXPECT_EQ(first.value.set_flag(kId, false), std::nullopt);
  EXPECT_FALSE(GuiMemory::load(file_).value.flag(kId));
}

TEST_F(GuiMemoryTest, ValuesOfAnotherVersionSurviveAChange) {
  // A number and an array under ids the test never sets, and a string under the id it does: flag()
  // must read "yes" as off, and set_flag must replace that entry alone.
  write(R"({"window scale": 1.25, "panels": ["a", "b"], "show plan cursor coordinates": "yes"})");
  StoreLoad<GuiMemory> loaded = GuiMemory::load(file_);
  EXPECT_FALSE(loaded.damaged);
  EXPECT_FALSE(loaded.value.flag(kId)) << "a value that is not a bool counts as off";
  EXPECT_EQ(loaded.value.set_flag(kId, true), std::nullopt);
  const std::string text = read();
  // Matches exact text, so it also depends on the indented layout putting one space after the
  // colon and on 1.25 being printed back with the same digits.
  EXPECT_NE(text.find("\"window scale\": 1.25"), std::string::npos) << text;
  EXPECT_NE(text.find("\"panels\""), std::string::npos) << text;
  EXPECT_TRUE(GuiMemory::load(file_).value.flag(kId));
}

TEST_F(GuiMemoryTest, ADamagedFileIsSetAsideNotWrittenOver) {
  // Cut off inside `true` and without the closing brace, so it does not parse as JSON.
  const std::string damaged = R"({"show plan cursor coordinates": tru)";
  write(damaged);
  StoreLoad<GuiMemory> loaded = GuiMemory::load(file_);
  ASSERT_TRUE(loaded.damaged);
  EXPECT_FALSE(loaded.value.flag(kId));
  ASSERT_FALSE(loaded.damaged->kept_as.empty());
  // The loaded memory still has the original path, so this writes a new file there while the
  // damaged text stays at kept_as.
  EXPECT_EQ(loaded.value.set_flag(kId, true), std::nullopt);
  EXPECT_TRUE(GuiMemory::load(file_).value.flag(kId));
  std::ostringstream kept;
  kept << std::ifstream(loaded.damaged->kept_as, std::ios::binary).rdbuf();
  EXPECT_EQ(kept.str(), damaged) << "the user's old file is kept as it was";
}

TEST_F(GuiMemoryTest, AFailedWriteIsReportedAndTheValueHoldsForTheSession) {
  // A regular file stands where the settings' folder would have to be, which makes the save fail
  // even for a user whom permissions do not stop.
  std::ofstream(dir_ / "a file") << "not a folder";
  GuiMemory memory = GuiMemory::load(dir_ / "a file" / kEditorSettingsName).value;
  EXPECT_TRUE(memory.set_flag(kId, true)) << "the folder cannot be made: an error text";
  EXPECT_TRUE(memory.flag(kId));
  // Default-constructed, it has an empty path: set_flag returns before any write, so no error here
  // means none was tried.
  GuiMemory session_only;
  EXPECT_EQ(session_only.set_flag(kId, true), std::nullopt);
  EXPECT_TRUE(session_only.flag(kId));
}

}  // namespace
}  // namespace dorvek
