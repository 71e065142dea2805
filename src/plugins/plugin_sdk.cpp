/*
 * Builds the plug-in contract as one JSON object from strings fixed in the code, three texts of
 * the project template and two folders looked up at run time. plugin_sdk_descriptor() assembles it
 * anew on each call and keeps no state. The schema and example manifest are parsed and embedded as
 * JSON, while the guide stays one string. Keys are inserted in byte order at each level built
 * here, which the descriptor test expects, so a new key belongs at its sorted place.
 */
#include "src/plugins/plugin_sdk.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "quelmar/base/check.hpp"
#include "src/json/document.hpp"
#include "src/plugins/manifest_reader.hpp"
#include "src/plugins/plugin_paths.hpp"
#include "src/plugins/plugin_registry.hpp"
#include "src/plugins/plugin_sdk_texts.hpp"

namespace dorvek {

namespace fs = std::filesystem;
using json::JsonObject;
using json::JsonValue;

namespace {

// Elements of an initializer list are const, so each value is copied into the object, even one the
// caller moved into the list.
JsonObject object_of(std::initializer_list<std::pair<std::string_view, JsonValue>> members) {
  JsonObject out;
  for (const auto& [key, value] : members) out.insert(std::string(key), value);
  return out;
}

// The argument must be text compiled into the program: a parse failure hits the check instead of
// being returned to the caller.
JsonValue parse_fixed_text(std::string_view text) {
  auto parsed = json::parse_json_text(text);
  QUELMAR_CHECK(parsed.has_value(), "a built-in plug-in contract text does not parse");
  return std::move(*parsed);
}

// The installer puts a PluginSDK folder beside the program; only detected.
std::optional<std::string> installed_sdk_directory() {
  // Both file queries report through `error` instead of throwing, and a failure of either counts
  // as no SDK.
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const fs::path sdk = exe.parent_path() / "PluginSDK";
  // The README is what marks the folder: an empty PluginSDK folder yields no value.
  if (!fs::is_regular_file(sdk / "README.md", error)) return std::nullopt;
  return path_display(sdk);
}

// These strings repeat the variable names and exit rules by hand, so a change in the runner has to
// be made here too.
JsonValue execution_contract() {
  JsonObject sample_params = object_of(
      {{"arguments", JsonValue(JsonObject())}, {"name", JsonValue("dorvek_get_selection")}});
  return JsonValue(object_of({
      {"environment",
       JsonValue(object_of({
           {"DORVEK_COMMAND_ID", JsonValue("ID of the command invoked by the user")},
           {"DORVEK_MCP_INSTANCE",
            JsonValue("Send as the X-DORVEK-Instance header on every MCP request")},
           {"DORVEK_MCP_URL",
            JsonValue("Loopback HTTP JSON-RPC endpoint of the originating editor window")},
       }))},
      {"error", JsonValue("Exit nonzero. Write the reason to stderr.")},
      {"sample_call", JsonValue(object_of({{"id", JsonValue(1)},
                                           {"jsonrpc", JsonValue("2.0")},
                                           {"method", JsonValue("tools/call")},
                                           {"params", JsonValue(std::move(sample_params))}}))},
      {"success", JsonValue("Exit 0. Write a UTF-8 message to stdout.")},
  }));
}

}  // namespace

JsonValue plugin_sdk_descriptor() {
  JsonObject cli = object_of({
      {"build_in_generated_project", JsonValue(".\\build-plugin.ps1")},
      {"describe", JsonValue("dorvek.exe --plugin-sdk")},
      {"install", JsonValue("dorvek.exe --install-plugin <package/dorvek.plugin.json>")},
      {"list", JsonValue("dorvek.exe --list-plugins")},
      {"scaffold", JsonValue("dorvek.exe --new-plugin <empty-directory>")},
  });
  JsonObject mcp = object_of({{"describe_tool", JsonValue("dorvek_plugin_sdk")},
                              {"list_tool", JsonValue("dorvek_list_plugins")},
                              {"model_operations", JsonValue("tools/list")},
                              {"resource", JsonValue("dorvek://plugins/sdk")}});
  const std::optional<std::string> sdk = installed_sdk_directory();
  JsonObject out;
  out.insert("api_version", JsonValue(1));
  out.insert("cli", JsonValue(std::move(cli)));
  out.insert("example_manifest", parse_fixed_text(plugin_example_manifest_text()));
  out.insert("execution", execution_contract());
  out.insert("guide", JsonValue(plugin_sdk_guide_text()));
  out.insert("installation_directory", JsonValue(path_display(plugins_directory())));
  // With no SDK folder the key stays and holds null, so readers find the same set of keys either
  // way.
  out.insert("installed_sdk_directory", sdk ? JsonValue(*sdk) : JsonValue(nullptr));
  out.insert("manifest_filename", JsonValue(kPluginManifestFileName));
  out.insert("manifest_schema", parse_fixed_text(plugin_manifest_schema_text()));
  out.insert("mcp", JsonValue(std::move(mcp)));
  out.insert("name", JsonValue("DORVEK Windows plugin SDK"));
  out.insert("platform", JsonValue("windows"));
  out.insert("template_language", JsonValue("Rust"));
  return JsonValue(std::move(out));
}

}  // namespace dorvek
