#pragma once

// The geometry-model report of one file: what the extraction gave (elements
// placed by category, materials and their colours, parameters read,
// instances resolved and left), a digest of the model in a fixed order (so
// that runs at different thread counts can be compared), and three checks
// against the file itself: the walls, floors, roofs, doors and windows the
// records list have geometry; placed family instances sit within the
// elevation band of their level; and the union of the placed meshes' boxes
// matches the union of the boxes Revit stored for the same elements. The
// corpus test and `rvt-mesh-report --model` print it; the checks run on
// files we do not have just as well.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"

namespace quelmar {

// A placed family instance sits in its level's band when it reaches into
// the heights from its level to the next level up, widened by this much
// either way (columns name their top level as often as their base).
inline constexpr double kLevelBandSlackFeet = 10.0;
// The two unions agree when every side is within this, plus this share of
// the stored union's diagonal.
inline constexpr double kExtentToleranceFeet = 1.0;
inline constexpr double kExtentToleranceShare = 0.01;

struct CensusCheck {
  std::string what;  // "walls", "floors", …
  std::uint64_t listed = 0;
  std::uint64_t with_geometry = 0;             // a graphics record with triangles or instances
  std::uint64_t placed = 0;                    // placed in the main model
  std::vector<std::int64_t> without_geometry;  // the first few
  // Of those with geometry but not placed: by the reason the model gives
  // (`left_out_reason_label`), how many and the first few.
  std::map<std::string, std::pair<std::uint64_t, std::vector<std::int64_t>>> not_placed_by;
};

struct ModelFileReport {
  std::uint64_t digest = 0;  // FNV-1a of the engine-state snapshot
  std::uint64_t meshes = 0;
  std::uint64_t placed_elements = 0;
  std::uint64_t placements = 0;
  std::uint64_t triangles_placed = 0;
  std::uint64_t unresolved_instances = 0;
  std::uint64_t instance_steps_cut = 0;
  std::uint64_t family_editor_elements = 0, hidden_by_default = 0, not_placed = 0;
  std::map<std::string, std::uint64_t> placed_by_category;  // built-in name, or the id
  // Elements with graphics left out, by reason (`left_out_reason_label`);
  // and of those whose graphics resolved to nothing, by category: a curtain
  // or stacked wall draws through its panels and members, anything else
  // there is worth a look.
  std::map<std::string, std::uint64_t> left_out_by_reason;
  std::map<std::string, std::uint64_t> nothing_placed_by_category;
  std::map<std::int64_t, Colour> materials;
  std::map<std::int64_t, std::string> material_names;
  std::uint64_t element_params = 0;     // parameter values of element information
  std::uint64_t type_param_values = 0;  // stored parameter-set values
  std::uint64_t param_defs = 0, param_bindings = 0, compound_types = 0, phases = 0;
  std::uint64_t levels = 0, host_levels = 0, movable = 0, infos = 0;
  std::uint64_t partition_errors = 0, skipped_frames = 0, decode_errors = 0;

  std::vector<CensusCheck> census;
  std::uint64_t band_checked = 0;
  struct BandOutlier {
    std::int64_t id = 0;
    std::string category;
    double lowest_ft = 0;  // the lowest point of its placed meshes
    double level_ft = 0;
    double next_level_ft = 0;  // infinite above the top level
  };
  std::vector<BandOutlier> band_outliers;  // the first few
  std::uint64_t band_outlier_count = 0;
  // Each placed element against Revit's own box of it: the placed meshes
  // must lie inside, within the extent tolerance of the stored box. A mesh
  // drawn in its symbol's space or a transform applied twice shows here.
  std::uint64_t boxes_checked = 0;
  struct BoxOutlier {
    std::int64_t id = 0;
    std::string category;
    std::array<double, 6> mesh{};
    std::array<double, 6> stored{};
  };
  std::vector<BoxOutlier> box_outliers;  // the first few
  std::uint64_t box_outlier_count = 0;
  std::optional<std::array<double, 6>> mesh_extent;    // placed meshes
  std::optional<std::array<double, 6>> stored_extent;  // Revit's boxes of the same elements
  bool extents_agree = false;
};

// The report of a model already extracted; `stored_boxes` are Revit's own
// boxes by element id (see `stored_boxes_of_placed`).
ModelFileReport report_model(const FileGeometry& geometry, const ClassTable& table,
                             const std::map<std::int64_t, std::array<double, 6>>& stored_boxes);

// Revit's stored boxes of the elements the model places.
RvtResult<std::map<std::int64_t, std::array<double, 6>>> stored_boxes_of_placed(
    const RvtFile& file, const ModelGeometry& model);

// Extracts the file's model and reports it.
RvtResult<ModelFileReport> model_file_report(const RvtFile& file);

std::string format_model_report(const std::string& name, const ModelFileReport& report);

}  // namespace quelmar
