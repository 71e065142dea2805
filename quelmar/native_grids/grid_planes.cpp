/*
 * Compares grid lines, writes a line into a datum plane's fields and tests whether a grid record
 * is plain. Comparing lines allows a small tolerance, while the test for a plain grid wants exact
 * zeros. write_grid_to_plane relies on its caller for a segment with a length above zero.
 */
#include "quelmar/native_grids/grid_planes.hpp"

#include <cmath>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"

namespace quelmar {
namespace {

// In feet, and inclusive: a difference of exactly this much still counts as the same.
constexpr double kSameGridFt = 1e-7;

bool near(double a, double b) { return std::abs(a - b) <= kSameGridFt; }

bool same_point(const std::array<double, 2>& a, const std::array<double, 2>& b) {
  return near(a[0], b[0]) && near(a[1], b[1]);
}

// A missing field is not a null one, so is_plain_grid turns down a record that lacks it.
bool is_null(const ArchiveValue* value) {
  return value != nullptr && value->get_if<av::Null>() != nullptr;
}

bool at_origin(const ArchiveValue* value) {
  const auto p = value ? value->finite_xyz() : std::nullopt;
  return p && (*p)[0] == 0.0 && (*p)[1] == 0.0 && (*p)[2] == 0.0;
}

av::List f64_pair(double a, double b) {
  av::List pair;
  pair.items.emplace_back(av::F64{a});
  pair.items.emplace_back(av::F64{b});
  return pair;
}

}  // namespace

bool native_grid_eq(const NativeGrid& a, const NativeGrid& b) {
  if (a.name != b.name || !near(a.bottom, b.bottom) || !near(a.top, b.top)) return false;
  return (same_point(a.start, b.start) && same_point(a.end, b.end)) ||
         (same_point(a.start, b.end) && same_point(a.end, b.start));
}

std::expected<void, std::string> write_grid_to_plane(FieldList& plane, const NativeGrid& grid) {
  // Searches from the back, so the last field wins if a name occurs twice.
  const auto slot = [&](std::string_view name) -> ArchiveValue* {
    for (auto it = plane.rbegin(); it != plane.rend(); ++it)
      if (it->name_text() == name) return &it->value;
    return nullptr;
  };
  // For a grid from (0, 0) to (3, 4) between -1 and 9, the length is 5, the x vector (0.6, 0.8, 0)
  // and the upper corner (5, 10).
  const double dx = grid.end[0] - grid.start[0], dy = grid.end[1] - grid.start[1];
  const double length = std::hypot(dx, dy);
  if (auto w = write_xyz_value(slot("m_origin"), {grid.start[0], grid.start[1], grid.bottom}); !w)
    return w;
  if (auto w = write_xyz_value(slot("m_xVec"), {dx / length, dy / length, 0.0}); !w) return w;
  if (auto w = write_xyz_value(slot("m_yVec"), {0.0, 0.0, 1.0}); !w) return w;
  ArchiveValue* envelope = slot("m_Envelope");
  Object* bounds = envelope ? envelope->get_if<av::Obj>() : nullptr;
  if (bounds == nullptr) return std::unexpected("grid without UV bounds");
  ArchiveValue* corners = bounds->field("m_corners");
  if (corners == nullptr) return std::unexpected("grid without UV corners");
  av::List replaced;
  // The corners are measured from the origin written above, which is why the lower one is zero
  // whatever the grid's elevation.
  replaced.items.emplace_back(f64_pair(0.0, 0.0));
  replaced.items.emplace_back(f64_pair(length, grid.top - grid.bottom));
  *corners = std::move(replaced);
  return {};
}

bool is_plain_grid(const Object& root) {
  if (!is_null(root.field("m_cellList")) || !is_null(root.field("m_pLeader")) ||
      !is_null(root.field("m_pGridChainMembershipCell")))
    return false;
  if (!at_origin(root.field("m_freeEnd")) || !at_origin(root.field("m_bubbleEnd")) ||
      !at_origin(root.field("m_cutVec")))
    return false;
  if (field_element_id(root, "m_genDbViewId") != -1) return false;
  const ArchiveValue* constraints = root.field("m_constrInfo");
  const auto* list = constraints ? constraints->get_if<av::List>() : nullptr;
  // The list must exist and be empty; a field of another kind is refused as well.
  if (list == nullptr || !list->items.empty()) return false;
  const ArchiveValue* refs = root.field("m_refPointsForNewViews");
  const auto* points = refs ? refs->get_if<av::List>() : nullptr;
  if (points == nullptr) return false;
  // An empty list of points passes, since there is nothing in it away from the origin.
  for (const ArchiveValue& p : points->items)
    if (!at_origin(&p)) return false;
  return true;
}

}  // namespace quelmar
