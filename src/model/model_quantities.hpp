#pragma once

// Phases, built-in categories, quantities and IFC GlobalIds of elements:
// small read-only services of the property panel, schedules, exports,
// filters and the clash and review panels.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

inline constexpr std::int64_t kIfcGuidParam = -1019000;  // IFC_GUID

// The document's phases, else "Существующие" (1) and "Новое строительство" (2).
std::vector<std::pair<ElementId, std::string>> model_phases(const Model& model);
// "Нет" for ids 0 and below; else the id's name, its phase or "Стадия #{id}".
std::string phase_name(const Model& model, ElementId phase);

// The document's category of the element, else the one its label stands for.
std::int64_t element_category_id(const Model& model, const Element& element);

// Length (ft), area (ft²) and volume (ft³) of an element.
struct Quantities {
  std::optional<double> length, area, volume;
  friend bool operator==(const Quantities&, const Quantities&) = default;
};
Quantities element_quantities(const Model& model, const Element& element);

// The element's own IFC_GUID text, else a stable hash of the document name and id.
std::string element_global_id(const Model& model, ElementId id);
// The 22-character IFC encoding of a 128-bit value, most significant first.
std::string ifc_global_id_text(std::uint64_t low, std::uint64_t high);

}  // namespace dorvek
