#pragma once

// The scene of one 3D view as a client view page reads it: a JSON
// description (title, camera, section box, display settings, meshes and
// their placed instances) and one gzip stream that holds each mesh once.
// Positions are scene-local metres (the view's scene origin subtracted from
// model feet, times 0.3048), Z up. A mesh's vertices are stored relative to
// its first vertex and placed by each instance's matrix, which keeps single
// precision for models far from the origin.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The view as the caller's 3D view holds it: scene-local feet and radians.
struct ViewPackageView {
  std::array<double, 3> scene_origin{};  // model feet
  std::array<float, 3> target{};
  float yaw = 0, pitch = 0, distance = 1;
  bool orthographic = false;
  struct Section {
    std::array<float, 3> pivot{};
    float angle = 0, tilt = 0;
    std::array<float, 3> lo{}, hi{};
  };
  std::optional<Section> section;
  std::optional<std::array<std::uint8_t, 3>> model_color;  // the view's one-colour override
  float model_opacity = 1;
  bool model_visible = true;
  // Deviation colouring as the view keeps it (mm, ascending; colour texts).
  std::array<double, 3> thresholds{50, 125, 250};
  std::array<std::string, 4> heat_colors{"#168b83", "#e6bb40", "#e37139", "#bb3155"};
  std::string missing_color = "#94a3b8";
};

// A loaded point cloud as the package takes it: its points already placed
// (model feet), their colours and the display settings it was shown with.
struct ViewPackageCloud {
  std::string name;
  std::vector<std::array<double, 3>> points_ft;
  // Red, green, blue and a fourth byte: the analysis mask while `masked`
  // (0 leaves the point out), else the point's own.
  std::vector<std::array<std::uint8_t, 4>> colours;
  bool masked = false;
  std::uint64_t total = 0;  // points as loaded, before any thinning
  bool visible = true;      // the view shows clouds and this one is shown
  float size = 2, opacity = 1;
  std::array<std::uint8_t, 3> colour{14, 165, 233};
  enum class Paint : std::uint8_t {
    Original,
    Selected,
    Deviations,
    Height
  } paint = Paint::Original;
  // The cloud's own deviations (mm, NaN where no surface was found) while
  // they are still those of this placement, model and hidden set.
  std::optional<std::vector<float>> deviations_mm;
};

// Measures placed points (model feet) against the model without the hidden
// elements: one distance in mm per point, NaN where no surface was found.
// Built by the caller once per export; called in chunks of at most 8192.
using ViewPackageMeasure =
    std::function<std::vector<float>(std::span<const std::array<double, 3>> points_ft)>;

struct ViewPackage {
  std::vector<std::uint8_t> bin;  // the finished gzip stream
  json::JsonValue json;
};

// The package of `model` as `view` shows it without the `hidden` elements,
// with the `clouds` after the meshes, or the translated reason: a part
// naming a mesh the model does not have, nothing left to show, or a stream
// too large to count. A cloud's deviations follow its records only when an
// instance was written: its own while current, else measured by `measure`
// (none without it).
std::expected<ViewPackage, std::string> review_view_package(
    const Model& model, const ViewPackageView& view, const std::unordered_set<ElementId>& hidden,
    std::span<const ViewPackageCloud> clouds = {}, const ViewPackageMeasure& measure = {});

}  // namespace dorvek
