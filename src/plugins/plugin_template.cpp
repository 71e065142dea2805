/*
 * Lookups scan the table from the included file in order, so the first entry with the exact name
 * wins.
 */
#include "src/plugins/plugin_template.hpp"

namespace dorvek {
namespace {
#include "src/plugins/plugin_template_files.inc"
}  // namespace

std::span<const PluginTemplateFile> plugin_template_files() { return kTemplateFiles; }

std::string_view plugin_template_text(std::string_view name) {
  for (const PluginTemplateFile& file : kTemplateFiles)
    if (file.name == name) return file.text;
  return {};
}

}  // namespace dorvek
