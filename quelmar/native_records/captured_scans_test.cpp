// The annotation scans the open hands the record capture answer from it:
// one that asks for a class the capture does not keep inflates every
// partition again, after the walk that could have kept its records.

#include <span>
#include <string_view>

#include <gtest/gtest.h>

#include "quelmar/native_records/native_dimensions.hpp"
#include "quelmar/native_records/native_grids.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace quelmar {
namespace {

TEST(CapturedScans, TheOpensAnnotationScansAreServedByTheCapture) {
  struct Case {
    const char* scan;
    std::span<const std::string_view> classes;
  };
  for (const Case c :
       {Case{"dimensions", kDimensionContextClasses},
        Case{"grids with extents", kGridClassesWithExtents}, Case{"grids", kGridClasses}}) {
    SCOPED_TRACE(c.scan);
    EXPECT_TRUE(capture_serves(c.classes));
  }
}

}  // namespace
}  // namespace quelmar
