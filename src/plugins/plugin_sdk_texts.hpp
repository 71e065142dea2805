#pragma once

// The fixed texts of the plug-in contract: the manifest's JSON Schema, the
// example manifest and the authors' guide (Russian Markdown). The SDK
// descriptor carries them, and a new plug-in project gets them as files.

#include <string_view>

namespace dorvek {

std::string_view plugin_manifest_schema_text();
std::string_view plugin_example_manifest_text();
std::string_view plugin_sdk_guide_text();

}  // namespace dorvek
