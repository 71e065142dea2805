/*
 * Measures wall meshes and edits numbers inside archive values without changing how they are
 * stored. solid_bounds gives a box in world axes or in a wall's own frame. The other functions
 * read points, overwrite numbers in place and carry a plane's (u, v) stretch onto points and
 * stored bounds; overwriting first counts the writable numbers and then writes them in the same
 * order.
 */
#include "quelmar/wall_brep/wall_solid.hpp"

#include <cmath>
#include <limits>

namespace quelmar {

namespace {

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// Counts the numbers `overwrite_numbers` could write; -1 for a number of a
// kind it cannot (an `Int` would change its stored form).
long writable_numbers(const ArchiveValue& value) {
  if (value.is<av::F64>() || value.is<av::F32>()) return 1;
  if (value.is<av::Int>()) return -1;
  long n = 0;
  auto add = [&](const ArchiveValue& v) {
    // Once a number of the wrong kind is found, -1 sticks through the remaining items and up
    // through the nesting. Values that hold no numbers add 0.
    const long k = writable_numbers(v);
    if (k < 0 || n < 0)
      n = -1;
    else
      n += k;
  };
  if (const auto* list = value.get_if<av::List>())
    for (const ArchiveValue& item : list->items) add(item);
  if (const auto* obj = value.get_if<av::Obj>())
    for (const ObjectField& f : obj->fields) add(f.value);
  return n;
}

// Walks the value in the same order as writable_numbers, with next shared by all levels of the
// recursion. It does not check the length of numbers, so the counts must have been matched
// beforehand.
void write_numbers(ArchiveValue& value, std::span<const double> numbers, std::size_t& next) {
  if (auto* d = value.get_if<av::F64>()) {
    d->value = numbers[next++];
  } else if (auto* f = value.get_if<av::F32>()) {
    f->value = static_cast<float>(numbers[next++]);
  } else if (auto* list = value.get_if<av::List>()) {
    for (ArchiveValue& item : list->items) write_numbers(item, numbers, next);
  } else if (auto* obj = value.get_if<av::Obj>()) {
    for (ObjectField& f : obj->fields) write_numbers(f.value, numbers, next);
  }
}

bool finite2(const std::vector<double>& n) {
  return n.size() == 2 && std::isfinite(n[0]) && std::isfinite(n[1]);
}

}  // namespace

// With a frame, the first two axes become distance along and across the line, while z stays as it
// is. For start (1, 2) and direction (0, 1), the vertex (0, 5) has along 3 and across 1. One or
// two leftover floats at the end are ignored.
std::expected<SolidBounds, std::string> solid_bounds(std::span<const float> positions,
                                                     const std::optional<WallFrame>& frame) {
  if (positions.empty()) return refuse("wall has no tessellated solid");
  constexpr double inf = std::numeric_limits<double>::infinity();
  SolidBounds b{inf, inf, inf, -inf, -inf, -inf};
  for (std::size_t i = 0; i + 3 <= positions.size(); i += 3) {
    std::array<double, 3> p{positions[i], positions[i + 1], positions[i + 2]};
    // std::min and std::max would keep the old bound when given a NaN, so a bad vertex would
    // vanish unnoticed without this test. The frame's arithmetic can produce new non-finite
    // values, hence the second test below.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      return refuse("wall solid contains a non-finite vertex");
    if (frame) {
      const double dx = p[0] - frame->start[0], dy = p[1] - frame->start[1];
      const double along = dx * frame->direction[0] + dy * frame->direction[1];
      const double across = frame->direction[0] * dy - frame->direction[1] * dx;
      if (!std::isfinite(along) || !std::isfinite(across))
        return refuse("wall solid contains a non-finite vertex");
      p[0] = along;
      p[1] = across;
    }
    for (int k = 0; k < 3; ++k) {
      b[k] = std::min(b[k], p[k]);
      b[k + 3] = std::max(b[k + 3], p[k]);
    }
  }
  return b;
}

// Searches from the back, so the last field of that name wins. If it does not hold three numbers
// the search stops there, and the error is the same as for an absent field.
std::expected<std::array<double, 3>, std::string> read_point_field(
    std::span<const ObjectField> fields, std::string_view name) {
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if (it->name_text() != name) continue;
    const auto n = it->value.collect_numbers();
    if (n.size() != 3) break;
    return std::array<double, 3>{n[0], n[1], n[2]};
  }
  return refuse("missing " + std::string(name));
}

// All or nothing: the count is compared before the first write, so a false result leaves the value
// unchanged and callers can still replace it whole. An Int anywhere inside gives -1, which matches
// no size.
bool overwrite_numbers(ArchiveValue& value, std::span<const double> numbers) {
  if (writable_numbers(value) != static_cast<long>(numbers.size())) return false;
  std::size_t next = 0;
  write_numbers(value, numbers, next);
  return true;
}

std::expected<void, std::string> transform_uv_value(const PlaneStretch& stretch,
                                                    ArchiveValue& value) {
  const auto n = value.collect_numbers();
  if (!finite2(n)) return refuse("invalid UV point");
  const auto uv = stretch.apply(n[0], n[1]);
  // Unlike the bounds below, a point that cannot be overwritten in place is refused, not replaced
  // by a new list.
  if (!overwrite_numbers(value, uv)) return refuse("invalid UV point");
  return {};
}

// Works on each axis by itself, so the result may combine two corners. A NaN in the first corner
// persists and ends as 0, while one in a later corner is passed over.
std::array<double, 2> corner_extremes(std::span<const std::array<double, 2>, 4> corners, bool max) {
  std::array<double, 2> out{};
  for (int axis = 0; axis < 2; ++axis) {
    double best = corners[0][axis];
    for (const auto& c : corners.subspan(1))
      best = max ? std::max(best, c[axis]) : std::min(best, c[axis]);
    out[axis] = std::isnan(best) ? 0 : best;
  }
  return out;
}

std::expected<void, std::string> update_planar_bounds(const PlaneStretch& stretch,
                                                      FieldList& fields) {
  ArchiveValue* envelope = nullptr;
  for (auto it = fields.rbegin(); it != fields.rend() && !envelope; ++it)
    if (it->name_text() == "m_Envelope") envelope = &it->value;
  auto* embedded = envelope ? envelope->get_if<av::Obj>() : nullptr;
  // Objects without an embedded envelope have no bounds to keep in step, which counts as success.
  if (!embedded) return {};
  ArchiveValue* corners_value = embedded->field("m_corners");
  auto* corners = corners_value ? corners_value->get_if<av::List>() : nullptr;
  if (!corners) return refuse("missing planar bounds");
  if (corners->items.size() != 2) return refuse("invalid planar bounds");
  const auto lo = corners->items[0].collect_numbers();
  if (lo.size() != 2) return refuse("invalid lower bounds");
  const auto hi = corners->items[1].collect_numbers();
  if (hi.size() != 2) return refuse("invalid upper bounds");
  // Shear can put an extreme on a mixed corner, so all four are stretched. If (u, v) goes to (u -
  // v, v), the box (0, 0) to (2, 1) becomes (-1, 0) to (2, 1); the two stored corners alone would
  // give u from 0 to 1.
  const std::array<std::array<double, 2>, 4> stretched{
      stretch.apply(lo[0], lo[1]), stretch.apply(hi[0], lo[1]), stretch.apply(lo[0], hi[1]),
      stretch.apply(hi[0], hi[1])};
  const auto new_lo = corner_extremes(stretched, false);
  const auto new_hi = corner_extremes(stretched, true);
  // Corners are stored as two doubles; anything else becomes that form.
  for (auto [item, c] :
       {std::pair{&corners->items[0], new_lo}, std::pair{&corners->items[1], new_hi}})
    if (!overwrite_numbers(*item, c))
      *item = av::List{{ArchiveValue(av::F64{c[0]}), ArchiveValue(av::F64{c[1]})}};
  return {};
}

}  // namespace quelmar
