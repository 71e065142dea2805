#pragma once

// For the screen tests of every module: the process's one offscreen frame
// and the comparison of a drawn picture with its reference. Include it from
// test programs only (it brings GoogleTest).

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "src/ui/offscreen_frame.hpp"

namespace dorvek::screen_test {

// Null when there is no display to draw on (the test then skips).
inline OffscreenFrame* offscreen_frame() {
  static std::string error;
  static std::unique_ptr<OffscreenFrame> frame = OffscreenFrame::create(error);
  return frame.get();
}

// Saves the picture as an artefact and compares it with the reference of
// that name; DORVEK_UPDATE_REFERENCES=1 rewrites the reference instead.
// Small differences of anti-aliasing between renderer builds pass; a
// moved, missing or recoloured shape does not.
inline void expect_matches_reference(const RgbaImage& image, const std::string& name,
                                     const std::filesystem::path& references,
                                     const std::filesystem::path& artefacts) {
  std::filesystem::create_directories(artefacts);
  const std::filesystem::path shot = artefacts / (name + ".png");
  ASSERT_TRUE(write_png(shot.string(), image));
  const std::filesystem::path reference = references / (name + ".png");
  if (const char* update = std::getenv("DORVEK_UPDATE_REFERENCES"); update && *update == '1') {
    ASSERT_TRUE(write_png(reference.string(), image));
    return;
  }
  RgbaImage expected;
  ASSERT_TRUE(read_png(reference.string(), expected)) << "no reference picture " << reference;
  const ImageDifference d = compare_images(image, expected);
  ASSERT_TRUE(d.same_size) << name << ": " << image.width << " x " << image.height;
  EXPECT_LE(d.differing_fraction, 0.004) << name << " (see " << shot << ")";
  EXPECT_LE(d.mean_abs_difference, 1.5) << name;
}

}  // namespace dorvek::screen_test
