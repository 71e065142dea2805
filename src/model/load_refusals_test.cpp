// What the open of a model (the window's load job and the headless server
// alike: both run load_model_file) refuses before it reads: paths with a
// control character, files that are not regular files, and files longer
// than their importer takes. Each is refused at once and costs no memory.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/files/killed_writer_test_support.hpp"
#include "src/files/temp_file.hpp"
#include "src/i18n/language.hpp"
#include "src/model/import_file_limits.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class LoadRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::English);
    dir_ = fs::temp_directory_path() /
           ("dorvek_load_refusals_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path sparse(const std::string& name, std::uint64_t size) const {
    const fs::path path = dir_ / name;
    { std::ofstream touch(path, std::ios::binary); }
    fs::resize_file(path, size);
    return path;
  }
  fs::path fifo(const std::string& name) const {
    const fs::path path = dir_ / name;
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  fs::path dir_;
};

std::uint64_t peak_rss_bytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

LoadResult load_now(const fs::path& path) {
  LoadProgress progress;
  return load_model_file(progress, path, load_display_name(path));
}

// A sparse 2 GiB file of every format the open takes, a FIFO and a device:
// each refused with its reason before its bytes are read (the Revit file
// after its first chunk, by its signature), well under a second each, and
// the process's peak memory does not grow by the file.
TEST_F(LoadRefusals, FilesThatNoImporterTakesAreRefusedWithoutBeingRead) {
  constexpr std::uint64_t k2GiB = std::uint64_t{2} << 30;
  struct Case {
    fs::path path;
    std::string reason;  // the start of the refusal
  };
  const std::string too_large = "The file “";
  const Case cases[] = {
      {sparse("zeros.ifc", k2GiB), too_large},
      {sparse("zeros.IFC", k2GiB), too_large},
      {sparse("zeros.obj", k2GiB), too_large},
      {sparse("zeros.stl", k2GiB), too_large},
      {sparse("zeros.glb", k2GiB), too_large},
      {sparse("zeros.gltf", k2GiB), too_large},
      {sparse("zeros.rvt", k2GiB), "Not a Revit file"},
      {fifo("pipe.rvt"), "“pipe.rvt” is not a regular file."},
      {fifo("pipe.ifc"), "“pipe.ifc” is not a regular file."},
      {"/dev/zero", "“zero” is not a regular file."},
      {"/dev/null", "“null” is not a regular file."},
  };
  const std::uint64_t peak_before = peak_rss_bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto started = Clock::now();
    const LoadResult result = load_now(c.path);
    const auto took = Clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(c.reason)) << result.error();
    EXPECT_LT(took, 1s);
  }
  // Reading any of the 2 GiB files whole would raise the peak by gigabytes.
  EXPECT_LT(peak_rss_bytes() - peak_before, std::uint64_t{64} << 20);
  const LoadResult ifc = load_now(dir_ / "zeros.ifc");
  ASSERT_FALSE(ifc);
  EXPECT_EQ(ifc.error(),
            "The file “zeros.ifc” is too large to import as IFC: 2048.0 MiB, at most " +
                fmt::format("{:.1f}", static_cast<double>(kMaxIfcFileBytes) / (1 << 20)) +
                " MiB allowed.");
}

// The window's open runs the same function on its load job: a FIFO ends the
// job with its message at once instead of holding it until a writer comes.
TEST_F(LoadRefusals, TheWindowsOpenOfAFifoEndsWithItsMessage) {
  ModelLoader loader;
  loader.start(fifo("model.rvt"));
  const auto message = loader.wait_for(5s);
  ASSERT_TRUE(message) << "the open still waits for a writer";
  ASSERT_FALSE(*message);
  EXPECT_EQ(message->error(), "“model.rvt” is not a regular file.");
}

// "victim.rvt\0.obj" would pass as an OBJ name and open victim.rvt.
TEST_F(LoadRefusals, APathWithAControlCharacterIsRefusedBeforeItIsOpened) {
  std::ofstream(dir_ / "victim.rvt") << "not a model";
  for (const std::string& tail : {std::string("\0.obj", 5), std::string("\n.obj")}) {
    const fs::path path((dir_ / "victim.rvt").native() + tail);
    const LoadResult result = load_now(path);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("The path contains the control character U+00"))
        << result.error();
  }
}

// A save killed mid-write leaves its temporary file beside the project; the
// next open of the project removes it (a file of a writer still alive stays).
TEST_F(LoadRefusals, OpeningAProjectRemovesWhatAKilledSaveLeftBesideIt) {
  ASSERT_TRUE(test::leave_killed_writers_temp_file(dir_));
  auto ours = TempFile::create(dir_);
  ASSERT_TRUE(ours);
  std::ofstream(dir_ / "model.rvt") << "not a model either";
  ASSERT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);

  EXPECT_FALSE(load_now(dir_ / "model.rvt"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{ours->path().filename().string(), "model.rvt"}));
}

}  // namespace
}  // namespace dorvek
