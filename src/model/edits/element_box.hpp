#pragma once

// The oriented box of an element's geometry, and whether the element is
// nothing but that box: the operations that cut an element into panels or
// lay a mesh into it need a plain box, and refuse with their own texts
// when it is not one.

#include <array>
#include <cstdint>

#include "src/model/model.hpp"

namespace dorvek {

enum class ElementBoxShape : std::uint8_t { NotPlain = 0, PlainBox = 1, NoBox = 2 };

// Millimetres, in plan with z up. With `NoBox` the other fields mean nothing.
struct ElementBox {
  std::array<double, 2> centre{};
  std::array<double, 2> axis{1, 0};  // unit plan direction of the length
  std::array<double, 2> size{};      // length along `axis` (never below the width), width
  double base_z = 0;
  double height = 0;
  ElementBoxShape shape = ElementBoxShape::NoBox;
};

// The box's length runs along the largest vertical face; an element with
// no triangles, a part whose mesh the model lacks, a coordinate that is no
// finite number or an extent of 0.01 mm or less gives `NoBox`. Never fails.
ElementBox measure_element_box(const Model& model, const Element& element);

}  // namespace dorvek
