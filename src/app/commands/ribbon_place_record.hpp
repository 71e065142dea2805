#pragma once

// The ribbon's places as a screen check of the real window reads them:
// where DORVEK_RIBBON_PLACES points, each frame's tabs, collapsed panels and
// controls replace the file's contents, so that a check can tell a panel
// that runs past the window's edge from one folded into a button, and click
// the tab or the folded panel it wants without guessing where it stands.
// Nothing happens without the variable.
//
// One line a place: kind ("tab", "more-tabs", "panel" for a collapsed
// panel, "control"), a tab, the text (its line breaks and tabs as spaces),
// a tab, and the rectangle in window
// points "min_x min_y max_x max_y". Written beside the file and renamed, so
// a reader never sees half a frame.

#include <span>

#include "src/app/commands/ribbon_view.hpp"

namespace dorvek::commands {

// Whether DORVEK_RIBBON_PLACES asks for the record.
bool ribbon_places_recording();
void record_ribbon_places(std::span<const RibbonButtonPlace> places);

}  // namespace dorvek::commands
