#pragma once

// The product classes the writer can write a building element as, with the
// number of attributes IFC4 gives each (counted from the IFC4 schema, the
// derived ones included), and how an element of the class is related to its
// storey.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quelmar {

enum class ProductRole : std::uint8_t {
  Element,  // contained in its storey; attribute 8 is the Tag
  Space,    // aggregated into its storey; attribute 8 is the LongName
};

struct ProductClass {
  std::string_view name;  // upper case, as written
  std::size_t attributes = 0;
  ProductRole role = ProductRole::Element;
};

// The class of an upper-case name, none when the writer does not write it
// as a product.
std::optional<ProductClass> ifc4_product_class(std::string_view upper_name);

// Classes that make the spatial structure or position it (project, site,
// building, storey, grid): the writer builds these itself and never writes
// a model entity of such a class as a product.
bool ifc_spatial_class(std::string_view upper_name);

}  // namespace quelmar
