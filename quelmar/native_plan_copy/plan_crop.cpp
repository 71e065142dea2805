/*
 * Reads the orientation and crop of a floor plan from decoded records and sets a new rectangular
 * crop on a plan's viewer. The two readers yield nothing as soon as a needed part is missing or
 * malformed, while apply_plan_crop answers with a reason and changes the record only after all its
 * checks. crop_floor_plan_view orders the corners, finds the viewer through the plan index and
 * hands apply_plan_crop to the commit as an edit function. The crop is stored as offsets from the
 * origin of the viewer's bounded space, so model coordinates are shifted on the way in.
 */
#include "quelmar/native_plan_copy/plan_crop.hpp"

#include <cmath>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_plan_copy/plan_project_check.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// False for a missing or unreadable id as well as for a different one.
bool id_is(const Object& o, std::string_view field, std::int64_t want) {
  const auto id = field_element_id(o, field);
  return id && *id == want;
}

// Exactly `N` items of the list, each an `F64` (finite when asked).
template <std::size_t N>
std::optional<std::array<double, N>> f64_items(const ArchiveValue* value, bool finite) {
  // Null is accepted, so the result of field() can be passed on without a check of its own.
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto* f = list->items[i].get_if<av::F64>();
    // Only F64 items count; an integer or an F32 makes the whole list unreadable.
    if (!f || (finite && !std::isfinite(f->value))) return std::nullopt;
    out[i] = f->value;
  }
  return out;
}

// None unless there are exactly two items and both are booleans. Callers compare the optional
// directly, so an unreadable pair is unequal to any real one.
std::optional<std::array<bool, 2>> bool_pair(const ArchiveValue& value) {
  const auto* list = value.get_if<av::List>();
  if (!list || list->items.size() != 2) return std::nullopt;
  const auto* a = list->items[0].get_if<av::Bool>();
  const auto* b = list->items[1].get_if<av::Bool>();
  if (!a || !b) return std::nullopt;
  return std::array<bool, 2>{a->value, b->value};
}

ArchiveValue f64_list(double a, double b) { return av::List{{av::F64{a}, av::F64{b}}}; }

// A class name that the table does not know has no tag and therefore matches no object.
bool is_class(const ClassTable& classes, const Object& o, std::string_view name) {
  const auto tag = classes.tag_of(name);
  return tag && o.tag == *tag;
}

// Horizontal, of unit length and orthogonal, within 1e-8.
bool plan_axes(const std::array<double, 3>& u, const std::array<double, 3>& v) {
  const auto unit = [](const std::array<double, 3>& a) {
    // The squared length is compared with 1, which spares a square root but doubles small errors:
    // a length of 1.00000001 is off by about 2e-8 and fails.
    return std::abs(a[0] * a[0] + a[1] * a[1] + a[2] * a[2] - 1) < 1e-8;
  };
  // The order of the axes or their handedness is not judged; (1, 0, 0) with (0, -1, 0) passes too.
  return std::abs(u[2]) < 1e-8 && std::abs(v[2]) < 1e-8 && unit(u) && unit(v) &&
         std::abs(u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) < 1e-8;
}

// True only if all three marks are there: no sketch (-1), a projection method of 1 and a list of
// loops that is present but empty. A missing field counts against it.
bool rectangular_viewer(const Object& root) {
  const ArchiveValue* loops = root.field("m_nonRectangularCropAreaCurvesLoops");
  const auto* list = loops ? loops->get_if<av::List>() : nullptr;
  const ArchiveValue* method = root.field("m_projMethodType");
  return id_is(root, "m_sketchId", -1) && method && method->eq(av::Int{1}) && list &&
         list->items.empty();
}

}  // namespace

// All or nothing: a plan without one of the vectors, a positive finite scale or a positive viewer
// id has no orientation.
std::optional<ViewOrientation> read_view_orientation(const Object& plan_root) {
  const auto origin = f64_items<3>(plan_root.field("m_origin"), true);
  const auto horizontal = f64_items<3>(plan_root.field("m_horzDir"), true);
  const auto vertical = f64_items<3>(plan_root.field("m_vertDir"), true);
  const ArchiveValue* scale_value = plan_root.field("m_scale");
  // The scale may be stored as either float width or as an integer; other kinds leave it unset and
  // lead to the refusal below.
  std::optional<double> scale;
  if (scale_value &&
      (scale_value->is<av::F64>() || scale_value->is<av::F32>() || scale_value->is<av::Int>()))
    scale = number_of(*scale_value);
  const auto viewer = field_element_id(plan_root, "m_viewerId");
  if (!origin || !horizontal || !vertical || !scale || !viewer || *viewer <= 0) return std::nullopt;
  if (!plan_axes(*horizontal, *vertical) || !std::isfinite(*scale) || !(*scale > 0))
    return std::nullopt;
  return ViewOrientation{*origin, *horizontal, *vertical, *scale, *viewer};
}

// Checks first that the record is the viewer of this very view, by class, own id and view id, then
// reads the crop. None also means that the crop is switched off, not just that it is unreadable.
std::optional<PlanCrop> read_plan_crop(const DecodedRecord& viewer, const ClassTable& classes,
                                       std::int64_t viewer_id, std::int64_t view_id) {
  const Object* root = viewer.root();
  if (!root || !is_class(classes, *root, "Viewer") || !id_is(*root, "m_id", viewer_id) ||
      !id_is(*root, "m_dbViewId", view_id))
    return std::nullopt;
  const ArchiveValue* space_value = root->field("m_boundedSpace");
  const Object* space = space_value ? space_value->get_if<av::Obj>() : nullptr;
  if (!space) return std::nullopt;
  const ArchiveValue* on = space->field("m_isOn");
  if (!on || !on->eq(av::Bool{true})) return std::nullopt;
  const ArchiveValue* active_value = space->field("m_boundActive");
  const auto* active = active_value ? active_value->get_if<av::List>() : nullptr;
  // Two entries are enough here, one for each horizontal axis; a third one, for the depth, is not
  // looked at. The same holds for the basis and the offsets below.
  if (!active || active->items.size() < 2) return std::nullopt;
  for (std::size_t k = 0; k < 2; ++k)
    if (bool_pair(active->items[k]) != std::array<bool, 2>{true, true}) return std::nullopt;
  const auto origin = f64_items<3>(space->field("m_orig"), true);
  const ArchiveValue* basis_value = space->field("m_basis");
  const auto* basis = basis_value ? basis_value->get_if<av::List>() : nullptr;
  if (!origin || !basis || basis->items.size() < 2) return std::nullopt;
  const auto x_axis = f64_items<3>(&basis->items[0], true);
  const auto y_axis = f64_items<3>(&basis->items[1], true);
  const ArchiveValue* offsets_value = space->field("m_boundOffset");
  const auto* offsets = offsets_value ? offsets_value->get_if<av::List>() : nullptr;
  if (!x_axis || !y_axis || !offsets || offsets->items.size() < 2) return std::nullopt;
  const auto x = f64_items<2>(&offsets->items[0], true);
  const auto y = f64_items<2>(&offsets->items[1], true);
  if (!x || !y) return std::nullopt;
  PlanCrop crop;
  crop.origin = *origin;
  crop.x_axis = *x_axis;
  crop.y_axis = *y_axis;
  // apply_plan_crop stores the upper bound first, so the pair is put in order here: offsets of 6
  // and -6 become the range -6 to 6.
  crop.x_range = {std::min((*x)[0], (*x)[1]), std::max((*x)[0], (*x)[1])};
  crop.y_range = {std::min((*y)[0], (*y)[1]), std::max((*y)[0], (*y)[1])};
  // Recorded and not required: a viewer with another shape still yields its bounds, and the caller
  // decides by this flag.
  crop.rectangular = rectangular_viewer(*root);
  const ArchiveValue* annotation = root->field("m_bAnnotationCropActive");
  // A missing flag is not taken for "off". Together with annotation_offsets this keeps three
  // outcomes apart: off, on with readable offsets, and neither of them set.
  crop.annotation_crop_off = annotation && annotation->eq(av::Bool{false});
  if (annotation && annotation->eq(av::Bool{true})) {
    // The offsets object the root's pointer leads to.
    const auto target = single_target(viewer, 0, "m_pAnnotationCropOffsets");
    // The index comes from the record itself and is checked before use. Offsets that are missing,
    // not finite or negative are left unset, and the rest of the crop stands.
    if (target && *target < viewer.objects.size())
      if (const auto four = f64_items<4>(
              viewer.objects[*target].object.field("m_leftRightTopBottomOffsets"), true);
          four && (*four)[0] >= 0 && (*four)[1] >= 0 && (*four)[2] >= 0 && (*four)[3] >= 0)
        crop.annotation_offsets = *four;
  }
  // An empty range, such as 3 to 3, is no crop.
  if (!(crop.x_range[1] > crop.x_range[0]) || !(crop.y_range[1] > crop.y_range[0]) ||
      !plan_axes(crop.x_axis, crop.y_axis))
    return std::nullopt;
  return crop;
}

// Checks the whole record before the first write, so a refusal leaves it untouched. New checks
// belong above the first assignment. The returned 0 is the index of the root, the one object that
// changes.
NumbersOrRefusal apply_plan_crop(const ClassTable& classes, DecodedRecord& viewer,
                                 const CropRequest& request) {
  const auto fail_with = [](std::string text) { return std::unexpected(std::move(text)); };
  const auto layout_tag = classes.tag_of("ViewLayout");
  if (!layout_tag) return fail_with("missing view layout class");
  const Object* layout = nullptr;
  // The layout can stand anywhere among the objects, so the loop runs to the end even after
  // finding one: a second layout means a split view.
  for (const ObjectEntry& entry : viewer.objects) {
    if (entry.object.tag != *layout_tag) continue;
    if (layout) return fail_with("the view is split into multiple regions");
    layout = &entry.object;
  }
  if (!layout) return fail_with("missing viewer region");
  {
    const ArchiveValue* dim = layout->field("m_iDim");
    const ArchiveValue* regions = layout->field("m_arrViewRegions");
    const auto* list = regions ? regions->get_if<av::List>() : nullptr;
    // A single layout can still describe several regions, so its dimension must be 0 and its
    // region list must hold exactly one entry.
    if (layout->fields.empty() || !dim || !dim->eq(av::Int{0}) || !list || list->items.size() != 1)
      return fail_with("the view is split into multiple regions");
  }
  Object* root = viewer.objects.empty() ? nullptr : &viewer.objects.front().object;
  if (!root || !is_class(classes, *root, "Viewer") || !id_is(*root, "m_id", request.viewer_id) ||
      !id_is(*root, "m_dbViewId", request.view_id) || !rectangular_viewer(*root))
    return fail_with("the view has no compatible rectangular crop");
  ArchiveValue* space_value = root->field("m_boundedSpace");
  Object* space = space_value ? space_value->get_if<av::Obj>() : nullptr;
  if (!space) return fail_with("missing crop coordinate system");
  {
    const ArchiveValue* basis = space->field("m_basis");
    const auto nine = basis ? basis->numbers9() : std::nullopt;
    const ArchiveValue* on = space->field("m_isOn");
    // Compared exactly, without a tolerance. X and Y of the crop then are those of the model, and
    // subtracting the origin is all the conversion the request needs; a rotated crop would need
    // its axes applied too.
    if (!nine || *nine != std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, -1} || !on ||
        !on->eq(av::Bool{true}))
      return fail_with("the crop axes are not parallel to the model axes");
  }
  const ArchiveValue* origin_value = space->field("m_orig");
  const auto origin = origin_value ? origin_value->xyz() : std::nullopt;
  if (!origin || !std::isfinite((*origin)[0]) || !std::isfinite((*origin)[1]) ||
      !std::isfinite((*origin)[2]))
    return fail_with("invalid crop origin");
  ArchiveValue* active_value = space->field("m_boundActive");
  auto* active = active_value ? active_value->get_if<av::List>() : nullptr;
  if (!active) return fail_with("missing crop planes");
  if (active->items.size() != 3) return fail_with("invalid crop planes");
  {
    const auto x = bool_pair(active->items[0]), y = bool_pair(active->items[1]),
               z = bool_pair(active->items[2]);
    const std::array<bool, 2> off{false, false}, on{true, true};
    // X and Y must be both fully off or both fully on, and the depth pair must be off. A
    // half-active pair is refused. An unreadable pair fails as well, since an empty optional
    // equals neither constant.
    if (z != off || !x || x != y || (*x != off && *x != on))
      return fail_with("the crop has unsupported active planes");
  }
  ArchiveValue* offsets_value = space->field("m_boundOffset");
  auto* offsets = offsets_value ? offsets_value->get_if<av::List>() : nullptr;
  if (!offsets) return fail_with("missing crop plane coordinates");
  if (offsets->items.size() != 3) return fail_with("invalid crop boundary");
  // Model coordinates become offsets: with the origin at x = 10, a request from 4 to 16 is stored
  // as -6 to 6.
  const std::array<double, 2> x{request.x_min - (*origin)[0], request.x_max - (*origin)[0]};
  const std::array<double, 2> y{request.y_min - (*origin)[1], request.y_max - (*origin)[1]};
  // Checked after the subtraction, as that can overflow or swallow the difference: against an
  // origin of 1e300, bounds of 0 and 1 give the same offset, and lo < hi fails.
  for (const auto& [lo, hi] : {std::pair{x[0], x[1]}, std::pair{y[0], y[1]}})
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi))
      return fail_with("crop coordinates are out of range");
  for (std::size_t k = 0; k < 2; ++k) {
    if (!offsets->items[k].is<av::List>()) return fail_with("invalid crop plane offset");
    // Only the shape matters for the old offsets, which may be infinite or NaN because they are
    // about to be replaced.
    if (!f64_items<2>(&offsets->items[k], false)) return fail_with("invalid crop plane bounds");
  }
  if (!offsets->items[2].is<av::List>()) return fail_with("invalid crop depth offsets");
  if (!f64_items<2>(&offsets->items[2], false)) return fail_with("invalid crop depth bounds");
  ArchiveValue* flags = root->field("m_viewerFlags");
  const auto* flag_value = flags ? flags->get_if<av::Int>() : nullptr;
  // Other flag values are refused because the assignment below would overwrite them with 7 and
  // lose what they held.
  if (!flag_value || (flag_value->value != 0 && flag_value->value != 7))
    return fail_with("unsupported crop visibility settings");
  // Every check passed: only now is the record changed.
  for (std::size_t k = 0; k < 2; ++k) active->items[k] = av::List{{av::Bool{true}, av::Bool{true}}};
  offsets->items[0] = f64_list(x[1], x[0]);  // the upper bound's offset first
  offsets->items[1] = f64_list(y[1], y[0]);
  // Upper value first here too. The depth planes stay inactive, because only the first two pairs
  // of m_boundActive were switched on.
  offsets->items[2] = f64_list(1000.0, -1000.0);
  *flags = av::Int{7};
  return std::vector<std::uint64_t>{0};
}

// Takes two opposite corners in model coordinates and returns the bytes of the written project.
// The bytes passed in are consumed even if the crop is refused.
RvtResult<std::vector<std::uint8_t>> crop_floor_plan_view(std::vector<std::uint8_t> bytes,
                                                          std::int64_t view_id,
                                                          std::array<double, 2> first,
                                                          std::array<double, 2> second,
                                                          const PlanCalibration& calibration) {
  // The differences are tested too: corners at 1e308 and -1e308 are finite, but their distance is
  // not. A zero difference would leave a rectangle without area.
  const double dx = second[0] - first[0], dy = second[1] - first[1];
  if (!std::isfinite(first[0]) || !std::isfinite(first[1]) || !std::isfinite(second[0]) ||
      !std::isfinite(second[1]) || dx == 0 || dy == 0 || !std::isfinite(dx) || !std::isfinite(dy))
    return fail(refusal("Задайте две разные конечные точки прямоугольной области плана."));
  SharedBytes shared(std::move(bytes));
  // The corners may come in any order: (8, 2) and (3, 9) give x from 3 to 8 and y from 2 to 9. The
  // viewer id is 0 until the index supplies it.
  CropRequest request{std::min(first[0], second[0]),
                      std::min(first[1], second[1]),
                      std::max(first[0], second[0]),
                      std::max(first[1], second[1]),
                      view_id,
                      0};
  {
    // The reader must be gone before try_take below, so it is confined to this block and only the
    // viewer id is carried out.
    auto file = RvtFile::open_shared(shared, ReadLimits{});
    if (!file) return fail(file.error());
    auto classes = require_native_plan_project(*file, calibration);
    if (!classes) return fail(classes.error());
    auto index = build_plan_view_index(*file, **classes, calibration);
    if (!index) return fail(index.error());
    const auto view = index->find(view_id);
    if (view == index->end() || !view->second.independent_new_plan)
      return fail(refusal("Подрезка доступна для нового независимого плана проекта."));
    request.viewer_id = view->second.viewer_id;
  }
  const std::string label = fmt::format("crop native floor plan {}", view_id);
  RecordEdit edit;
  edit.label = label;
  // The crop belongs to the viewer's element record, so the edit addresses that id and not the
  // plan's.
  edit.element_id = static_cast<std::uint64_t>(request.viewer_id);
  edit.record_kind = 1;
  // The request is captured by value, which is why this has to come after its viewer id was filled
  // in.
  edit.edit_fn = [request](const ClassTable& classes, DecodedRecord& record) {
    return apply_plan_crop(classes, record, request);
  };
  auto taken = shared.try_take();
  if (!taken) return fail(refusal("project bytes still in use"));
  std::vector<RecordEdit> edits;
  edits.push_back(std::move(edit));
  auto report = apply_record_edits(std::move(*taken), std::move(edits));
  if (!report) return fail(report.error());
  // Exactly one application and no refusal count as success; otherwise the reasons given by
  // apply_plan_crop reach the caller inside the message.
  if (report->applied != std::vector<std::string>{label} || !report->rejected.empty()) {
    std::vector<std::string> pairs;
    for (const auto& [what, why] : report->rejected)
      pairs.push_back(fmt::format("(\"{}\", \"{}\")", what, why));
    return fail(
        refusal(fmt::format("Не удалось подрезать нативный план: [{}]", fmt::join(pairs, ", "))));
  }
  return std::move(report->bytes);
}

}  // namespace quelmar
