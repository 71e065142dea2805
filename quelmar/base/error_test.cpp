#include "quelmar/base/error.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(RvtError, DisplayTextsAreTheUserVisibleOnes) {
  struct Case {
    RvtError error;
    std::string display;
  };
  const Case cases[] = {
      {RvtError::io("disk gone"), "I/O error: disk gone"},
      {RvtError::not_revit_file(), "Not a Revit file (magic bytes did not match CFB/OLE)"},
      {RvtError::cfb("Invalid CFB file (8 bytes is too small)"),
       "CFB: Invalid CFB file (8 bytes is too small)"},
      {RvtError::stream_not_found(""), "Stream not found: "},
      {RvtError::decompression_failed("no gzip header"), "Decompression failed: no gzip header"},
      {RvtError::decompression_limit("x"), "Decompression output limit exceeded: x"},
      {RvtError::malformed_basic_file_info("x"), "Malformed BasicFileInfo: x"},
      {RvtError::malformed_part_atom("x"), "Malformed PartAtom XML: x"},
      {RvtError::invalid_utf16("x"), "Invalid UTF-16: x"},
      {RvtError::malformed("the template has no base level"),
       "Malformed data: the template has no base level"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

TEST(RvtError, KindsKeepTheirStoredTagValues) {
  EXPECT_EQ(static_cast<int>(RvtError::io("").kind()), 0);
  EXPECT_EQ(static_cast<int>(RvtError::malformed("").kind()), 9);
}

}  // namespace
}  // namespace quelmar
