#pragma once

// The body of the type properties dialog: the parameters of one element type
// grouped by property group under the palette's collapsible section headers,
// one typed editor per parameter, and for a layered type a "Структура" row
// that sums up its layers. The grid changes nothing itself: its editors queue
// `SetParam` edits of the type in the edit state lent to it, which the dialog
// applies through `Model::apply_edit` after the window is drawn.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/app/properties/property_edit_state.hpp"
#include "src/model/param_text/param_info.hpp"

namespace quelmar {
struct CompoundTypeInfo;
}

namespace dorvek {

// The wall type's total width, which its layers give and nobody types.
inline constexpr std::int64_t kTypeWidthParam = -1001000;

struct TypeParamRow {
  std::string caption;
  ParamValue value{ParamValue::Text{}};
  std::int64_t builtin_row = -1;
  std::int64_t param_id = 0;
  ParamValueKind value_kind = ParamValueKind::TextOrNumber;
  bool read_only = false;
  friend bool operator==(const TypeParamRow&, const TypeParamRow&) = default;
};
// Group index -> rows, each group's rows ordered by their fixed caption row
// (rows without one last), then by caption bytes.
using TypeParamRows = std::map<std::uint8_t, std::vector<TypeParamRow>>;

// The rows of a type as the model lists its parameters, overrides applied.
TypeParamRows type_param_rows(const Model& model, ElementId type);

// "Изменить…  (3 сл., 225 мм)": the layer count and the summed width rounded
// to the millimetre.
std::string structure_summary_text(const quelmar::CompoundTypeInfo& compound);

struct TypeGridContext {
  const Model& model;
  ElementId type_id = 0;
  const TypeParamRows& rows;
  const quelmar::CompoundTypeInfo* compound = nullptr;  // a layered type's structure
  // Closed section titles, shared with the palette: a group closed in one
  // is closed in the other.
  std::set<std::string>& sections;
  // Pending edits, the typed-text table (keyed by type and parameter) and
  // the message of a text that does not read.
  PropertyEditState& edit_state;
  bool structure_requested = false;
};

// Draws the grid into the current window, once per frame.
void type_param_grid(TypeGridContext& context);

}  // namespace dorvek
