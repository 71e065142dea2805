// A real project's standalone 3D view, read back by tools nobody here wrote:
// python's html.parser takes the scene out, base64, gzip and the offsets
// check, hashlib checks the policy's digest, and headless Chromium opens the
// file offline with software WebGL: the busy overlay goes and the canvas is
// not blank. The screenshot is kept in the build's screenshots folder.
// Skipped without python3 or Chromium.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/export/client_view/client_view_html.hpp"
#include "src/model/load_job.hpp"
#include "src/review_view/view_package.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

// The 3D view's own start: the orbit around the middle of the model, far
// enough back to see all of it.
ViewPackageView framing(const Model& model) {
  std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const auto& [id, element] : model.elements) {
    if (element.parts.empty()) continue;
    const std::array<double, 3>& a = element.lo;
    const std::array<double, 3>& b = element.hi;
    for (int k = 0; k < 3; ++k) {
      if (std::isfinite(a[k]) && std::isfinite(b[k])) {
        lo[k] = std::min(lo[k], a[k]);
        hi[k] = std::max(hi[k], b[k]);
      }
    }
  }
  ViewPackageView view;
  view.scene_origin = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, lo[2]};
  view.target = {0, 0, static_cast<float>((hi[2] - lo[2]) / 2)};
  view.yaw = -2.2f;
  view.pitch = 0.55f;
  view.distance = static_cast<float>(1.3 * std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]));
  return view;
}

std::string run(const std::string& command) {
  std::string printed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    const int status = ::pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "skip";
  }
  return printed;
}

TEST(ClientViewPage, RealProjectReadsBackAndDrawsInTheBrowser) {
  const std::filesystem::path project = quelmar::corpus::corpus_file("2022_RoomsAndExits.rvt");
  if (!std::filesystem::exists(project)) GTEST_SKIP() << "no corpus";
  if (run("command -v python3").empty()) GTEST_SKIP() << "no python3";
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, project, project.filename().string());
  ASSERT_TRUE(loaded) << loaded.error();
  const auto package = review_view_package(loaded->model, framing(loaded->model), {});
  ASSERT_TRUE(package) << package.error();
  const auto html = build_client_view_html(package->json, package->bin);
  ASSERT_TRUE(html) << html.error();

  const std::filesystem::path dir = test_paths::binary_dir() / "screenshots" / "client_view";
  std::filesystem::create_directories(dir);
  const std::filesystem::path page = dir / "2022_RoomsAndExits - 3D.html";
  std::ofstream(page, std::ios::binary)
      .write(html->data(), static_cast<std::streamsize>(html->size()));
  const std::filesystem::path checker =
      test_paths::source_dir() / "src/export/client_view/check_client_view.py";
  // In a session of its own, so that nothing the browser's processes send to
  // their process group can reach this test: a loaded run once saw the test
  // end by a signal, with nothing printed.
  const std::string printed = run("setsid -w python3 '" + checker.string() + "' '" + page.string() +
                                  "' '" + (dir / "2022_RoomsAndExits.png").string() + "' 2>&1");
  if (printed == "skip") GTEST_SKIP() << "no chromium";
  EXPECT_TRUE(printed.starts_with("ok: ")) << printed;
  std::printf("%s", printed.c_str());
}

}  // namespace
}  // namespace dorvek
