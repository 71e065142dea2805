#pragma once

// Whether the open project can take a new native sheet, asked of the sheet
// writer before anything is written: its refusal is what the new-sheet
// window shows, so that a user learns why (another release or schema, no
// verified title block) rather than a fixed "not available".

#include <expected>
#include <optional>
#include <string>

#include "quelmar/native_sheets/sheet_title_block.hpp"
#include "src/model/model.hpp"

namespace dorvek::commands {

// The writer's refusal for the model's project, or none when it offers a
// title block. Read-only: the file the model was read from is asked, else
// the bytes it holds.
std::optional<std::string> native_sheet_refusal(const Model& model);
// The title block and plans the writer offers for the model's project, or
// its refusal.
std::expected<quelmar::SheetTitleBlockOffer, std::string> native_sheet_offer(const Model& model);

}  // namespace dorvek::commands
