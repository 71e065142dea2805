#pragma once

// The JSON forms of the plug-in manifest's records (manifest.hpp), for the
// units that read or write them.

#include "src/json/document.hpp"
#include "src/plugins/manifest.hpp"

namespace dorvek {

constexpr auto json_record(json::Tag<PluginCommand>) {
  using json::field;
  using C = PluginCommand;
  return json::record("PluginCommand", field("id", &C::id), field("title", &C::title),
                      field("executable", &C::executable), field("args", &C::args).or_default());
}

constexpr auto json_record(json::Tag<PluginManifest>) {
  using json::field;
  using M = PluginManifest;
  return json::record("PluginManifest", field("api_version", &M::api_version), field("id", &M::id),
                      field("name", &M::name), field("version", &M::version),
                      field("description", &M::description).or_default(),
                      field("commands", &M::commands));
}

}  // namespace dorvek
