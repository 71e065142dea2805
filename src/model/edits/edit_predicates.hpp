#pragma once

// The questions editing and writing operations ask of the model before they
// go on; each walks its collection in order and stops at the first hit.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "src/model/edits/saved_wall.hpp"
#include "src/model/model.hpp"

namespace quelmar {
struct ModelGeometry;
}  // namespace quelmar

namespace dorvek {

bool any_hosted_by(std::span<const ElementId> ids, const Model& model, ElementId wall);
// Some id of `ids` is not a key of `map`.
bool any_missing_from(std::span<const ElementId> ids, const std::map<ElementId, Element>& map);
// Some id of `ids` differs from `id` (with no id: `ids` is not empty).
bool any_differs_from(const std::set<ElementId>& ids, std::optional<ElementId> id);
// Two neighbours of a list sorted by saved element id carry the same id.
bool has_adjacent_duplicate(std::span<const ElementId> sorted_saved_ids);
bool is_door_or_window(const Element& element);
// The next door or window of [next, end) hosted by the wall and not nested
// in another instance; `next` is left after it.
const Element* find_hosted_opening(std::map<ElementId, Element>::const_iterator& next,
                                   std::map<ElementId, Element>::const_iterator end,
                                   const Model& model, ElementId wall);
// The location line of a straight wall as its record gives it (feet), for a
// wall on a level with a finite, horizontal axis (its ends within 1e-5 ft in
// height) longer than 1e-5 ft in plan.
struct StraightWallAxis {
  Point3d start{}, end{};
  ElementId id = 0;
  ElementId level = 0;
};
std::optional<StraightWallAxis> straight_wall_axis(const quelmar::ModelGeometry& catalog,
                                                   const Element& element);
// The next element of [next, end) (the elements of a saved copy, whose
// catalogue is `saved`) on the wall's level and of its type whose straight
// axis is `axis` within 1e-5 in every coordinate, either way round; `next`
// is left after it. Asked twice, it tells whether the match is the only one.
struct SavedWallMatch {
  const Element* element = nullptr;
  StraightWallAxis axis;
};
std::optional<SavedWallMatch> find_matching_saved_wall(
    std::map<ElementId, Element>::const_iterator& next,
    std::map<ElementId, Element>::const_iterator end, const Element& wall,
    const quelmar::ModelGeometry& saved, const StraightWallAxis& axis);
// The set holds something other than the wall and doors or windows it hosts.
bool selection_has_foreign(const std::set<ElementId>& ids, ElementId wall, const Model& model);
// Another sheet of the same collection already has this number (given
// trimmed and lower-cased).
bool sheet_number_taken(const Model& model, ElementId sheet, std::optional<ElementId> collection,
                        std::string_view number);
// Corners as written and as read back differ by more than 0.002, or one is
// not a number.
bool coordinates_differ(std::span<const double> written, std::span<const double> read);
bool wall_records_differ(std::span<const WallVerification> before,
                         std::span<const WallVerification> after);

}  // namespace dorvek
