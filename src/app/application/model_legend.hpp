#pragma once

// What the model legend tab lists: the element types by category with their
// counts and summed plan areas, the rooms with their areas, and the
// materials in use with their colours and element counts. Plain data built
// from the model; the tab draws it (legend_view.cpp).

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

struct LegendTypeTotals {
  std::uint64_t count = 0;
  double area_m2 = 0;
  std::vector<ElementId> element_ids;  // ascending
};
// (category label, type name) in byte order.
using LegendTypeMap = std::map<std::pair<std::string, std::string>, LegendTypeTotals>;

struct LegendRoomRow {
  std::string name;
  ElementId element_id = 0;
  double area_m2 = 0;
};

struct LegendMaterialRow {
  std::string name;
  std::int64_t material_key = 0;
  std::array<std::uint8_t, 4> colour{};  // red, green, blue, alpha (255 opaque)
  std::uint64_t element_count = 0;
};

struct ModelLegend {
  LegendTypeMap types;
  std::vector<LegendRoomRow> rooms;  // by element id
};

// An element's area for the legend: its computed area parameter, else the
// plan extent of its box (an inverted side counts as 0), in square metres.
double legend_area_m2(const Element& element);

ModelLegend build_model_legend(const Model& model);

// Every material of the model's geometry with the number of elements that
// show it: most used first, then by name.
std::vector<LegendMaterialRow> legend_materials(const Model& model);

// "0%" for an opaque colour, "100%" for a clear one.
std::string legend_transparency_text(std::uint8_t alpha);

}  // namespace dorvek
