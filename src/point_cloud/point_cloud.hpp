#pragma once

// A loaded point cloud: its sampled points in the cloud's own coordinates,
// the placement that maps them into the model (feet), and its display
// settings. Clouds live on the interface thread; only the identity counter is
// shared between threads.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/spatial/surface_index.hpp"
#include "src/point_cloud/deviation_types.hpp"

namespace dorvek {

// What a deviation measurement was taken against (the model, its geometry,
// its revision and the hidden elements); defined with the audit.
struct SurfaceKey;

// One sampled point: position in the cloud's unit, then its own RGBA colour.
// Sixteen bytes, the layout the 3D view uploads as it is.
struct CloudPoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
};
static_assert(sizeof(CloudPoint) == 16);

enum class CloudUnit : std::uint8_t { M = 0, Mm = 1, Ft = 2 };

double cloud_unit_to_feet(CloudUnit unit);
double cloud_unit_to_metres(CloudUnit unit);

enum class CloudColorMode : std::uint8_t { Rgb = 0, Height = 1, Deviation = 2, Single = 3 };

// 4x4 matrix, column by column (element [col * 4 + row]).
using CloudMatrix = std::array<double, 16>;

struct CloudTransform {
  double rotate_z_deg = 0.0;          // counter-clockwise seen from above
  std::array<double, 3> translate{};  // metres
  std::array<double, 3> pivot_m{};    // metres; its z moves nothing
  CloudUnit unit = CloudUnit::M;

  // Cloud point to model feet: scale to metres, subtract the pivot, rotate
  // about Z, add pivot and translation, convert metres to feet.
  CloudMatrix matrix() const;
  std::array<double, 3> apply(float x, float y, float z) const;

  // All seven numbers compare as floating point, so NaN never equals.
  friend bool operator==(const CloudTransform&, const CloudTransform&) = default;
};

// Inverse by cofactors and one division by the determinant. A singular
// matrix gives non-finite entries; cloud placements are never singular.
CloudMatrix mat4_inverse(const CloudMatrix& m);

struct CloudBounds {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

// What the built-in placement of one known survey reads of the open model.
struct BuiltinAlignmentModel {
  std::optional<std::uint32_t> rvt_version;
  std::string_view name;
  std::vector<std::int64_t> level_ids;
};

// The model name that survey belongs to. Empty, so no model matches: a site
// that has that survey sets it.
inline constexpr std::string_view kBuiltinAlignmentModelName = "";

struct PointCloud {
  // Identity and source.
  std::string title;                // file name without its last extension
  const char* format = "";          // static label of the reader ("PLY", "XYZ/PTS", ...)
  std::uint64_t source_points = 0;  // points the file holds before sampling

  // Points. `points_id` changes whenever the array is replaced; with
  // `gpu_revision` it keys the 3D view's upload.
  std::vector<CloudPoint> points;
  std::uint64_t points_id = 0;
  std::uint64_t gpu_revision = 1;
  CloudBounds local;  // bounds of `points` in cloud coordinates
  std::optional<std::array<double, 3>> scan_origin;

  // Placement.
  CloudTransform transform;
  CloudTransform base_transform;
  bool placed = false;  // set by an object.json placement

  // Deviation results: empty, or one entry per point.
  bool deviation_computed = false;
  std::vector<float> deviations;       // mm, NaN where none
  std::vector<std::uint64_t> nearest;  // slot in `surface_elements`; all bits set where none
  std::vector<std::array<std::uint8_t, 4>> deviation_colors;
  std::optional<CloudTransform> measured_transform;
  // The elements of the surface measured against (shared with it), and what
  // the last classification found.
  std::shared_ptr<const std::vector<SurfaceElement>> surface_elements;
  std::shared_ptr<const SurfaceKey> surface;
  std::vector<ElementDeviation> element_records;
  std::optional<DeviationAudit> audit;
  std::optional<DeviationSummary> summary;
  std::optional<float> hide_deviation_at_most;
  bool hide_beyond_cutoff = false;

  // Display.
  std::uint8_t visible = 1;
  float opacity = 1.0f;
  float point_size = 2.0f;  // pixels before display scaling
  CloudColorMode color_mode = CloudColorMode::Rgb;
  std::uint64_t display_step = 1;  // keep every k-th point; 0 and 1 keep all
  std::array<std::uint8_t, 3> single_color{14, 165, 233};

  // Points kept for the GPU after thinning by the display step.
  std::uint64_t gpu_point_count() const;

  // Display colour of point `index` (aborts when out of range).
  std::array<std::uint8_t, 4> point_color(std::size_t index) const;

  // Box of the points in model feet under `t`.
  CloudBounds world_bounds(const CloudTransform& t) const;

  // Sets the placement; any real change drops the deviation data, which was
  // measured under the old one.
  void set_transform(const CloudTransform& t);
  // Adds the scan-origin term (so a placement written for the scan's own
  // coordinates stays right for origin-relative points), sets it and makes
  // it the placement to return to.
  void place_with_origin(CloudTransform t);
  // A scan whose points are stored relative to `origin` (cloud units): the
  // origin is kept, and the placement at it in metres becomes both the
  // current placement and the one to return to.
  void set_scan_origin(const std::array<double, 3>& origin);
  void clear_deviation();

  // Places the cloud so that `p1` (a cloud point as shown, model feet) lands
  // on `q1` and the direction p1 -> p2 turns onto q1 -> q2 in plan. The
  // height follows q1 only with `use_z`; the placement to return to stays.
  void place_by_two_points(const std::array<double, 3>& p1, const std::array<double, 3>& p2,
                           const std::array<double, 3>& q1, const std::array<double, 2>& q2,
                           bool use_z);

  // The stored placement of one known survey: applied when model and cloud
  // are that survey and the cloud still sits at its default placement; taken
  // back when another model is open. True when it was applied. Does nothing
  // once an object.json placed the cloud.
  bool apply_builtin_alignment(const BuiltinAlignmentModel& model,
                               std::string_view model_name = kBuiltinAlignmentModelName);
};

// A fresh identity for a new point array (process-wide, starts at 1).
std::uint64_t next_cloud_points_id();

}  // namespace dorvek
