#pragma once

// Records of the review issues and their MCP edits whose JSON keys form a
// closed set: unlike the building model's records, which skip keys they do
// not know, these refuse the whole record on the first unknown key with
// "unknown field `note`, expected `grid` or `delta_m`" ("expected one of
// `a`, `b`, `c`" for more than two). Keys compare byte for byte: `Id` is not
// `id`.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "src/json/reader.hpp"

namespace dorvek {

using namespace std::string_view_literals;

// Keys in declaration order: the position a match gives.
inline constexpr std::array kLinkedElementTargetFields{"link_id"sv, "source_element_id"sv,
                                                       "identity"sv, "link_revision"sv};

// Reads the next member key of an object (the reader stands at its opening
// quote, after next_key) and its colon, and gives its position in `fields`;
// any other key fails the read with the unknown-field message.
[[nodiscard]] bool read_strict_key(json::JsonReader& r, std::span<const std::string_view> fields,
                                   std::size_t& index);

}  // namespace dorvek
