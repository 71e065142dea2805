#pragma once

// The two compiled-in translation tables. They are generated at build time
// from the row files in src/i18n/rows (main table) and
// src/i18n/rows/categories (building categories), sorted strictly ascending by
// the key's UTF-8 bytes, so the lookups can binary-search them.

#include <array>
#include <span>
#include <string_view>

namespace dorvek {

// Column 0 is the Russian key; columns 1 to 11 are English, German, French,
// Spanish, Portuguese, Italian, Polish, Turkish, Chinese, Japanese, Korean.
// Every cell views a NUL-terminated literal, so `.data()` is a C string.
struct TranslationRow {
  std::array<std::string_view, 12> cells;

  std::string_view key() const { return cells[0]; }
};

inline constexpr std::size_t kTranslationColumns = 12;

std::span<const TranslationRow> main_translation_table();
std::span<const TranslationRow> category_translation_table();

// The row whose key is exactly `key` (halving search), or nullptr.
const TranslationRow* find_translation_row(std::span<const TranslationRow> table,
                                           std::string_view key);

}  // namespace dorvek
