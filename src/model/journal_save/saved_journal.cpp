#include "src/model/journal_save/saved_journal.hpp"

#include <map>
#include <set>

#include "src/model/temp_element_ids.hpp"

namespace dorvek {
namespace {

bool makes_copy(const EditCommand& command) {
  return std::holds_alternative<edit::Copy>(command) ||
         std::holds_alternative<edit::CopyWall>(command);
}

// Journal copies the session took out again without a journal entry (a wall
// drawn since opening that an opening replaced by an authored wall, a piece
// cut away): writing them only to delete them again would put a wall and
// its removal into the file for nothing, and the replacement would stand
// beside a native wall the save then has to find and delete. They are left
// out with every command on them, unless a later copy was made from one,
// which needs it in the file.
std::set<ElementId> copies_left_out(const Model& model) {
  std::set<ElementId> out;
  ElementId editor_copy = kFirstTempElementId;
  for (const EditCommand& command : model.journal)
    if (makes_copy(command)) {
      const ElementId id = take_temp_id(model, editor_copy);
      if (model.suppressed.contains(id)) out.insert(id);
    }
  for (std::size_t i = 0; i < model.journal.size(); ++i)
    if (makes_copy(model.journal[i]) && !model.inert_journal.contains(i))
      out.erase(command_element(model.journal[i]));
  for (const FaceDimension& dim : model.face_dims)
    for (const Witness& w : dim.witnesses)
      if (const auto* side = std::get_if<WallSideWitness>(&w)) out.erase(side->wall);
  return out;
}

}  // namespace

quelmar::EditJournal saved_edit_journal(const Model& model) {
  std::map<ElementId, ElementId> session;
  return saved_edit_journal(model, session);
}

quelmar::EditJournal saved_edit_journal(const Model& model,
                                        std::map<ElementId, ElementId>& session) {
  quelmar::EditJournal out;
  out.name = model.name;
  // Editor copy id -> the library's session id, for the copies that apply.
  session.clear();
  const std::set<ElementId> left_out = copies_left_out(model);
  ElementId editor_copy = kFirstTempElementId;
  for (std::size_t i = 0; i < model.journal.size(); ++i) {
    const EditCommand& command = model.journal[i];
    // The editor's copies pass over ids that levels hold; the library's
    // count on from -1 without gaps.
    const bool copies = makes_copy(command);
    const ElementId copy_id = copies ? take_temp_id(model, editor_copy) : 0;
    if (copies && left_out.contains(copy_id)) continue;
    const ElementId element = command_element(command);
    const bool known = element >= 0 || session.contains(element);
    if (model.inert_journal.contains(i) || !known) continue;
    quelmar::EditCommand saved = library_command(command);
    if (element < 0) saved.set_element(session.at(element));
    out.commands.push_back(std::move(saved));
    if (copies) session.emplace(copy_id, -static_cast<ElementId>(session.size()) - 1);
  }
  return out;
}

}  // namespace dorvek
