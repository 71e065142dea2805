/*
 * Erases pending texts by testing only the parameter half of each key, leaving the texts of other
 * parameters in place.
 */
#include "src/ui/offset_param_edits.hpp"

namespace dorvek {

void forget_offset_param_edits(ParamEditTexts& edits) {
  std::erase_if(edits, [](const auto& entry) {
    const std::int64_t param = entry.first.second;
    return param == kWallTopOffset || param == kWallBaseOffset || param == kWallUserHeight ||
           param == kFloorHeightAboveLevel || param == kWallLengthPseudoParam;
  });
}

}  // namespace dorvek
