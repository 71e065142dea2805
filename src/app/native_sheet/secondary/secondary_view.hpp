#pragma once

// A section placed on a native sheet. The file keeps no drawing of it that
// we can read, so the sheet draws it from the model's geometry: the view's
// frame and rectangular crop box from its view, viewer and viewport
// records, its sun and ambient shadow settings, and the layers computed
// from the model (cut lines, seen lines, shaded rectangles). A view point
// W (feet) has view coordinates x = (W − origin)·horz_dir,
// y = (W − origin)·vert_dir and depth = (W − origin)·depth_dir, depth 0
// being the section plane and growing away from the viewer.
//
// An orthographic 3D view is placed and drawn the same way, from the same
// records, with no section plane: everything its section box keeps lies in
// front of the viewer (its origin is moved behind the model so that depth 0
// cuts nothing) and, with its crop off, it shows the whole of what it keeps.
//
// A perspective 3D view (a camera) is seen from its eye at `origin`: a
// point at depth d along the view lands at x = ((W − eye)·horz_dir) · R / d
// and y likewise, R being the camera's distance to its target, so that what
// lies at the target keeps its true size. Its crop is the camera's frame on
// its projection plane, scaled out to R, and its scale turns the frame into
// the paper size the view prints at. What lies nearer than its near clip,
// or beyond its far clip when the view sets one, is cut off. Its shadows
// follow a section's settings and rules, cast about its eye, where the
// sun's rays are parallel.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"
#include "src/app/native_sheet/secondary_shadows/cast_shadows.hpp"
#include "src/app/native_sheet/secondary_shadows/depth_grid.hpp"
#include "src/export/view_visibility/view_visibility.hpp"
#include "src/model/records/saved_section_box.hpp"

namespace dorvek {
struct Model;
}

namespace dorvek::native_sheet {

// The feature edges of every mesh of the model, by mesh index.
using MeshEdgeLists = std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>;

struct SectionSun {
  bool ground_plane = false;
  std::int64_t ground_level_id = 0;  // meaningful with a ground plane
  std::array<float, 3> direction{};  // towards the sun, view coordinates
  std::uint8_t shadow_intensity = 0;
  friend bool operator==(const SectionSun&, const SectionSun&) = default;
};

// One line of the view: view x and y times the view scale, turned as the
// viewport turns the view (sheet feet about the view's origin).
struct SecondarySegment {
  std::array<double, 2> start{}, end{};
  std::uint8_t cut = 0;  // 1 where the section plane cuts, 0 a seen line
  friend bool operator==(const SecondarySegment&, const SecondarySegment&) = default;
};

struct SecondaryView {
  ViewVisibility visibility;
  std::optional<SectionSun> sun;
  std::vector<SecondarySegment> segments;
  std::vector<ShadowRect> shadow_rects;
  // The layers drawn only approximately, or not at all, as the sheet's
  // report names them with the view.
  std::vector<std::string> labels;
  std::int64_t viewport_id = 0;
  double scale = 0;  // sheet feet per model foot
  double label_length = 0;
  std::array<double, 3> origin{}, horz_dir{}, vert_dir{}, depth_dir{};
  std::uint8_t orientation = 0;  // 0 none, 1 (x, y) → (y, −x), 2 (x, y) → (−y, x)
  ViewBounds bounds;
  std::int64_t view_id = 0;
  bool ambient = false;
  std::uint8_t ambient_intensity = 0;
  // Where the view's origin lands on the sheet (sheet feet).
  std::array<double, 2> centre{};
  std::string name;  // the view's own
  // A 3D view: nothing is cut at depth 0, and the model is kept only
  // inside its section box when that is on.
  bool axonometric = false;
  std::optional<SavedSectionBox> section_box;  // model feet
  std::optional<CameraDepth> perspective;      // a camera's
};

struct SectionPlacement {
  std::int64_t view = 0, viewport = 0;
  std::string name;
};

// What a section is read and drawn from: the records of its view, viewer,
// viewport and sun settings by element id, the file's classes, the model
// and its meshes' edges (none: only the cut lines are drawn).
struct SecondaryContext {
  const std::map<std::int64_t, quelmar::DecodedRecord>& records;
  const quelmar::ClassTable& classes;
  const Model& model;
  const MeshEdgeLists* edges = nullptr;
};

// The field's three numbers, when it holds exactly three and all are finite.
std::optional<std::array<double, 3>> read_xyz_field(const quelmar::Object& record,
                                                    std::string_view name);

// The viewer the section's view names, none when it names none.
std::optional<std::int64_t> section_viewer_of(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records, std::int64_t view);
// The sun-and-shadow element the section's view names, none without one.
std::optional<std::int64_t> section_sun_settings_of(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t view);

// None for a view this sheet cannot draw as Revit would: a crop that is
// not a box aligned with the view, a perspective, directions that are not
// a frame, a turn the paper has no meaning for. The layers are computed.
std::optional<SecondaryView> read_secondary_view(const SectionPlacement& placed,
                                                 const SecondaryContext& context);

// The same for a 3D view, its section box taken from the
// model's saved 3D view of that id (where the editor keeps it as edited).
// A perspective is read as a camera, its crop always taken. None for a
// crop that is not a rectangle along the view, a turn the paper has no
// meaning for, a camera without its projection distance, with its target
// behind it or its far clip not beyond its near one, or a view that shows
// nothing.
std::optional<SecondaryView> read_axonometric_view(const SectionPlacement& placed,
                                                   const SecondaryContext& context);

// Recomputes the view's lines and shadows from the model.
void refresh_secondary_layers(SecondaryView& view, const Model& model, const MeshEdgeLists* edges);

}  // namespace dorvek::native_sheet
