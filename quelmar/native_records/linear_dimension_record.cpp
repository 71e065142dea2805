/*
 * Reads a decoded dimension record into a NativeDimension, and finds the line object of a detail
 * curve. The dimension reading takes points and style from the root, follows the root to the line
 * object it owns, then walks the other objects for references. A failed check returns none at
 * once, so a half-filled reading never leaves the function. The detail curve reading takes two
 * ownership steps, the second starting at the object the first one found.
 */
#include "quelmar/native_records/linear_dimension_record.hpp"

#include <cmath>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

// Far more reference points than any dimension string holds: a list past
// this is damage, and reading it would only cost memory.
constexpr std::size_t kMostReferencePoints = 4096;

std::optional<Point3> finite_point(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? value->finite_xyz() : std::nullopt;
}

}  // namespace

std::optional<LinearDimensionReading> read_linear_dimension_record(const ClassTable&,
                                                                   const DecodedRecord& record,
                                                                   std::int64_t id,
                                                                   std::int64_t owner_view) {
  const Object* root = record.root();
  if (root == nullptr) return std::nullopt;
  LinearDimensionReading out;
  NativeDimension& dim = out.dimension;
  dim.id = id;
  dim.owner_view_id = owner_view;
  const ArchiveValue* points = root->field("m_refPnts");
  const auto* list = points ? points->get_if<av::List>() : nullptr;
  if (list == nullptr || list->items.size() < 2 || list->items.size() > kMostReferencePoints)
    return std::nullopt;
  for (const ArchiveValue& item : list->items) {
    const auto point = item.finite_xyz();
    if (!point) return std::nullopt;
    dim.reference_points.push_back(*point);
  }
  const auto style = field_element_id(*root, "m_styleSymbolId");
  if (!style) return std::nullopt;
  dim.style_id = *style;
  const auto line = single_target(record, 0, "m_pDimLine");
  if (!line) return std::nullopt;
  const Object& line_object = record.objects[*line].object;
  const auto origin = finite_point(line_object, "m_origin");
  const auto direction = finite_point(line_object, "m_dirVec");
  if (!origin || !direction) return std::nullopt;
  const double length = std::hypot((*direction)[0], (*direction)[1], (*direction)[2]);
  // The z part is tested apart from the length: (0.6, 0, 0.8) has length 1 yet is not horizontal.
  if (std::abs((*direction)[2]) > 1e-8 || std::abs(length - 1) > 1e-8) return std::nullopt;
  dim.line_origin = *origin;
  dim.line_direction = *direction;
  // Position 0 is the root, so the walk starts at 1 and passes over objects that hold no
  // reference.
  for (std::size_t i = 1; i < record.objects.size(); ++i) {
    const ArchiveValue* reference = record.objects[i].object.field("m_geomRef");
    const Object* geometry = reference ? reference->get_if<av::Obj>() : nullptr;
    if (geometry == nullptr) continue;
    const auto element = field_element_id(*geometry, "m_elemId");
    // An unreadable element id keeps its place as -1, while referenced_ids takes positive ids
    // only: 11, -1, 12 leaves 11 and 12 there.
    dim.references.push_back(element.value_or(-1));
    if (element && *element > 0) out.referenced_ids.push_back(*element);
  }
  return out;
}

std::optional<std::uint64_t> detail_curve_line(const ClassTable&, const DecodedRecord& record) {
  const auto driver = single_target(record, 0, "m_pCurveDriver");
  return driver ? single_target(record, *driver, "m_pCrv") : std::nullopt;
}

}  // namespace quelmar
