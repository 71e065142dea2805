#pragma once

// The question a floor-offset edit asks before it changes anything: could
// the session still be saved with these floor offsets in place of the
// model's own? Only the native save can answer, and the save sits above the
// model, so the layer that owns the save hands every model it opens a
// function that asks it (install_floor_offset_trial_save). A model without
// one accepts what the model alone can check: tests and tools that never
// save.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>

namespace dorvek {

struct Model;

// Success, or the text the edit is refused with (for the user).
using FloorOffsetCheck = std::function<std::expected<void, std::string>(
    const Model& model, const std::map<std::int64_t, double>& floor_offsets)>;

}  // namespace dorvek
