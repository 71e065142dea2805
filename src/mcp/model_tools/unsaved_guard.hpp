#pragma once

// The guard of the MCP tools that replace the open document (open another
// file, start a new project), shared by the window's bridge and the headless
// session so that an agent meets one rule and one text in both: unsaved
// edits are thrown away only when the call says so in as many words.

#include <expected>
#include <string>

#include "src/json/value.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// Passes with no model open, with a model without unsaved changes, or when
// the arguments hold "discard_unsaved": true (the JSON value true only: the
// string "true" or the number 1 do not count). Otherwise the error text the
// tool answers with, without running.
[[nodiscard]] std::expected<void, std::string> require_saved_or_discard(
    const Model* model, const json::JsonValue& arguments);

}  // namespace dorvek::mcp
