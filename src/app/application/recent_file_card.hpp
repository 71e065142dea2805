#pragma once

// The start screen's card of one recent file: a sketch of a building, the
// kind and release as a badge, the element and level counts, the name and
// its folder; a remove button while the pointer is on the card. The card
// changes nothing: it says what the user asked of it.

#include <string>

#include "src/files/recent_files.hpp"

namespace dorvek {

enum class RecentCardAction : std::uint8_t { None, Open, Remove };

// "RVT 2023", "RFA 2024", or the kind alone without a release.
std::string recent_card_badge(const RecentFile& file);
// The name as the card shows it: whole up to 24 characters, else its first
// 23 and "…".
std::string recent_card_name(const std::string& name);
// The name of the folder the file lies in, empty without one.
std::string recent_card_folder(const std::filesystem::path& path);

// Draws the card (174 × 156 points) at the cursor.
RecentCardAction recent_file_card(const RecentFile& file);

}  // namespace dorvek
