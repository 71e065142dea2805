#pragma once

// An editor command as the write-back engine's journal command: the same
// kind and fields, element ids as the editor has them (a save renumbers the
// session's copies, saved_journal.hpp).

#include "quelmar/journal/edit_command.hpp"
#include "src/model/model_records.hpp"

namespace dorvek {

quelmar::EditCommand library_command(const EditCommand& command);

}  // namespace dorvek
