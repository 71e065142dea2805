/*
 * Checks that an opening and its host wall, as stored in a project's bytes, agree with each other
 * and with the requested rectangle. The request is validated first, then the bytes are opened and
 * the class table is read. The opening's record is checked for class, host and corners, and after
 * that the wall's record is searched for the cut that names the opening. The first failed step
 * ends the check, so the reason in the error also tells which steps had passed.
 */
#include "quelmar/native_rect_openings/rect_opening_check.hpp"

#include <cmath>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_rect_openings/native_element_record.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

struct Corner {
  double x = 0;
  double y = 0;
  double z = 0;
};

// The finite checks are needed beside the comparisons, since an infinite width is also above 0.
// `bottom` may be negative, as for an opening that starts below the zero height.
bool request_valid(std::int64_t wall_id, std::int64_t opening_id, const RectOpeningRequest& r) {
  return wall_id != opening_id && wall_id >= 1 && opening_id >= 1 && std::isfinite(r.x) &&
         std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
         std::isfinite(r.bottom) && r.width > 0 && r.height > 0;
}

// The stored corners, or the reason they cannot be read.
std::expected<std::array<Corner, 2>, std::string_view> stored_corners(const DecodedRecord& record) {
  const auto data = record.field_pointer_targets(0, "m_oRectOpeningData");
  // The pointer target is a position in `record.objects`, so it is bounded before it is used as an
  // index.
  if (data.empty() || data.front() >= record.objects.size())
    return std::unexpected("missing rectangular opening data");
  const ArchiveValue* points = record.objects[data.front()].object.field("m_aPoint");
  const av::List* list = points ? points->get_if<av::List>() : nullptr;
  if (!list) return std::unexpected("missing project-coordinate corners");
  if (list->items.size() != 2) return std::unexpected("expected two project-coordinate corners");
  std::array<Corner, 2> out;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto xyz = list->items[i].xyz();
    if (!xyz || !std::isfinite((*xyz)[0]) || !std::isfinite((*xyz)[1]) || !std::isfinite((*xyz)[2]))
      return std::unexpected("invalid project-coordinate corner");
    out[i] = {(*xyz)[0], (*xyz)[1], (*xyz)[2]};
  }
  return out;
}

// The order of the two corners does not matter. Corners (0, 0, 1) and (3, 4, 8) give the centre
// (1.5, 2), the width hypot(3, 4) = 5, the height 7 and the bottom 1. The width is measured along
// the wall in plan, so a wall at any angle works.
bool matches_request(const std::array<Corner, 2>& c, const RectOpeningRequest& r) {
  const auto& [a, b] = c;
  const double centre_off = std::hypot((a.x + b.x) / 2 - r.x, (a.y + b.y) / 2 - r.y);
  const double width_off = std::abs(std::hypot(b.x - a.x, b.y - a.y) - r.width);
  const double height_off = std::abs(std::abs(b.z - a.z) - r.height);
  const double bottom_off = std::abs(std::min(a.z, b.z) - r.bottom);
  // Written so that a NaN difference fails too.
  return centre_off <= kRectOpeningToleranceFt && width_off <= kRectOpeningToleranceFt &&
         height_off <= kRectOpeningToleranceFt && bottom_off <= kRectOpeningToleranceFt;
}

// Exactly one cut object of the wall names the opening, and it cut.
bool one_successful_cut(const ClassTable& classes, const DecodedRecord& wall, std::uint16_t cut,
                        std::int64_t opening_id) {
  const Object* root = wall.root();
  if (!root || !is_wall_class(classes, root->tag)) return false;
  bool found = false;
  for (const ObjectEntry& entry : wall.objects) {
    const Object& object = entry.object;
    // A class derived from the cut class counts too; other objects of the wall are passed over.
    if (!classes.derives_from(object.tag, cut)) continue;
    const auto inst = field_element_id(object, "m_instId");
    if (!inst || *inst <= 0 || *inst != opening_id) continue;
    // The loop runs on after a good cut so that a second one is noticed; stopping at the first
    // would accept a wall with two cuts for this opening.
    if (found) return false;  // a second cut for the same opening
    const ArchiveValue* flag = object.field("m_bCutSomething");
    const av::Int* value = flag ? flag->get_if<av::Int>() : nullptr;
    if (!value || value->value != 1) return false;
    found = true;
  }
  return found;
}

}  // namespace

RvtResult<void> verify_native_rect_opening(std::span<const std::uint8_t> bytes,
                                           std::int64_t wall_id, std::int64_t opening_id,
                                           const RectOpeningRequest& request) {
  const auto refuse = [&](std::string_view reason) {
    return fail(
        RvtError::malformed(fmt::format("opening {} on wall {}: {}", opening_id, wall_id, reason)));
  };
  if (!request_valid(wall_id, opening_id, request))
    return refuse("invalid opening identity or requested dimensions");
  // The file gets its own copy of the bytes, so it does not depend on the caller's buffer.
  auto file = RvtFile::open_shared(
      SharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), ReadLimits{});
  if (!file) return fail(file.error());
  auto classes = class_table(*file);
  if (!classes) return fail(classes.error());
  const ClassTable& table = **classes;

  auto opening = read_native_element_record(*file, table, opening_id);
  if (!opening) return fail(opening.error());
  const Object* root = opening->root();
  const auto kind = table.tag_of("SWallRectOpening");
  // A missing `m_hostId` gives an empty optional, which is unequal to every wall id and so is
  // refused here as well.
  if (!root || !kind || root->tag != *kind || field_element_id(*root, "m_hostId") != wall_id)
    return refuse("expected a native straight-wall rectangular opening with this host");
  const auto corners = stored_corners(*opening);
  if (!corners) return refuse(corners.error());
  if (!matches_request(*corners, request))
    return refuse("stored location, width, height or bottom differs from the request");

  auto wall = read_native_element_record(*file, table, wall_id);
  if (!wall) return fail(wall.error());
  const auto cut = table.tag_of("WallRectOpeningGStep");
  if (!cut) return refuse("missing wall cut class");
  if (!one_successful_cut(table, *wall, *cut, opening_id))
    return refuse("host did not record a successful reciprocal rectangular cut");
  return {};
}

}  // namespace quelmar
