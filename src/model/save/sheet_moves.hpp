#pragma once

// The editor moves a view placed on a sheet by where its title goes (the
// view follows the title); the file's viewport record holds where the view
// itself lies. A save turns each such move into the file's terms: the
// viewport of the view, and the view's position shifted as far as the title.

#include <expected>
#include <string>

#include "quelmar/journal/edit_command.hpp"

namespace quelmar {
class RvtFile;
}

namespace dorvek {

// Rewrites every sheet viewport move of `journal` (element: the placed view,
// offset: the title's new place) as the library's move (element: its
// viewport, offset: the view's new place), from the sheets `file` holds. A
// move of a view the sheet does not hold is left as it is, for the commit's
// checks to refuse with their own text. Errors: those of reading the sheets.
std::expected<void, std::string> place_sheet_viewport_moves(quelmar::EditJournal& journal,
                                                            const quelmar::RvtFile& file);

}  // namespace dorvek
