/*
 * Converts between decoded field values and plain points, boxes and placements, and finds the
 * local box behind a world box. Readers flatten a value to its numbers and insist on the exact
 * count; a mismatch comes back as a short text that the edits pass on as their refusal. Boxes are
 * written corner by corner through the shared point writer.
 */
#include "quelmar/writeback/instance_record_values.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "quelmar/access/instance_move_blocker.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

// Searches from the back, so the last of several fields with the same name wins.
const ArchiveValue* last_field(const FieldList& fields, std::string_view name) {
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if (it->name && *it->name == name) return &it->value;
  }
  return nullptr;
}

}  // namespace

EditResult<Point3> read_point_value(const ArchiveValue* value) {
  // A lone number counts as missing; a list with the wrong count is unexpected.
  if (!value || !value->is<av::List>()) return std::unexpected("missing point");
  const auto numbers = value->collect_numbers();
  if (numbers.size() != 3) return std::unexpected("unexpected point");
  return Point3{numbers[0], numbers[1], numbers[2]};
}

EditResult<void> write_box_value(ArchiveValue* value, const Box3& box) {
  auto* list = value ? value->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 2) return std::unexpected("unexpected box field");
  if (auto first = write_xyz_value(&list->items[0], box.min); !first) return first;
  return write_xyz_value(&list->items[1], box.max);
}

EditResult<InstanceTransform> read_instance_transform(const FieldList& fields) {
  const auto* trf = last_field(fields, "m_Trf");
  const auto* trf_object = trf ? trf->get_if<av::Obj>() : nullptr;
  if (!trf_object) return std::unexpected("InstanceInfo without m_Trf");
  const auto* m3x3 = trf_object->field("m_3x3");
  if (!m3x3) return std::unexpected("unexpected m_3x3");
  const auto numbers = m3x3->collect_numbers();
  if (numbers.size() != 9) return std::unexpected("unexpected m_3x3");
  auto origin = read_point_value(trf_object->field("m_or"));
  if (!origin) return std::unexpected(std::move(origin.error()));
  InstanceTransform t;
  std::copy(numbers.begin(), numbers.end(), t.matrix.begin());
  t.origin = *origin;
  return t;
}

std::optional<Box3> local_box_from_world_box(const Box3& world, const InstanceTransform& t) {
  const auto& r = t.matrix;
  std::array<double, 9> a{};
  // A turned box has world half extents |R|·h, so the absolute matrix is the one to invert.
  for (std::size_t i = 0; i < 9; ++i) a[i] = std::fabs(r[i]);
  const auto det3 = [](const std::array<double, 9>& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
  };
  const double d = det3(a);
  // Written as a negation so that a NaN determinant is refused too. At 45 degrees about z the
  // absolute matrix is singular, and no local box can be found.
  if (!(std::fabs(d) >= 0.001)) return std::nullopt;
  Point3 centre{}, half{};
  for (int i = 0; i < 3; ++i) {
    centre[i] = (world.min[i] + world.max[i]) / 2;
    half[i] = (world.max[i] - world.min[i]) / 2;
  }
  // Cramer's rule on |R| h = h_w.
  Point3 h{};
  for (int column = 0; column < 3; ++column) {
    auto replaced = a;
    for (int row = 0; row < 3; ++row) replaced[row * 3 + column] = half[row];
    h[column] = det3(replaced) / d;
    // Slightly negative values are rounding. At 30 degrees, world halves of 1 and 0.1 would need a
    // local half of about -0.83, which no box has.
    if (h[column] < -1e-9) return std::nullopt;
  }
  const Point3 rel{centre[0] - t.origin[0], centre[1] - t.origin[1], centre[2] - t.origin[2]};
  Box3 local;
  for (int i = 0; i < 3; ++i) {
    // Local centre = R^T (c_w - o).
    const double c = r[0 * 3 + i] * rel[0] + r[1 * 3 + i] * rel[1] + r[2 * 3 + i] * rel[2];
    local.min[i] = c - h[i];
    local.max[i] = c + h[i];
  }
  return local;
}

EditResult<void> check_instance_movable(const ClassTable& table, const DecodedRecord& record) {
  if (auto blocker = instance_move_blocker(table, record))
    return std::unexpected(std::move(*blocker));
  return {};
}

}  // namespace quelmar
