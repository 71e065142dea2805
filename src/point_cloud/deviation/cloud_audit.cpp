/*
 * Brings each cloud's deviations up to date with the model and picks the rows that the element
 * register lists. The audit loop either re-classifies stored distances or measures new ones on a
 * surface cached between calls, then stamps that surface's key on the cloud. The register side
 * relies on that stamp: a cloud is listed only while its key, placement and point count still
 * match. Search text has to pass through `register_search_needle` first, because row matching
 * lower-cases names and labels but not the needle.
 */
#include "src/point_cloud/deviation/cloud_audit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "src/i18n/unicode_text.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/point_cloud/surface/deviation_surface.hpp"

namespace dorvek {

namespace {

// Accepts an optional sign and decimal digits only. The plus is stripped by hand because
// `std::from_chars` does not accept one: "+42" gives 42.
std::optional<std::int64_t> whole_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s == "-") return std::nullopt;
  const std::size_t digits_from = s.front() == '-' ? 1 : 0;
  if (!std::all_of(s.begin() + digits_from, s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Digits that overflow 64 bits set `ec`, so the caller goes on to treat them as ordinary text.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Deviations pair with points by index, so an equal count matters as much as an equal transform.
// This says nothing about the model; callers also check the surface key.
bool deviations_belong_to_placement(const PointCloud& cloud) {
  return cloud.measured_transform && *cloud.measured_transform == cloud.transform &&
         cloud.deviations.size() == cloud.points.size();
}

void append(std::vector<std::int64_t>& to, const std::vector<std::int64_t>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Document and geometry are compared by address, not by content, so an equal copy of a document
// does not match.
bool SurfaceKey::matches(const Model& model, const std::set<ElementId>& hidden_now) const {
  return model_token == model.base.get() && geometry_store == model.catalog.geometry.get() &&
         revision == model.revision && hidden == hidden_now;
}

std::shared_ptr<const SurfaceKey> surface_key_of(const Model& model,
                                                 const std::set<ElementId>& hidden) {
  return std::make_shared<const SurfaceKey>(
      SurfaceKey{model.base.get(), model.catalog.geometry.get(), model.revision, hidden});
}

CloudAuditOutcome audit_cloud_against_model(std::vector<PointCloud>& clouds, const Model& model,
                                            const std::set<ElementId>& hidden,
                                            const DeviationScale& scale,
                                            std::optional<double> distance_limit_m,
                                            const AuditRequest& request, bool remeasure,
                                            const std::function<bool(const PointCloud&)>& filter,
                                            std::optional<CachedSurface>& surface) {
  CloudAuditOutcome out;
  const bool hide = distance_limit_m.has_value();
  // The 0.0 is never compared with a distance, since `hide` is false when there is no limit.
  const double cutoff = distance_limit_m.value_or(0.0);
  for (std::size_t k = 0; k < clouds.size(); ++k) {
    PointCloud& cloud = clouds[k];
    // An empty `filter` accepts every cloud.
    if (!cloud.visible || cloud.points.empty() || (filter && !filter(cloud))) continue;
    const bool outside = request.scope == AuditRequest::Scope::None ||
                         (request.scope == AuditRequest::Scope::One && k != request.cloud);
    // Clouds outside the scope are not skipped here, because a current one still contributes its
    // verdicts below.
    bool measure = !outside || remeasure;
    if (!outside && request.switch_to_deviation) {
      cloud.color_mode = CloudColorMode::Deviation;
      measure = true;
    }
    std::optional<DeviationVerdicts> result;
    // Distances taken before an edit of the model (or with other elements
    // hidden) describe a model no longer on screen: they are measured anew
    // rather than re-classified.
    const bool current = deviations_belong_to_placement(cloud) && cloud.surface &&
                         cloud.surface->matches(model, hidden);
    // This test comes before `measure`, so a current cloud keeps its distances even with
    // `remeasure`; only scale and cutoff are applied again.
    if (current) {
      result = classify_cloud_deviations(cloud, scale, hide, cutoff);
    } else if (measure) {
      // Built at the first cloud that needs it, then reused by later ones, as the model and hidden
      // set stay fixed during the loop.
      if (!surface || !surface->key || !surface->key->matches(model, hidden))
        surface = CachedSurface{build_model_surface(model, hidden), surface_key_of(model, hidden)};
      result = measure_cloud_deviations(cloud, surface->index, scale, false, hide, cutoff);
      // Without this stamp the next audit could not recognise the distances as current.
      cloud.surface = surface->key;
    }
    if (!result) continue;
    // An element near two clouds can appear twice, even under different verdicts, as nothing is
    // merged.
    append(out.confirmed, result->confirmed);
    append(out.partly_confirmed, result->partly_confirmed);
    append(out.unconfirmed, result->unconfirmed);
    out.latest = result->audit;
  }
  return out;
}

std::vector<std::size_t> audited_clouds(std::span<const PointCloud> clouds, const Model& model,
                                        const std::set<ElementId>& hidden) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < clouds.size(); ++k) {
    const PointCloud& c = clouds[k];
    if (c.audit && deviations_belong_to_placement(c) && c.surface &&
        c.surface->matches(model, hidden))
      out.push_back(k);
  }
  return out;
}

std::string register_search_needle(std::string_view search) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  // Outer spaces go first so that a "#" behind them is at the front: "  ##42 " becomes "42".
  const std::size_t first = search.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  search = search.substr(first, search.find_last_not_of(kSpace) - first + 1);
  while (!search.empty() && search.front() == '#') search.remove_prefix(1);
  return to_lower_unicode(search);
}

// The element lookup precedes the empty-needle test, so a row of a deleted element fails every
// search. A numeric needle settles the match by id alone: "4" finds neither element 42 nor a name
// containing a 4.
bool register_row_matches(const ElementDeviation& row, std::string_view needle,
                          const Model& model) {
  const auto element = model.elements.find(row.id);
  if (element == model.elements.end()) return false;
  if (needle.empty()) return true;
  if (const std::optional<std::int64_t> id = whole_number(needle)) return *id == row.id;
  const std::string name = to_lower_unicode(model.name_of(row.id).value_or(element->second.name));
  if (name.find(needle) != std::string::npos) return true;
  return to_lower_unicode(category_label_for_ifc_class(element->second.ifc)).find(needle) !=
         std::string::npos;
}

bool register_filter_passes(const ElementDeviation& row, RegisterFilter filter) {
  const bool beyond = row.beyond_first > 0;
  const bool unmeasured = row.points == 0;
  switch (filter) {
    case RegisterFilter::BeyondOrUnmeasured: return beyond || unmeasured;
    case RegisterFilter::Beyond: return beyond;
    case RegisterFilter::Unmeasured: return unmeasured;
    case RegisterFilter::All: return true;
  }
  return true;
}

// The pointers refer into `cloud.element_records` and dangle once a new classification replaces
// that vector.
std::vector<const ElementDeviation*> register_rows_filtered(const PointCloud& cloud,
                                                            RegisterFilter filter,
                                                            std::string_view needle,
                                                            const Model& model) {
  std::vector<const ElementDeviation*> out;
  for (const ElementDeviation& row : cloud.element_records)
    if (register_filter_passes(row, filter) && register_row_matches(row, needle, model))
      out.push_back(&row);
  return out;
}

}  // namespace dorvek
