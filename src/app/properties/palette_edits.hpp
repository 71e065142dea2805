#pragma once

// The one road by which the palette's rows reach the model: after the body
// is drawn, in the same frame, the requests its rows left are carried out in
// a fixed order, and every outcome replaces the window's status text.

#include "src/app/properties/palette.hpp"
#include "src/app/properties/properties_body.hpp"

namespace dorvek {

void apply_palette_edits(PropertiesPanelContext& context, PaletteState& state, PaletteHost& host);

// Changes the type of every element of `working` to `type`; the outcome on
// `status`.
void apply_type_pick(Model& model, std::span<const ElementId> working, ElementId type,
                     std::string& status, bool& changed);

// Carries out edits the palette held while the window saved, in the order
// the palette makes them; `status` takes each outcome's text.
void apply_held_palette_edits(Model& model, PaletteModelEdits edits, std::string& status,
                              bool& changed);

}  // namespace dorvek
