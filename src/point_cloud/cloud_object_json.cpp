/*
 * Turns object.json text into a cloud placement and back again. Reading tries the known blocks in
 * an order that depends on whether the file declares clouds; the helpers accept null so that
 * lookups can be chained without checks at each step. Applying a file settles every refusal before
 * it touches the cloud. Writing goes the other way: the scan-origin term is taken out first, then
 * the transform is serialised, so that reading the text back adds the term once.
 */
#include "src/point_cloud/cloud_object_json.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "src/i18n/tr.hpp"
#include "src/json/document.hpp"
#include "src/json/value.hpp"
#include "src/point_cloud/cloud_source_match.hpp"

namespace dorvek {

namespace {

using json::JsonValue;

// Null for a null or non-object value, so nested lookups can be chained and a missing outer key
// simply yields null at the end.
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
  // A longer array is accepted and its extra entries are ignored.
  if (!a || a->size() < n) return false;
  // Entries before a bad one are already written to `out` on failure, so a caller must reset or
  // discard its buffer.
  for (std::size_t i = 0; i < n; ++i)
    if (!(*a)[i].to_double(out[i])) return false;
  return true;
}

std::optional<CloudTransform> transform_block(const JsonValue* v) {
  return v ? parse_transform_from_scan(*v) : std::nullopt;
}

// The older form: where the model's origin lies in scan metres and how the
// model axes are turned against the scan's.
CloudTransform zero_block(const JsonValue* v) {
  // Missing or non-numeric entries count as 0, so this form yields a placement whatever the block
  // holds.
  const double z_scan = number_or(member(v, "z_scan"), 0.0);
  const double rotation = number_or(member(v, "rotation_deg"), 0.0);
  double xy[2] = {0.0, 0.0};
  if (!numbers(member(v, "origin_model_xy_of"), 2, xy)) xy[0] = xy[1] = 0.0;
  CloudTransform t;
  t.rotate_z_deg = -rotation;
  const double theta = -rotation * std::numbers::pi / 180.0;
  // The translation is minus the turned origin, which brings that scan point to the model's 0, 0.
  // With rotation_deg 90 and origin (2, 0), theta is -90°, the origin turns to (0, -2) and the
  // translation becomes (0, 2).
  t.translate[0] = -(std::cos(theta) * xy[0] - std::sin(theta) * xy[1]);
  t.translate[1] = -(std::sin(theta) * xy[0] + std::cos(theta) * xy[1]);
  t.translate[2] = -z_scan;
  return t;
}

std::optional<CloudTransform> reference_model_block(const JsonValue& root) {
  return transform_block(member(member(&root, "reference_model"), "transform_from_scan"));
}

std::string fixed2(double v) {
  char buf[64];
  // snprintf stops at the buffer's size, so a huge value is cut short instead of overrunning it.
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

std::optional<CloudTransform> parse_transform_from_scan(const JsonValue& block) {
  if (!block.as_object()) return std::nullopt;
  CloudTransform t;
  if (!numbers(block.find("translate"), 3, t.translate.data())) return std::nullopt;
  // The reset matters when the array fails halfway: [1, 2, "x"] would otherwise leave a pivot of
  // 1, 2.
  if (!numbers(block.find("pivot_m"), 3, t.pivot_m.data())) t.pivot_m = {0.0, 0.0, 0.0};
  t.rotate_z_deg = number_or(block.find("rotate_z_deg"), 0.0);
  const JsonValue* unit = block.find("unit");
  const std::string* u = unit ? unit->as_string() : nullptr;
  // The comparison is exact; a missing, unknown or differently cased unit means metres.
  t.unit = u && *u == "mm" ? CloudUnit::Mm : (u && *u == "ft" ? CloudUnit::Ft : CloudUnit::M);
  return t;
}

std::optional<CloudTransform> parse_cloud_transform(const JsonValue& root) {
  if (!root.as_object()) return std::nullopt;
  // An incomplete "transform" does not end the search; "zero" still gets its turn.
  if (auto t = transform_block(root.find("transform"))) return t;
  if (const JsonValue* zero = root.find("zero")) return zero_block(zero);
  return std::nullopt;
}

std::optional<std::string> cloud_object_title(const JsonValue& root) {
  if (!root.as_object()) return std::nullopt;
  if (const JsonValue* title = root.find("title")) {
    if (const std::string* s = title->as_string()) return *s;
    // A title of another type ends the lookup, and "name" is not consulted.
    return std::nullopt;
  }
  if (const JsonValue* name = root.find("name")) {
    if (const std::string* s = name->as_string()) return *s;
  }
  return std::nullopt;
}

std::optional<CloudObjectPlacement> parse_cloud_object_json(std::string_view text) {
  auto root = json::parse_json_text(text);
  if (!root || !root->as_object()) return std::nullopt;
  std::optional<CloudTransform> t = reference_model_block(*root);
  if (!t) t = parse_cloud_transform(*root);
  if (!t) return std::nullopt;
  return CloudObjectPlacement{*t, cloud_object_title(*root)};
}

std::expected<CloudObjectPlacement, std::string> apply_object_json_to_cloud(PointCloud& cloud,
                                                                            std::string_view text) {
  auto root = json::parse_json_text(text);
  if (!root) return std::unexpected(tr_format("Некорректный JSON: {0}", root.error().display()));
  auto names_cloud = [&](const JsonValue* path) {
    const std::string* s = path ? path->as_string() : nullptr;
    return s && cloud_declaration_names(cloud.title, cloud.format, *s);
  };
  const JsonValue* revit_cloud = member(&*root, "revit_cloud");
  const JsonValue* sources = member(&*root, "sources");
  std::optional<CloudTransform> t;
  // The mere presence of either key switches to matching by declaration, even when its value has
  // the wrong type; a "sources" that is no array then lists nothing and the cloud is refused.
  if (sources || revit_cloud) {
    const bool linked = names_cloud(member(revit_cloud, "path"));
    std::size_t matched = 0;
    // Counts all matches instead of stopping at the first, because two must be told apart from
    // one.
    if (const json::JsonArray* list = sources ? sources->as_array() : nullptr)
      for (const JsonValue& entry : *list) matched += names_cloud(&entry) ? 1 : 0;
    const std::string several(
        tr("В JSON несколько объявлений с именем и форматом выбранного облака."));
    if (linked) {
      if (matched > 0) return std::unexpected(several);
      const JsonValue* with = member(revit_cloud, "linked_with_transform");
      // No flag, or false, means the cloud sits at the origin and the file's transform is not
      // used. True takes the root's "transform" alone, without falling back to "zero" or the
      // reference model. A flag of another type leaves `t` empty and ends in the refusal below.
      if (!with || (with->as_bool() && !*with->as_bool())) {
        t = CloudTransform{};
      } else if (with->as_bool()) {
        t = transform_block(root->find("transform"));
      }
    } else {
      if (matched == 0)
        return std::unexpected(std::string(tr("В JSON нет объявления для выбранного облака.")));
      if (matched > 1) return std::unexpected(several);
      // A listed cloud takes the root's own blocks before the reference model; the branch without
      // declarations uses the reverse order.
      t = parse_cloud_transform(*root);
      if (!t) t = reference_model_block(*root);
    }
  } else {
    t = reference_model_block(*root);
    if (!t) t = parse_cloud_transform(*root);
  }
  if (!t) return std::unexpected(std::string(tr("В JSON нет подходящей трансформации.")));
  // Reached only after all refusals, so an error leaves the cloud as it was. The returned
  // placement is the declared one, without the scan-origin term.
  cloud.place_with_origin(*t);
  return CloudObjectPlacement{*t, cloud_object_title(*root)};
}

std::string cloud_transform_json(std::string_view name, const CloudTransform& t) {
  auto triple = [](const std::array<double, 3>& v) {
    return JsonValue(json::JsonArray{JsonValue(v[0]), JsonValue(v[1]), JsonValue(v[2])});
  };
  // Insertion order is the order of the keys in the text.
  json::JsonObject transform;
  transform.insert("pivot_m", triple(t.pivot_m));
  transform.insert("rotate_z_deg", JsonValue(t.rotate_z_deg));
  transform.insert("translate", triple(t.translate));
  transform.insert("unit", JsonValue(t.unit == CloudUnit::Mm   ? "mm"
                                     : t.unit == CloudUnit::Ft ? "ft"
                                                               : "m"));
  json::JsonObject root;
  root.insert("name", JsonValue(std::string(name)));
  root.insert("transform", JsonValue(std::move(transform)));
  auto text = json::to_json(JsonValue(std::move(root)), json::JsonLayout::Compact);
  // Empty when serialising fails.
  return text ? std::move(*text) : std::string();
}

CloudTransform placement_without_origin(const PointCloud& cloud) {
  CloudTransform t = cloud.transform;
  if (!cloud.scan_origin) return t;
  const auto& o = *cloud.scan_origin;
  const double f = cloud_unit_to_metres(t.unit);
  const double theta = t.rotate_z_deg * std::numbers::pi / 180.0;
  // The origin is in the file's unit and is turned with the cloud, so it is scaled to metres and
  // rotated before it is subtracted. With origin (10, 0, 0), 90° and metres, the term is (0, 10,
  // 0), and a translation of (15, 3, 0) becomes (15, -7, 0).
  t.translate[0] -= f * (o[0] * std::cos(theta) - o[1] * std::sin(theta));
  t.translate[1] -= f * (o[0] * std::sin(theta) + o[1] * std::cos(theta));
  t.translate[2] -= f * o[2];
  return t;
}

std::string cloud_placement_note(const CloudObjectPlacement& placement) {
  const CloudTransform& t = placement.transform;
  return tr_format("Привязано по object.json (Rz={0}°, Δ=[{1}, {2}, {3}] м{4})",
                   fixed2(t.rotate_z_deg), fixed2(t.translate[0]), fixed2(t.translate[1]),
                   fixed2(t.translate[2]),
                   placement.title ? ", " + *placement.title : std::string());
}

}  // namespace dorvek
