/*
 * Works out the box a floor fills over a vertical shift, and looks for a shaft opening whose
 * stored box reaches into a given box. Doubt counts as a hit: a shaft whose header or box cannot
 * be read is reported like one in the way.
 */
#include "quelmar/native_floors/floor_shafts.hpp"

#include <algorithm>
#include <set>

#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

constexpr double kTolerance = 1e-6;

std::optional<FloorSpace> stored_box(const DecodedRecord& header) {
  const auto at = header.single_field_pointer_target(0, "m_pBBox");
  if (!at || *at >= header.objects.size()) return std::nullopt;
  const ArchiveValue* minmax = header.objects[*at].object.field("m_minmax");
  const auto* corners = minmax ? minmax->get_if<av::List>() : nullptr;
  if (!corners || corners->items.size() != 2) return std::nullopt;
  const auto lo = corners->items[0].finite_xyz();
  const auto hi = corners->items[1].finite_xyz();
  if (!lo || !hi) return std::nullopt;
  return FloorSpace{*lo, *hi};
}

// Boxes must overlap by more than the tolerance on all three axes, so a shaft starting at x = 10
// beside a floor ending at x = 10 does not count.
bool reaches_into(const FloorSpace& a, const FloorSpace& b) {
  for (std::size_t k = 0; k < 3; ++k)
    if (!(a.min[k] < b.max[k] - kTolerance && b.min[k] < a.max[k] - kTolerance)) return false;
  return true;
}

}  // namespace

// Spans the heights before and after a shift by `d`: bottom 9, top 10 and d = -3 give z from 6 to
// 10.
FloorSpace floor_space(const FloorProfile& profile, double d) {
  FloorSpace out{{0, 0, std::min(profile.bottom, profile.bottom + d)},
                 {0, 0, std::max(profile.top, profile.top + d)}};
  bool first = true;
  for (const auto& loop : profile.loops)
    for (const auto& p : loop) {
      for (std::size_t k = 0; k < 2; ++k) {
        // The first corner replaces the initial zeros, which would otherwise stretch the box to
        // the origin.
        out.min[k] = first ? p[k] : std::min(out.min[k], p[k]);
        out.max[k] = first ? p[k] : std::max(out.max[k], p[k]);
      }
      first = false;
    }
  return out;
}

RvtResult<std::optional<std::int64_t>> first_shaft_through(const NativeRecordLookup& lookup,
                                                           const FloorSpace& space) {
  const ClassTable& classes = lookup.classes();
  const auto shaft = classes.tag_of("ShaftOpening");
  // A class table without this class means no shafts, not an error.
  if (!shaft) return std::optional<std::int64_t>{};
  auto shafts = lookup.elements_of_class(*shaft);
  if (!shafts) return fail(shafts.error());
  for (const std::int64_t id : *shafts) {
    auto header = lookup.find(id, kPlainFrameKind);
    if (!header) return std::optional(id);  // where it stands is not known
    const auto box = stored_box(header->record);
    if (!box || reaches_into(*box, space)) return std::optional(id);
  }
  return std::optional<std::int64_t>{};
}

}  // namespace quelmar
