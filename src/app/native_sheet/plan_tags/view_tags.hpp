#pragma once

// The tags of a plan placed on a sheet, as Revit draws them: the inventory
// read from the file once with the sheet (the tags of the placed views,
// their symbols and families, the tagged elements and their types), and
// for one view the labels with their texts resolved, the outlines and the
// leaders to draw. A tag is never drawn approximately: a tag with any
// problem is left out, or drawn without the part in question, and named
// in a warning. Values come from the editor's model first, so a parameter
// edited there shows at once and a tag of a deleted element disappears.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quelmar/native_views/plan_tag_record.hpp"
#include "src/export/view_visibility/view_visibility.hpp"

namespace dorvek {
struct Model;
}

namespace dorvek::native_sheet {

inline constexpr std::int64_t kRoomAreaParameter = -1006902;

struct TagLabelPart {
  std::string prefix, suffix;
  std::int64_t param_id = 0;
  std::uint64_t leading_spaces = 0;
  bool leading_line_break = false;
};

// One label of a tag symbol: its parameter parts and where and how it is
// set (sheet feet, about the tag's head).
struct TagLabel {
  std::optional<double> wrap_width;
  std::vector<TagLabelPart> parts;  // empty: a fixed text, which tags do not show
  std::array<double, 2> origin{};
  std::array<double, 2> base_direction{1, 0};
  double line_height = 0;
  std::uint16_t alignment = 0;
};

struct TagSymbol {
  std::optional<std::int64_t> family_id;
  std::optional<std::array<double, 4>> leader_box;  // min x, min y, max x, max y
  std::vector<TagLabel> labels;
  bool unsupported = true;
};

struct TagTarget {
  std::optional<std::int64_t> master_symbol_id;  // its type
  std::map<std::int64_t, std::string> params;
};

using TagSegments = std::vector<std::array<double, 4>>;  // symbol coordinates

struct TagInventory {
  std::map<std::int64_t, std::string> room_areas;  // formatted as labels show them
  std::map<std::int64_t, std::vector<quelmar::native_sheet::PlanTagRecord>> tags_by_view;
  std::map<std::int64_t, TagSymbol> symbols;
  std::map<std::int64_t, std::int64_t> family_categories;
  std::map<std::int64_t, TagTarget> targets;
  std::map<std::int64_t, std::map<std::int64_t, std::string>> type_params;
  std::map<std::int64_t, TagSegments> outlines;
  bool unavailable = false;
};

using TagPoint = std::array<double, 2>;  // model millimetres

struct PlacedTagLabel {
  std::int64_t symbol_id = 0;
  std::size_t label_index = 0;  // among the symbol's labels
  TagLabel label;
  std::string text;  // lines apart by a line feed
  TagPoint position{};
};

struct TagOutline {
  TagPoint position{};
  TagSegments segments;
};

struct PlacedTagLeader {
  bool elbow = false;
  TagPoint elbow_point{}, position{}, end{};
  std::array<double, 4> box{};
};

struct TagDrawing {
  std::vector<std::string> warnings;
  std::vector<PlacedTagLabel> labels;
  std::vector<TagOutline> outlines;
  std::vector<PlacedTagLeader> leaders;
};

// How many of the view's tags it shows, by what the view itself hides:
// none with its annotations off, none of a hidden tag or tagged element,
// none of an element of the model whose category it hides.
std::size_t shown_tag_count(const std::vector<quelmar::native_sheet::PlanTagRecord>& tags,
                            const ViewVisibility& visibility, const Model& model);

// `crop`: the view's active annotation crop, model millimetres (min x, min y, max x, max y).
TagDrawing collect_view_tags(const TagInventory& inventory, std::int64_t view,
                             const ViewVisibility& visibility, const Model& model,
                             const std::optional<std::array<double, 4>>& crop);

}  // namespace dorvek::native_sheet
