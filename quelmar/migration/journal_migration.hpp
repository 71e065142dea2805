#pragma once

// The session's edits carried into a copy of the project that another
// release saved. Edits are replayed on both files by the write-back engine
// only after the files are proven copies of one project (shared history,
// project_history.hpp) and every edited element is proven the same in both
// (its parameter value, its name, its type, its geometry); after the replay
// the rewritten target must read again, still report the requested year and
// show every edit as the rewritten source does. Nothing is written to disk
// here: the caller stores the returned bytes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "quelmar/journal/edit_command.hpp"

namespace quelmar {

// `target`'s bytes with `journal` applied, the target having to be a copy
// of `source`'s project saved by Revit `year`, `source` by another release.
// Both byte ranges stay the caller's. Refusals, nothing changed:
// the reading layer's texts, the history reader's texts,
// "Требуется копия этого проекта другого выпуска Revit {year}.",
// "Файлы имеют разную историю проекта.",
// "В обеих версиях требуется элемент {id}.",
// "Исходное состояние правки элемента {id} не подтверждено.",
// the engine's refused edits ("{label}: {reason}", one a line),
// "Версия результата не подтверждена.",
// "Неизвестный временный идентификатор копии.",
// "Удаление элемента {id} не подтверждено.". After the replay every edited
// element is judged again by the rules it met before, so an edit the
// rewritten target does not show as the rewritten source does refuses with
// the state text.
std::expected<std::vector<std::uint8_t>, std::string> migrate_edits_to_release(
    std::span<const std::uint8_t> source, std::span<const std::uint8_t> target, std::uint32_t year,
    const EditJournal& journal);

}  // namespace quelmar
