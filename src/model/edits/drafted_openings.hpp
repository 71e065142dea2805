#pragma once

// Drafted openings: rectangular holes the editor cuts into straight walls it
// owns as geometry (walls drawn in the editor, walls that already carry
// drafted openings, and walls an earlier save wrote as DirectShapes with a
// wall-openings record). An opening is empty, or holds a door or window leaf
// that is an authored element of its own. A native wall of the document
// takes native openings elsewhere and is refused here.
//
// The wall's layout lives in the model's wall store (`Model::wall_bases`,
// one `WallLayoutRecord` per wall: its `opening_count` is how many openings
// the document's record held, `from_record` whether the layout is still the
// record's); the regeneration rebuilds the wall from it. Plan points and
// sizes come in millimetres, the model works in feet. Every operation either
// succeeds as one undo step or refuses with a translated text and leaves the
// model as it was.

#include <array>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// A straight wall's axis at its base and its thickness, feet.
struct WallFrame {
  Point3d start{};
  Point3d end{};
  double thickness = 0;
  friend bool operator==(const WallFrame&, const WallFrame&) = default;
};

// Millimetres; the sill above the level the opening is placed from.
struct OpeningSize {
  double width_mm = 0;
  double height_mm = 0;
  double sill_mm = 0;
};

// The wall under a pick: the point of its axis nearest the pick (plan mm),
// the axis direction (radians) and the wall's thickness (mm).
struct OpeningSpan {
  PlanPoint foot_mm{};
  ElementId wall = 0;
  double direction = 0;
  double thickness_mm = 0;
  friend bool operator==(const OpeningSpan&, const OpeningSpan&) = default;
};

// A wall's layout before the new opening, and that opening.
struct PlannedOpening {
  WallLayoutRecord wall;
  WallOpening opening;
};

inline constexpr std::array<std::uint8_t, 4> kDraftedWallColour{205, 198, 188, 255};
inline constexpr std::array<std::uint8_t, 4> kDoorLeafColour{153, 105, 73, 255};
inline constexpr std::array<std::uint8_t, 4> kWindowColour{113, 169, 199, 155};

// The frame of a wall (IFC class IFCWALL...): its wall store entry, else the
// document's record, else its wall line; none for anything else.
std::optional<WallFrame> wall_frame(const Model& model, ElementId wall);

// How near either end of the wall an opening may come, feet: half the
// wall's thickness, and at least 25 mm.
double opening_end_margin(const WallLayout& layout);

// The layout an opening would be added to: the wall store entry, the
// document's record, or an empty layout along the wall line of a plain box
// wall made since opening. None for a wall that cannot take drafted
// openings (absent, pinned, in a model group in force, a native wall
// without a record).
std::optional<WallLayoutRecord> drafted_layout_of(const Model& model, ElementId wall);

// Checks one opening centred at `point_mm` projected onto the wall's axis,
// its sill above `level_elevation` (feet); the layout and the opening, or
// why not. Changes nothing.
[[nodiscard]] std::expected<PlannedOpening, std::string> plan_drafted_opening(
    const Model& model, ElementId wall, PlanPoint point_mm, double level_elevation,
    const OpeningSize& size);

// The wall of the level whose axis passes nearest the pick within its half
// thickness plus `tolerance_mm` (ties to the smaller id), planned for an
// opening of `size` there: none when no wall qualifies, the planning's
// refusal, or the span.
[[nodiscard]] std::expected<std::optional<OpeningSpan>, std::string> locate_opening_span(
    const Model& model, std::size_t level_index, PlanPoint pick_mm, double tolerance_mm,
    const OpeningSize& size, const std::set<ElementId>& skip);

// An empty opening cut into `wall`; the id of the wall that holds it (the
// same wall, or the authored wall that replaced a wall drawn since opening).
[[nodiscard]] std::expected<ElementId, std::string> cut_drafted_opening(Model& model,
                                                                        ElementId wall,
                                                                        PlanPoint point_mm,
                                                                        double level_elevation,
                                                                        const OpeningSize& size);

// An empty opening dragged from `first_mm` to `second_mm` along a wall of
// the level (at least 200 mm wide and 300 mm high); the wall's id.
[[nodiscard]] std::expected<ElementId, std::string> add_opening_along_wall(
    Model& model, std::size_t level_index, PlanPoint first_mm, PlanPoint second_mm,
    double height_mm, double sill_mm, const std::set<ElementId>& skip);

// A door or a window in the span's wall, its leaf a new authored element;
// the leaf's id.
[[nodiscard]] std::expected<ElementId, std::string> apply_drafted_openings(Model& model,
                                                                           std::size_t level_index,
                                                                           const OpeningSpan& span,
                                                                           const OpeningSize& size,
                                                                           bool is_door, bool flip);

// What moves with a drafted wall (one with an entry in the wall store):
// the wall, then the door and window leaves of its openings in the
// layout's order. A saved wall read back knows the elements that fill its
// openings by the ids its record names; one whose record names none (an
// older save) or an element no longer there, or no door or window, is
// refused: moving it alone would leave its doors behind. None for a wall
// without an entry.
[[nodiscard]] std::optional<std::expected<std::vector<ElementId>, std::string>>
drafted_wall_and_leaves(const Model& model, ElementId wall);

// The swing of every drafted door of the level: hinge, closed leaf end and
// open leaf end, plan mm.
std::vector<std::array<PlanPoint, 3>> door_swing_figures(const Model& model,
                                                         std::size_t level_index);

}  // namespace dorvek
