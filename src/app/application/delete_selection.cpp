#include <set>

#include "src/app/application/app.hpp"
#include "src/app/application/model_scene.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"
#include "src/model/records/face_dimension.hpp"

namespace dorvek {

void App::delete_selection() {
  if (!model) return;
  if (selection.empty()) {
    status = std::string(tr("Нет выбранных элементов для удаления."));
    return;
  }
  // A model read on demand over a file changed on disk since the open
  // deletes nothing, and the selection stays for the file opened again.
  if (auto whole = hold_document_whole(*model); !whole) {
    status = std::move(whole.error());
    return;
  }
  // The selection goes whatever is refused: what stays is no longer what
  // the user picked to delete.
  const std::set<std::int64_t> taken = std::move(selection);
  selection.clear();
  ++selection_revision;
  const std::uint64_t height = model->history->undo.size();
  std::size_t deleted = 0;
  std::size_t refused = 0;
  std::size_t pinned = 0;
  for (const std::int64_t id : taken) {
    if (model->pinned.contains(id)) {
      ++pinned;
    } else if (is_face_dimension_id(id)) {
      (model->remove_face_dimension(id) ? deleted : refused) += 1;
    } else if (is_authored_element_id(id)) {
      (model->remove_session_element(id) ? deleted : refused) += 1;
    } else {
      (model->apply_edit(edit::Delete{id}) ? deleted : refused) += 1;
    }
  }
  // One undo brings the whole deletion back, as it was one command.
  model->group_steps_since(height);
  if (deleted > 0) scene = scene_for_model(*model);
  status = refused + pinned == 0 ? tr_format("Удалено: {0}", deleted)
                                 : tr_format("Удалено: {0}; не удалено: {1} (закреплено PN: {2})",
                                             deleted, refused + pinned, pinned);
}

}  // namespace dorvek
