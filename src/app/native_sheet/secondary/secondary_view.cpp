#include "src/app/native_sheet/secondary/secondary_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/native_sheet/secondary_shadows/sun_shadow_settings.hpp"
#include "src/model/model.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
using Records = std::map<std::int64_t, quelmar::DecodedRecord>;
using Vec = std::array<double, 3>;
namespace av = quelmar::av;

const quelmar::DecodedRecord* record_of(const Records& records, std::int64_t id) {
  const auto found = records.find(id);
  return found == records.end() || !found->second.root() ? nullptr : &found->second;
}

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

const quelmar::ListItems* list_field(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  return list ? &list->items : nullptr;
}

bool both_true(const ArchiveValue& value) {
  const auto* list = value.get_if<av::List>();
  return list && list->items.size() == 2 && list->items[0].eq(av::Bool{true}) &&
         list->items[1].eq(av::Bool{true});
}

std::optional<double> finite_positive(const ArchiveValue* value) {
  const auto number = quelmar::number_of(value);
  return number && std::isfinite(*number) && *number > 0 ? number : std::nullopt;
}

// The crop box in view feet, when it is on and runs along the view's axes
// (in either sense) with both side planes of the width and height active.
// Its depth is a section's (from the plane to the back clip), or none for
// a 3D view, which is not cut.
std::optional<ViewBounds> read_bounds(const Object& viewer, const Object& view,
                                      const SecondaryView& frame, bool section_plane = true) {
  const ArchiveValue* space_value = viewer.field("m_boundedSpace");
  const Object* space = space_value ? space_value->get_if<av::Obj>() : nullptr;
  if (!space || !space->field("m_isOn") || !space->field("m_isOn")->eq(av::Bool{true}))
    return std::nullopt;
  const auto* basis = list_field(*space, "m_basis");
  const auto* offsets = list_field(*space, "m_boundOffset");
  const auto* active = list_field(*space, "m_boundActive");
  const auto orig = read_xyz_field(*space, "m_orig");
  if (!basis || !offsets || !active || !orig) return std::nullopt;
  const Vec from_origin = minus(*orig, frame.origin);
  const std::array<const Vec*, 3> axes{&frame.horz_dir, &frame.vert_dir, &frame.depth_dir};
  std::array<float, 2> ranges[3]{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i >= basis->size() || i >= offsets->size()) return std::nullopt;
    const auto b = (*basis)[i].xyz();
    const auto bound = (*offsets)[i].xy();
    if (!b || !bound) return std::nullopt;
    const double sense = dot(*b, *axes[i]);
    if (!(std::abs(std::abs(sense) - 1) <= 1e-6)) return std::nullopt;
    const double centre = dot(from_origin, *axes[i]);
    const auto lo = static_cast<float>((*bound)[0] * sense + centre);
    const auto hi = static_cast<float>((*bound)[1] * sense + centre);
    if (!std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
    ranges[i] = {std::min(lo, hi), std::max(lo, hi)};
    if (i < 2 && (i >= active->size() || !both_true((*active)[i]) ||
                  !(ranges[i][1] - ranges[i][0] >= 0.001f)))
      return std::nullopt;
  }
  ViewBounds bounds{ranges[0][0], ranges[1][0], 0,
                    ranges[0][1], ranges[1][1], std::numeric_limits<float>::infinity()};
  const auto back_clipping = quelmar::int_of(view.field("m_backClipping"));
  if (section_plane && back_clipping && *back_clipping != 0) {
    if (!(ranges[2][1] > 0)) return std::nullopt;
    bounds.depth_max = ranges[2][1];
  }
  return bounds;
}

bool is_level(const Model& model, std::int64_t id) {
  return std::ranges::any_of(model.levels, [&](const Level& level) { return level.id == id; });
}

}  // namespace

std::optional<std::array<double, 3>> read_xyz_field(const Object& record, std::string_view name) {
  const ArchiveValue* value = record.field(name);
  const auto numbers = value ? value->xyz() : std::nullopt;
  if (!numbers || !std::ranges::all_of(*numbers, [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  return numbers;
}

std::optional<std::int64_t> section_viewer_of(const Records& records, std::int64_t view) {
  const quelmar::DecodedRecord* record = record_of(records, view);
  return record ? quelmar::positive_field_element_id(*record->root(), "m_viewerId") : std::nullopt;
}

std::optional<std::int64_t> section_sun_settings_of(const Records& records,
                                                    const quelmar::ClassTable& classes,
                                                    std::int64_t view) {
  const quelmar::DecodedRecord* record = record_of(records, view);
  return record ? sun_and_shadow_settings_id(*record, classes) : std::nullopt;
}

namespace {

// The records a placed view is read from: its view, its viewport and the
// viewer that names it back.
struct PlacedRecords {
  const quelmar::DecodedRecord* view = nullptr;
  const Object* port = nullptr;
  const Object* viewer = nullptr;
};

std::optional<PlacedRecords> placed_records(const SectionPlacement& placed,
                                            const SecondaryContext& context) {
  const quelmar::DecodedRecord* view_record = record_of(context.records, placed.view);
  const quelmar::DecodedRecord* port_record = record_of(context.records, placed.viewport);
  const auto viewer_id = section_viewer_of(context.records, placed.view);
  const quelmar::DecodedRecord* viewer_record =
      viewer_id ? record_of(context.records, *viewer_id) : nullptr;
  if (!view_record || !port_record || !viewer_record) return std::nullopt;
  if (quelmar::field_element_id(*viewer_record->root(), "m_dbViewId") != placed.view)
    return std::nullopt;
  return PlacedRecords{view_record, port_record->root(), viewer_record->root()};
}

// A viewer's "m_projMethodType".
constexpr std::int64_t kOrthographic = 1, kCamera = 2;

// The view's scale, visibility, turn, place on the sheet and frame, for an
// orthographic view (or, where asked, a camera) cropped, if at all, by a
// rectangle.
std::optional<SecondaryView> read_frame(const SectionPlacement& placed,
                                        const SecondaryContext& context,
                                        const PlacedRecords& records, bool camera = false) {
  const Object& view = *records.view->root();
  const Object& port = *records.port;
  const Object& viewer = *records.viewer;
  SecondaryView out;
  out.view_id = placed.view;
  out.viewport_id = placed.viewport;
  out.name = placed.name;
  const auto scale = finite_positive(view.field("m_scale"));
  if (!scale) return std::nullopt;
  out.scale = *scale;
  out.visibility = read_view_visibility(*records.view, context.classes);
  // Crops of another shape than the box are not drawn.
  const ArchiveValue* projection = viewer.field("m_projMethodType");
  if (!projection) return std::nullopt;
  if (projection->eq(av::Int{kCamera})) {
    if (!camera) return std::nullopt;
    out.perspective = CameraDepth{};
  } else if (!projection->eq(av::Int{kOrthographic})) {
    return std::nullopt;
  }
  if (quelmar::positive_field_element_id(viewer, "m_sketchId")) return std::nullopt;
  if (const auto* loops = list_field(viewer, "m_nonRectangularCropAreaCurvesLoops");
      loops && !loops->empty())
    return std::nullopt;
  if (const ArchiveValue* turn = port.field("m_viewportOrientation"))
    if (const auto* value = turn->get_if<av::Int>()) {
      if (value->value < 0 || value->value > 2) return std::nullopt;
      out.orientation = static_cast<std::uint8_t>(value->value);
    }
  const auto offset = port.field("m_offset") ? port.field("m_offset")->finite_xyz() : std::nullopt;
  if (!offset) return std::nullopt;
  out.centre = {(*offset)[0], (*offset)[1]};
  const auto origin = read_xyz_field(view, "m_origin");
  const auto horz = read_xyz_field(view, "m_horzDir");
  const auto vert = read_xyz_field(view, "m_vertDir");
  const auto towards = read_xyz_field(view, "m_viewDir");
  if (!origin || !horz || !vert || !towards) return std::nullopt;
  const Vec depth{-(*towards)[0], -(*towards)[1], -(*towards)[2]};
  for (const Vec* d : {&*horz, &*vert, &depth})
    if (!(std::abs(dot(*d, *d) - 1) <= 1e-6)) return std::nullopt;
  if (!(std::abs(dot(*horz, *vert)) <= 1e-6) || !(std::abs(dot(*horz, depth)) <= 1e-6) ||
      !(std::abs(dot(*vert, depth)) <= 1e-6))
    return std::nullopt;
  out.origin = *origin;
  out.horz_dir = *horz;
  out.vert_dir = *vert;
  out.depth_dir = depth;
  return out;
}

// The sun and ambient shadows the view's display settings ask for, a
// camera's as a section's.
void read_shadows(SecondaryView& out, const SecondaryContext& context,
                  const quelmar::DecodedRecord& view_record) {
  if (const auto settings_id = sun_and_shadow_settings_id(view_record, context.classes))
    if (const quelmar::DecodedRecord* settings = record_of(context.records, *settings_id))
      if (const auto sun =
              read_sun_shadow_settings(view_record, context.classes, *settings->root());
          sun && (!sun->ground_plane_level || is_level(context.model, *sun->ground_plane_level)))
        out.sun =
            SectionSun{sun->ground_plane_level.has_value(), sun->ground_plane_level.value_or(0),
                       sun->sun_direction, sun->shadow_intensity};
  if (const auto ambient = ambient_shadow_intensity(view_record, context.classes)) {
    out.ambient = true;
    out.ambient_intensity = *ambient;
  }
}

// The shadows, the labels of the layers drawn only approximately or not at
// all, the title's length, and the layers computed.
void finish(SecondaryView& out, const SecondaryContext& context, const PlacedRecords& records) {
  const quelmar::DecodedRecord& view_record = *records.view;
  out.labels = shadow_layer_labels(view_record, context.classes);
  read_shadows(out, context, view_record);
  for (std::string& label : out.labels) {
    if (label == "cast shadows" && out.sun) label = "cast shadows (sampled opaque model geometry)";
    if (label == "ambient shadows" && out.ambient)
      label = "ambient shadows (screen-space approximation)";
  }
  // The grids and levels the view shows are not drawn yet.
  if (!out.visibility.annotations_excluded) out.labels.emplace_back("grid and level extents");
  if (const auto length = quelmar::number_of(records.port->field("m_labelLength"));
      length && std::isfinite(*length) && *length > 0)
    out.label_length = *length;
  refresh_secondary_layers(out, context.model, context.edges);
}

// Whether the crop box is on with both sides of its width and height
// (true), off or on with none of them (false); none when only some are.
std::optional<bool> crop_active(const Object& viewer) {
  const ArchiveValue* space_value = viewer.field("m_boundedSpace");
  const Object* space = space_value ? space_value->get_if<av::Obj>() : nullptr;
  if (!space || !space->field("m_isOn") || !space->field("m_isOn")->eq(av::Bool{true}))
    return false;
  const auto* active = list_field(*space, "m_boundActive");
  if (!active || active->size() < 2) return false;
  std::size_t on = 0;
  for (std::size_t i = 0; i < 2; ++i)
    if (const auto* sides = (*active)[i].get_if<av::List>())
      for (const ArchiveValue& side : sides->items) on += side.eq(av::Bool{true}) ? 1 : 0;
  if (on == 0) return false;
  if (both_true((*active)[0]) && both_true((*active)[1])) return true;
  return std::nullopt;
}

// A box (model feet) seen from the view: the least and greatest x, y and
// depth of its corners.
std::pair<Vec, Vec> view_range(const SecondaryView& view, const Vec& lo, const Vec& hi) {
  Vec low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::infinity()};
  Vec high{-low[0], -low[1], -low[2]};
  for (int corner = 0; corner < 8; ++corner) {
    const Vec q =
        minus({corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1], corner & 4 ? hi[2] : lo[2]},
              view.origin);
    const Vec p{dot(q, view.horz_dir), dot(q, view.vert_dir), dot(q, view.depth_dir)};
    for (std::size_t k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
  return {low, high};
}

// The extent of what the view shows, in view feet: the boxes of the
// elements it does not hide, within its section box. None when it shows
// nothing.
std::optional<std::pair<Vec, Vec>> shown_extent(const SecondaryView& view, const Model& model) {
  if (view.visibility.models_excluded) return std::nullopt;
  std::optional<std::pair<Vec, Vec>> clip;
  if (view.section_box) {
    // The box's corners, as the view sees them.
    const SavedSectionBox& box = *view.section_box;
    Vec low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::infinity()};
    Vec high{-low[0], -low[1], -low[2]};
    for (int corner = 0; corner < 8; ++corner) {
      Vec w = box.origin;
      for (std::size_t k = 0; k < 3; ++k) {
        const double along = corner & (1 << k) ? box.hi[k] : box.lo[k];
        for (std::size_t i = 0; i < 3; ++i) w[i] += box.basis[k][i] * along;
      }
      const Vec q = minus(w, view.origin);
      const Vec p{dot(q, view.horz_dir), dot(q, view.vert_dir), dot(q, view.depth_dir)};
      for (std::size_t k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
      }
    }
    clip = std::pair{low, high};
  }
  const std::size_t meshes =
      model.catalog.geometry ? model.catalog.geometry->meshes.size() : std::size_t{0};
  std::optional<std::pair<Vec, Vec>> extent;
  for (const auto& [id, element] : model.elements) {
    if (element.parts.empty() || std::ranges::none_of(element.parts, [&](const MeshPlacement& p) {
          return p.mesh_index < meshes;
        }))
      continue;
    if (view.visibility.hidden_elements.contains(id) ||
        view.visibility.excluded_categories.contains(element_category_id(model, element)))
      continue;
    const Vec lo{element.lo[0], element.lo[1], element.lo[2]};
    const Vec hi{element.hi[0], element.hi[1], element.hi[2]};
    if (!std::ranges::all_of(lo, [](double v) { return std::isfinite(v); }) ||
        !std::ranges::all_of(hi, [](double v) { return std::isfinite(v); }))
      continue;
    auto [low, high] = view_range(view, lo, hi);
    if (clip) {
      for (std::size_t k = 0; k < 3; ++k) {
        low[k] = std::max(low[k], clip->first[k]);
        high[k] = std::min(high[k], clip->second[k]);
      }
      if (!(low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2])) continue;
    }
    if (!extent) {
      extent = std::pair{low, high};
      continue;
    }
    for (std::size_t k = 0; k < 3; ++k) {
      extent->first[k] = std::min(extent->first[k], low[k]);
      extent->second[k] = std::max(extent->second[k], high[k]);
    }
  }
  return extent;
}

// The far side of a camera's crop box: its first depth bound, when the
// box keeps that side active (as a section keeps its far clip) and the
// view does not turn back clipping off. None leaves the far side open.
std::optional<double> camera_far_clip(const Object& view, const Object& space) {
  const auto* active = list_field(space, "m_boundActive");
  const auto* offsets = list_field(space, "m_boundOffset");
  if (!active || active->size() < 3 || !offsets || offsets->size() < 3) return std::nullopt;
  const auto* sides = (*active)[2].get_if<av::List>();
  if (!sides || sides->items.empty() || !sides->items[0].eq(av::Bool{true})) return std::nullopt;
  if (const ArchiveValue* back = view.field("m_backClipping"); back && back->eq(av::Int{0}))
    return std::nullopt;
  const auto depths = (*offsets)[2].xy();
  if (!depths) return std::nullopt;
  return (*depths)[0];
}

// A camera's depths, crop and scale: its crop box about its eye, read on
// its projection plane and scaled out to its target's distance; the nearer
// of the box's depth bounds (or the plane, nearer than that) clips, and
// so does its far bound when the view sets one. False for a camera
// without its projection plane or target, its box away from its eye, its
// far clip not beyond its near one, or its target or everything it shows
// nearer than its near clip, or everything beyond its far one.
bool read_camera(SecondaryView& view, const PlacedRecords& records,
                 const std::pair<Vec, Vec>& extent) {
  const Object& viewer = *records.viewer;
  const auto plane = finite_positive(viewer.field("m_projDist"));
  const auto target = read_xyz_field(viewer, "m_targetPos");
  const ArchiveValue* space_value = viewer.field("m_boundedSpace");
  const Object* space = space_value ? space_value->get_if<av::Obj>() : nullptr;
  if (!plane || !target || !space) return false;
  const auto orig = read_xyz_field(*space, "m_orig");
  if (!orig || !(std::sqrt(dot(minus(*orig, view.origin), minus(*orig, view.origin))) <= 1e-6))
    return false;
  double near = *plane;
  if (const auto* offsets = list_field(*space, "m_boundOffset"); offsets && offsets->size() >= 3)
    if (const auto depths = (*offsets)[2].xy()) {
      const double nearer = std::min((*depths)[0], (*depths)[1]);
      if (std::isfinite(nearer) && nearer > near) near = nearer;
    }
  const double reference = dot(minus(*target, view.origin), view.depth_dir);
  if (!(reference > near) || !std::isfinite(reference) || !(extent.second[2] > near)) return false;
  const auto far = camera_far_clip(*records.view->root(), *space);
  if (far && !(*far > near && extent.first[2] < *far)) return false;
  const auto bounds = read_bounds(viewer, *records.view->root(), view, false);
  if (!bounds) return false;
  const double out_to_target = reference / *plane;
  const auto scaled = [&](float v) { return static_cast<float>(v * out_to_target); };
  view.bounds = {
      scaled(bounds->x_min), scaled(bounds->y_min), 0,
      scaled(bounds->x_max), scaled(bounds->y_max), std::numeric_limits<float>::infinity()};
  if (!std::isfinite(view.bounds.x_min) || !std::isfinite(view.bounds.x_max) ||
      !std::isfinite(view.bounds.y_min) || !std::isfinite(view.bounds.y_max))
    return false;
  view.scale /= out_to_target;
  view.perspective = CameraDepth{reference, near, std::max(near, extent.first[2]),
                                 far.value_or(std::numeric_limits<double>::infinity())};
  return true;
}

}  // namespace

std::optional<SecondaryView> read_secondary_view(const SectionPlacement& placed,
                                                 const SecondaryContext& context) {
  const auto records = placed_records(placed, context);
  if (!records) return std::nullopt;
  auto out = read_frame(placed, context, *records);
  if (!out) return std::nullopt;
  const auto bounds = read_bounds(*records->viewer, *records->view->root(), *out);
  if (!bounds) return std::nullopt;
  out->bounds = *bounds;
  finish(*out, context, *records);
  return out;
}

std::optional<SecondaryView> read_axonometric_view(const SectionPlacement& placed,
                                                   const SecondaryContext& context) {
  const auto records = placed_records(placed, context);
  if (!records) return std::nullopt;
  auto out = read_frame(placed, context, *records, true);
  if (!out) return std::nullopt;
  out->axonometric = true;
  for (const View3DDef& saved : context.model.views_3d)
    if (saved.id == placed.view && saved.section_box_active && saved.section_box)
      out->section_box = saved.section_box;
  const auto extent = shown_extent(*out, context.model);
  if (!extent) return std::nullopt;
  if (out->perspective) {
    if (!read_camera(*out, *records, *extent)) return std::nullopt;
    finish(*out, context, *records);
    return out;
  }
  const auto& [low, high] = *extent;
  // The view's origin moves back along its direction until the whole of
  // what it shows lies in front of it, a foot to spare, so that nothing is
  // cut; across the view it stays where it is.
  const double back = low[2] - 1;
  for (std::size_t i = 0; i < 3; ++i) out->origin[i] += out->depth_dir[i] * back;
  const auto cropped = crop_active(*records->viewer);
  if (!cropped) return std::nullopt;
  if (*cropped) {
    const auto bounds = read_bounds(*records->viewer, *records->view->root(), *out, false);
    if (!bounds) return std::nullopt;
    out->bounds = *bounds;
  } else {
    // With its crop off the view shows all of it, the middle of its extent
    // where the viewport places the view.
    const double mid_x = (low[0] + high[0]) / 2, mid_y = (low[1] + high[1]) / 2;
    for (std::size_t i = 0; i < 3; ++i)
      out->origin[i] += out->horz_dir[i] * mid_x + out->vert_dir[i] * mid_y;
    const auto half_x = static_cast<float>((high[0] - low[0]) / 2);
    const auto half_y = static_cast<float>((high[1] - low[1]) / 2);
    if (!(half_x >= 0.0005f && half_y >= 0.0005f) || !std::isfinite(half_x) ||
        !std::isfinite(half_y))
      return std::nullopt;
    out->bounds = {-half_x, -half_y, 0, half_x, half_y, std::numeric_limits<float>::infinity()};
  }
  finish(*out, context, *records);
  return out;
}

}  // namespace dorvek::native_sheet
