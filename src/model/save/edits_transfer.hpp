#pragma once

// The session's edits written into a copy of the same project that another
// Revit release saved: the edit journal is replayed on the copy by the
// cross-release migration (quelmar/migration/journal_migration.hpp), which
// proves the two files copies of one project and every edited element the
// same in both. What a save writes beside the journal (additions, grid
// locks, the editor's own sections) has no such proof, so a session that
// holds any of it is refused whole rather than carried in part.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The copy's bytes with the session's edits, for Revit `year`, or the
// reason as a text for the user; the model and `copy` stay as they are.
// Refusals, in this order: "Перенос правок возможен только из проекта
// Revit." (a model not read from a Revit project); working levels,
// wall-to-grid locks (even unchanged: a carried move could break the
// copy's), editor face dimensions, committed native additions, floor
// offsets, deleted Revit dimensions and group changes, each with its own
// text; "В сеансе есть изменения, которые перенос в другую версию не
// переносит ({0}): сохраните их в исходной версии RVT." naming any other
// change a save would write beside the journal (change_beside_journal);
// "В сеансе нет правок для переноса." for an empty journal; then the
// migration's own texts, and those of the strict read-back of every
// partition the transfer rewrote in the copy (rewritten_records_check.hpp).
std::expected<std::vector<std::uint8_t>, std::string> transfer_edits_to_copy(
    const Model& model, std::span<const std::uint8_t> copy, std::uint32_t year);

}  // namespace dorvek
