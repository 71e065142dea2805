#pragma once

// The rows of a selection: one row per parameter of an element, grouped by
// property group, each group in a fixed order; and, for several elements,
// the parameters they all have, with the ones whose values differ marked.
// Besides the stored parameters an element shows what Revit always shows for
// it: a wall's constraints, quantities, phases, IFC export fields and the
// project parameters bound to its category.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/i18n/language.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model_quantities.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/ui/offset_param_edits.hpp"

namespace dorvek {

// Built-in parameters the rows treat on their own (the wall offsets, the
// unconnected height and the floor offset are in offset_param_edits.hpp).
inline constexpr std::int64_t kWallBaseConstraintParam = -1001107;
inline constexpr std::int64_t kCurveElemLengthParam = -1004005;
inline constexpr std::int64_t kHostAreaParam = -1012805;
inline constexpr std::int64_t kHostVolumeParam = -1012806;
inline constexpr std::int64_t kWallWidthParam = -1001000;
inline constexpr std::int64_t kCommentsParam = -1010106;
inline constexpr std::int64_t kMarkParam = -1001203;
inline constexpr std::int64_t kImageParam = -1152385;

// An element whose IFC class begins with "IFCWALL".
bool is_wall(const Element& element);

// The level a wall's top is bound to: its stored top constraint when that
// names an element, else the up-to level of its document record; only ids
// above 0.
std::optional<ElementId> wall_top_level_id(const Element& element, const Model& model);

// Why a wall's constraints cannot be changed here, or none when they can.
// A first answer from what the model knows; the edit itself may still
// refuse (the model checks the record when it applies the edit).
[[nodiscard]] std::optional<std::string> wall_edit_refusal(const Model& model,
                                                           const Element& element);

// Present only for walls whose constraints the palette edits itself.
struct WallConstraintContext {
  std::optional<ElementId> top_level;
  std::optional<double> top_offset;  // feet, only with a top level
  std::optional<std::string> refusal;
  // Why the unconnected height takes no typed value: the refusal above, a
  // top level, or what the model's own wall edit would refuse (a wall whose
  // joins or cut-outs give it more than a plain box, a grid lock).
  std::optional<std::string> height_refusal;
  friend bool operator==(const WallConstraintContext&, const WallConstraintContext&) = default;
};

struct ParamRow {
  std::string caption;
  std::string tooltip;
  ParamValue value{ParamValue::Text{}};
  std::uint64_t order = ~std::uint64_t{0};  // fixed caption row; others sort last
  std::int64_t id = 0;
  bool read_only = false;
  bool user_param = false;
  ParamValueKind kind = ParamValueKind::TextOrNumber;
};

// Group index -> rows, ascending by group.
using ParamGroups = std::map<std::uint8_t, std::vector<ParamRow>>;

struct CommonParamRow {
  std::string caption;
  std::string tooltip;
  std::int64_t id = 0;
  ParamValueKind kind = ParamValueKind::TextOrNumber;
  std::uint64_t order = ~std::uint64_t{0};
  std::optional<ParamValue> value;             // absent when the elements' texts differ
  ParamValue first_value{ParamValue::Text{}};  // the first element's own value
  bool read_only = false;
};
using CommonParamGroups = std::map<std::uint8_t, std::vector<CommonParamRow>>;

// The translated label of a compound structure layer's function code (1
// to 5, 100 and 200), for the function column of the layer table; "Нет"
// for any other code.
std::string_view layer_function_label(std::int64_t function);

// Whether a parameter cannot be edited on this element.
bool param_read_only(std::int64_t param, const Element& element, const Model& model,
                     bool top_level_bound);

std::optional<WallConstraintContext> wall_constraint_context(const Element& element,
                                                             const Model& model);

// The grouped rows of one element; `context` present exactly when the
// palette edits the wall's constraints itself.
ParamGroups collect_element_params(const Element& element, const Model& model,
                                   const std::optional<WallConstraintContext>& context);

// The parameters every selected element has (ids the model does not hold
// are skipped); a value whose texts differ between elements is absent.
CommonParamGroups common_selection_params(std::span<const ElementId> selection, const Model& model);

// The shared rows of the last selection asked for. Building them reads every
// selected element's parameters and formats every value, tens of
// milliseconds for a thousand elements: the palette draws from this copy
// until the model (another document or a new revision), the selection or the
// interface language changes.
struct SharedRowsCache {
  const Model* model = nullptr;
  std::optional<DocumentIdentity> document;
  std::uint64_t revision = 0;
  Language language{};
  std::vector<ElementId> selection;
  CommonParamGroups rows;
};
const CommonParamGroups& cached_selection_params(SharedRowsCache& cache,
                                                 std::span<const ElementId> selection,
                                                 const Model& model);

// Whether a row passes the palette's filter (already trimmed and lower-cased).
bool param_row_matches_filter(std::string_view filter, std::string_view caption,
                              std::uint8_t group);

}  // namespace dorvek
