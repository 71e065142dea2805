/*
 * Turns title-based sheet moves into viewport-based ones by editing the journal's commands in
 * place. The sheets are read once, and each move then looks up its sheet and the placed view on
 * it. This must run only once per journal, since a rewritten command names a viewport and no
 * longer matches by view.
 */
#include "src/model/save/sheet_moves.hpp"

#include <algorithm>
#include <optional>

#include "quelmar/container/reader.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"

namespace dorvek {

std::expected<void, std::string> place_sheet_viewport_moves(quelmar::EditJournal& journal,
                                                            const quelmar::RvtFile& file) {
  const auto moves = [](const quelmar::EditCommand& c) {
    return c.kind() == quelmar::EditCommand::kMoveSheetViewport;
  };
  // A journal without such moves returns before the sheets are read, so unreadable sheets cannot
  // fail it.
  if (std::none_of(journal.commands.begin(), journal.commands.end(), moves)) return {};
  auto sheets = quelmar::read_native_sheets(file);
  if (!sheets) return std::unexpected(sheets.error().display());
  for (quelmar::EditCommand& command : journal.commands) {
    auto* move = std::get_if<quelmar::edit_op::MoveSheetViewport>(&command.op);
    if (move == nullptr) continue;
    const auto sheet = sheets->find(move->sheet);
    if (sheet == sheets->end()) continue;
    const auto& views = sheet->second.layout.viewports;
    const auto placed = std::find_if(views.begin(), views.end(),
                                     [&](const auto& v) { return v.view == move->element; });
    if (placed == views.end() || !placed->label_origin) continue;
    // Every move of the journal is measured from the document's title, as
    // the editor shows it: a later move of the same view replaces an
    // earlier one.
    const double dx = move->offset[0] - (*placed->label_origin)[0];
    const double dy = move->offset[1] - (*placed->label_origin)[1];
    move->element = placed->viewport;
    // With the title going from (1, 0.5) to (1.25, 0.375), a view at (2, 1) lands at (2.25,
    // 0.875).
    move->offset = {placed->offset[0] + dx, placed->offset[1] + dy};
  }
  return {};
}

}  // namespace dorvek
