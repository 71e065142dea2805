#pragma once

// The undo history of one model: the steps that undo reverts and the steps
// that redo applies again, tops last, never trimmed. Not stored: a model
// restored from its snapshot starts with an empty history. The model holds
// it indirectly (`Model::history`), so that only the code that reads or
// pushes steps sees their types.

#include <vector>

#include "src/model/edits/undo_step.hpp"

namespace dorvek {

struct Model;

struct ModelHistory {
  std::vector<UndoStep> undo;
  std::vector<UndoStep> redo;
};

// Moves each listed tag of the model to its new element, or back with
// `forward` false; a tag that no longer names the element it is listed
// from is left alone.
void follow_retargeted(Model& model, const std::vector<history::TagRetarget>& retargeted,
                       bool forward);

}  // namespace dorvek
