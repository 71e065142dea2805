#include "src/app/native_sheet/secondary/secondary_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quelmar/archive/field_values.hpp"
#include "src/app/native_sheet/secondary_shadows/sun_shadow_settings.hpp"
#include "src/model/model.hpp"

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

const std::vector<ArchiveValue>* list_field(const Object& object, std::string_view name) {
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
std::optional<ViewBounds> read_bounds(const Object& viewer, const Object& view,
                                      const SecondaryView& frame) {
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
  if (back_clipping && *back_clipping != 0) {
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

std::optional<SecondaryView> read_secondary_view(const SectionPlacement& placed,
                                                 const SecondaryContext& context) {
  const quelmar::DecodedRecord* view_record = record_of(context.records, placed.view);
  const quelmar::DecodedRecord* port_record = record_of(context.records, placed.viewport);
  const auto viewer_id = section_viewer_of(context.records, placed.view);
  const quelmar::DecodedRecord* viewer_record =
      viewer_id ? record_of(context.records, *viewer_id) : nullptr;
  if (!view_record || !port_record || !viewer_record) return std::nullopt;
  const Object& view = *view_record->root();
  const Object& port = *port_record->root();
  const Object& viewer = *viewer_record->root();
  if (quelmar::field_element_id(viewer, "m_dbViewId") != placed.view) return std::nullopt;

  SecondaryView out;
  out.view_id = placed.view;
  out.viewport_id = placed.viewport;
  out.name = placed.name;
  const auto scale = finite_positive(view.field("m_scale"));
  if (!scale) return std::nullopt;
  out.scale = *scale;
  out.visibility = read_view_visibility(*view_record, context.classes);
  // Perspective views and crops of another shape than the box are not drawn.
  const ArchiveValue* projection = viewer.field("m_projMethodType");
  if (!projection || !projection->eq(av::Int{1})) return std::nullopt;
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
  const auto bounds = read_bounds(viewer, view, out);
  if (!bounds) return std::nullopt;
  out.bounds = *bounds;

  out.labels = shadow_layer_labels(*view_record, context.classes);
  if (const auto settings_id = sun_and_shadow_settings_id(*view_record, context.classes))
    if (const quelmar::DecodedRecord* settings = record_of(context.records, *settings_id))
      if (const auto sun =
              read_sun_shadow_settings(*view_record, context.classes, *settings->root());
          sun && (!sun->ground_plane_level || is_level(context.model, *sun->ground_plane_level)))
        out.sun =
            SectionSun{sun->ground_plane_level.has_value(), sun->ground_plane_level.value_or(0),
                       sun->sun_direction, sun->shadow_intensity};
  if (const auto ambient = ambient_shadow_intensity(*view_record, context.classes)) {
    out.ambient = true;
    out.ambient_intensity = *ambient;
  }
  for (std::string& label : out.labels) {
    if (label == "cast shadows" && out.sun) label = "cast shadows (sampled opaque model geometry)";
    if (label == "ambient shadows" && out.ambient)
      label = "ambient shadows (screen-space approximation)";
  }
  // The grids and levels the section shows are not drawn yet.
  if (!out.visibility.annotations_excluded) out.labels.emplace_back("grid and level extents");
  if (const auto length = quelmar::number_of(port.field("m_labelLength"));
      length && std::isfinite(*length) && *length > 0)
    out.label_length = *length;
  refresh_secondary_layers(out, context.model, context.edges);
  return out;
}

}  // namespace dorvek::native_sheet
