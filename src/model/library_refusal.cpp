/*
 * Turns an error of the library into the text shown to the user. A table pairs an error kind and
 * an English pattern with a translation key; the rows are tried in order, and the first match is
 * translated into the current language with the library's own display added in parentheses.
 * Matching uses the error's bare text, while the result carries its display, which also names the
 * kind. The English interface and errors without a row get the display alone.
 */
#include "src/model/library_refusal.hpp"

#include <array>
#include <string_view>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

using quelmar::RvtErrorKind;

// The views do not own their characters; the rows point at string literals, which live as long as
// the program. The pattern has to repeat the library's wording exactly, or the refusal is shown
// untranslated.
struct KnownRefusal {
  RvtErrorKind kind;
  std::string_view text;  // "{}" stands for any run of characters
  std::string_view row;   // the translation table's key
};

// The native writers' refusals a user meets from the plan and the floor
// list: floors, roofs, groups, openings and the copy of a wall with its
// opening; and the file read on demand that changed on disk since it was
// opened (the first edit of such a model reads it whole).
constexpr auto kKnown = std::to_array<KnownRefusal>({
    {RvtErrorKind::Io, "the file changed since it was opened",
     "Файл на диске изменился после открытия."},
    {RvtErrorKind::Io, "the file was shortened since it was opened (it ends before byte {})",
     "Файл на диске стал короче после открытия."},
    {RvtErrorKind::MalformedData, "invalid native floor rectangle",
     "Прямоугольник нативного перекрытия задан неверно."},
    {RvtErrorKind::MalformedData,
     "this native floor calibration takes only an axis-aligned rectangle",
     "Нативное перекрытие строится только по прямоугольнику вдоль осей проекта."},
    {RvtErrorKind::MalformedData, "native floor offset must be between -10 and 10 metres",
     "Смещение нативного перекрытия должно быть от −10 до 10 м."},
    {RvtErrorKind::MalformedData,
     "native floor creation requires a Revit 2023 project with a CRCFile container",
     "Нативные перекрытия создаются только в проектах Revit 2023."},
    {RvtErrorKind::MalformedData,
     "native rectangular floors require a compatible Revit 2023 level and floor type",
     "Для нативного прямоугольного перекрытия нужны совместимые уровень и тип перекрытия Revit "
     "2023."},
    {RvtErrorKind::MalformedData, "invalid native {} roof rectangle",
     "Прямоугольник нативной крыши задан неверно."},
    {RvtErrorKind::MalformedData, "native {} roof needs an axis-parallel rectangle",
     "Нативная крыша строится только по прямоугольнику вдоль осей проекта."},
    {RvtErrorKind::MalformedData, "native {} roof pitch must be between 15 and 55 degrees",
     "Уклон нативной крыши должен быть от 15 до 55°."},
    {RvtErrorKind::MalformedData, "native {} roof offset must be between -10 and 10 metres",
     "Смещение нативной крыши должно быть от −10 до 10 м."},
    {RvtErrorKind::MalformedData,
     "native {} roof creation requires a compatible Revit 2023 level, roof type, and class table",
     "Для нативной крыши нужны совместимые уровень, тип крыши и таблица классов Revit 2023."},
    {RvtErrorKind::MalformedData, "selection does not match an independent model group",
     "Выбранное не совпадает с независимой группой модели."},
    {RvtErrorKind::MalformedData, "only a same-height group placement is supported",
     "Группу можно разместить только на той же высоте."},
    {RvtErrorKind::MalformedData,
     "only an independent placement with a separate group definition can be ungrouped",
     "Разгруппировать можно только независимый экземпляр группы с отдельным определением."},
    {RvtErrorKind::MalformedData,
     "native hosted opening placement requires a Revit 2023 CRCFile project",
     "Нативные проёмы размещаются только в проектах Revit 2023."},
    {RvtErrorKind::MalformedData, "native hosted-wall copies require a Revit 2023 CRCFile project",
     "Копирование стены с проёмом доступно в проекте RVT 2023."},
});

// Whether `text` is `pattern` with each "{}" standing for a run of
// characters (at least one).
bool matches(std::string_view pattern, std::string_view text) {
  // Handles the first hole and leaves the later ones to the recursion.
  const std::size_t hole = pattern.find("{}");
  // Without a hole the whole text must be equal, so "invalid native floor rectangle: corner 3"
  // does not match the pattern that lacks the ending.
  if (hole == std::string_view::npos) return pattern == text;
  const std::string_view head = pattern.substr(0, hole);
  if (!text.starts_with(head)) return false;
  const std::string_view rest = pattern.substr(hole + 2);
  // Tries each end of the run, starting one character after the head so that the run is never
  // empty. For "native gable roof pitch …" the head "native " has 7 characters, and at 12 the
  // remainder " roof pitch …" equals the rest of the pattern. The last value, the text's size,
  // leaves an empty remainder, which a pattern ending in a hole needs.
  for (std::size_t at = head.size() + 1; at <= text.size(); ++at)
    if (matches(rest, text.substr(at))) return true;
  return false;
}

}  // namespace

std::string library_refusal_text(const quelmar::RvtError& error) {
  std::string display = error.display();
  // Comes before the search because the patterns are English already: a match would only repeat
  // the sentence in parentheses.
  if (current_language() == Language::English) return display;
  // The first matching row wins, so a narrower pattern must stand before a wider one that would
  // also take its text. The kind is compared first, which spares the text search for rows of
  // another kind.
  for (const KnownRefusal& known : kKnown)
    if (known.kind == error.kind() && matches(known.text, error.text()))
      return std::string(tr(known.row)) + " (" + display + ")";
  return display;
}

}  // namespace dorvek
