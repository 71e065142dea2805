#include "src/plugins/folder_copy.hpp"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

class FolderCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    root_ = fs::temp_directory_path() / ("dorvek_folder_copy_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "src");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write(const fs::path& relative, std::string_view text) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A source of nested folders, an empty one and files of several sizes.
  void write_tree() {
    write("src/Tool.dll", "MZ tool");
    write("src/lib/Dep.dll", std::string(70'000, 'd'));
    write("src/lib/deeper/conf.json", "{\"a\":1}");
    fs::create_directories(root_ / "src/empty");
  }
  // Every entry below `folder`: a file by its bytes, a folder as "<dir>",
  // a link by where it points.
  std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    if (!fs::exists(folder)) return entries;
    if (!fs::is_directory(folder)) return {{".", "<not a folder>"}};
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = entry.path().lexically_relative(folder).string();
      if (entry.is_symlink()) {
        entries[name] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        entries[name] = "<dir>";
      } else {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        entries[name] = bytes.str();
      }
    }
    return entries;
  }
  fs::path root_;
};

// The copy checked by diff, which knows nothing of how it was made; an
// existing target keeps what the source does not have and takes the rest.
TEST_F(FolderCopy, CopiesTheTreeOverAnExistingTarget) {
  write_tree();
  write("dst/Tool.dll", "older tool");
  write("dst/lib/Other.dll", "kept");
  write("dst/notes.txt", "kept too");
  ASSERT_TRUE(copy_dir_recursive(root_ / "src", root_ / "dst"));
  fs::remove(root_ / "dst/lib/Other.dll");
  fs::remove(root_ / "dst/notes.txt");
  const std::string diff =
      "diff -r '" + (root_ / "src").string() + "' '" + (root_ / "dst").string() + "' >/dev/null";
  EXPECT_EQ(std::system(diff.c_str()), 0);

  // Into a target whose parents do not exist yet.
  ASSERT_TRUE(copy_dir_recursive(root_ / "src", root_ / "new/a/b"));
  EXPECT_EQ(snapshot(root_ / "new/a/b"), snapshot(root_ / "src"));
}

// A link that stays inside the tree is copied as what it names; the copy
// holds no link, so the target does not depend on the source staying put.
TEST_F(FolderCopy, LinksInsideTheTreeAreCopiedAsWhatTheyName) {
  write_tree();
  fs::create_symlink("Tool.dll", root_ / "src/Alias.dll");
  fs::create_directory_symlink("lib/deeper", root_ / "src/conf");
  ASSERT_TRUE(copy_dir_recursive(root_ / "src", root_ / "dst"));
  const auto copied = snapshot(root_ / "dst");
  EXPECT_EQ(copied.at("Alias.dll"), "MZ tool");
  EXPECT_EQ(copied.at("conf"), "<dir>");
  EXPECT_EQ(copied.at("conf/conf.json"), "{\"a\":1}");
  EXPECT_FALSE(fs::is_symlink(root_ / "dst/Alias.dll"));
  EXPECT_FALSE(fs::is_symlink(root_ / "dst/conf"));
}

// Each of these refuses before anything is written: no target appears.
TEST_F(FolderCopy, RefusesWhatItMustNotCopyBeforeWriting) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& root)> make;
    const char* source;  // below the test folder
    const char* target;
    const char* text;
  };
  const Case cases[] = {
      {"link out of the tree",
       [](const fs::path& r) { fs::create_symlink("/etc/hostname", r / "src/lib/host"); }, "src",
       "dst", "lib/host: ссылка ведёт за пределы копируемой папки"},
      {"folder link out of the tree",
       [](const fs::path& r) { fs::create_directory_symlink(r / "outside", r / "src/out"); }, "src",
       "dst", "src/out: ссылка ведёт за пределы копируемой папки"},
      {"link back to the top",
       [](const fs::path& r) { fs::create_directory_symlink("..", r / "src/lib/up"); }, "src",
       "dst", "lib/up: Too many levels of symbolic links"},
      {"dangling link", [](const fs::path& r) { fs::create_symlink("gone", r / "src/dead"); },
       "src", "dst", "src/dead: No such file or directory"},
      {"FIFO", [](const fs::path& r) { ::mkfifo((r / "src/lib/pipe").c_str(), 0600); }, "src",
       "dst", "lib/pipe: не обычный файл и не папка"},
      {"source is a file", [](const fs::path&) {}, "src/Tool.dll", "dst",
       "Tool.dll: Not a directory"},
      {"source missing", [](const fs::path&) {}, "nothing", "dst",
       "nothing: No such file or directory"},
      {"source is a link",
       [](const fs::path& r) { fs::create_directory_symlink(r / "src", r / "linked"); }, "linked",
       "dst", "linked: копируемая папка — ссылка"},
      {"target inside the source", [](const fs::path&) {}, "src", "src/lib/copy",
       "src/lib/copy: папку нельзя копировать в неё саму"},
      {"target is the source", [](const fs::path&) {}, "src", "src",
       "src: папку нельзя копировать в неё саму"},
      {"target is a file",
       [](const fs::path& r) { std::ofstream(r / "dst", std::ios::binary) << "x"; }, "src", "dst",
       "dst: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::create_directories(root_ / "outside");
    write_tree();
    c.make(root_);
    const auto before = snapshot(root_ / "dst");
    const auto copied = copy_dir_recursive(root_ / c.source, root_ / c.target);
    ASSERT_FALSE(copied);
    EXPECT_NE(copied.error().find(c.text), std::string::npos) << copied.error();
    EXPECT_EQ(snapshot(root_ / "dst"), before);
    EXPECT_FALSE(fs::exists(root_ / "src/lib/copy"));
  }
}

// A file that fails to copy, first, in the middle or last, takes the whole
// copy back: replaced files have their old bytes, the folders and files it
// made (and the target's missing parents) are gone, nothing temporary stays.
TEST_F(FolderCopy, AFailedFileTakesTheWholeCopyBack) {
  for (const int failing : {1, 2, 3}) {
    SCOPED_TRACE(failing);
    fs::remove_all(root_);
    write_tree();
    write("dst/Tool.dll", "older tool");
    write("dst/lib/Dep.dll", "older dep");
    write("dst/keep.txt", "kept");
    const auto before = snapshot(root_);
    int calls = 0;
    const auto copied = copy_dir_recursive(
        root_ / "src", root_ / "dst", [&](const fs::path& from, const fs::path& to) {
          if (++calls == failing)
            return std::expected<void, std::string>(
                std::unexpected(from.filename().string() + ": No space left on device"));
          fs::copy_file(from, to, fs::copy_options::overwrite_existing);
          return std::expected<void, std::string>{};
        });
    ASSERT_FALSE(copied);
    EXPECT_NE(copied.error().find("No space left on device"), std::string::npos);
    EXPECT_EQ(snapshot(root_), before);

    calls = 0;
    ASSERT_FALSE(copy_dir_recursive(
        root_ / "src", root_ / "fresh/a/b", [&](const fs::path&, const fs::path&) {
          return std::expected<void, std::string>(std::unexpected(std::string("full")));
        }));
    EXPECT_FALSE(fs::exists(root_ / "fresh"));
  }
}

// Links that lead back into the tree can multiply it without a loop; the
// copy stops counting at its limit instead of filling the disk.
TEST_F(FolderCopy, RefusesATreeMultipliedByLinks) {
  constexpr int kLevels = 6;
  constexpr int kLinks = 8;  // 8^6 folders reachable, far over the limit
  for (int level = 0; level < kLevels; ++level) {
    const fs::path folder = root_ / "src" / ("d" + std::to_string(level));
    fs::create_directories(folder);
    for (int link = 0; link < kLinks; ++link)
      fs::create_directory_symlink("../d" + std::to_string(level + 1),
                                   folder / ("l" + std::to_string(link)));
  }
  fs::create_directories(root_ / "src" / ("d" + std::to_string(kLevels)));
  const auto copied = copy_dir_recursive(root_ / "src", root_ / "dst");
  ASSERT_FALSE(copied);
  EXPECT_NE(copied.error().find("в папке больше 20000 файлов и папок"), std::string::npos)
      << copied.error();
  EXPECT_FALSE(fs::exists(root_ / "dst"));
}

}  // namespace
}  // namespace dorvek
