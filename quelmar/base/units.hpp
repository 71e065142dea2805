#pragma once

// The stored files measure lengths in feet; what users type and read is in
// millimetres or metres. One definition of each factor, so that no two
// files of a target compiled together define their own.

namespace quelmar {

inline constexpr double kMillimetresPerFoot = 304.8;
inline constexpr double kMetresPerFoot = 0.3048;
inline constexpr double kFeetPerMillimetre = 1.0 / kMillimetresPerFoot;

}  // namespace quelmar
