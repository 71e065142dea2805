#pragma once

// The one road by which the palette's rows reach the model: after the body
// is drawn, in the same frame, the requests its rows left are carried out in
// a fixed order, and every outcome replaces the window's status text.

#include "src/app/properties/palette.hpp"
#include "src/app/properties/properties_body.hpp"

namespace dorvek {

void apply_palette_edits(PropertiesPanelContext& context, PaletteState& state, PaletteHost& host);

// Applies the rows' queued parameter edits, two or more as one undo step
// (`selection_size` elements were edited); the status text of the outcome
// when there is one.
std::optional<std::string> apply_queued_edits(Model& model, std::vector<EditCommand> edits,
                                              std::size_t selection_size, bool& changed);

}  // namespace dorvek
