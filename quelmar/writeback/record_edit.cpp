/*
 * Maps record kinds to frame kinds and supplies an edit that changes nothing.
 */
#include "quelmar/writeback/record_edit.hpp"

#include "quelmar/base/refusable.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {

std::uint32_t frame_kind_of(std::uint8_t record_kind) {
  switch (record_kind) {
    case 0: return kPlainFrameKind;
    case 1:
    case 3: return kElementFrameKind;
    // Takes kind 2, its probe 4 and any unknown higher value.
    default: return kGraphicsFrameKind;
  }
}

NumbersOrRefusal no_change_edit(const ClassTable&, DecodedRecord&) {
  return std::vector<std::uint64_t>{};
}

}  // namespace quelmar
