/*
 * Places the corners of a symbol's outline with an instance's transform and returns the box around
 * them on the sheet. The symbol's record gives the outline and the instance's record gives the
 * rotation and origin, so both must be among the records passed in. Each reading step gives up
 * with none as soon as a value is absent or of another kind, before any arithmetic is done on it.
 */
#include "src/app/native_sheet/publish/title_block_frame.hpp"

#include <cmath>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace dorvek::native_sheet {
namespace {

// Takes the first match in the record's own order. The pointer leads into the record, so it lasts
// no longer than the record does.
const quelmar::Object* object_of_class(const quelmar::DecodedRecord& record,
                                       const quelmar::ClassTable& classes, std::string_view name) {
  for (const quelmar::ObjectEntry& entry : record.objects)
    if (quelmar::object_class_is(classes, entry.object, name)) return &entry.object;
  return nullptr;
}

const quelmar::Object* object_field(const quelmar::Object& object, std::string_view name) {
  const quelmar::ArchiveValue* value = object.field(name);
  return value ? value->get_if<quelmar::av::Obj>() : nullptr;
}

// An absolute tolerance, fit for matrix entries that should be 0, 1 or -1, not for lengths.
bool near(double a, double b) { return std::abs(a - b) <= 1e-9; }

}  // namespace

std::optional<TitleBlockFrame> read_title_block_frame(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t instance, std::int64_t symbol) {
  const auto placed = records.find(instance);
  const auto drawn = records.find(symbol);
  if (placed == records.end() || drawn == records.end()) return std::nullopt;
  const quelmar::Object* symbol_root = quelmar::identified_root(drawn->second, symbol);
  if (!symbol_root || !quelmar::identified_root(placed->second, instance)) return std::nullopt;

  const quelmar::Object* outline = object_field(*symbol_root, "m_outline");
  const quelmar::ArchiveValue* minmax = outline ? outline->field("m_minmax") : nullptr;
  const auto* corners = minmax ? minmax->get_if<quelmar::av::List>() : nullptr;
  if (!corners || corners->items.size() != 2) return std::nullopt;
  const auto low = corners->items[0].finite_xyz(), high = corners->items[1].finite_xyz();
  // Written as negated less-than so that a box of zero width or height is refused along with a
  // reversed one. The third coordinate is not compared, so a flat outline passes.
  if (!low || !high || !((*low)[0] < (*high)[0]) || !((*low)[1] < (*high)[1])) return std::nullopt;

  const quelmar::Object* info = object_of_class(placed->second, classes, "InstanceInfo");
  const quelmar::Object* transform = info ? object_field(*info, "m_Trf") : nullptr;
  const quelmar::ArchiveValue* rows = transform ? transform->field("m_3x3") : nullptr;
  const quelmar::ArchiveValue* origin_value = transform ? transform->field("m_or") : nullptr;
  const auto axes = rows ? rows->numbers9() : std::nullopt;
  const auto origin = origin_value ? origin_value->finite_xyz() : std::nullopt;
  if (!axes || !origin) return std::nullopt;
  const std::array<double, 9>& m = *axes;
  for (const double v : m)
    if (!std::isfinite(v)) return std::nullopt;
  // The sheet's plane kept, turned by a whole number of quarter turns.
  const bool upright =
      near(m[2], 0) && near(m[5], 0) && near(m[6], 0) && near(m[7], 0) && near(m[8], 1);
  // The first form is no turn or a half turn, the second a quarter turn either way. The products
  // refuse mirrored placements: m[0] = -1 with m[4] = 1 gives -1, not 1.
  const bool quarter = (near(std::abs(m[0]), 1) && near(m[1], 0) && near(m[3], 0) &&
                        near(std::abs(m[4]), 1) && near(m[0] * m[4], 1)) ||
                       (near(m[0], 0) && near(std::abs(m[1]), 1) && near(std::abs(m[3]), 1) &&
                        near(m[4], 0) && near(m[1] * m[3], -1));
  if (!upright || !quarter) return std::nullopt;

  // The box starts inside out so the first corner sets both ends. An outline from (0, 0) to (3, 2)
  // with m[1] = 1, m[3] = -1 and origin (5, 1) gives (3, 1) to (5, 4): width and height change
  // places.
  TitleBlockFrame frame{instance, {INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  for (const double x : {(*low)[0], (*high)[0]})
    for (const double y : {(*low)[1], (*high)[1]}) {
      // Rows are the placed axes: a point maps to x·row0 + y·row1 + origin.
      const double px = x * m[0] + y * m[3] + (*origin)[0];
      const double py = x * m[1] + y * m[4] + (*origin)[1];
      frame.min = {std::min(frame.min[0], px), std::min(frame.min[1], py)};
      frame.max = {std::max(frame.max[0], px), std::max(frame.max[1], py)};
    }
  return frame;
}

}  // namespace dorvek::native_sheet
