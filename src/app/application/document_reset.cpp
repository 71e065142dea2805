#include "src/app/application/document_reset.hpp"

#include <utility>

#include "src/app/application/app.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

DocumentBlock document_block(App& app) {
  return {app.native_construction, app.dialogs.new_project_form, app.dialogs.pending_new_project};
}

NewEmptyProject new_empty_project() {
  NewEmptyProject project;
  project.new_project_form.name = std::string(tr("Новый проект"));
  project.new_project_form.year = 2026;
  return project;
}

void reset_document_to_new_project(DocumentBlock block) {
  std::optional<PendingNewProject> carried = std::move(block.pending_new_project);
  block.native_construction.revision_pick.cancel();
  NewEmptyProject fresh = new_empty_project();
  // The window the user has open stays open in its mode, for the new
  // document: only what it gathered from the last one starts over.
  fresh.native_construction.open = block.native_construction.open;
  fresh.native_construction.mode = block.native_construction.mode;
  block.native_construction = std::move(fresh.native_construction);
  block.new_project_form = std::move(fresh.new_project_form);
  block.pending_new_project = std::move(carried);
}

}  // namespace dorvek
