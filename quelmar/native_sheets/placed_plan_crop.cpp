/*
 * Turns a plan view's stored crop into an axis-aligned rectangle in model feet, with a wider one
 * for its annotations. The file is touched only in the first stage, which follows the view record
 * to its viewer record and gathers orientation and crop. The second stage is plain arithmetic on
 * that geometry and can be run on its own. Doubtful crop geometry is refused, whereas annotation
 * offsets that cannot be applied merely leave the annotation box equal to the crop box.
 */
#include "quelmar/native_sheets/placed_plan_crop.hpp"

#include <cmath>
#include <string>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_rect_openings/native_element_record.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

RvtError refusal(const char* text) { return RvtError::malformed(text); }

using Vector = std::array<double, 3>;

// The model axis (0 for x, 1 for y) a direction runs along, within 1e-8;
// none for a direction off the model axes or out of the plan.
std::optional<std::size_t> model_axis(const Vector& v) {
  // Written as a negated comparison so that a NaN height is rejected as well.
  if (!(std::abs(v[2]) < 1e-8)) return std::nullopt;
  // The other plan component must vanish and this one be of unit length, of either sign: (0, -1,
  // 0) fails for x and gives 1, while a diagonal gives none.
  for (std::size_t a = 0; a < 2; ++a)
    if (std::abs(v[1 - a]) < 1e-8 && std::abs(std::abs(v[a]) - 1) <= 1e-8) return a;
  return std::nullopt;
}

// The crop box widened by the annotation offsets (left, right, top,
// bottom; sheet feet), or none when the view's directions do not say
// along which model axes they lie.
std::optional<ModelBox> widened(ModelBox box, const PlacedPlanGeometry& g) {
  const auto& offsets = g.crop.annotation_offsets;
  if (!offsets) return std::nullopt;
  const auto [left, right, top, bottom] = *offsets;
  // Dividing by the scale turns sheet feet into model feet: an offset of 0.02 at scale 0.01 is 2
  // feet.
  const double scale = g.view.scale;
  const auto widen = [&](const Vector& direction, double before, double after) {
    const auto axis = model_axis(direction);
    if (!axis) return false;
    // A direction along the axis's negative side swaps which offset lies
    // below and which above.
    const bool positive = !std::signbit(direction[*axis]);
    // For horizontal (-1, 0, 0), left 0.02, right 0.01 and scale 0.01, min x drops by 1 and max x
    // grows by 2, since left now lies on the high side.
    box[*axis] -= (positive ? before : after) / scale;
    box[*axis + 2] += (positive ? after : before) / scale;
    return true;
  };
  // Bottom is passed before top because the vertical direction runs upwards from it, as horizontal
  // runs from left to right.
  if (!widen(g.view.horizontal, left, right) || !widen(g.view.vertical, bottom, top))
    return std::nullopt;
  // Catches the infinity or NaN that a zero scale produces.
  for (const double v : box)
    if (!std::isfinite(v)) return std::nullopt;
  return box;
}

}  // namespace

RvtResult<PlacedPlanGeometry> read_placed_plan_geometry(const RvtFile& file, std::int64_t view_id) {
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  auto plan = read_native_element_record(file, **classes, view_id);
  if (!plan) return fail(plan.error());
  const Object* root = plan->root();
  if (!root) return fail(refusal("Запись размещённого плана не найдена."));
  const auto id = field_element_id(*root, "m_id");
  // A record without this field is refused like a template; only a stored false passes.
  const ArchiveValue* is_template = root->field("m_isTemplate");
  if (!object_class_is(**classes, *root, "DBViewPlan") || !id || *id != view_id || !is_template ||
      !is_template->eq(av::Bool{false}))
    return fail(refusal("Разместите рабочий план этажа."));
  const auto view = read_view_orientation(*root);
  if (!view) return fail(refusal("Матрица рабочего плана не подтверждена."));
  // The crop is read from a separate viewer element, whose id is known only once the orientation
  // has been read.
  auto viewer = read_native_element_record(file, **classes, view->viewer_id);
  if (!viewer) return fail(viewer.error());
  const auto crop = read_plan_crop(*viewer, **classes, view->viewer_id, view_id);
  if (!crop) return fail(refusal("Сначала задайте активную прямоугольную обрезку плана."));
  return PlacedPlanGeometry{*view, *crop};
}

RvtResult<PlacedPlanCrop> placed_plan_crop(const PlacedPlanGeometry& g) {
  const PlanCrop& crop = g.crop;
  // Being rectangular is not enough: a crop rotated within the plan would need more than a min and
  // max box to describe it.
  if (!crop.rectangular || !model_axis(crop.x_axis) || !model_axis(crop.y_axis))
    return fail(refusal("Обрезка плана не выровнена по осям модели."));
  const auto corner = [&](double u, double v) {
    return std::array<double, 2>{crop.origin[0] + u * crop.x_axis[0] + v * crop.y_axis[0],
                                 crop.origin[1] + u * crop.x_axis[1] + v * crop.y_axis[1]};
  };
  // Opposite corners suffice for an aligned crop, but an axis may point backwards. Origin (10, 5),
  // x axis (-1, 0), y axis (0, 1) and ranges 0 to 4 and 0 to 3 give (10, 5) and (6, 8), which are
  // sorted below into the box 6, 5, 10, 8.
  const auto a = corner(crop.x_range[0], crop.y_range[0]);
  const auto b = corner(crop.x_range[1], crop.y_range[1]);
  for (const double v : {a[0], a[1], b[0], b[1]})
    if (!std::isfinite(v))
      return fail(refusal("Координаты обрезки выходят за допустимые пределы."));
  if (a[0] == b[0] || a[1] == b[1])
    return fail(refusal("Координаты обрезки выходят за допустимые пределы."));
  PlacedPlanCrop out;
  out.crop_box = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]),
                  std::max(a[1], b[1])};
  // With the annotation crop on, a box is set even if widening fails, so an empty value keeps its
  // one meaning, that the annotation crop is off.
  if (!crop.annotation_crop_off)
    out.annotation_box = widened(out.crop_box, g).value_or(out.crop_box);
  return out;
}

RvtResult<PlacedPlanCrop> read_placed_plan_crop(const RvtFile& file, std::int64_t view_id) {
  auto geometry = read_placed_plan_geometry(file, view_id);
  if (!geometry) return fail(geometry.error());
  return placed_plan_crop(*geometry);
}

}  // namespace quelmar
