#pragma once

// The model and its element ids as a header names them when it only passes
// them along (by reference, pointer or id). model.hpp costs about a second
// and a half of parsing; a header included by every unit of the window that
// reached it for these names alone made each of those units pay it.

#include <cstdint>

namespace dorvek {

struct Model;
using ElementId = std::int64_t;

}  // namespace dorvek
