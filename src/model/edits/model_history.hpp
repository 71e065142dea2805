#pragma once

// The undo history of one model: the steps that undo reverts and the steps
// that redo applies again, tops last, never trimmed. Not stored: a model
// restored from its snapshot starts with an empty history. The model holds
// it indirectly (`Model::history`), so that only the code that reads or
// pushes steps sees their types.

#include <cstdint>
#include <vector>

#include "src/model/edits/undo_step.hpp"

namespace dorvek {

struct Model;

struct ModelHistory {
  std::vector<UndoStep> undo;
  std::vector<UndoStep> redo;
  // Counts the times the redo history was given up for a new step: what
  // lives beside the model and is redone in turn with it (a point cloud's
  // placement) can tell a redo history refilled to the same height from
  // the one it was taken back beside.
  std::uint64_t redo_generation = 0;

  void clear_redo() {
    redo.clear();
    ++redo_generation;
  }
};

// Moves each listed tag of the model to its new element, or back with
// `forward` false; a tag that no longer names the element it is listed
// from is left alone.
void follow_retargeted(Model& model, const std::vector<history::TagRetarget>& retargeted,
                       bool forward);

}  // namespace dorvek
