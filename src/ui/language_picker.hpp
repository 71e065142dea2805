#pragma once

// The language pill of the top bar and the start screen, and the menu of the
// twelve interface languages it opens. A choice takes effect on the next frame
// (every lookup reads the current language) and is saved for the next start.

#include <string_view>

#include "src/i18n/language.hpp"

namespace dorvek {

// The two-letter code the pill shows ("EN", "RU", ... "KO").
std::string_view language_pill_code(Language language);

// The menu body: one item per language in `Language` order, the current one
// marked. Returns whether the user chose a language this frame.
bool language_menu();

// A 46 x 22 pill at the cursor; a click opens `language_menu` below it.
// `id` names the widget ("chrome_lang_pill", "home_lang_pill"). Returns
// whether the language changed this frame.
bool language_picker(const char* id);

}  // namespace dorvek
