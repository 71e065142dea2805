#pragma once

// Committing a journal that changes native sheets. A sheet change rewrites
// records Revit cross-checks (the sheet, its viewports, their headers), so
// such a journal is never committed blindly: every sheet command is checked
// against the project's sheet register first, the register after the commit
// is predicted, the whole journal is committed in one commit, and the
// written bytes are read again. Unless the sheets read back exactly as
// predicted (the journal's other commands included, which must leave the
// sheets alone), nothing is returned but the refusal.

#include <cstdint>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"
#include "quelmar/writeback/commit.hpp"

namespace quelmar {

bool has_sheet_command(const EditJournal& journal);

// The register a commit of the journal must read back: each sheet command
// checked (its rules, the sheet there and resolved, the view placed on it)
// and applied in journal order.
RvtResult<SheetRegister> predict_sheet_register(const EditJournal& journal, SheetRegister sheets);
// "Номер листа {} уже используется." when a sheet the journal changes ends
// up with the number of another sheet (compared as stored).
RvtResult<void> check_sheet_numbers(const EditJournal& journal, const SheetRegister& predicted);

// The commit of the whole journal with the sheet checks. Refusals are
// `MalformedData` with the texts a user is shown (the sheet rules', "Native
// sheet {} is absent", "Sheet {} : unresolved drawing or viewport", "Вид {}
// не связан с листом {}.", "Номер листа {} уже используется.", "После
// записи изменились реквизиты или состав листов Revit.") or the reason the
// commit gave a sheet command's edits. No file is written.
RvtResult<CommitReport> apply_edit_commands_with_sheet_checks(const EditJournal& journal,
                                                              std::vector<std::uint8_t> bytes);

}  // namespace quelmar
