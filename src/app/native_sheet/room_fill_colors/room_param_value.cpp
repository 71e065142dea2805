/*
 * Orders values by kind first and then within the kind; equality is derived from that same order,
 * so the two cannot disagree.
 */
#include "src/app/native_sheet/room_fill_colors/room_param_value.hpp"

#include <bit>

namespace dorvek::native_sheet {

bool operator<(const RoomParamValue& a, const RoomParamValue& b) {
  if (a.value_.index() != b.value_.index()) return a.value_.index() < b.value_.index();
  switch (a.value_.index()) {
    case 0: return std::get<0>(a.value_) < std::get<0>(b.value_);
    // Bit patterns give even NaN a fixed place in the order; negative numbers sort after positive
    // ones.
    case 1:
      return std::bit_cast<std::uint64_t>(std::get<1>(a.value_)) <
             std::bit_cast<std::uint64_t>(std::get<1>(b.value_));
    case 2: return std::get<2>(a.value_) < std::get<2>(b.value_);
    default: return std::get<3>(a.value_).id < std::get<3>(b.value_).id;
  }
}

bool operator==(const RoomParamValue& a, const RoomParamValue& b) { return !(a < b) && !(b < a); }

}  // namespace dorvek::native_sheet
