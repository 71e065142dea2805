#pragma once

// The facts the document's catalogue holds of one element, for the editor's
// readers: one lookup instead of a search of the catalogue's maps in each.

#include <cstdint>

#include "quelmar/grep_mesh/element_info.hpp"

namespace dorvek {

struct Model;

// Null without a catalogue or without facts of `id`.
const quelmar::ElementInfo* catalogue_info(const Model& model, std::int64_t id);

}  // namespace dorvek
