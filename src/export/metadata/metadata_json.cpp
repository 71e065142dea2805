#include "src/export/metadata/metadata_json.hpp"

#include <string>

#include "quelmar/base/check.hpp"
#include "src/export/metadata/metadata_records.hpp"
#include "src/json/writer.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {

std::vector<std::uint8_t> write_export_metadata_json(const Model& model) {
  CategoryCounts counts;
  json::JsonArray elements = element_records(model, counts);
  json::JsonObject categories;
  // Category labels are the editor's own texts, always UTF-8.
  for (const auto& [label, count] : counts) categories.insert(label, json::JsonValue(count));

  json::JsonObject document;
  document.insert("generator", json::JsonValue("DORVEK 2026"));
  document.insert("model", text_value(model.name));
  document.insert("rvt_version", model.rvt_version ? json::JsonValue(*model.rvt_version)
                                                   : json::JsonValue(nullptr));
  document.insert("unit", json::JsonValue(length_unit_label(model.unit)));
  document.insert("element_count",
                  json::JsonValue(static_cast<std::uint64_t>(model.elements.size())));
  document.insert("categories", json::JsonValue(std::move(categories)));
  document.insert("levels", json::JsonValue(level_records(model.levels)));
  document.insert("grids", json::JsonValue(grid_records(model.grids)));
  document.insert("elements", json::JsonValue(std::move(elements)));

  std::string out;
  json::JsonWriter writer(out, json::JsonLayout::Indented);
  writer.value(json::JsonValue(std::move(document)));
  // Nothing in the document can be refused (its numbers are finite or null,
  // its texts repaired): a file of "{}" would pass for the whole model.
  QUELMAR_CHECK(writer.finish().has_value(), "the export metadata document is always writable");
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace dorvek
