/*
 * Finds category labels by any of their translations, matches categories against a search text,
 * maps a label onto a fixed list and writes elevation marks. The lookups share the translation
 * tables and the label list below and change neither.
 */
#include "src/i18n/category_labels.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "src/i18n/translation_tables.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

// `static_category_label` takes entry 29 by position, so a label inserted before it would shift
// that choice.
constexpr std::array<std::string_view, 31> kStaticLabels = {
    "Стены",
    "Витражи",
    "Двери",
    "Окна",
    "Перекрытия",
    "Крыши",
    "Потолки",
    "Колонны",
    "Несущие колонны",
    "Балки",
    "Балки (Несущий каркас)",
    "Лестницы",
    "Пандусы",
    "Ограждения",
    "Мебель",
    "Панели и импосты",
    "Арматура",
    "Соединения конструкций",
    "Фундаменты",
    "Помещения",
    "Осветительные приборы",
    "Озеленение",
    "Инженерные системы",
    "Воздуховоды",
    "Трубы",
    "Воздухораспределители",
    "Сантехнические приборы",
    "Кабельные лотки",
    "Топография",
    "Обобщённые модели",
    "Сборные элементы",
};
// The same label as entry 29, spelled with "е" in place of "ё".
constexpr std::string_view kGenericModelsVariant = "Обобщенные модели";
constexpr std::string_view kOtherLabel = "Прочее";

// Whether any cell of the label's row (category table first, as tr_text
// searches) is exactly `name`.
bool row_names(std::string_view key, std::string_view name) {
  const TranslationRow* row = find_translation_row(category_translation_table(), key);
  // The main table is asked only when the category table has no such row, not when its row lacks
  // the name.
  if (!row) row = find_translation_row(main_translation_table(), key);
  if (!row) return false;
  return std::ranges::find(row->cells, name) != row->cells.end();
}

}  // namespace

// Keys come in table order, then list order, each once even when several sources hold it.
std::vector<std::string_view> category_keys_named(std::string_view name) {
  std::vector<std::string_view> keys;
  const auto add = [&](std::string_view key) {
    if (std::ranges::find(keys, key) == keys.end() && (key == name || row_names(key, name)))
      keys.push_back(key);
  };
  for (const TranslationRow& row : category_translation_table()) add(row.key());
  for (const std::string_view label : kStaticLabels) add(label);
  add(kOtherLabel);
  return keys;
}

bool category_matches_text(std::string_view category_name, std::string_view query) {
  if (query.empty()) return true;
  // Only the category's side is lowered here, so the query must arrive in lower case.
  if (to_lower_unicode(category_name).find(query) != std::string::npos) return true;
  const TranslationRow* row = find_translation_row(category_translation_table(), category_name);
  if (!row) return false;
  for (std::size_t c = 1; c < row->cells.size(); ++c) {
    if (to_lower_unicode(row->cells[c]).find(query) != std::string::npos) return true;
  }
  return false;
}

std::string_view static_category_label(std::string_view label) {
  for (std::string_view known : kStaticLabels) {
    // Returns the list's own text, not the argument, so the result outlives the caller's string.
    if (known == label) return known;
  }
  if (label == kGenericModelsVariant) return kStaticLabels[29];
  return kOtherLabel;
}

std::string format_elevation_mark(double value) {
  // Anything that would round to zero gets the ± form; -0.0004 would otherwise read "-0.000".
  if (std::fabs(value) < 0.0005) return "±0.000";
  if (value > 0) return fmt::format("+{:.3f}", value);
  // The minus sign comes from the number itself; only the plus above has to be added, as in
  // "+2.500".
  return fmt::format("{:.3f}", value);
}

}  // namespace dorvek
