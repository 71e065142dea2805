/*
 * Formats 2D points into one text each, in input order; an empty span gives an empty vector.
 */
#include "quelmar/ifc/step_point_list.hpp"

#include <fmt/format.h>

namespace quelmar {

std::vector<std::string> point_list_texts(std::span<const Point2> points) {
  std::vector<std::string> texts;
  texts.reserve(points.size());
  for (const Point2& p : points) texts.push_back(fmt::format("({:.12f},{:.12f})", p[0], p[1]));
  return texts;
}

}  // namespace quelmar
