#pragma once

// Small look-ups the plan tools, the sheet dialogs and the sheet publisher
// share, so that each reads an element's placement and a sheet's texts
// the same way.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The insertion point an element was placed at (feet, and a fourth number):
// an authored (negative) id from the current elements, a document id as
// the document holds it, so that a document element's edits do not move it.
std::optional<std::array<double, 4>> element_insert(const Model& model, ElementId id);

// The number, name and drawn-by texts a sheet shows: those of the newest
// journalled change of its properties, else its own; none for an id that
// is no sheet. The texts live as long as the model's journal and sheets.
struct SheetTexts {
  std::string_view number, name, drawn_by;
};
std::optional<SheetTexts> sheet_texts(const Model& model, ElementId sheet);

// The first id, in list order, of a current element that is a door or a
// window (its IFC class begins "IFCDOOR" or "IFCWINDOW") or is nested in
// another family instance (its record has an m_superInstanceId): the tools
// that move whole walls or freestanding things refuse such a pick. Ids of no
// current element are passed over.
std::optional<ElementId> contains_door_window_or_subinstance(const Model& model,
                                                             std::span<const ElementId> ids);

// The named types of a family that have a type record of their own, by
// name (byte order; equal names in id order): what an instance of the
// family may switch to. None for a family the document does not know.
struct FamilyMember {
  ElementId type = 0;
  std::string name;
  friend bool operator==(const FamilyMember&, const FamilyMember&) = default;
};
std::vector<FamilyMember> family_member_types(const Model& model, ElementId family);

// Every material of the document's colour list with the number of elements
// whose meshes show it: most used first, equal counts by name (byte order),
// unused ones at the end with 0. A material without a name is "Материал #"
// and its key, translated.
struct MaterialUsage {
  std::string name;
  std::int64_t material = 0;
  std::array<std::uint8_t, 4> colour{};  // red, green, blue, alpha
  std::uint64_t users = 0;
  friend bool operator==(const MaterialUsage&, const MaterialUsage&) = default;
};
std::vector<MaterialUsage> material_usage(const Model& model);

}  // namespace dorvek
