#pragma once

// Sheet edits carried into a copy of the project that another release
// saved, without comparing the whole model: a sheet's texts and where its
// views are placed are written straight into the other copy once the sheets
// they touch are proven composed alike in both. With no edit at all, every
// sheet of the source is carried: each target sheet is made what the
// source's is. Nothing is written to disk here: the caller stores the
// returned bytes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "quelmar/journal/edit_command.hpp"

namespace quelmar {

// The label of the journal made from the source's sheets.
inline constexpr std::string_view kSheetRegisterJournal = "native sheet register";

// `target` (taken over) with the journal's sheet edits, or with every
// source sheet carried when the journal is empty; `target` must be a copy
// of `source`'s project saved by Revit `year`, `source` by another release.
// Refusals, nothing changed: "В журнале есть правки за пределами листов
// Revit." (before anything is read), the reading layer's and the history
// reader's texts, "Нужна версия {year} того же проекта с общей историей.",
// the composition texts (sheet_composition.hpp), "В исходном проекте нет
// листов Revit.", "В целевом RVT нет листа {number} (ID {id}).", the
// planner's texts (sheet_transfer_plan.hpp), the sheet checks' and the
// engine's refusals, "Правки семейств не изменили ни одной нативной записи.",
// "Версия результата не подтверждена.". The target comes back unchanged
// when there is nothing to carry.
std::expected<std::vector<std::uint8_t>, std::string> migrate_sheets_to_release(
    std::span<const std::uint8_t> source, std::vector<std::uint8_t> target, std::uint32_t year,
    const EditJournal& journal);

}  // namespace quelmar
