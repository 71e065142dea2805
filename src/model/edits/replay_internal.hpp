#pragma once

// Replays of step kinds whose state lives in their own files.

#include <memory>

#include "src/model/model.hpp"

namespace dorvek {

struct AnnotationBatchRecord;
void replay_annotation_batch(Model& model, const AnnotationBatchRecord& batch, bool redo);

// Undo (`redo` false) or redo of a committed native addition; false, with
// the model unchanged, when the document cannot be rebuilt.
bool replay_native_addition_step(Model& model,
                                 const std::shared_ptr<const NativeAdditionRecord>& record,
                                 bool redo);

}  // namespace dorvek
