// Downloads through a stand-in for the download bridge (a small script named
// by DORVEK_RS_BRIDGE), and the cache path outside input cannot steer.

#include "src/revit_server/model_download.hpp"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Gives each test its own data folder, one profile and a fixed language. The language and
// DORVEK_RS_BRIDGE belong to the whole process, so TearDown puts the first back and clears the
// second; otherwise a later test would inherit them.
class RevitServerDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_language_ = current_language();
    // The failure texts are compared in Russian, so the language cannot be left to the machine's
    // setting.
    set_current_language(Language::Russian);
    // The process id and the test name keep runs in parallel from deleting each other's folder.
    dir_ = fs::temp_directory_path() /
           ("dorvek_rs_download_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The blanks are deliberate: the cache folder turns each into "_", while the bridge must
    // receive the trimmed "srv-1".
    profile_.host = " srv-1 ";
  }
  void TearDown() override {
    ::unsetenv("DORVEK_RS_BRIDGE");
    set_current_language(saved_language_);
    fs::remove_all(dir_);
  }
  // A bridge that runs `body` (a shell script; "${11}" is the --out path).
  void use_bridge(const std::string& body) {
    const fs::path script = dir_ / "bridge.sh";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    // The script is started as a program, so it needs the execute bit.
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("DORVEK_RS_BRIDGE", script.c_str(), 1);
  }
  fs::path cache(std::string_view model) {
    // A refused path becomes an empty one, which fails the comparison instead of throwing.
    return revit_server_cache_path(dir_, profile_, 2024, model).value_or(fs::path());
  }
  Language saved_language_{};
  fs::path dir_;
  RevitServerProfile profile_;
};

TEST_F(RevitServerDownloadTest, CachePathsStayInsideTheHostFolder) {
  // " srv-1 " becomes "_srv-1_", and "_2024" follows, hence the two underscores in the middle.
  const fs::path host = dir_ / "revit-server-cache" / "_srv-1__2024";
  const std::pair<std::string_view, fs::path> cases[] = {
      {"Projects\\Tower\\Tower.rvt", host / "Projects" / "Tower" / "Tower.rvt"},
      {"Tower.rvt", host / "Tower.rvt"},
      {"Lib/Door.rfa", host / "Lib" / "Door.rfa"},
      {"Projects/Tower", host / "Projects" / "Tower.rvt"},
      {"Projects/.hidden", host / "Projects" / ".hidden.rvt"},
      {"../../../etc/passwd", host / "etc" / "passwd.rvt"},
      {"/abs//C:/x/./y.rvt", host / "abs" / "x" / "y.rvt"},
      {"a\nb/c.rvt", host / "c.rvt"},
  };
  for (const auto& [model, expected] : cases) EXPECT_EQ(cache(model), expected) << model;
  EXPECT_FALSE(revit_server_cache_path(dir_, profile_, 2024, "../.."));
  // Dots are allowed in a host and the slash becomes "_", so "../.." ends as the single folder
  // name ".._.._2024".
  profile_.host = "../..";
  EXPECT_EQ(cache("m.rvt"), dir_ / "revit-server-cache" / ".._.._2024" / "m.rvt");
}

TEST_F(RevitServerDownloadTest, TheBridgeWritesTheModelAndReportsHowIt) {
  // The first RESULT line counts, so "later" must not show up. The script checks its first nine
  // arguments and exits with 3 on a difference, which ties the test to their order; the tenth is
  // --out and the eleventh its path.
  use_bridge(
      R"(printf 'log line\nRESULT {"method":"net.tcp+acc","streams":4}\nRESULT {"method":"later"}\n'
printf 'model' > "${11}"
test "$1 $2 $3 $4 $5 $6 $7 $8 $9" = "download --host srv-1 --port 808 --year 2024 --model P/T.rvt" || exit 3)");
  auto result = download_revit_server_model(dir_, profile_, 2024, "P/T.rvt");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->path, dir_ / "revit-server-cache" / "_srv-1__2024" / "P" / "T.rvt");
  EXPECT_EQ(result->method, "net.tcp+acc");
  EXPECT_EQ(result->streams, 4u);
  // The size is that of the file on disk: "model" is 5 bytes.
  EXPECT_EQ(result->size, 5u);

  // No result line: the bridge's own method and no streams.
  use_bridge(R"(printf 'x' > "${11}")");
  result = download_revit_server_model(dir_, profile_, 2024, "P/U.rvt");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->method, "net.tcp");
  EXPECT_EQ(result->streams, 0u);
}

TEST_F(RevitServerDownloadTest, FailuresNameTheBridgesReasonOrTheMissingPrograms) {
  // The error in the RESULT line wins over the noise on stderr; without such a line stderr is
  // used, trimmed, and then stdout.
  use_bridge(R"(echo 'RESULT {"error":"модель заблокирована"}'; echo noise >&2; exit 1)");
  EXPECT_EQ(download_revit_server_model(dir_, profile_, 2024, "P/T.rvt").error(),
            "модель заблокирована");
  use_bridge("echo '  stderr reason ' >&2; exit 2");
  EXPECT_EQ(download_revit_server_model(dir_, profile_, 2024, "P/T.rvt").error(), "stderr reason");
  // Exit 0 without the file is a failure too.
  use_bridge("echo done");
  EXPECT_EQ(download_revit_server_model(dir_, profile_, 2024, "P/V.rvt").error(), "done");

  ::setenv("DORVEK_RS_BRIDGE", (dir_ / "missing").c_str(), 1);
  EXPECT_EQ(download_revit_server_model(dir_, profile_, 2024, "P/T.rvt").error(),
            "Не найден модуль dorvek-rs-bridge.exe (и RevitServerTool.exe не установлен). "
            "Соберите DorVek.RevitServerBridge.");
  // The bridge is still missing here, yet the path is what is complained of: it is checked before
  // a program is looked for.
  EXPECT_EQ(download_revit_server_model(dir_, profile_, 2024, "/").error(),
            "Некорректный путь модели на сервере: /");
  // Autodesk's tool lives only on Windows.
  EXPECT_FALSE(find_revit_server_tool(2024));
}

// Members of the wrong kind fall back to their defaults without spoiling a success, and a trailing
// carriage return is tolerated. A RESULT line that does not parse is treated as plain output and
// becomes the failure text.
TEST(RevitServerBridgeOutcomeTest, ResultLinesAreReadLeniently) {
  const fs::path target = "/nonexistent/t.rvt";
  const auto ok =
      read_bridge_outcome(true, true, "RESULT {\"streams\":-1,\"method\":5}\r\n", "", target);
  ASSERT_TRUE(ok.result);
  EXPECT_EQ(ok.result->method, "net.tcp");
  EXPECT_EQ(ok.result->streams, 0u);
  EXPECT_EQ(read_bridge_outcome(false, true, "RESULT {broken\n out ", "", target).failure,
            "RESULT {broken\n out");
  // "RESULT" without the blank after it is no result line, and stderr comes before stdout.
  EXPECT_EQ(read_bridge_outcome(false, false, "RESULT", " e ", target).failure, "e");
}

}  // namespace
}  // namespace dorvek
