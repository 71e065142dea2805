// Bolted steel joints: one splice plate element per joint, and the command
// that puts one wherever, on a level, a beam's end meets another beam or a
// column. Everything here is in millimetres except the model's feet.

#include <algorithm>
#include <cmath>
#include <compare>
#include <string>
#include <vector>

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/model.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek {
namespace {

using quelmar::kFeetPerMillimetre;
using quelmar::kMillimetresPerFoot;

// The joint's stored name stays untranslated: the command recognises the
// joints already placed by it, whatever language they were placed in.
constexpr std::string_view kJointName = "Болтовой стык";
constexpr std::string_view kJointClass = "IFCELEMENTASSEMBLY";
constexpr std::array<std::uint8_t, 4> kSteelColour{96, 102, 110, 255};
constexpr double kPlateThicknessMm = 20;
constexpr double kSmallestPlateMm = 100;

// Where members count as meeting, and how close an existing joint makes a
// new one unnecessary.
constexpr double kReachMm = 25;
constexpr double kSameJointMm = 50;
constexpr double kSpliceHalfLengthMm = 150;
constexpr double kSpliceWidthMm = 160;

// x_lo and x_hi bound the member's box along x and drive the sweep over pairs; extent is the
// oriented rectangle with bottom and height that decides whether two members meet.
struct Member {
  double x_lo = 0, x_hi = 0;
  RectangularExtent extent;
  bool column = false;
};

// point and z are absolute millimetres, so the level's elevation has to come off z before
// place_bolted_joint, which takes a height above the level.
struct NewJoint {
  std::array<double, 2> point;
  double z;
  std::array<double, 2> direction;
};

double level_elevation_mm(const Model& model, std::size_t level_index) {
  return level_index < model.levels.size()
             ? model.levels[level_index].elevation * kMillimetresPerFoot
             : 0.0;
}

// An index past the levels stands for no level: it takes the beams without one and no others.
bool takes_beam(const Model& model, const Element& e, std::size_t level_index) {
  const Level* level = model.level_of_element(e);
  if (level == nullptr) return level_index >= model.levels.size();
  return level_index < model.levels.size() && level->id == model.levels[level_index].id;
}

}  // namespace

// Places one plate running from start to end; height_mm is measured from the level to the middle
// of the plate's thickness. A length or width of exactly 100 mm is accepted.
std::expected<ElementId, std::string> Model::place_bolted_joint(std::size_t level_index,
                                                                const PlanPoint& start,
                                                                const PlanPoint& end,
                                                                double height_mm, double width_mm) {
  if (auto refused = authored_addition_refusal(*this, level_index))
    return std::unexpected(std::move(*refused));
  if (auto whole = hold_document_whole(*this); !whole)
    return std::unexpected(std::move(whole.error()));
  const double elevation = level_index < levels.size() ? levels[level_index].elevation : 0.0;
  const double values[] = {start[0], start[1], end[0], end[1], height_mm, width_mm, elevation};
  if (!std::all_of(std::begin(values), std::end(values), [](double v) { return std::isfinite(v); }))
    return std::unexpected(
        std::string(tr("Проверьте координаты, отметку и ширину болтового стыка.")));
  if (!(std::hypot(end[0] - start[0], end[1] - start[1]) >= kSmallestPlateMm &&
        width_mm >= kSmallestPlateMm))
    return std::unexpected(
        std::string(tr("Для болтового стыка требуется накладка не меньше 100 × 100 мм.")));
  // The plate is centred on the joint's height, so the joint's insertion
  // is the point the command looks for when it runs again.
  const double middle = elevation + height_mm * kFeetPerMillimetre;
  // With the level at 10 ft and height_mm 3048 the middle is at 20 ft, and the plate reaches 10
  // mm, about 0.033 ft, to either side of it.
  const double half = kPlateThicknessMm / 2 * kFeetPerMillimetre;
  MeshBuilder mesh;
  mesh_add_segment_box(mesh, {start[0] * kFeetPerMillimetre, start[1] * kFeetPerMillimetre},
                       {end[0] * kFeetPerMillimetre, end[1] * kFeetPerMillimetre}, middle - half,
                       middle - half, 2 * half, width_mm * kFeetPerMillimetre);
  BuiltMesh built = mesh_from_buffers(std::move(mesh));
  return add_custom_element(
      kJointClass, kJointName, level_index, std::move(built.mesh), built.box, kSteelColour,
      std::array<double, 4>{(start[0] + end[0]) / 2 * kFeetPerMillimetre,
                            (start[1] + end[1]) / 2 * kFeetPerMillimetre, middle, 0});
}

// Works in passes: gather the existing joints and the members, sort the members by their low x,
// test pairs that overlap, then place what was found. Joints from earlier runs count as known, so
// their places are skipped.
std::vector<ElementId> Model::add_beam_column_joints(std::size_t level_index) {
  std::vector<std::array<double, 3>> known;
  std::vector<Member> members;
  for (const auto& [id, e] : elements) {
    if (e.ifc == kJointClass && e.name == kJointName) {
      const std::array<double, 3> at =
          e.insert ? std::array<double, 3>{(*e.insert)[0], (*e.insert)[1], (*e.insert)[2]}
                   : std::array<double, 3>{(e.lo[0] + e.hi[0]) / 2, (e.lo[1] + e.hi[1]) / 2,
                                           (e.lo[2] + e.hi[2]) / 2};
      known.push_back(
          {at[0] * kMillimetresPerFoot, at[1] * kMillimetresPerFoot, at[2] * kMillimetresPerFoot});
      continue;
    }
    // Columns take part whatever their level, as a beam may rest on one that belongs to another
    // storey; beams are limited to the requested level.
    const bool column = e.ifc.starts_with("IFCCOLUMN");
    if (!column && !(e.ifc.starts_with("IFCBEAM") && takes_beam(*this, e, level_index))) continue;
    const auto extent = rectangular_extent(e);
    if (!extent) continue;
    members.push_back(
        Member{e.lo[0] * kMillimetresPerFoot, e.hi[0] * kMillimetresPerFoot, *extent, column});
  }
  // strong_order stays a consistent order even if a NaN turns up, which plain less-than would not,
  // and sorting relies on that. Members with equal x_lo keep the order they had in elements.
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    return std::strong_order(a.x_lo, b.x_lo) < 0;
  });

  std::vector<NewJoint> found;
  // Tests both ends of u against the rectangle of v. A column is not tried as u, so two columns
  // give no joint.
  auto try_end = [&](const Member& u, const Member& v, double z) {
    if (u.column) return;
    const RectangularExtent& a = u.extent;
    const RectangularExtent& b = v.extent;
    for (const double sign : {-1.0, 1.0}) {
      const std::array<double, 2> end{a.centre[0] + sign * a.length / 2 * a.axis[0],
                                      a.centre[1] + sign * a.length / 2 * a.axis[1]};
      const double dx = end[0] - b.centre[0], dy = end[1] - b.centre[1];
      // The end seen in v's own axes: with v 6000 mm long and 200 wide, it may lie up to 3025
      // along and 125 across from the centre, which admits a beam stopping 25 mm short.
      const double along = dx * b.axis[0] + dy * b.axis[1];
      const double across = std::abs(dx * b.axis[1] - dy * b.axis[0]);
      if (!(std::abs(along) <= b.length / 2 + kReachMm && across <= b.width / 2 + kReachMm))
        continue;
      // On a column the joint sits at the column's centre; on a beam it is the nearest point of
      // the axis, held within the beam, so along = 3020 on a length of 6000 becomes 3000.
      std::array<double, 2> point = b.centre;
      if (!v.column) {
        const double foot = std::clamp(along, -b.length / 2, b.length / 2);
        point = {b.centre[0] + foot * b.axis[0], b.centre[1] + foot * b.axis[1]};
      }
      // known grows with each joint found, so two beams meeting at a corner, each tried as u,
      // yield one joint when their points lie less than 50 mm apart.
      const bool near_known = std::any_of(known.begin(), known.end(), [&](const auto& k) {
        return std::hypot(k[0] - point[0], k[1] - point[1], k[2] - z) < kSameJointMm;
      });
      if (near_known) continue;
      found.push_back(NewJoint{point, z, a.axis});
      known.push_back({point[0], point[1], z});
    }
  };
  // Members are sorted by x_lo, so the inner loop can stop at the first one that starts more than
  // 25 mm past l; those after it start no nearer.
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& l = members[i];
    for (std::size_t j = i + 1; j < members.size() && members[j].x_lo <= l.x_hi + kReachMm; ++j) {
      const Member& p = members[j];
      // The height range the two share: a beam from 2700 to 3000 against a column from 0 to 3000
      // gives z = 2850. A gap of up to 25 mm still passes, with z in its middle.
      const double top_of_bottoms = std::max(l.extent.bottom, p.extent.bottom);
      const double bottom_of_tops =
          std::min(l.extent.bottom + l.extent.height, p.extent.bottom + p.extent.height);
      if (top_of_bottoms > bottom_of_tops + kReachMm) continue;
      const double z = (top_of_bottoms + bottom_of_tops) / 2;
      try_end(l, p, z);
      try_end(p, l, z);
    }
  }

  const double elevation = level_elevation_mm(*this, level_index);
  std::vector<ElementId> ids;
  for (const NewJoint& joint : found) {
    // The plate runs 300 mm along the beam whose end was found and is 160 mm wide, both above the
    // minimum that place_bolted_joint demands.
    const PlanPoint start{joint.point[0] - kSpliceHalfLengthMm * joint.direction[0],
                          joint.point[1] - kSpliceHalfLengthMm * joint.direction[1]};
    const PlanPoint end{joint.point[0] + kSpliceHalfLengthMm * joint.direction[0],
                        joint.point[1] + kSpliceHalfLengthMm * joint.direction[1]};
    // Finite members give finite joints; one that is refused all the same
    // is left out rather than failing the others.
    if (const auto id =
            place_bolted_joint(level_index, start, end, joint.z - elevation, kSpliceWidthMm))
      ids.push_back(*id);
  }
  // Each placement pushed an undo step of its own; the ids are handed over here so that the whole
  // command becomes one.
  if (!ids.empty()) coalesce_addition_steps(ids, std::nullopt);
  return ids;
}

}  // namespace dorvek
