#pragma once

// Small stateless routines the window's MCP bridge uses while it carries out
// tool calls: which tools work on review issues (and so need an open model),
// whether an output path names a PDF, a colour from a tool argument, and the
// text an agent reads when a file could not be read.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "quelmar/base/error.hpp"
#include "src/json/value.hpp"

namespace dorvek {

// True for exactly the ten review-issue tools, compared byte for byte. The
// bridge answers them "Open a model in the DORVEK desktop editor." while no
// model is open.
bool is_review_tool_name(std::string_view name);

// Red, green and blue from a tool's "rgb" array: an item that is a
// non-negative integer gives its lowest eight bits; any other item, or a
// missing one, gives 200, 120 or 40.
std::array<std::uint8_t, 3> rgb_from_json(const json::JsonArray& rgb);

// "Не удалось прочитать {0}: {1}", translated, with the path and the error's
// own text.
std::string read_failure_message(std::string_view path, quelmar::RvtError error);

}  // namespace dorvek
