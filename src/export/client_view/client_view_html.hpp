#pragma once

// The standalone 3D view file: the carried page with the scene put in at its
// data marker, as a JSON script element "review-data" and the gzip block in
// base64 as "review-bin". Neither is a script the browser runs, so the
// page's content security policy still holds for the filled file.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "src/json/value.hpp"

namespace dorvek {

// The file's bytes, or the translated reason: a template without its data
// marker ("В шаблоне отсутствует секция данных"). The JSON is written
// compactly with "<", ">" and "&" as \u escapes, so no text of the scene
// can close the element that holds it.
std::expected<std::string, std::string> build_client_view_html(const json::JsonValue& scene,
                                                               std::span<const std::uint8_t> bin);

// As above, into `page` instead of the carried one.
std::expected<std::string, std::string> build_client_view_html(std::string_view page,
                                                               const json::JsonValue& scene,
                                                               std::span<const std::uint8_t> bin);

}  // namespace dorvek
