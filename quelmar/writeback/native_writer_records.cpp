/*
 * Three helpers that share no state: one moves a point value in place between plan rectangles, one
 * turns an index range into mesh pointers, one lists where planes sit among decoded objects. The
 * last two consult the class table in opposite directions, name to tag and tag to definition.
 */
#include "quelmar/writeback/native_writer_records.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"

namespace quelmar {

std::expected<void, std::string> map_hip_roof_plan_point(const HipRoofPlanFrame& frame,
                                                         ArchiveValue& value) {
  const auto p = value.finite_xyz();
  if (!p) return std::unexpected(std::string("invalid hip roof plan point"));
  std::array<double, 3> out = *p;
  for (std::size_t a = 0; a < 2; ++a) {
    const double e = frame.prototype_min[a];
    const double s = frame.prototype_size[a];
    // The negated comparison also catches NaN, which s <= 0 would let through.
    if (!(s > 0) || !std::isfinite(s))
      return std::unexpected(std::string("degenerate hip roof plan frame"));
    // Halves go away from zero, as std::round rounds them.
    const double k = std::clamp(std::round(2 * ((*p)[a] - e) / s), 0.0, 2.0);
    // k counts half sides from the minimum: with a prototype side from 0 to 10 and a target side
    // from 100 to 130, 9.5 gives k = 2 and lands on 129.5, still 0.5 short of the maximum.
    out[a] = frame.target_min[a] + ((*p)[a] - e) + (frame.target_size[a] - s) * k / 2;
  }
  return write_xyz_value(&value, out);
}

RvtResult<std::vector<ArchiveValue>> poly_mesh_pointers(const ClassTable& table,
                                                        std::uint32_t start, std::uint32_t end,
                                                        std::uint8_t base) {
  std::vector<ArchiveValue> out;
  for (std::uint32_t i = start; i < end; ++i) {
    const auto tag = table.tag_of("GPolyMesh");
    if (!tag)
      return fail(
          RvtError::malformed(fmt::format("missing DirectShape schema class {}", "GPolyMesh")));
    // Built in place: g++ 12 took a moved temporary's other alternatives
    // for maybe uninitialised.
    out.emplace_back(av::Ptr{i - base + 4u, *tag});
  }
  return out;
}

std::vector<std::uint64_t> plane_object_positions(std::span<const ObjectEntry> objects,
                                                  const ClassTable& table, std::uint64_t first) {
  std::vector<std::uint64_t> out;
  // Objects without a class definition are skipped but still counted: with first = 10, planes at 0
  // and 2 give 10 and 12.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::uint16_t tag = objects[i].object.tag;
    const ClassDef* def = tag >= kFirstClassTag ? table.class_def(tag) : nullptr;
    if (def && def->name == "Plane") out.push_back(first + i);
  }
  return out;
}

}  // namespace quelmar
