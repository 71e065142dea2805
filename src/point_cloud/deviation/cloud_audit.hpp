#pragma once

// The audit of the loaded clouds against the open model and the rows of the
// element register. A cloud's measurement remembers what it was taken
// against (`SurfaceKey`), so the register shows only clouds whose numbers
// still describe the model on screen.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/spatial/surface_index.hpp"
#include "src/point_cloud/deviation/cloud_deviation.hpp"
#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {

struct SurfaceKey {
  const void* model_token = nullptr;     // the loaded document's element table
  const void* geometry_store = nullptr;  // its mesh catalogue
  std::uint64_t revision = 0;
  std::set<ElementId> hidden;

  // True while the model is the same document and geometry, unedited, with
  // the same elements hidden.
  bool matches(const Model& model, const std::set<ElementId>& hidden_now) const;
};

std::shared_ptr<const SurfaceKey> surface_key_of(const Model& model,
                                                 const std::set<ElementId>& hidden);

// The model surface kept between audits with the key it was built under.
struct CachedSurface {
  SurfaceIndex index;
  std::shared_ptr<const SurfaceKey> key;
};

struct AuditRequest {
  enum class Scope : std::uint8_t { None, All, One };
  Scope scope = Scope::None;
  std::size_t cloud = 0;  // position in the cloud list, for `One`
  bool switch_to_deviation = false;
};

struct CloudAuditOutcome {
  // Element verdicts of every cloud with a result, cloud after cloud.
  std::vector<std::int64_t> confirmed;
  std::vector<std::int64_t> partly_confirmed;
  std::vector<std::int64_t> unconfirmed;
  // Totals of the last cloud that gave a result; none when no cloud did.
  std::optional<DeviationAudit> latest;
};

// Clouds in scope are measured (or all, with `remeasure`); clouds whose
// stored deviations belong to their placement are re-classified without new
// distance queries; others are left out. Hidden, empty and filtered-out
// clouds are skipped. `surface` is rebuilt when missing or when the model or
// hidden set moved on. Points beyond `distance_limit_m` are hidden when set.
CloudAuditOutcome audit_cloud_against_model(std::vector<PointCloud>& clouds, const Model& model,
                                            const std::set<ElementId>& hidden,
                                            const DeviationScale& scale,
                                            std::optional<double> distance_limit_m,
                                            const AuditRequest& request, bool remeasure,
                                            const std::function<bool(const PointCloud&)>& filter,
                                            std::optional<CachedSurface>& surface);

// Positions of the clouds whose audit is current: placement, point count
// and surface key all still match.
std::vector<std::size_t> audited_clouds(std::span<const PointCloud> clouds, const Model& model,
                                        const std::set<ElementId>& hidden);

enum class RegisterFilter : std::uint8_t {
  BeyondOrUnmeasured = 0,
  Beyond = 1,
  Unmeasured = 2,
  All = 3,
};

// What the register keeps from frame to frame.
struct RegisterState {
  std::optional<std::uint64_t> cloud;  // the chosen cloud's points id
  RegisterFilter filter = RegisterFilter::BeyondOrUnmeasured;
  std::string search;
};

// Trimmed, without leading "#", lower-cased.
std::string register_search_needle(std::string_view search);

// A row passes only while its element exists; then by id when the needle is
// a whole decimal number, else by the element's name or category label.
bool register_row_matches(const ElementDeviation& row, std::string_view needle, const Model& model);

bool register_filter_passes(const ElementDeviation& row, RegisterFilter filter);

// The cloud's rows in stored order that pass the filter and the search.
std::vector<const ElementDeviation*> register_rows_filtered(const PointCloud& cloud,
                                                            RegisterFilter filter,
                                                            std::string_view needle,
                                                            const Model& model);

}  // namespace dorvek
