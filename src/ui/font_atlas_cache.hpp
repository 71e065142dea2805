#pragma once

// Baked font atlases kept in the per-user folder between runs. Baking the
// interface's glyphs with FreeType costs more than the rest of the first
// frame together, and the full coverage (ideographs, Hangul) takes seconds;
// both depend only on the font files, the characters asked for and the way
// this build bakes them. So an atlas is baked once, written beside the other
// per-user records, and later runs read it back: the first frame only sends
// the texture to the GPU.
//
// A cached atlas is trusted only when its key, the description of every
// input of the bake, equals the one computed now, byte for byte, and its
// checksum holds. Anything else (another font package, another language,
// a damaged or truncated file) is a miss, and the atlas is baked again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "src/ui/interface_fonts.hpp"

struct ImFontAtlas;

namespace dorvek {

// Every input of a bake of `coverage`: the font files (path, size, time of
// change), the font size, the builder's flags, the toolkit's version, this
// build's bake recipe and a digest of the character ranges (the interface
// coverage's follow the current language).
std::string font_atlas_key(FontCoverage coverage);

// <per-user folder>/cache/fonts/<interface-LANG|full>.atlas
std::filesystem::path font_atlas_cache_path(FontCoverage coverage);

// The built atlas and which of its fonts the interface uses, as bytes.
std::vector<std::uint8_t> encode_font_atlas(const ImFontAtlas& atlas, const InstalledFonts& fonts,
                                            std::string_view key);

// Restores an encoded atlas into `atlas`, which must hold no fonts: the
// texture, the glyphs of every font and the toolkit's own lines and white
// pixel, ready to be sent to the GPU. None when the bytes are not an atlas
// of `key` (another key, a bad checksum, any field out of range); `atlas`
// is then empty again.
std::optional<InstalledFonts> decode_font_atlas(std::span<const std::uint8_t> bytes,
                                                std::string_view key, ImFontAtlas& atlas);

// Reads the cached atlas of `coverage` into the empty `atlas`; none on a
// miss.
std::optional<InstalledFonts> load_cached_font_atlas(FontCoverage coverage, ImFontAtlas& atlas);

// Writes the built atlas of `coverage` to the cache (whole or not at all);
// a failure only means the next run bakes again, and is returned for the log.
std::optional<std::string> store_font_atlas(FontCoverage coverage, const ImFontAtlas& atlas,
                                            const InstalledFonts& fonts);

}  // namespace dorvek
