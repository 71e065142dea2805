#pragma once

// The resources both MCP servers offer: four model documents and the plug-in
// SDK, all "application/json", in this order.

#include <string_view>

#include "src/json/value.hpp"

namespace dorvek::mcp {

inline constexpr std::string_view kSummaryResource = "dorvek://model/summary";
inline constexpr std::string_view kLevelsResource = "dorvek://model/levels";
inline constexpr std::string_view kCategoriesResource = "dorvek://model/categories";
inline constexpr std::string_view kSelectionResource = "dorvek://model/selection";
inline constexpr std::string_view kPluginSdkResource = "dorvek://plugins/sdk";

struct ResourceEntry {
  std::string_view uri;
  std::string_view name;
  std::string_view description;
};

// The five entries in catalogue order.
const ResourceEntry* resource_entries_begin();
const ResourceEntry* resource_entries_end();

// [{"description","mimeType","name","uri"}…], newly built.
json::JsonArray list_resources();

}  // namespace dorvek::mcp
