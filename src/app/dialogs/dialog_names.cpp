/*
 * Judges a typed name and words the refusal. The checks run from cheap to costly and stop at the
 * first problem, so a name has one reason at most.
 */
#include "src/app/dialogs/dialog_names.hpp"

#include <algorithm>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {

NameProblem dialog_name_problem(std::string_view typed, std::span<const std::string> existing) {
  const std::string_view name = trim_unicode_whitespace(typed);
  if (name.empty()) return NameProblem::Blank;
  // The limit counts UTF-8 bytes: Cyrillic letters take two each, so 512 of them fill it.
  if (name.size() > kMaxDialogNameBytes) return NameProblem::TooLong;
  if (std::ranges::any_of(name,
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return NameProblem::ControlCharacters;
  const std::string lower = to_lower_unicode(name);
  // Existing names are trimmed too, so stray blanks cannot hide a duplicate.
  for (const std::string& other : existing)
    if (to_lower_unicode(trim_unicode_whitespace(other)) == lower) return NameProblem::Duplicate;
  return NameProblem::None;
}

std::string dialog_name_refusal(NameProblem problem, std::string_view what) {
  switch (problem) {
    case NameProblem::None: return {};
    case NameProblem::Blank: return tr_format("{0}: введите непустое имя.", what);
    case NameProblem::TooLong: return tr_format("{0}: имя длиннее 1024 байт.", what);
    case NameProblem::ControlCharacters:
      return tr_format("{0}: имя содержит управляющие символы.", what);
    case NameProblem::Duplicate: return tr_format("{0}: такое имя уже есть в проекте.", what);
  }
  return {};
}

}  // namespace dorvek
