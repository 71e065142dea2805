#pragma once

// The window's document block: the state of the file and authoring commands
// that belongs to one open document (the native construction window with its
// floor-and-roof set and its revision pick, the new-project window's inputs)
// and the one member that outlives a document, the template a new project is
// being made from. The members live where their windows keep them; the block
// names them together so that whatever replaces the document (an adopted
// load, a closed project) resets all of them at once, and none keeps ids,
// levels or a file pick of the document before.

#include <optional>

#include "src/app/application/native_construction_window.hpp"
#include "src/app/dialogs/dialogs_state.hpp"

namespace dorvek {

struct App;

// The block's members in their places.
struct DocumentBlock {
  NativeConstructionWindow& native_construction;
  NewProjectForm& new_project_form;
  // Empty in a new project; carried over whole by the reset: a template's
  // load is adopted first and becomes the new project afterwards.
  std::optional<PendingNewProject>& pending_new_project;
};

DocumentBlock document_block(App& app);

// A new empty project's values of the block's members: the construction
// window closed and empty, the new project named "Новый проект" (translated)
// for Revit 2026. Its pending new project is empty.
struct NewEmptyProject {
  NativeConstructionWindow native_construction;
  NewProjectForm new_project_form;
};
NewEmptyProject new_empty_project();

// Replaces the block with a new empty project's, keeping the pending new
// project as it was and the construction window open in its mode if it was
// (empty: its seed, set and revision inputs were the last document's). A
// revision file pick still open in it is cancelled: its answer would land
// in the new document's window.
void reset_document_to_new_project(DocumentBlock block);

}  // namespace dorvek
