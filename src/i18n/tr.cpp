/*
 * Turns Russian text keys into the current language and fills numbered placeholders. A lookup
 * picks the column of the language, returns the key itself for Russian, and otherwise
 * binary-searches the sorted tables; a key without a row is shown as it stands. Plain lookups
 * return views into the tables or of the caller's key, so the key must live as long as the result.
 */
#include "src/i18n/tr.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "src/i18n/language.hpp"
#include "src/i18n/translation_tables.hpp"

namespace dorvek {
namespace {

// The table column of a language, or 0 for Russian (the key itself).
std::size_t column_of(Language language) {
  // The columns put the Russian key first and English second, the enum the other way round. From
  // German = 2 on both agree, so the value serves as the column.
  switch (language) {
    case Language::Russian: return 0;
    case Language::English: return 1;
    default: return static_cast<std::size_t>(language);
  }
}

const TranslationRow* find_row(std::span<const TranslationRow> table, std::string_view key) {
  return find_translation_row(table, key);
}

}  // namespace

// string_view's ordering compares as unsigned bytes and shorter-first on a
// common prefix: exactly the order the tables are generated in.
const TranslationRow* find_translation_row(std::span<const TranslationRow> table,
                                           std::string_view key) {
  auto it =
      std::lower_bound(table.begin(), table.end(), key,
                       [](const TranslationRow& row, std::string_view k) { return row.key() < k; });
  // lower_bound gives the first row not below the key, which may be a neighbour or the end, so
  // equality is checked.
  if (it == table.end() || it->key() != key) return nullptr;
  return &*it;
}

std::string_view tr(std::string_view key) {
  std::size_t column = column_of(current_language());
  if (column == 0) return key;
  if (const TranslationRow* row = find_row(main_translation_table(), key))
    return row->cells[column];
  if (const TranslationRow* row = find_row(category_translation_table(), key)) {
    return row->cells[column];
  }
  return key;
}

namespace {

// Three-way byte comparison of `row` with the joined text context + '|' + key,
// so the lookup needs no buffer for the joined key.
int compare_with_joined(std::string_view row, std::string_view context, std::string_view key) {
  // Example: for context "ab" and key "x", the row "ab|y" equals the first two parts, then "y"
  // against "x" gives a positive result. A row that agrees so far but ends early compares as less.
  const std::string_view parts[3] = {context, "|", key};
  std::size_t at = 0;
  for (const std::string_view part : parts) {
    const std::string_view piece = row.substr(std::min(at, row.size()), part.size());
    if (const int c = piece.compare(part); c != 0) return c;
    at += part.size();
  }
  // All parts matched, so a longer row sorts after the joined text: "ab|xy" comes after "ab|x".
  return row.size() > at ? 1 : 0;
}

const TranslationRow* find_joined_row(std::span<const TranslationRow> table,
                                      std::string_view context, std::string_view key) {
  auto it = std::partition_point(table.begin(), table.end(), [&](const TranslationRow& row) {
    return compare_with_joined(row.key(), context, key) < 0;
  });
  if (it == table.end() || compare_with_joined(it->key(), context, key) != 0) return nullptr;
  return &*it;
}

}  // namespace

std::string_view tr_in(std::string_view context, std::string_view key) {
  std::size_t column = column_of(current_language());
  if (column == 0) return key;
  if (const TranslationRow* row = find_joined_row(main_translation_table(), context, key))
    return row->cells[column];
  // The key comes back without its context, so the joined form is not shown to the user.
  return key;
}

const char* tr_text(const char* key) {
  std::size_t column = column_of(current_language());
  if (column == 0) return key;
  std::string_view k(key);
  // Category rows are asked first here, unlike in tr; the generator demands equal rows for a key
  // in both tables, so the text is the same. The pointer works as a C string because each cell
  // views a whole literal.
  if (const TranslationRow* row = find_row(category_translation_table(), k)) {
    return row->cells[column].data();
  }
  if (const TranslationRow* row = find_row(main_translation_table(), k)) {
    return row->cells[column].data();
  }
  return key;
}

std::string fill_placeholders(std::string_view pattern, const std::string_view* args,
                              std::size_t count) {
  std::string out;
  out.reserve(pattern.size() + 8 * count);
  std::size_t i = 0;
  // One pass over the pattern: inserted arguments are not scanned again, so braces inside them
  // stay. "{{{0}}}" with "5" gives "{", "5" and "}".
  while (i < pattern.size()) {
    char c = pattern[i];
    if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      std::size_t close = pattern.find('}', i + 1);
      if (close != std::string_view::npos) {
        std::string_view inner = pattern.substr(i + 1, close - i - 1);
        if (!inner.empty() && inner[0] == '+') inner.remove_prefix(1);
        std::size_t index = 0;
        auto [end, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), index);
        bool digits_only = !inner.empty() && inner[0] >= '0' && inner[0] <= '9';
        // The whole inner text must be a number below count: "{1a}", or "{7}" with two arguments,
        // is copied as written.
        if (digits_only && ec == std::errc() && end == inner.data() + inner.size() &&
            index < count) {
          out += args[index];
          i = close + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string tr_format_args(std::string_view key, const std::string_view* args, std::size_t count) {
  // Filling comes after translation, so a language may place {1} before {0}.
  return fill_placeholders(tr(key), args, count);
}

std::string tr_value_text(long long value) { return fmt::to_string(value); }
std::string tr_value_text(unsigned long long value) { return fmt::to_string(value); }
std::string tr_value_text(float value) { return fmt::to_string(value); }
std::string tr_value_text(double value) { return fmt::to_string(value); }
std::string tr_value_text(long double value) { return fmt::to_string(value); }
// Its own overload keeps bool out of the integer ones: true gives "true", not "1".
std::string tr_value_text(bool value) { return fmt::to_string(value); }
std::string tr_value_text(char value) { return fmt::to_string(value); }

}  // namespace dorvek
