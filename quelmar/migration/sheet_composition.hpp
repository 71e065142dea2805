#pragma once

// Whether a sheet is composed alike in two copies of a project that
// different releases saved: what a sheet edit may be carried over, and what
// the rewritten copies must show alike afterwards.

#include <expected>
#include <string>

#include "quelmar/journal/edit_command.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"

namespace quelmar {

class RvtFile;

// Two sheets are composed alike when both resolved whole and hold the same
// views, title blocks, instances and schedules at the same places, the
// viewports taken in any order: a file may list them in another order. A
// revision schedule drawn as part of a title block is the title block's own:
// each release makes it again under new ids when it upgrades the project,
// so it is compared by its title block and place alone.
bool same_sheet_composition(const RegisteredSheet& a, const RegisteredSheet& b);

// Every sheet the journal's sheet commands edit is in both files and
// composed alike: "Исходный лист {id} не найден.", "Состав видов или
// реквизиты листа {id} в копии другого года отличаются.", or the reading
// layer's text. Nothing is read for a journal without sheet commands.
std::expected<void, std::string> check_sheet_composition(const RvtFile& source,
                                                         const RvtFile& target,
                                                         const EditJournal& journal);

}  // namespace quelmar
