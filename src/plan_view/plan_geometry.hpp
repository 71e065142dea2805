#pragma once

// Small geometric and selection routines beside the plan view: the arc
// through three points (arc tools, arc walls) and its tessellation at a
// chord deviation of at most 0.5 mm, whether an element belongs to the
// categories plan labels mark, the group to dissolve for a selection, and
// the element search of the dialogs.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace quelmar {
struct ModelGroup;
}

namespace dorvek {

struct Model;
struct Element;

using PlanPoint2 = std::array<double, 2>;

struct ArcThroughPoints {
  PlanPoint2 centre{};
  double radius = 0;
  double sweep_to_through = 0;  // signed central angle, start to through point
  double sweep_to_end = 0;      // through point to end
};

// Fails when a point is not finite, start and end coincide, or the three
// points lie on one line (within the larger chord × 2^-47).
std::optional<ArcThroughPoints> arc_from_three_points(PlanPoint2 start, PlanPoint2 end,
                                                      PlanPoint2 through);
// c1 equal steps from the start to the through point, c2 on to the end:
// c1 + c2 + 1 points.
std::vector<PlanPoint2> arc_points(const ArcThroughPoints& arc, PlanPoint2 start, std::uint32_t c1,
                                   std::uint32_t c2);

enum class ArcTessellationError : std::uint8_t {
  NotAnArc = 0,  // "Для дуги нужны три разные точки вне одной прямой."
  RadiusTooSmall = 1,  // "Радиус дуги должен быть больше половины толщины стены."
  TooManySegments =
      2,  // "Для допуска 0,5 мм дуге требуется более 512 сегментов. Измените точки дуги."
  SegmentTooShort = 3,  // "Сегменты дуги короче допустимой длины стены. Измените точки дуги."
};
inline constexpr std::uint32_t kMaxArcSegments = 512;
inline constexpr double kMinArcSegmentMm = 20.0;

// The Russian message the arc-wall command shows for the error.
std::string_view arc_tessellation_message(ArcTessellationError error);

std::expected<std::vector<PlanPoint2>, ArcTessellationError> tessellate_arc_through_points(
    PlanPoint2 start, PlanPoint2 end, PlanPoint2 through, double min_width_mm,
    bool check_segment_length);

// With a label: the element's category label equals it; without one: the
// element is a window, a door or a room.
bool category_is_labelled(std::optional<std::string_view> label, const Element& element);

// A document group (id 1 or more) not part of an array, with a selected member.
bool group_has_selected_member(const std::set<std::int64_t>& selection,
                               const quelmar::ModelGroup& group);

// The element's display name or one of its text parameters contains the
// search text (given in lower case), compared in lower case.
bool element_matches_search(const Model& model, std::string_view lower_text,
                            const Element& element);

}  // namespace dorvek
