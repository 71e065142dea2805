/*
 * Turns the JSON arguments of one call into a ClashRequest, runs the clash detector on the model
 * and builds the answer from its hits. An argument that is absent or of the wrong JSON type takes
 * its default, so reading never stops the call. Category texts are widened to the keys they name
 * before the search, and the hits, measured in feet, become millimetre and metre values one row at
 * a time. The limit is applied after detection, so it shortens the rows but not the total.
 */
#include "src/mcp/model_tools/find_clashes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "quelmar/base/units.hpp"
#include "src/i18n/category_labels.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/clash_request.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek::mcp {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

namespace {

constexpr std::uint64_t kDefaultLimit = 50;
constexpr std::uint64_t kMaxLimit = 200;

// No value leaves that side of the request unrestricted. An unknown label still yields a list
// holding just that text, so it selects nothing instead of everything.
std::optional<std::vector<std::string>> category(const JsonValue& arguments, std::string_view key) {
  const JsonValue* value = arguments.find(key);
  if (!value || !value->as_string()) return std::nullopt;
  // The answers name categories in the interface language; a name handed back
  // in any language selects the category's elements.
  std::vector<std::string> keys{*value->as_string()};
  // The caller's text stays first and is not repeated when it is itself one of the keys.
  for (const std::string_view key : category_keys_named(*value->as_string()))
    if (key != keys.front()) keys.emplace_back(key);
  return keys;
}

double number_or(const JsonValue& arguments, std::string_view key, double fallback) {
  const JsonValue* value = arguments.find(key);
  double out = 0;
  return value && value->to_double(out) ? out : fallback;
}

// Half away from zero; a number that is not finite is written as null.
JsonValue rounded(double value, double scale) {
  // With scale 10, 15.24 becomes 152.4, rounds to 152 and comes out as 15.2.
  return JsonValue(std::round(value * scale) / scale);
}

std::string_view kind_name(quelmar::ClashKind kind) {
  switch (kind) {
    case quelmar::ClashKind::Hard: return "Hard";
    case quelmar::ClashKind::Inside: return "Inside";
    case quelmar::ClashKind::Clearance: return "Clearance";
    case quelmar::ClashKind::Duplicate: return "Duplicate";
  }
  // Reached only by a value outside the four enumerators. Without a default label, compilers can
  // warn when a new kind is not handled above.
  return "Hard";
}

// An id that is not among the elements still gets a row, under a general label.
JsonValue category_of(const Model& model, ElementId id) {
  const auto found = model.elements.find(id);
  if (found == model.elements.end()) return JsonValue(tr("Элемент"));
  return JsonValue(tr(category_label_for_ifc_class(found->second.ifc)));
}

JsonValue clash_row(const Model& model, const quelmar::ClashHit& hit) {
  using quelmar::kMillimetresPerFoot;
  const quelmar::ClashFields& f = hit.fields;
  JsonArray overlap;
  for (int k = 0; k < 3; ++k) {
    // An axis whose zone_max lies below zone_min counts as 0, not as a negative size. An overlap
    // of 0.5 ft gives 152.4.
    overlap.push_back(
        rounded(std::max(0.0, f.zone_max[k] - f.zone_min[k]) * kMillimetresPerFoot, 10));
  }
  JsonArray point;
  // Feet go through millimetres to metres, and scale 1000 keeps whole millimetres: 10 ft gives
  // 3.048.
  for (int k = 0; k < 3; ++k)
    point.push_back(rounded(f.point[k] * kMillimetresPerFoot / 1000, 1000));
  JsonObject row;
  row.insert("a_category", category_of(model, hit.a));
  row.insert("a_id", JsonValue(hit.a));
  row.insert("b_category", category_of(model, hit.b));
  row.insert("b_id", JsonValue(hit.b));
  row.insert("distance_mm", rounded(f.distance * kMillimetresPerFoot, 10));
  row.insert("kind", JsonValue(kind_name(f.kind)));
  row.insert("overlap_size_mm", JsonValue(std::move(overlap)));
  row.insert("penetration_mm", rounded(f.depth * kMillimetresPerFoot, 10));
  row.insert("point_m", JsonValue(std::move(point)));
  return JsonValue(std::move(row));
}

}  // namespace

JsonValue mcp_tool_find_clashes(const Model& model, const JsonValue& arguments) {
  ClashRequest request;
  request.categories_a = category(arguments, "category_a");
  request.categories_b = category(arguments, "category_b");
  request.tolerance_mm = number_or(arguments, "tolerance_mm", 2.0);
  request.clearance_mm = number_or(arguments, "clearance_mm", 0.0);
  request.check_duplicates = false;
  // Negative numbers and numbers written with a fraction or an exponent
  // count as absent.
  std::uint64_t limit = kDefaultLimit;
  if (const JsonValue* value = arguments.find("limit"); value && value->as_u64()) {
    // 0 is raised to 1 and 1000 is lowered to 200.
    limit = std::clamp<std::uint64_t>(*value->as_u64(), 1, kMaxLimit);
  }

  const quelmar::ClashRun run = detect_clashes(model, request);
  JsonArray rows;
  const std::size_t returned = std::min<std::size_t>(run.hits.size(), limit);
  for (std::size_t i = 0; i < returned; ++i) rows.push_back(clash_row(model, run.hits[i]));
  JsonObject out;
  out.insert("clashes", JsonValue(std::move(rows)));
  out.insert("pairs_tested", JsonValue(run.pairs_checked));
  out.insert("returned", JsonValue(static_cast<std::uint64_t>(returned)));
  // Counts the hits before the cut: three hits with a limit of 1 give returned 1 and total 3.
  out.insert("total", JsonValue(static_cast<std::uint64_t>(run.hits.size())));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
