#pragma once

// For the tests of drawn pages: the points a PDF page's paths go through,
// in page points, as pypdf (a reader nobody here wrote) finds them.

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "tests/support/command_output.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek::native_sheet {

using PagePoint = std::array<double, 2>;

// None when the reader's answer does not read.
inline std::optional<std::vector<PagePoint>> pdf_path_points(const std::filesystem::path& pdf) {
  const std::filesystem::path script =
      test_paths::source_dir() / "src/export/sheet_publish/pdf_line_points.py";
  std::istringstream answer(dorvek::testing::command_output("/usr/bin/python3 '" + script.native() +
                                                            "' '" + pdf.native() + "'"));
  std::size_t count = 0;
  if (!(answer >> count)) return std::nullopt;
  std::vector<PagePoint> points(count);
  for (PagePoint& p : points)
    if (!(answer >> p[0] >> p[1])) return std::nullopt;
  return points;
}

inline bool has_point_near(const std::vector<PagePoint>& points, PagePoint at, double within) {
  for (const PagePoint& p : points)
    if (std::abs(p[0] - at[0]) < within && std::abs(p[1] - at[1]) < within) return true;
  return false;
}

}  // namespace dorvek::native_sheet
