#pragma once

// A clash request of the interface (the clash panel, the MCP tool, the
// application's job polling) turned into a run of the library's clash
// detector over the model's current elements. The two sets are chosen by
// category-group labels; lengths come in millimetres and go to the
// detector in feet.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/clash/clash_detector.hpp"

namespace dorvek {

struct Model;

struct ClashRequest {
  // Category-group labels (category_label_for_ifc_class). Absent: every
  // label but "Прочее" and "Топография".
  std::optional<std::vector<std::string>> categories_a;
  std::optional<std::vector<std::string>> categories_b;
  double tolerance_mm = 2.0;
  double clearance_mm = 0.0;
  bool check_duplicates = false;
};

// The most hits one request returns.
inline constexpr std::uint64_t kClashResultLimit = 5000;

// Reads the model only. The document geometry is used as it is when no
// element of the two sets has moved since it was read; otherwise a reduced
// geometry of just these elements at their current placements is built
// (each mesh copied once). The detector's run is returned unchanged.
quelmar::ClashRun detect_clashes(const Model& model, const ClashRequest& request);

// A request made ready on the thread that owns the model, for a run on
// another: the two sets and the geometry they are tested on, held by the
// run itself (the document's shared geometry, which edits copy before they
// change it while anyone else holds it, or the reduced copy).
struct PreparedClashRun {
  std::shared_ptr<const quelmar::ModelGeometry> geometry;
  std::vector<std::int64_t> a, b;
  quelmar::ClashOptions options;
};
PreparedClashRun prepare_clash_run(const Model& model, const ClashRequest& request);
// Touches no model: safe on any thread while the model changes.
quelmar::ClashRun run_prepared_clashes(const PreparedClashRun& prepared,
                                       const quelmar::ClashRunControl& control = {});

// The detector options of a request: tolerance at least 0.0001 ft,
// clearance at least 0 (a value that is not a number becomes the bound).
quelmar::ClashOptions clash_options_of(const ClashRequest& request);

}  // namespace dorvek
