#pragma once

// The sheet edits that make a sheet of one copy of a project what the same
// sheet is in another copy: its number, name and drawn-by text, and where
// each of its views is placed. Nothing else of a sheet can be carried this
// way, so two sheets that differ otherwise are refused.

#include <expected>
#include <string>
#include <vector>

#include "quelmar/journal/edit_command.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"

namespace quelmar {

// The commands, in this order: one move per placed view whose place
// differs, in the target's viewport order (each moves the view to the
// source's x and y and its title with it), then the sheet's texts when they
// differ. A
// target view the source sheet does not place refuses with "В исходном
// листе {number} отсутствует видовой экран {viewport}."; a pair that these
// commands would not make composed alike (other views, title blocks,
// schedules, heights, titles placed otherwise, a sheet not resolved whole)
// with "Не совпала нативная компоновка листа {number}.". No command for
// sheets that are already alike.
std::expected<std::vector<EditCommand>, std::string> plan_sheet_transfer(
    const RegisteredSheet& target, const RegisteredSheet& source);

}  // namespace quelmar
