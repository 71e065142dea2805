#pragma once

// The files of a new plug-in project, in the order they are written: the
// guide, agent instructions, the manifest schema and example, and a Rust
// build of the example command. Kept as files in the template folder of the
// sources, compiled in.

#include <span>
#include <string_view>

namespace dorvek {

struct PluginTemplateFile {
  std::string_view name;  // relative to the project folder, "/" between parts
  std::string_view text;  // UTF-8, LF line ends
};

std::span<const PluginTemplateFile> plugin_template_files();

// One file of the template by name; empty for a name it lacks.
std::string_view plugin_template_text(std::string_view name);

}  // namespace dorvek
