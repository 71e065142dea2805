/*
 * Gives two matching views of a profile: its field names by variant index, and pointers to its
 * numbers by the type it holds. Name i of a table belongs to fields[i] for every i below count, so
 * a table and the branch returning its pointers must list the same fields in the same order. Every
 * pointer is a double*, so a swapped pair still compiles and silently exchanges two dimensions.
 */
#pragma once

// The dimension fields of every numeric profile, by name and in stored order,
// so that writing and reading walk one table instead of nine copies.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar::profile_fields {

using namespace std::string_view_literals;

inline constexpr std::array kRectangle{"width_feet"sv, "depth_feet"sv};
inline constexpr std::array kCircle{"radius_feet"sv};
inline constexpr std::array kIShape{"overall_width_feet"sv, "overall_depth_feet"sv,
                                    "web_thickness_feet"sv, "flange_thickness_feet"sv};
inline constexpr std::array kTShape{"overall_depth_feet"sv, "flange_width_feet"sv,
                                    "web_thickness_feet"sv, "flange_thickness_feet"sv};
// Depth comes before width here, the reverse of kIShape and kRectangleHollow.
inline constexpr std::array kLShape{"overall_depth_feet"sv, "overall_width_feet"sv,
                                    "thickness_feet"sv};
inline constexpr std::array kRectangleHollow{"overall_width_feet"sv, "overall_depth_feet"sv,
                                             "wall_thickness_feet"sv};
inline constexpr std::array kCircleHollow{"radius_feet"sv, "wall_thickness_feet"sv};
// A name without a number behind it: dimensions() gives count 0 for this profile, so loop to count
// and not to the length of this table.
inline constexpr std::array kArbitraryClosed{"points"sv};

// Field names of the variant at `index` (stored order).
inline std::span<const std::string_view> names(std::size_t index) {
  switch (index) {
    case 0: return kRectangle;
    case 1: return kCircle;
    case 2: return kIShape;
    case 3: return kTShape;
    case 4: return kLShape;
    case 5: return kTShape;  // UShape has the T-shape's fields
    case 6: return kRectangleHollow;
    case 7: return kCircleHollow;
    // Index 8 and everything above it end here, so an index out of range gets the outline's table
    // instead of an error.
    default: return kArbitraryClosed;
  }
}

// The dimensions of a numeric profile in stored order (at most four); the
// arbitrary outline has none.
struct Dimensions {
  // Entries from count on stay null. The others point into the profile given to dimensions() and
  // dangle once it is destroyed or takes another alternative.
  std::array<double*, 4> fields{};
  std::size_t count = 0;
};

inline Dimensions dimensions(ProfileDef& profile) {
  return std::visit(
      [](auto& p) -> Dimensions {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, RectangleProfile>) {
          return {{&p.width_feet, &p.depth_feet}, 2};
        } else if constexpr (std::is_same_v<P, CircleProfile>) {
          return {{&p.radius_feet}, 1};
        } else if constexpr (std::is_same_v<P, IShapeProfile>) {
          return {{&p.overall_width_feet, &p.overall_depth_feet, &p.web_thickness_feet,
                   &p.flange_thickness_feet},
                  4};
        } else if constexpr (std::is_same_v<P, TShapeProfile> || std::is_same_v<P, UShapeProfile>) {
          return {{&p.overall_depth_feet, &p.flange_width_feet, &p.web_thickness_feet,
                   &p.flange_thickness_feet},
                  4};
        } else if constexpr (std::is_same_v<P, LShapeProfile>) {
          return {{&p.overall_depth_feet, &p.overall_width_feet, &p.thickness_feet}, 3};
        } else if constexpr (std::is_same_v<P, RectangleHollowProfile>) {
          return {{&p.overall_width_feet, &p.overall_depth_feet, &p.wall_thickness_feet}, 3};
        } else if constexpr (std::is_same_v<P, CircleHollowProfile>) {
          return {{&p.radius_feet, &p.wall_thickness_feet}, 2};
        } else {
          // A profile type without a branch above also lands here and still compiles, so a new
          // numeric profile needs its own branch, table and case.
          return {};
        }
      },
      profile);
}

}  // namespace quelmar::profile_fields
