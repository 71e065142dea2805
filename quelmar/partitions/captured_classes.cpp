/*
 * Looks a class name up in the fixed capture list by linear search.
 */
#include "quelmar/partitions/captured_classes.hpp"

#include <algorithm>

namespace quelmar {

// Prefixes don't match: "Dimension" gives false though "DimensionStyle" is listed.
bool is_captured_class(std::string_view class_name) {
  return std::find(kCapturedClassNames.begin(), kCapturedClassNames.end(), class_name) !=
         kCapturedClassNames.end();
}

}  // namespace quelmar
