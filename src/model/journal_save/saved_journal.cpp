#include "src/model/journal_save/saved_journal.hpp"

#include <map>

#include "src/model/temp_element_ids.hpp"

namespace dorvek {
namespace {

bool makes_copy(const EditCommand& command) {
  return std::holds_alternative<edit::Copy>(command) ||
         std::holds_alternative<edit::CopyWall>(command);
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
  ElementId editor_copy = kFirstTempElementId;
  for (std::size_t i = 0; i < model.journal.size(); ++i) {
    const EditCommand& command = model.journal[i];
    const bool inert = model.inert_journal.contains(i);
    const ElementId element = command_element(command);
    const bool known = element >= 0 || session.contains(element);
    if (!inert && known) {
      quelmar::EditCommand saved = library_command(command);
      if (element < 0) saved.set_element(session.at(element));
      out.commands.push_back(std::move(saved));
    }
    if (makes_copy(command)) {
      // The editor's copies pass over ids that levels hold; the library's
      // count on from -1 without gaps.
      const ElementId copy_id = take_temp_id(model, editor_copy);
      if (!inert && known) {
        const ElementId library_id = -static_cast<ElementId>(session.size()) - 1;
        session.emplace(copy_id, library_id);
      }
    }
  }
  return out;
}

}  // namespace dorvek
