#include "src/plugins/plugin_sdk_texts.hpp"

#include "src/plugins/plugin_template.hpp"

namespace dorvek {

// The texts are the new plug-in project's files, kept as authors read them
// (indented JSON, Markdown); the descriptor carries the same bytes.

std::string_view plugin_manifest_schema_text() {
  return plugin_template_text("plugin.schema.json");
}

std::string_view plugin_example_manifest_text() {
  return plugin_template_text("dorvek.plugin.json");
}

std::string_view plugin_sdk_guide_text() { return plugin_template_text("README.md"); }

}  // namespace dorvek
