/*
 * Checks the PLY type names from both sides: each accepted spelling must give its type, and near
 * misses must give an error that quotes the word. The error text depends on the current language,
 * so the refusal test sets it before comparing.
 */
#include "src/point_cloud/ply_scalar_type.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(PlyScalarTypeTest, BothSpellingsOfEveryType) {
  struct Case {
    std::string_view name;
    PlyScalarType type;
  };
  const Case cases[] = {
      {"char", PlyScalarType::Int8},      {"int8", PlyScalarType::Int8},
      {"uchar", PlyScalarType::UInt8},    {"uint8", PlyScalarType::UInt8},
      {"short", PlyScalarType::Int16},    {"int16", PlyScalarType::Int16},
      {"ushort", PlyScalarType::UInt16},  {"uint16", PlyScalarType::UInt16},
      {"int", PlyScalarType::Int32},      {"int32", PlyScalarType::Int32},
      {"uint", PlyScalarType::UInt32},    {"uint32", PlyScalarType::UInt32},
      {"float", PlyScalarType::Float32},  {"float32", PlyScalarType::Float32},
      {"double", PlyScalarType::Float64}, {"float64", PlyScalarType::Float64},
  };
  for (const Case& c : cases) {
    auto type = parse_ply_property_type(c.name);
    // Stops the test on a refused name, since the next line dereferences the result.
    ASSERT_TRUE(type.has_value()) << c.name;
    EXPECT_EQ(*type, c.type) << c.name;
  }
}

TEST(PlyScalarTypeTest, OtherNamesAreRefusedByName) {
  set_current_language(Language::Russian);
  // Case matters, 64-bit integers are not PLY types, and near misses
  // (a prefix, trailing space, an embedded NUL) are not names either.
  const std::string_view refused[] = {
      "Float", "int64", "", "floa", "float ", "UCHAR", std::string_view("int\0", 4), "list"};
  for (std::string_view name : refused) {
    auto type = parse_ply_property_type(name);
    ASSERT_FALSE(type.has_value()) << name;
    // std::string(name) copies by length, so the entry with an embedded NUL is compared in full,
    // all four characters.
    EXPECT_EQ(type.error(), "Неизвестный тип свойства PLY «" + std::string(name) + "».");
  }
  set_current_language(Language::English);
  EXPECT_EQ(parse_ply_property_type("int64").error(), "Unknown PLY property type “int64”.");
  // The language setting outlives the calls above, so Russian is put back after the English check.
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
