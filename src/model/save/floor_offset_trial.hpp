#pragma once

// The save's answer to a floor-offset edit before the model accepts it
// (src/model/model.hpp): the whole native save runs with
// the new offsets in place of the model's, and its bytes are dropped. So an
// offset is refused at the edit, with the save's own reason, rather than
// shown in the window and refused only when the user saves.

#include <map>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// Success when the save would write the session with `floor_offsets`;
// else the save's error text, or "Сначала исправьте правки, которые нельзя
// записать в RVT.\n{0}" with the edits it cannot write, one a line. The
// refusal also names unwritable edits other than the floor's: accepting
// the offset would leave a session that cannot be saved either way.
std::expected<void, std::string> floor_offset_trial_save(
    const Model& model, const std::map<ElementId, double>& floor_offsets);

// Lets the model's floor-offset edits ask the save first; called by the
// layers that open a document and own its save (the window, the MCP
// session).
void install_floor_offset_trial_save(Model& model);

}  // namespace dorvek
