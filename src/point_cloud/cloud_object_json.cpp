#include "src/point_cloud/cloud_object_json.hpp"

#include <cmath>
#include <numbers>

#include "src/json/document.hpp"
#include "src/json/value.hpp"

namespace dorvek {

namespace {

using json::JsonValue;

const JsonValue* member(const JsonValue* v, std::string_view key) {
  return v && v->as_object() ? v->find(key) : nullptr;
}

double number_or(const JsonValue* v, double fallback) {
  double out = 0.0;
  return v && v->to_double(out) ? out : fallback;
}

// The first `n` entries of an array when all are numbers.
bool numbers(const JsonValue* v, std::size_t n, double* out) {
  const json::JsonArray* a = v ? v->as_array() : nullptr;
  if (!a || a->size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!(*a)[i].to_double(out[i])) return false;
  return true;
}

// A transform block: "translate" is required, the rest has defaults.
std::optional<CloudTransform> transform_block(const JsonValue* v) {
  if (!v || !v->as_object()) return std::nullopt;
  CloudTransform t;
  if (!numbers(v->find("translate"), 3, t.translate.data())) return std::nullopt;
  if (!numbers(v->find("pivot_m"), 3, t.pivot_m.data())) t.pivot_m = {0.0, 0.0, 0.0};
  t.rotate_z_deg = number_or(v->find("rotate_z_deg"), 0.0);
  const JsonValue* unit = v->find("unit");
  const std::string* u = unit ? unit->as_string() : nullptr;
  t.unit = u && *u == "mm" ? CloudUnit::Mm : (u && *u == "ft" ? CloudUnit::Ft : CloudUnit::M);
  return t;
}

// The older form: where the model's origin lies in scan metres and how the
// model axes are turned against the scan's.
CloudTransform zero_block(const JsonValue* v) {
  const double z_scan = number_or(member(v, "z_scan"), 0.0);
  const double rotation = number_or(member(v, "rotation_deg"), 0.0);
  double xy[2] = {0.0, 0.0};
  if (!numbers(member(v, "origin_model_xy_of"), 2, xy)) xy[0] = xy[1] = 0.0;
  CloudTransform t;
  t.rotate_z_deg = -rotation;
  const double theta = -rotation * std::numbers::pi / 180.0;
  t.translate[0] = -(std::cos(theta) * xy[0] - std::sin(theta) * xy[1]);
  t.translate[1] = -(std::sin(theta) * xy[0] + std::cos(theta) * xy[1]);
  t.translate[2] = -z_scan;
  return t;
}

}  // namespace

std::optional<CloudObjectPlacement> parse_cloud_object_json(std::string_view text) {
  auto root = json::parse_json_text(text);
  if (!root || !root->as_object()) return std::nullopt;
  std::optional<CloudTransform> t =
      transform_block(member(member(&*root, "reference_model"), "transform_from_scan"));
  if (!t) t = transform_block(root->find("transform"));
  if (!t && root->find("zero")) t = zero_block(root->find("zero"));
  if (!t) return std::nullopt;
  CloudObjectPlacement out{*t, std::nullopt};
  if (const JsonValue* title = root->find("title")) {
    if (const std::string* s = title->as_string()) out.title = *s;
  } else if (const JsonValue* name = root->find("name")) {
    if (const std::string* s = name->as_string()) out.title = *s;
  }
  return out;
}

}  // namespace dorvek
