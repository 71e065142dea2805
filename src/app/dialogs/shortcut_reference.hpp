#pragma once

// The keyboard shortcut reference: the built-in table of the two-letter
// command codes the editor takes from typed keys (Revit's own shortcuts),
// each with the same keys on the Russian ЙЦУКЕН layout, its ribbon section
// and its command, and the search over it. Section and command texts are
// Russian source texts, shown translated; the codes are shown as they are.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

struct ShortcutRow {
  std::string_view code;  // "WA", "CO / CC", "Space", ...
  std::string_view section;
  std::string_view command;
};

// The 67 rows in the order the reference lists them.
std::span<const ShortcutRow> shortcut_rows();

// The code as typed on the Russian layout: each Latin letter replaced by the
// letter on its key (" / " kept), except "DE / Del" ("ВУ"), "Space"
// ("Пробел"), the Ctrl rows (as they are) and "RP" ("КТ", the code the
// lookup takes for it).
std::string russian_layout_code(std::string_view code);

// The code the lookup is given for a row: the part before its first "/",
// trimmed.
std::string_view first_shortcut_code(std::string_view code);

// The rows to show for a search text: all for a blank one, else those whose
// code, Russian-layout code, translated section or translated command holds
// the trimmed text without case. Indexes into shortcut_rows(), ascending.
std::vector<std::size_t> shortcut_rows_matching(std::string_view search);

}  // namespace dorvek
