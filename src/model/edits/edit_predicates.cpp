/*
 * Answers questions about elements, sheets and wall records by walking a list or map up to the
 * first hit. Relations such as an insert's host are read from the named references of the
 * catalogue through one lookup, where a missing record or reference gives no value and so never
 * equals a wall. The two searches that take an iterator by reference leave it after their match,
 * so a repeated call goes on from there. Tolerance checks on floating-point values are written
 * negated, which makes a NaN count as a mismatch.
 */
#include "src/model/edits/edit_predicates.hpp"

#include <cmath>
#include <cstdlib>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/element_queries.hpp"
#include "src/model/records/hosted_insert.hpp"

namespace dorvek {
namespace {

// The element id a native element's record names under `field`.
std::optional<ElementId> field_value(const Model& model, ElementId id, std::string_view field) {
  const quelmar::ElementInfo* info = catalogue_info(model, id);
  if (info == nullptr) return std::nullopt;
  // The first reference of that name wins if a record lists it more than once.
  for (const auto& [name, target] : info->refs)
    if (name == field) return target;
  return std::nullopt;
}

}  // namespace

bool any_hosted_by(std::span<const ElementId> ids, const Model& model, ElementId wall) {
  for (ElementId id : ids)
    if (field_value(model, id, "m_hostId") == wall) return true;
  return false;
}

bool any_missing_from(std::span<const ElementId> ids, const std::map<ElementId, Element>& map) {
  for (ElementId id : ids)
    if (!map.contains(id)) return true;
  return false;
}

bool any_differs_from(const std::set<ElementId>& ids, std::optional<ElementId> id) {
  if (!id) return !ids.empty();
  for (ElementId other : ids)
    if (other != *id) return true;
  return false;
}

// Only neighbours are compared, so equal ids that stand apart in an unsorted list are not noticed.
bool has_adjacent_duplicate(std::span<const ElementId> sorted) {
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] == sorted[i - 1]) return true;
  return false;
}

bool is_door_or_window(const Element& e) { return is_door_or_window_class(e.ifc); }

const Element* find_hosted_opening(std::map<ElementId, Element>::const_iterator& next,
                                   std::map<ElementId, Element>::const_iterator end,
                                   const Model& model, ElementId wall) {
  for (; next != end; ++next) {
    const Element& e = next->second;
    if (!is_door_or_window(e) || field_value(model, e.id, "m_superInstanceId")) continue;
    // The post-increment yields the matching entry while `next` already stands behind it. The
    // pointer leads into the caller's map and lasts only as long as that entry.
    if (field_value(model, e.id, "m_hostId") == wall) return &(next++)->second;
  }
  return nullptr;
}

std::optional<StraightWallAxis> straight_wall_axis(const quelmar::ModelGeometry& catalog,
                                                   const Element& element) {
  if (!element.level || !element.ifc.starts_with("IFCWALL")) return std::nullopt;
  const quelmar::ElementInfo* info = quelmar::find_info(catalog, element.id);
  if (info == nullptr || !info->wall_axis) return std::nullopt;
  const auto& [start, end] = *info->wall_axis;
  // An infinite plan coordinate would pass the length test below, so finiteness is settled first.
  for (const auto& point : {start, end})
    for (double v : point)
      if (!std::isfinite(v)) return std::nullopt;
  // A sloping line is no axis a join can be restored along.
  if (!(std::abs(end[2] - start[2]) <= 1e-5)) return std::nullopt;
  if (!(std::hypot(end[0] - start[0], end[1] - start[1]) > 1e-5)) return std::nullopt;
  return StraightWallAxis{start, end, element.id, *element.level};
}

std::optional<SavedWallMatch> find_matching_saved_wall(
    std::map<ElementId, Element>::const_iterator& next,
    std::map<ElementId, Element>::const_iterator end, const Element& wall,
    const quelmar::ModelGeometry& saved, const StraightWallAxis& axis) {
  auto near = [](const Point3d& a, const Point3d& b) {
    for (int k = 0; k < 3; ++k)
      if (!(std::abs(a[k] - b[k]) <= 1e-5)) return false;
    return true;
  };
  for (; next != end; ++next) {
    const Element& e = next->second;
    // A wall without a level never matches through this test alone: the axis lookup below also
    // demands a level of the candidate.
    if (e.level != wall.level || e.type_id != wall.type_id) continue;
    const auto candidate = straight_wall_axis(saved, e);
    if (!candidate) continue;
    if ((near(candidate->start, axis.start) && near(candidate->end, axis.end)) ||
        (near(candidate->start, axis.end) && near(candidate->end, axis.start)))
      return SavedWallMatch{&(next++)->second, *candidate};
  }
  return std::nullopt;
}

bool selection_has_foreign(const std::set<ElementId>& ids, ElementId wall, const Model& model) {
  for (ElementId id : ids) {
    // Ids of zero or below are foreign without a lookup.
    if (id <= 0) return true;
    // A nested part is judged by the instance that holds it, one step up: part 12 whose
    // `m_superInstanceId` is 10 passes when 10 is a door or window hosted by the wall.
    const ElementId host = field_value(model, id, "m_superInstanceId").value_or(id);
    const Element* e = model.element(host);
    if (e == nullptr) return true;
    // Outside doors and windows the selected id itself must be the wall. Comparing `id` and not
    // `host` keeps a part nested in the wall foreign, although its host is the wall.
    if (is_door_or_window(*e)) {
      if (field_value(model, host, "m_hostId") != wall) return true;
    } else if (!e->ifc.starts_with("IFCWALL") || id != wall) {
      return true;
    }
  }
  return false;
}

bool sheet_number_taken(const Model& model, ElementId sheet, std::optional<ElementId> collection,
                        std::string_view number) {
  for (const auto& [id, other] : model.native_sheets) {
    // The collections are compared as optionals, so sheets without one form a group of their own.
    if (id == sheet || other.collection != collection) continue;
    const std::string current(sheet_texts(model, id)->number);
    if (to_lower_unicode(trim_unicode_whitespace(current)) == number) return true;
  }
  return false;
}

bool coordinates_differ(std::span<const double> written, std::span<const double> read) {
  // Only the common length is compared; a surplus on either side is not reported here, and an
  // empty list differs from nothing.
  const std::size_t n = std::min(written.size(), read.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!(std::abs(written[i] - read[i]) <= 0.002)) return true;
  return false;
}

bool wall_records_differ(std::span<const WallVerification> before,
                         std::span<const WallVerification> after) {
  // Records are paired by position, so both lists have to be in the same order. As above, only the
  // common length is compared.
  const std::size_t n = std::min(before.size(), after.size());
  for (std::size_t i = 0; i < n; ++i) {
    const WallVerification& a = before[i];
    const WallVerification& b = after[i];
    if (a.element != b.element || a.top != b.top) return true;
    const SavedWall& x = a.wall;
    const SavedWall& y = b.wall;
    // These fields must match exactly; only the base and height values below have a tolerance.
    if (x.mark != y.mark || x.comments != y.comments || x.ends_mm != y.ends_mm ||
        x.level_elevation_mm != y.level_elevation_mm)
      return true;
    auto far = [](std::int64_t p, std::int64_t q) {
      // Taking the smaller from the larger as unsigned gives the true distance even where a signed
      // difference would overflow. For -300 and 300 it is 600, which is far; exactly 500 is not.
      return (p > q ? static_cast<std::uint64_t>(p) - static_cast<std::uint64_t>(q)
                    : static_cast<std::uint64_t>(q) - static_cast<std::uint64_t>(p)) > 500;
    };
    if (far(x.base_um[0], y.base_um[0]) || far(x.base_um[1], y.base_um[1]) ||
        far(x.height_um, y.height_um))
      return true;
  }
  return false;
}

}  // namespace dorvek
