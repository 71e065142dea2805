#pragma once

// The profile kinds a structural section can take, and their display names.

#include <cstdint>
#include <string_view>

namespace dorvek {

enum class SectionProfileKind : std::uint8_t {
  IBeam = 0,
  Rectangle = 1,
  PipeOrCircle = 2,
};

// The kind's name in the interface language. A value outside the enumeration
// (read from a stored setting) shows as the pipe/circle profile, the catch-all
// of the plan tools.
std::string_view section_profile_label(SectionProfileKind kind);

}  // namespace dorvek
