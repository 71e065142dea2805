/*
 * Shrinks a requested size by one factor for both sides, the smallest that the limits in force ask
 * for.
 */
#include "src/gpu/picture_target.hpp"

#include <algorithm>
#include <cmath>

namespace dorvek {

PictureSize picture_target_size(std::uint32_t width, std::uint32_t height, std::uint32_t size_mode,
                                std::uint32_t pixel_budget, std::uint32_t max_texture_dimension) {
  const double cap = max_texture_dimension == 0 ? 1.0 : std::min(max_texture_dimension, 8192u);
  const double w = std::max(width, 1u), h = std::max(height, 1u);
  double s = std::min(cap / std::max(w, h), 1.0);
  if (size_mode == 1) {
    // For 4000 by 1000 and a budget of 1,000,000 this is sqrt(0.25) = 0.5, giving 2000 by 500.
    const double fit = std::sqrt(static_cast<double>(pixel_budget) / (w * h));
    if (!std::isnan(fit)) s = std::min(s, fit);
  }
  const auto side = [](double v) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(v), 1.0, 4294967295.0));
  };
  return {side(w * s), side(h * s)};
}

}  // namespace dorvek
