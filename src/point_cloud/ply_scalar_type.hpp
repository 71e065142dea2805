#pragma once

// The scalar types a PLY header names for its properties.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace dorvek {

enum class PlyScalarType : std::uint8_t {
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Float32,
  Float64,
};

// Reads a property type name of a PLY header, in either spelling ("uchar" or
// "uint8"). Names are exact and lower case, as writers emit them; anything
// else is refused with the interface's error text naming it.
std::expected<PlyScalarType, std::string> parse_ply_property_type(std::string_view name);

}  // namespace dorvek
