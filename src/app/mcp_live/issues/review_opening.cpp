/*
 * Cuts a rectangular opening into a wall and returns the ids that result. The request is first
 * checked in millimetres against the wall's plan axis, and its centre is moved onto that axis.
 * takes_drafted_path then chooses: the editor's own geometry is cut at once by
 * cut_drafted_opening, while a native wall passes further checks and goes to an external cut of
 * the source bytes. That native result is verified before it is committed to the model.
 */
#include "src/app/mcp_live/issues/review_opening.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/base/units.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/native_rect_openings/rect_opening_check.hpp"
#include "src/app/mcp_live/k7v/native_wall_cut.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/native_addition.hpp"
#include "src/model/length_units.hpp"
#include "src/model/native_hosted_wall_copy/prepared_opening.hpp"

namespace dorvek {

namespace {

using quelmar::kMetresPerFoot;
using quelmar::kMillimetresPerFoot;
// Ids at or below this value are treated as drafted without a look at the element.
constexpr ElementId kFirstAuthoredId = -1'000'000'000'000;

using Fail = std::unexpected<std::string>;

}  // namespace

// True when the editor itself can cut the wall. An id absent from the model also answers true, so
// the native path only sees elements that exist.
bool takes_drafted_path(const Model& model, ElementId wall) {
  if (model.wall_bases.contains(wall)) return true;
  if (wall <= kFirstAuthoredId || !model.elements.contains(wall)) return true;
  // A document wall written with an openings layout, or a plain wall drawn
  // since the project was opened, is the editor's own geometry.
  return drafted_layout_of(model, wall).has_value();
}

std::expected<std::vector<ElementId>, std::string> cut_review_opening(
    Model& model, const ReviewOpening& opening, const K7vCallControl& control,
    const std::filesystem::path& temp_root) {
  const double cx = opening.centre_m[0] * 1000.0, cy = opening.centre_m[1] * 1000.0;
  const double width = opening.width_m * 1000.0, height = opening.height_m * 1000.0;
  const double sill = opening.sill_m * 1000.0;
  // Tested after the conversion, so a finite metre value that overflows when multiplied by 1000 is
  // refused too.
  const bool finite = std::isfinite(cx) && std::isfinite(cy) && std::isfinite(width) &&
                      std::isfinite(height) && std::isfinite(sill);
  if (!finite || !(width >= 100.0) || !(height >= 100.0) || !(sill >= 0.0))
    return Fail(
        "Opening dimensions must be finite, with width and height at least 100 mm and a "
        "nonnegative sill.");
  const auto frame = wall_frame(model, opening.wall);
  if (!frame) return Fail("Choose a straight wall as the opening host.");
  if (model.pinned.contains(opening.wall) || model.is_group_member(opening.wall))
    return Fail("A pinned or grouped wall cannot receive a review opening.");
  if (model.wall_grid.locks.contains(opening.wall))
    return Fail("Release the wall's grid lock before cutting the opening.");

  const double sx = frame->start[0] * kMillimetresPerFoot,
               sy = frame->start[1] * kMillimetresPerFoot;
  const double dx = frame->end[0] * kMillimetresPerFoot - sx,
               dy = frame->end[1] * kMillimetresPerFoot - sy;
  const double length = std::hypot(dx, dy);
  // A zero length gives infinity here and an infinite length gives zero; the next test refuses
  // both, and NaN with them.
  const double inverse = 1.0 / length;
  if (!(std::isfinite(inverse) && inverse > 0)) return Fail("The wall has no usable axis.");
  const double ux = dx * inverse, uy = dy * inverse;
  const double half_thickness = frame->thickness * kMillimetresPerFoot / 2;
  // The cross product with the unit axis is the centre's distance from the axis line. A wall 200
  // mm thick allows 100 + 2 = 102 mm to either side.
  if (std::abs(uy * (cx - sx) - ux * (cy - sy)) > half_thickness + 2.0)
    return Fail(
        "The proposed opening centre is outside the specified wall. Check its internal project "
        "coordinates.");
  const double along = (cx - sx) * ux + (cy - sy) * uy;
  // Keeps solid wall at both ends: at least half the thickness, and never under 25 mm. With a 200
  // mm wall and a 900 mm opening the margin is 100 + 450 = 550, so on a 4000 mm wall the centre
  // must lie between 550 and 3450.
  const double margin = std::max(half_thickness, 25.0) + width / 2;
  if (along < margin || along > length - margin)
    return Fail("The opening would cross the end of the specified wall.");
  // The centre dropped onto the axis. Both paths use this point, so a sideways offset within the
  // tolerance is discarded.
  const PlanPoint foot{sx + ux * along, sy + uy * along};

  if (takes_drafted_path(model, opening.wall)) {
    // The base elevation is passed in feet, as the frame holds it, while the plan point and the
    // size are in millimetres.
    auto cut = cut_drafted_opening(model, opening.wall, foot, frame->start[2],
                                   OpeningSize{width, height, sill});
    if (!cut) return Fail(std::move(cut.error()));
    return std::vector<ElementId>{*cut};
  }

  const Element* element = model.element(opening.wall);
  if (!element || !element->wall_line) return Fail("Missing native wall geometry.");
  // An unset version compares unequal to 2023 and is refused as well.
  if (model.rvt_version != 2023u || model.document_kind != "rvt")
    return Fail(
        "Native empty wall openings require an RVT 2023 project and the local Revit adapter.");
  // Revit cuts the bytes the model was read from: an edit still in the
  // journal would be lost under the returned document.
  const bool pending =
      std::any_of(model.journal.begin(), model.journal.end(),
                  [&](const EditCommand& c) { return command_element(c) == opening.wall; });
  if (opening.wall < 1 || pending)
    return Fail("Save and reopen the wall's current edits before making its native opening.");
  const auto& geometry = model.catalog.geometry;
  // A null result covers both absent geometry and an unknown wall. Once it is refused, geometry
  // may be dereferenced in the rest of the function.
  const quelmar::ElementInfo* wall_info =
      geometry ? quelmar::find_info(*geometry, opening.wall) : nullptr;
  if (!wall_info) return Fail("Missing native wall record.");
  const quelmar::ElementInfo& info = *wall_info;
  const auto cls = geometry->classes.find(opening.wall);
  const bool plain_class =
      cls != geometry->classes.end() && (cls->second == "SWall" || cls->second == "VWall");
  // Walks all elements for one whose m_hostId field names this wall, which finds hosted inserts
  // that the wall's own record may not show.
  const bool hosts_nothing =
      std::none_of(model.elements.begin(), model.elements.end(), [&](const auto& entry) {
        return model.record_field_value(entry.first, "m_hostId") == opening.wall;
      });
  if (!plain_class || !info.wall_axis || info.native_wall_has_cutout || !hosts_nothing)
    return Fail("Choose a straight native wall without existing openings or hosted inserts.");
  // The head must stay 2 mm below the wall's top: a 2100 mm opening on a 900 mm sill needs a wall
  // of at least 3002 mm.
  if (height + sill > element->wall_line->height * kMillimetresPerFoot - 2.0)
    return Fail("The opening would exceed the wall height.");

  auto bytes = model.source.copy();
  if (!bytes) return Fail(rvt_error_text(bytes.error()));
  NativeCutRequest request;
  request.wall_id = opening.wall;
  request.centre_x = foot[0] / 1000.0;
  request.centre_y = foot[1] / 1000.0;
  request.width = width / 1000.0;
  request.height = height / 1000.0;
  // The bottom is an elevation, not a height above the wall's base. A 0.9 m sill on a wall
  // starting at 10 feet gives 0.9 + 3.048 = 3.948 m.
  request.bottom = sill / 1000.0 + frame->start[2] * kMetresPerFoot;
  auto cut = cut_native_opening_via_k7v(*bytes, request, control, temp_root);
  if (!cut) return Fail(std::move(cut.error()));
  // The id has to be positive and unknown to the geometry read before the cut; otherwise it could
  // point at an element that already existed.
  if (cut->opening_id < 1 || (geometry->classes.contains(cut->opening_id)))
    return Fail("The native backend did not return a new opening ID.");
  // The same request in feet, built from the values sent to the backend so that the check compares
  // like with like.
  const quelmar::RectOpeningRequest asked{
      request.centre_x / kMetresPerFoot, request.centre_y / kMetresPerFoot,
      request.width / kMetresPerFoot, request.height / kMetresPerFoot,
      request.bottom / kMetresPerFoot};
  // Runs on the returned bytes before they are moved and committed, so a cut that differs from the
  // request leaves the model without the addition.
  if (auto verified =
          quelmar::verify_native_rect_opening(cut->bytes, opening.wall, cut->opening_id, asked);
      !verified)
    return Fail(rvt_error_text(verified.error()));

  PreparedNativeOpening prepared;
  // Length and checksum describe the source bytes the cut started from, not the result.
  prepared.baseline_length = bytes->size();
  prepared.baseline_crc = quelmar::crc32(*bytes);
  prepared.host_wall = opening.wall;
  prepared.new_opening = cut->opening_id;
  prepared.result = quelmar::SharedBytes(std::move(cut->bytes));
  // The native path's success or failure is whatever the commit returns.
  return model.commit_native_addition(prepared_opening_addition(std::move(prepared)));
}

}  // namespace dorvek
