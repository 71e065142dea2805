/*
 * Runs the real job on its worker thread and checks how the atlas changes hands: take() gives it
 * out once, after which the test owns it, and an untaken one is left to the job's destructor. Both
 * tests skip where a proportional face is missing.
 */
#include "src/ui/full_font_atlas_job.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>

namespace dorvek {
namespace {

bool faces_installed() {
  for (const FontFace& face : proportional_faces()) {
    if (!std::filesystem::exists(face.path)) return false;
  }
  return true;
}

void wait_until_ready(const FullFontAtlasJob& job) {
  // Returns at the deadline as well, without saying so, hence callers check ready() themselves.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!job.ready() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(FullFontAtlasJob, BuildsTheFullCoverageOffTheCallingThread) {
  if (!faces_installed()) GTEST_SKIP() << "the font packages are not installed";
  const auto caller = std::this_thread::get_id();
  // Declared before the job, so they outlive the worker that writes them: the job's destructor
  // joins it first.
  std::atomic<bool> woken{false};
  std::atomic<bool> on_worker{false};
  FullFontAtlasJob job([&] {
    on_worker = std::this_thread::get_id() != caller;
    woken = true;
  });
  wait_until_ready(job);
  ASSERT_TRUE(job.ready());
  EXPECT_TRUE(woken);
  EXPECT_TRUE(on_worker);

  auto result = job.take();
  ASSERT_TRUE(result);
  EXPECT_FALSE(job.take());  // once only
  ASSERT_NE(result->atlas, nullptr);
  EXPECT_TRUE(result->atlas->IsBuilt());
  ASSERT_NE(result->fonts.proportional, nullptr);
  ASSERT_NE(result->fonts.monospace, nullptr);
  // FindGlyphNoFallback gives null for a missing character, where FindGlyph would hide the gap
  // behind the fallback glyph.
  for (char32_t c : {U'Ж', U'语', U'한', U'の'}) {
    EXPECT_NE(result->fonts.proportional->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
        << std::hex << unsigned(c);
  }
  IM_DELETE(result->atlas);
}

// Closing the window while the worker still bakes: the job waits for it and
// frees the atlas nobody took (the leak checker of the sanitized build sees
// a leak otherwise).
TEST(FullFontAtlasJob, DroppedJobFreesItsAtlas) {
  if (!faces_installed()) GTEST_SKIP() << "the font packages are not installed";
  { FullFontAtlasJob job(nullptr); }
  // Unlike the job above, destroyed right after it starts, this one finishes first and is dropped
  // untaken.
  FullFontAtlasJob finished(nullptr);
  wait_until_ready(finished);
  EXPECT_TRUE(finished.ready());
}

}  // namespace
}  // namespace dorvek
