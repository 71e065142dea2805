/*
 * Fills the process-wide McpCatalog from two tool listings and the resource table, on the first
 * call of editor_catalog(). Each entry is given its way of being answered: a local callback that
 * needs no session, a call into the headless session, or, for tools the headless listing lacks,
 * the desktop alone.
 */
#include "src/mcp/headless/editor_catalog.hpp"

#include <map>
#include <string>

#include "quelmar/base/check.hpp"
#include "src/mcp/headless/headless_tools.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/mcp/tool_defs/resource_list.hpp"
#include "src/mcp/tool_defs/tool_list.hpp"
#include "src/plugins/plugin_registry.hpp"
#include "src/plugins/plugin_sdk.hpp"

namespace dorvek::mcp {

using json::JsonObject;
using json::JsonValue;

namespace {

// A missing member and one that is not a string both give empty text.
std::string member_text(const JsonValue& entry, std::string_view key) {
  const JsonValue* value = entry.find(key);
  return value && value->as_string() ? *value->as_string() : std::string();
}

// The SDK document's text is the same as the tool's value, indented like the
// other resource documents.
BackendResult sdk_resource() {
  JsonObject contents;
  contents.insert("text", JsonValue(indented_json_text(plugin_sdk_descriptor())));
  return JsonValue(std::move(contents));
}

void check_added(std::expected<void, std::string> added) {
  QUELMAR_CHECK(added.has_value(), "the editor's MCP catalogue refused one of its own entries");
}

}  // namespace

void install_editor_catalog(McpCatalog& catalog) {
  // Used for lookup only: the tools added come from the list_tools(true) walk below, so a name
  // found only here adds nothing.
  std::map<std::string, JsonValue> headless;
  for (const JsonValue& entry : list_tools(false))
    headless.emplace(member_text(entry, "name"), entry);
  for (const JsonValue& entry : list_tools(true)) {
    // An inputSchema is required of every listed entry, while name and description fall back to
    // empty text and annotations may be absent.
    McpTool tool{.name = member_text(entry, "name"),
                 .description = member_text(entry, "description"),
                 .input_schema = *entry.find("inputSchema")};
    // A tool the session runs with other arguments than the window's.
    if (const auto own = headless.find(tool.name); own != headless.end() && own->second != entry) {
      // The whole entries are compared, so a difference in the description alone also stores the
      // headless schema.
      tool.headless_description = member_text(own->second, "description");
      tool.headless_input_schema = *own->second.find("inputSchema");
    }
    if (const JsonValue* annotations = entry.find("annotations")) tool.annotations = *annotations;
    // The two local tools are tested by name before the headless lookup, so they stay local even
    // when the headless listing has them too.
    if (tool.name == "dorvek_plugin_sdk") {
      tool.local = [](const JsonValue&) -> BackendResult { return plugin_sdk_descriptor(); };
    } else if (tool.name == "dorvek_list_plugins") {
      tool.local = [](const JsonValue&) -> BackendResult {
        return scan_installed_plugins().to_json_value();
      };
    } else if (headless.contains(tool.name)) {
      // The name is copied into the callback because `tool` is moved into the catalogue and ends
      // with this iteration.
      tool.headless = [name = tool.name](HeadlessSession& session,
                                         const JsonValue& arguments) -> BackendResult {
        return call_headless_tool(session, name, arguments);
      };
    } else {
      tool.availability = ToolAvailability::DesktopOnly;
    }
    check_added(catalog.add_tool(std::move(tool)));
  }
  for (const ResourceEntry* r = resource_entries_begin(); r != resource_entries_end(); ++r) {
    McpResource resource{.uri = std::string(r->uri),
                         .name = std::string(r->name),
                         .description = std::string(r->description)};
    if (r->uri == kPluginSdkResource) {
      resource.local = sdk_resource;
    } else {
      resource.headless = [uri = std::string(r->uri)](HeadlessSession& session) {
        return read_headless_resource(session, uri);
      };
    }
    check_added(catalog.add_resource(std::move(resource)));
  }
}

const McpCatalog& editor_catalog() {
  // Both statics are initialised once, also under concurrent first callers.
  static McpCatalog catalog;
  // The comma expression makes the filling part of a static's initialisation, so it runs once and
  // before any caller gets the reference. `catalog` is declared first because it must exist before
  // it is filled.
  static const bool installed = (install_editor_catalog(catalog), true);
  (void)installed;
  return catalog;
}

}  // namespace dorvek::mcp
