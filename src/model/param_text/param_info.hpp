#pragma once

// What a parameter is, for everything that shows or edits one (the
// properties palette, schedules, tags, the type dialog): its caption, its
// property group, whether it may be edited and the kind of value it holds.
// Built-in parameters Revit users know by a fixed Russian caption get it from
// one table, so a document's own definition never renames them; the rest
// take the document's definition, else a readable form of the built-in name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/model/model.hpp"

namespace dorvek {

// How a value is shown and typed. 255 is "no kind" and only ever comes from
// `value_kind_from_spec`.
enum class ParamValueKind : std::uint8_t {
  Length = 0,        // millimetres, one decimal
  Area = 1,          // " м²", three decimals
  Volume = 2,        // " м³", three decimals
  Angle = 3,         // degrees, two decimals, "°"
  YesNo = 4,         // Int 0 / 1 shown "Нет" / "Да"
  TextOrNumber = 5,  // text as stored, integers in decimal
  None = 255,
};

// Property groups 0..18; `param_group_label` names them.
inline constexpr std::uint8_t kConstraintsGroup = 0;
inline constexpr std::uint8_t kOtherGroup = 17;
inline constexpr std::uint8_t kModelInfoGroup = 18;
inline constexpr std::uint8_t kParamGroupCount = 19;

struct ParamInfo {
  std::string caption;
  std::string description;        // empty for fixed captions and undefined parameters
  std::int64_t builtin_row = -1;  // row of the fixed caption table, else -1
  bool read_only = false;
  ParamValueKind value_kind = ParamValueKind::TextOrNumber;
  std::uint8_t group = kOtherGroup;
  friend bool operator==(const ParamInfo&, const ParamInfo&) = default;
};

// Translated label of a group index (0..18; other indices abort).
std::string_view param_group_label(std::uint8_t group);
// The group index of a Revit built-in parameter group number; 17 for any
// number the table does not hold.
std::uint8_t param_group_for_group_id(std::int64_t group_id);
// The kind a Revit spec type id text names, or `None`.
ParamValueKind value_kind_from_spec(std::string_view spec_type_id);
// Translated label of kind 0..5 ("Длина (мм)", ...).
std::string_view value_kind_label(ParamValueKind kind);
// Whether a caption names a length ("Высота строки" is a text height, not one).
bool name_suggests_length(std::string_view caption);

// The fixed caption of a Revit built-in parameter name, with its row.
struct BuiltinCaption {
  std::string_view name;
  std::string_view caption;  // Russian source text
  std::uint8_t group = 0;
  ParamValueKind kind = ParamValueKind::TextOrNumber;
};
// The row of that exact built-in name, or none.
std::optional<std::pair<std::size_t, BuiltinCaption>> builtin_caption(std::string_view name);

// The descriptor of a parameter id; never fails (at worst "Параметр {id}",
// group 17, a text or length kind). The caption is translated.
ParamInfo param_info(const Model& model, std::int64_t param);

}  // namespace dorvek
