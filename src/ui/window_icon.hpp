#pragma once

// The program's window icon: a 64 x 64 RGBA picture stored in the program as a
// zlib stream (drawn by window_icon_gen.py).

#include <cstddef>
#include <span>
#include <vector>

namespace dorvek {

inline constexpr int kWindowIconSide = 64;
inline constexpr std::size_t kWindowIconBytes = 64 * 64 * 4;

// The stored zlib stream.
std::span<const unsigned char> window_icon_zlib();

// Inflates an icon stream: the 16,384 bytes of pixels (rows from the top,
// red, green, blue, alpha), or an empty vector when the stream is damaged or
// does not hold exactly that much. Never inflates more than one byte past it.
std::vector<unsigned char> decode_window_icon(std::span<const unsigned char> zlib_stream);

}  // namespace dorvek
