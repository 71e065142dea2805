/*
 * Collects tools and resources under a mutex until the first read, then serves them from JSON
 * lists rendered once. The list getters and the lookups all pass through freeze(), which sets
 * frozen_ and fills the three lists; add_tool and add_resource refuse from then on. Because the
 * vectors no longer grow after that point, the getters can hand out references and pointers into
 * them without a lock.
 */
#include "src/mcp/rpc/tool_catalog.hpp"

#include <algorithm>

namespace dorvek::mcp {

using json::JsonObject;
using json::JsonValue;

namespace {
std::expected<void, std::string> refuse(std::string text) {
  return std::unexpected(std::move(text));
}

JsonValue tool_definition(const McpTool& tool, bool live) {
  // The schema alone decides for both texts: a headless_description set without a
  // headless_input_schema is not listed, and a headless schema with an empty description lists
  // that empty text.
  const bool own = !live && !tool.headless_input_schema.is_null();
  JsonObject definition;
  if (!tool.annotations.is_null()) definition.insert("annotations", tool.annotations);
  definition.insert("description", JsonValue(own ? tool.headless_description : tool.description));
  definition.insert("inputSchema", own ? tool.headless_input_schema : tool.input_schema);
  definition.insert("name", JsonValue(tool.name));
  return JsonValue(std::move(definition));
}

JsonValue resource_descriptor(const McpResource& resource) {
  JsonObject descriptor;
  if (!resource.description.empty()) {
    descriptor.insert("description", JsonValue(resource.description));
  }
  descriptor.insert("mimeType", JsonValue("application/json"));
  // A descriptor keeps a "name" in any case, falling back to the URI, whereas an empty description
  // is left out above.
  descriptor.insert("name", JsonValue(resource.name.empty() ? resource.uri : resource.name));
  descriptor.insert("uri", JsonValue(resource.uri));
  return JsonValue(std::move(descriptor));
}
}  // namespace

std::expected<void, std::string> McpCatalog::add_tool(McpTool tool) {
  std::lock_guard lock(mutex_);
  if (frozen_) return refuse("the MCP tool catalogue is already in use: " + tool.name);
  if (tool.name.empty()) return refuse("an MCP tool needs a name");
  if (!tool.input_schema.as_object() && !tool.input_schema.as_bool()) {
    return refuse("the input schema of " + tool.name + " is not a JSON Schema");
  }
  if (!tool.headless_input_schema.is_null() && !tool.headless_input_schema.as_object() &&
      !tool.headless_input_schema.as_bool()) {
    return refuse("the headless input schema of " + tool.name + " is not a JSON Schema");
  }
  // A DesktopOnly tool may have neither handler, since the window carries it out; a local handler
  // satisfies the headless list as well.
  if (tool.availability == ToolAvailability::HeadlessAndDesktop && !tool.local && !tool.headless) {
    return refuse(tool.name + " is offered without a window but has no handler there");
  }
  const bool repeated = std::any_of(tools_.begin(), tools_.end(),
                                    [&](const McpTool& t) { return t.name == tool.name; });
  if (repeated) return refuse("MCP tool " + tool.name + " is defined twice");
  tools_.push_back(std::move(tool));
  return {};
}

std::expected<void, std::string> McpCatalog::add_resource(McpResource resource) {
  std::lock_guard lock(mutex_);
  if (frozen_) return refuse("the MCP resource catalogue is already in use: " + resource.uri);
  if (resource.uri.empty()) return refuse("an MCP resource needs a URI");
  const bool repeated = std::any_of(resources_.begin(), resources_.end(),
                                    [&](const McpResource& r) { return r.uri == resource.uri; });
  if (repeated) return refuse("MCP resource " + resource.uri + " is defined twice");
  resources_.push_back(std::move(resource));
  return {};
}

void McpCatalog::freeze() const {
  // Concurrent first readers build the lists once; afterwards nothing is
  // written, so lookups need no lock.
  std::call_once(built_, [this] {
    // Waits for an add still in progress, so its entry is either in the lists or refused; without
    // the lock the loops could read a vector while it grows.
    std::lock_guard lock(mutex_);
    frozen_ = true;
    for (const McpTool& tool : tools_) {
      if (tool.availability == ToolAvailability::HeadlessAndDesktop) {
        headless_list_.push_back(tool_definition(tool, false));
      }
      live_list_.push_back(tool_definition(tool, true));
    }
    for (const McpResource& resource : resources_) {
      resource_list_.push_back(resource_descriptor(resource));
    }
  });
}

const json::JsonArray& McpCatalog::tool_list(bool live) const {
  freeze();
  return live ? live_list_ : headless_list_;
}

const json::JsonArray& McpCatalog::resource_list() const {
  freeze();
  return resource_list_;
}

// The pointer refers to an element of tools_ and stays valid as long as the catalogue, because the
// freeze comes first.
const McpTool* McpCatalog::find_tool(std::string_view name) const {
  freeze();
  for (const McpTool& tool : tools_) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

const McpResource* McpCatalog::find_resource(std::string_view uri) const {
  freeze();
  for (const McpResource& resource : resources_) {
    if (resource.uri == uri) return &resource;
  }
  return nullptr;
}

McpCatalog& mcp_catalog() {
  // Built on the first call, which C++ makes thread-safe, so a module may add its tools during
  // static initialisation whatever the order of the source files.
  static McpCatalog catalog;
  return catalog;
}

const json::JsonArray& cached_tool_list(bool live) { return mcp_catalog().tool_list(live); }

}  // namespace dorvek::mcp
