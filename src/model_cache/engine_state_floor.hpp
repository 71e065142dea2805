#pragma once

// How large the engine state of a geometry is at least, known without
// writing it: its mesh records alone, sized as its layout
// (quelmar/grep_mesh/engine_state.hpp) gives them, and its 12-byte head.
// The meshes are most of a large project's state (221 of 302 MiB on the
// 300 MB project grown by copies of walls; the element facts most of the
// rest), and the state is made whole in memory before it is stored: a store
// without room for this floor is given up before making it.

#include <cstdint>

namespace quelmar {
struct ModelGeometry;
}

namespace dorvek {

std::uint64_t engine_state_floor(const quelmar::ModelGeometry& geometry);

}  // namespace dorvek
