#pragma once

// Escape closes the open menu, as it does in every desktop program. The
// toolkit closes its popups on Escape only through keyboard navigation,
// which the window does not turn on (it would move a focus frame over every
// panel), so the window does it here.

namespace dorvek {

// When a menu (a non-modal popup) is open and Escape was pressed this
// frame: closes its innermost level, gives the focus back to the window
// under it, and takes the press, so that nothing else drawn this frame
// also answers it (a tool, the selection). False otherwise: a modal dialog
// answers Escape itself.
bool close_menu_on_escape();

}  // namespace dorvek
