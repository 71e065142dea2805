/*
 * Turns the type word of a PLY property into a PlyScalarType by searching a constant table that
 * holds both spellings of each type. A word outside the table comes back as a translated error,
 * not as a value.
 */
#include "src/point_cloud/ply_scalar_type.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

namespace {

struct NamedType {
  std::string_view name;
  PlyScalarType type;
};

constexpr NamedType kNames[] = {
    {"char", PlyScalarType::Int8},      {"int8", PlyScalarType::Int8},
    {"uchar", PlyScalarType::UInt8},    {"uint8", PlyScalarType::UInt8},
    {"short", PlyScalarType::Int16},    {"int16", PlyScalarType::Int16},
    {"ushort", PlyScalarType::UInt16},  {"uint16", PlyScalarType::UInt16},
    {"int", PlyScalarType::Int32},      {"int32", PlyScalarType::Int32},
    {"uint", PlyScalarType::UInt32},    {"uint32", PlyScalarType::UInt32},
    {"float", PlyScalarType::Float32},  {"float32", PlyScalarType::Float32},
    {"double", PlyScalarType::Float64}, {"float64", PlyScalarType::Float64},
};

}  // namespace

std::expected<PlyScalarType, std::string> parse_ply_property_type(std::string_view name) {
  for (const NamedType& entry : kNames) {
    // Whole views are compared, so "floa" differs from "float" by length and falls through to the
    // error.
    if (entry.name == name) return entry.type;
  }
  return std::unexpected(tr_format("Неизвестный тип свойства PLY «{0}».", name));
}

}  // namespace dorvek
