/*
 * Puts elements into the document's bytes through a request's `build`, reads a whole model back
 * from the result and moves the open model onto it. Commit, undo and redo share one order: build
 * and re-read first, then settle the journal, then call `adopt_reread_document`. The bytes in
 * `source`, the commands in `journal` and the records in `native_additions` describe one state
 * between them, so a change to one needs the matching change to the others. Undo has no inverse of
 * a build and runs the remaining builds again.
 */
#include "src/model/edits/native_addition.hpp"

#include <algorithm>
#include <utility>

#include "quelmar/container/crc32.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/document_whole.hpp"
#include "src/model/edits/material_store.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/replay_internal.hpp"

namespace dorvek {
namespace {

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// The size test comes first because it keeps the iterator subtraction inside the journal. An empty
// command list matches every journal, so a request without commands passes here and the later
// resize removes nothing.
bool journal_ends_with(const std::vector<EditCommand>& journal,
                       const std::vector<EditCommand>& commands) {
  return commands.size() <= journal.size() &&
         std::equal(commands.begin(), commands.end(),
                    journal.end() - static_cast<std::ptrdiff_t>(commands.size()));
}

std::expected<Model, std::string> reread(const Model& model, const quelmar::SharedBytes& bytes) {
  auto built = Model::from_rvt_source(bytes, model.name, false);
  if (!built) return std::unexpected(built.error());
  return std::move(built->first);
}

}  // namespace

std::expected<quelmar::SharedBytes, std::string> replay_native_addition(
    const NativeAdditionRecord& record, const quelmar::SharedBytes& bytes) {
  if (!record.request.build)
    return refuse("Не удалось восстановить идентификаторы нативных элементов.");
  auto built = record.request.build(bytes);
  if (!built) return std::unexpected(built.error());
  // The comparison includes the order: ids recorded as {7, 8} and rebuilt as {8, 7} are refused.
  if (built->new_ids != record.new_ids)
    return refuse("Не удалось восстановить идентификаторы нативных элементов.");
  return std::move(built->bytes);
}

std::expected<std::vector<ElementId>, std::string> Model::commit_native_addition(
    NativeAdditionRequest request) {
  if (rvt_version != 2023u || document_kind != "rvt") return refuse("Откройте проект RVT 2023.");
  if (!journal_ends_with(journal, request.commands))
    return refuse("Изменилась последовательность команд нативной стены.");
  if (!request.build) return refuse("Проверка идентификаторов нативных элементов не пройдена.");
  if (auto whole = hold_document_whole(*this); !whole)
    return std::unexpected(std::move(whole.error()));
  auto built = request.build(source);
  if (!built) return std::unexpected(built.error());
  auto next = reread(*this, built->bytes);
  if (!next) return std::unexpected(next.error());
  const std::vector<ElementId>& ids = built->new_ids;
  // Takes the place of a missing base, so the checks below need no null case. With no old base
  // there is nothing that has to survive the re-read.
  static const std::map<ElementId, Element> kNoElements;
  const auto& old_base = base ? *base : kNoElements;
  const auto& new_base = next->base ? *next->base : kNoElements;
  // There must be at least one new id, each positive and unknown to the old base, and every old
  // element must survive. With an old base of {5, 9} and new id 10, a re-read base of {5, 10} is
  // refused because 9 is gone. Whether the new ids read back as the right elements is left to
  // `verify`.
  const bool ids_sound = !ids.empty() && std::all_of(ids.begin(), ids.end(), [&](ElementId id) {
    return id > 0 && !old_base.contains(id);
  }) && std::all_of(old_base.begin(), old_base.end(), [&](const auto& entry) {
    return new_base.contains(entry.first);
  });
  if (!ids_sound) return refuse("Проверка идентификаторов нативных элементов не пройдена.");
  if (request.verify)
    if (auto refused = request.verify(*this, *next, ids)) return std::unexpected(*refused);

  // Every check has passed: from here on nothing refuses.
  if (!saved_file && path) {
    // The stamp is taken ahead of the swap below, which replaces `source`.
    const auto [length, crc] = baseline_file_stamp();
    saved_file = SavedFile{length, crc};
  }
  // Set by the first addition only. A later one must not overwrite it, since undo builds all
  // earlier additions again from these bytes.
  if (!pre_addition_source) pre_addition_source = source;
  // The new bytes now hold what these commands described, so they leave the journal; undo puts
  // them back. Their count is read here, before `request` is moved into the record.
  journal.resize(journal.size() - request.commands.size());
  adopt_reread_document(std::move(*next));
  auto record =
      std::make_shared<const NativeAdditionRecord>(NativeAdditionRecord{ids, std::move(request)});
  // The list and the undo step hold the same pointer, which is how undo recognises the newest
  // addition.
  native_additions.push_back(record);
  history->undo.push_back(UndoStep{history::NativeAddition{record}});
  history->clear_redo();
  undone.clear();
  return ids;
}

// Takes over what was read from the document; the journal, the undo history and the list of
// additions are not taken from `reread`. The resets drop geometry held for the previous document.
void Model::adopt_reread_document(Model reread) {
  source = std::move(reread.source);
  base = std::move(reread.base);
  catalog = std::move(reread.catalog);
  ifc = std::move(reread.ifc);
  mesh_boxes = std::move(reread.mesh_boxes);
  base_meshes = reread.base_meshes;
  historical_meshes = reread.historical_meshes;
  historical_elements = std::move(reread.historical_elements);
  own_geometry.reset();
  own_mesh_boxes.reset();
  plan_edges.reset();
  ++source_generation;
  // The re-read catalogue is the document's: the session's material edits
  // lie over it again.
  apply_material_edits(*this);
  regenerate_wall_geometry();
}

bool replay_native_addition_step(Model& model,
                                 const std::shared_ptr<const NativeAdditionRecord>& record,
                                 bool redo) {
  // Everything is built before the model changes, so a failure leaves it
  // as it was.
  if (!redo) {
    // Pointers are compared, not contents: two additions with equal ids would still be different
    // records.
    if (model.native_additions.empty() || model.native_additions.back() != record ||
        !model.pre_addition_source)
      return false;
    quelmar::SharedBytes bytes = *model.pre_addition_source;
    // With additions A, B and C, undoing C builds A on the first bytes and then B on A's result.
    // With A alone the loop does not run and the first bytes are used as they are.
    for (std::size_t i = 0; i + 1 < model.native_additions.size(); ++i) {
      auto next = replay_native_addition(*model.native_additions[i], bytes);
      if (!next) return false;
      bytes = std::move(*next);
    }
    auto reread_model = reread(model, bytes);
    if (!reread_model) return false;
    // The commands return to the journal's end, where redo looks for them.
    for (const EditCommand& command : record->request.commands) model.journal.push_back(command);
    model.adopt_reread_document(std::move(*reread_model));
    model.native_additions.pop_back();
    return true;
  }
  // Redo takes the commands out of the journal again, so they must still be its last entries.
  if (!journal_ends_with(model.journal, record->request.commands)) return false;
  auto bytes = replay_native_addition(*record, model.source);
  if (!bytes) return false;
  auto reread_model = reread(model, *bytes);
  if (!reread_model) return false;
  model.journal.resize(model.journal.size() - record->request.commands.size());
  model.adopt_reread_document(std::move(*reread_model));
  model.native_additions.push_back(record);
  return true;
}

}  // namespace dorvek
