/*
 * Turns a model's levels, grid lines and elements into arrays of JSON objects. Each builder
 * reserves its array and appends one object per input item, sending lengths through the rounding
 * helpers and the model's own strings through `text_value`. `element_records` also tallies
 * categories in the caller's map during the same pass, so the counts and the entries cover the
 * same elements.
 */
#include "src/export/metadata/metadata_records.hpp"

#include <cmath>
#include <string_view>

#include "quelmar/base/units.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {

namespace {

using quelmar::kMillimetresPerFoot;

// Halves away from zero, as std::round does; NaN and the infinities become
// null through the value's own rule.
json::JsonValue rounded(double value) { return json::JsonValue(std::round(value)); }

// Scales before rounding, which keeps the error within half a millimetre: 1.5 feet is 457.2 and
// becomes 457.0, while rounding the feet first would end at 610.0.
json::JsonValue rounded_mm(const Point3d& feet) {
  return json::JsonArray{rounded(feet[0] * kMillimetresPerFoot),
                         rounded(feet[1] * kMillimetresPerFoot),
                         rounded(feet[2] * kMillimetresPerFoot)};
}

// Scans the pairs in stored order and copies the text out. An absent parameter gives the same
// empty string as one that is not text, so the entry does not tell the two apart.
std::string parameter_text(const Element& element, std::int64_t id) {
  for (const auto& [param, value] : element.params) {
    if (param != id) continue;
    // Only the first pair with the id counts, whatever its kind.
    const auto* text = std::get_if<quelmar::ParamValue::Text>(&value.value);
    return text ? text->value : std::string();
  }
  return {};
}

}  // namespace

json::JsonValue text_value(std::string_view text) {
  return json::JsonValue(is_valid_utf8(text) ? std::string(text) : to_valid_utf8_lossy(text));
}

json::JsonArray level_records(std::span<const Level> levels) {
  json::JsonArray out;
  out.reserve(levels.size());
  for (const Level& level : levels) {
    json::JsonObject entry;
    entry.insert("elevation_mm", rounded(level.elevation * kMillimetresPerFoot));
    entry.insert("id", json::JsonValue(level.id));
    entry.insert("name", text_value(level.name));
    out.emplace_back(std::move(entry));
  }
  return out;
}

json::JsonArray grid_records(std::span<const GridLine> grids) {
  json::JsonArray out;
  out.reserve(grids.size());
  for (const GridLine& grid : grids) {
    json::JsonObject entry;
    entry.insert("a_mm", json::JsonArray{rounded(grid.a[0]), rounded(grid.a[1])});
    entry.insert("b_mm", json::JsonArray{rounded(grid.b[0]), rounded(grid.b[1])});
    entry.insert("label", text_value(grid.label));
    out.emplace_back(std::move(entry));
  }
  return out;
}

json::JsonArray element_records(const Model& model, CategoryCounts& counts) {
  json::JsonArray out;
  out.reserve(model.elements.size());
  for (const auto& [id, element] : model.elements) {
    const std::string_view category = category_label_for_ifc_class(element.ifc);
    // A label seen for the first time starts from zero. The map is not cleared here: a caller that
    // passes it in with 3 walls gets 5 after two more.
    ++counts[std::string(category)];
    const Level* level = model.level_of_element(element);
    json::JsonObject entry;
    entry.insert("category", json::JsonValue(category));
    entry.insert("comments", text_value(parameter_text(element, kCommentsParameter)));
    entry.insert("id", json::JsonValue(static_cast<std::int64_t>(id)));
    entry.insert("ifc", text_value(element.ifc));
    // An element without a level gets an empty text, not a missing member, so all entries have the
    // same keys.
    entry.insert("level", text_value(level ? level->name : std::string()));
    entry.insert("mark", text_value(parameter_text(element, kMarkParameter)));
    entry.insert("max_mm", rounded_mm(element.hi));
    entry.insert("min_mm", rounded_mm(element.lo));
    entry.insert("name", text_value(element.name));
    out.emplace_back(std::move(entry));
  }
  return out;
}

}  // namespace dorvek
