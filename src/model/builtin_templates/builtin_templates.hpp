#pragma once

// The empty projects the program carries for a new Revit 2023 or 2026
// project, each one gzip member as compiled in (see data/templates).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dorvek {

// The compressed member of `year`'s template, or nothing for a year the
// program carries none of.
std::optional<std::span<const std::uint8_t>> builtin_template_member(std::uint32_t year);

// The years with a built-in template, ascending.
std::span<const std::uint32_t> builtin_template_years();

// The decompressed template; the error is the decompressor's message.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> gunzip_template(
    std::span<const std::uint8_t> member);

}  // namespace dorvek
