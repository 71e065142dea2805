/*
 * Turns one rigid motion into three record edits tied together by a shared cell. The element pass
 * checks the instance, reads its old placement into the cell and writes the new one; the header
 * and graphics passes take the old placement from the cell and refuse while it is empty. Because
 * they all fall back to that one old origin as pivot, the records turn about the same point. Each
 * pass returns the positions of the objects it changed, or the text of its refusal.
 */
#include "quelmar/writeback/instance_move_edit.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "quelmar/access/field_operations.hpp"
#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/free_family_categories.hpp"
#include "quelmar/writeback/type_change_edit.hpp"

namespace quelmar {
namespace {

using TransformCell = std::shared_ptr<std::optional<InstanceTransform>>;

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

Point3 times(const InstanceMatrix& m, const Point3& x) {
  return {m[0] * x[0] + m[1] * x[1] + m[2] * x[2], m[3] * x[0] + m[4] * x[1] + m[5] * x[2],
          m[6] * x[0] + m[7] * x[1] + m[8] * x[2]};
}

// Reads a box as six numbers, minimum corner first. A missing value or any other count gives none,
// so callers can pass the result of a field lookup unchecked.
std::optional<Box3> six(const ArchiveValue* value) {
  if (!value) return std::nullopt;
  const auto n = value->collect_numbers();
  if (n.size() != 6) return std::nullopt;
  return Box3{{n[0], n[1], n[2]}, {n[3], n[4], n[5]}};
}

// Tags below `kFirstClassTag` name no class and are answered without asking the table.
const ClassDef* class_of(const ClassTable& table, std::uint16_t tag) {
  return tag < kFirstClassTag ? nullptr : table.class_def(tag);
}

// Also true for classes derived from "DirectShape". A table without that class, or a record
// without a root, gives false.
bool is_direct_shape(const ClassTable& table, const DecodedRecord& record) {
  const Object* root = record.root();
  const auto tag = table.tag_of("DirectShape");
  return root && tag && class_of(table, root->tag) && table.derives_from(root->tag, *tag);
}

// A local point p lies at R·p + o, and moving it gives (Q·R)·p plus the moved o. So it is enough
// to compose the matrices and to move the origin like any other point.
InstanceTransform moved_transform(const InstanceTransform& old, const InstanceMove& move,
                                  const Point3& pivot) {
  return {compose_rotation(move.matrix, old.matrix), rotate_about_pivot(move, pivot, old.origin)};
}

// Into an "InstanceInfo" object, through the one writer of placements,
// which checks every slot before it writes the first.
std::expected<void, std::string> write_transform(Object& instance_info,
                                                 const InstanceTransform& t) {
  const auto& m = t.matrix;
  return write_instance_transform(
      instance_info, {{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}}}, t.origin);
}

NumbersOrRefusal move_element_record(const InstanceMove& move, const TransformCell& cell,
                                     const ClassTable& table, DecodedRecord& record) {
  if (!move.finite()) return refuse("the motion is not finite");
  // Asked before the general guard so that a DirectShape gets this text and not one of the
  // guard's.
  if (is_direct_shape(table, record))
    return refuse("a DirectShape moves only through its own writer, which is not available here");
  // Must come before the reads below: the guard refuses an empty record and one without exactly
  // one "InstanceInfo", and `front()` on an empty list is undefined.
  if (auto guard = check_instance_movable(table, record); !guard) return refuse(guard.error());
  const std::uint64_t e = record.field_pointer_targets(0, "m_pInstanceInfo").front();
  auto old = read_instance_transform(record.objects[e].object.fields);
  if (!old) return refuse(old.error());
  *cell = *old;
  // `old` is a copy, so the pivot and everything derived from it still describe the old placement
  // after the record has been written.
  const Point3 pivot = move.pivot.value_or(old->origin);
  if (auto w = write_transform(record.objects[e].object, moved_transform(*old, move, pivot)); !w)
    return refuse(w.error());
  Object& root = record.objects[0].object;
  // The root keeps an origin of its own next to the one in the transform. It is moved from its own
  // stored value, about the same pivot.
  auto origin = read_point_value(root.field("m_instOrigin"));
  if (!origin) return refuse(origin.error());
  if (auto w =
          write_xyz_value(root.field("m_instOrigin"), rotate_about_pivot(move, pivot, *origin));
      !w)
    return refuse(w.error());
  // A direction has no position, so it is turned without pivot or translation. A pure shift does
  // not even read "m_RefDir", and so cannot be refused over it.
  if (move.rotates()) {
    auto direction = read_point_value(root.field("m_RefDir"));
    if (!direction) return refuse(direction.error());
    if (auto w = write_xyz_value(root.field("m_RefDir"), times(move.matrix, *direction)); !w)
      return refuse(w.error());
  }
  if (e == 0) return std::vector<std::uint64_t>{0};
  return std::vector<std::uint64_t>{0, e};
}

NumbersOrRefusal move_graphics_record(const InstanceMove& move, const TransformCell& cell,
                                      const ClassTable& table, DecodedRecord& record) {
  if (!move.finite()) return refuse("the motion is not finite");
  if (!is_bare_instance_graphics(table, record))
    return refuse("instance graphics hold geometry of their own: moving them needs Revit");
  if (!cell->has_value()) return refuse("element record not read");
  const InstanceTransform& old = **cell;
  // Taken from the element's placement, so that both records turn about the same point.
  const Point3 pivot = move.pivot.value_or(old.origin);
  const InstanceTransform moved = moved_transform(old, move, pivot);
  std::vector<std::uint64_t> changed;
  for (std::size_t p = 0; p < record.objects.size(); ++p) {
    Object& object = record.objects[p].object;
    const ClassDef* def = class_of(table, object.tag);
    if (!def) return refuse(fmt::format("instance graphics hold {}: moving them needs Revit", "?"));
    // "GElement" is accepted only as the first object; at a later position it ends in the refusal
    // at the bottom.
    if (p == 0 && def->name == "GElement") {
      const auto box = six(object.field("m_bBox"));
      if (!box) return refuse("unexpected m_bBox");
      if (auto w = write_box_value(object.field("m_bBox"), moved_box(*box, old, move)); !w)
        return refuse(w.error());
      // Optional, unlike "m_bBox": when the field is missing or does not hold six numbers it is
      // left alone.
      if (const auto tight = six(object.field("m_tightbBox"))) {
        if (auto w = write_box_value(object.field("m_tightbBox"), moved_box(*tight, old, move)); !w)
          return refuse(w.error());
      }
      changed.push_back(p);
    } else if (def->name == "GInstance") {
      continue;
    } else if (def->name == "InstanceInfo") {
      auto placed = read_instance_transform(object.fields);
      if (!placed) return refuse(placed.error());
      // The matrix must match exactly, the origin within 1e-9 per axis. A NaN fails the comparison
      // and is refused.
      bool same = placed->matrix == old.matrix;
      for (int i = 0; i < 3; ++i)
        same = same && std::fabs(placed->origin[i] - old.origin[i]) <= 1e-9;
      if (!same) return refuse("graphics placement differs from the element's");
      // Writes the placement computed from the element's old one, so a tiny difference within the
      // tolerance is not carried on.
      if (auto w = write_transform(object, moved); !w) return refuse(w.error());
      changed.push_back(p);
    } else {
      return refuse(fmt::format("instance graphics hold {}: moving them needs Revit", def->name));
    }
  }
  return changed;
}

NumbersOrRefusal move_header_record(const InstanceMove& move, const TransformCell& cell,
                                    DecodedRecord& record) {
  if (!move.finite()) return refuse("the motion is not finite");
  const auto category = record_category_id(record);
  if (!category) return refuse("element header without category");
  // The root exists here: an empty record yields no category and was refused above.
  if (const ArchiveValue* family = record.root()->field("m_familyId")) {
    // The id -1 means no family.
    if (const auto id = element_id_of_value(*family); id && *id != -1)
      return refuse("element of an in-place family: moving it needs Revit");
  }
  if (!is_free_family_category(*category)) {
    const auto name = category_builtin_name(*category);
    return refuse(fmt::format("{} instances belong to their host system: moving them needs Revit",
                              name ? *name : std::string_view("this category's")));
  }
  // Asked after the category and family checks, so those refusals keep their own texts even when
  // the cell is empty.
  if (!cell->has_value()) return refuse("element record not read");
  const auto targets = record.field_pointer_targets(0, "m_pBBox");
  // A header without a box is no error: nothing changes, and the empty list says so.
  if (targets.empty()) return std::vector<std::uint64_t>{};
  const std::uint64_t target = targets.front();
  ArchiveValue* minmax = record.objects[target].object.field("m_minmax");
  const auto box = six(minmax);
  if (!box) return refuse("unexpected header box");
  if (auto w = write_box_value(minmax, moved_box(*box, **cell, move)); !w) return refuse(w.error());
  return std::vector<std::uint64_t>{target};
}

}  // namespace

// Each entry is a row of r times a column of m, summed into a zeroed result. A quarter turn
// composed with itself gives the half turn {-1, 0, 0, 0, -1, 0, 0, 0, 1}.
InstanceMatrix compose_rotation(const InstanceMatrix& r, const InstanceMatrix& m) {
  InstanceMatrix out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) out[i * 3 + j] += r[i * 3 + k] * m[k * 3 + j];
  return out;
}

// An angle of 0 gives -0.0 in the second entry, which still compares equal to 0, so such a move
// does not count as rotating.
InstanceMatrix vertical_rotation(double angle_radians) {
  const double c = std::cos(angle_radians);
  const double s = std::sin(angle_radians);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}

bool InstanceMove::rotates() const {
  for (int i = 0; i < 9; ++i)
    if (!(matrix[i] == kIdentityMatrix[i])) return true;
  return false;
}

bool InstanceMove::finite() const {
  for (const double v : matrix)
    if (!std::isfinite(v)) return false;
  for (const double v : translation)
    if (!std::isfinite(v)) return false;
  if (pivot)
    for (const double v : *pivot)
      if (!std::isfinite(v)) return false;
  return true;
}

// With pivot (1, 0, 0), a quarter turn and no translation, (2, 0, 0) becomes (1, 0, 0) relative to
// the pivot, turns to (0, 1, 0) and ends at (1, 1, 0).
Point3 rotate_about_pivot(const InstanceMove& move, const Point3& pivot, const Point3& x) {
  const Point3 turned = times(move.matrix, {x[0] - pivot[0], x[1] - pivot[1], x[2] - pivot[2]});
  return {pivot[0] + turned[0] + move.translation[0], pivot[1] + turned[1] + move.translation[1],
          pivot[2] + turned[2] + move.translation[2]};
}

Box3 moved_box(const Box3& box, const InstanceTransform& old, const InstanceMove& move) {
  if (box.min[0] > box.max[0]) return box;
  // A shift needs no detour through the local frame and so adds no rounding from it.
  if (!move.rotates()) {
    Box3 out = box;
    for (int i = 0; i < 3; ++i) {
      out.min[i] += move.translation[i];
      out.max[i] += move.translation[i];
    }
    return out;
  }
  const Point3 pivot = move.pivot.value_or(old.origin);
  if (const auto local = local_box_from_world_box(box, old))
    return box_under_transform(*local, moved_transform(old, move, pivot));
  // The box is no exact image of a local box: bound its moved corners.
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Starts inside out, so the first finite corner sets both bounds.
  Box3 out{{inf, inf, inf}, {-inf, -inf, -inf}};
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 1, 2 and 4 pick the maximum on x, y and z: corner 5 is max x, min y, max z.
    const Point3 x{(corner & 1) ? box.max[0] : box.min[0], (corner & 2) ? box.max[1] : box.min[1],
                   (corner & 4) ? box.max[2] : box.min[2]};
    const Point3 y = rotate_about_pivot(move, pivot, x);
    for (int i = 0; i < 3; ++i) {
      if (y[i] < out.min[i]) out.min[i] = y[i];
      if (y[i] > out.max[i]) out.max[i] = y[i];
    }
  }
  return out;
}

std::vector<RecordEdit> instance_move_record_edit(std::uint64_t element_id,
                                                  const std::string& label,
                                                  const InstanceMove& move) {
  // Shared by the three closures, so it lives as long as any of the edits does.
  auto cell = std::make_shared<std::optional<InstanceTransform>>();
  const auto edit_of = [&](RecordKind kind, RecordEditFn fn) {
    RecordEdit edit;
    edit.label = label;
    edit.element_id = element_id;
    edit.record_kind = static_cast<std::uint8_t>(kind);
    edit.edit_fn = std::move(fn);
    return edit;
  };
  std::vector<RecordEdit> edits;
  // Stands first in the list although it needs the cell that the element edit fills. The closures
  // copy the move and the cell pointer because they outlive this call.
  edits.push_back(edit_of(RecordKind::Header, [move, cell](const ClassTable&, DecodedRecord& r) {
    return move_header_record(move, cell, r);
  }));
  edits.push_back(
      edit_of(RecordKind::Element, [move, cell](const ClassTable& table, DecodedRecord& r) {
        return move_element_record(move, cell, table, r);
      }));
  edits.push_back(
      edit_of(RecordKind::Graphics, [move, cell](const ClassTable& table, DecodedRecord& r) {
        return move_graphics_record(move, cell, table, r);
      }));
  return edits;
}

}  // namespace quelmar
