#pragma once

// Running the edit functions of a commit. A label whose edits cannot all be
// carried out is rejected whole, every result of the attempt is dropped and
// the remaining edits run again from the start, until an attempt passes
// without a new rejection; so edits that share state through a probe see a
// consistent run, and a refusal of one label never changes what another
// label does. Besides the edits' own refusals, a record change that the
// frames around it cannot take (a length change the frame's length word
// cannot follow, a delete of the only record of a frame or of a record
// sliced over frames, a new record after a sliced record) rejects its label.

#include "quelmar/writeback/commit_state.hpp"

namespace quelmar::commit_detail {

// Fills `c.changes` with the results of the final attempt.
void apply_edits(Commit& c);

}  // namespace quelmar::commit_detail
