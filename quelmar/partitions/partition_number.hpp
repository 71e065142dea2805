#pragma once

// The number in a partition stream's name: "Partitions/" followed by an
// optional sign and decimal digits that fit a signed 64-bit integer.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quelmar {

// None for any other name, for a sign without digits and on overflow.
std::optional<std::int64_t> partition_number_of(std::string_view stream_name);

}  // namespace quelmar
