/*
 * Binds the manifest records to the JSON library: parsing and both conversions go through its
 * templates, driven by the field tables in manifest_json.hpp.
 */
#include "src/plugins/manifest.hpp"

#include "src/json/document.hpp"
#include "src/plugins/manifest_json.hpp"

namespace dorvek {

json::JsonValue PluginCommand::to_json_value() const { return json::to_json_value(*this); }

json::JsonValue PluginManifest::to_json_value() const { return json::to_json_value(*this); }

json::JsonResult<PluginManifest> parse_plugin_manifest(std::span<const std::uint8_t> bytes) {
  return json::parse<PluginManifest>(bytes);
}

}  // namespace dorvek
