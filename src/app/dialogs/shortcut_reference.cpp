/*
 * Holds the shortcut table as compile-time constants and searches it. A search text is trimmed and
 * lowered once, then looked for in four texts of each row: the code, the code derived for the
 * Russian layout, and the section and command as tr gives them at that moment. Matches come back
 * as positions in the table, so a caller reads the rows through the span and must not reorder them
 * in between. The only outside state is the current language, which decides what the two
 * translated columns hold.
 */
#include "src/app/dialogs/shortcut_reference.hpp"

#include <array>
#include <utility>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

// Section names are source texts and double as the keys given to tr, so a change of wording here
// also needs its translations to follow. Sharing one constant keeps all rows of a section under
// the same key.
constexpr std::string_view kModify = "Изменить";
constexpr std::string_view kSelect = "Выбор";
constexpr std::string_view kArchitecture = "Архитектура";
constexpr std::string_view kDatum = "Основа";
constexpr std::string_view kStructure = "Конструкция";
constexpr std::string_view kSystems = "Системы";
constexpr std::string_view kAnnotate = "Аннотации";
constexpr std::string_view kView = "Вид";
constexpr std::string_view kManage = "Управление";
constexpr std::string_view kSnaps = "Привязки";

// The row count is part of the type: one row too many fails to compile, while one too few leaves
// an empty row at the end that a blank search would list. Change the number together with the
// rows.
constexpr std::array<ShortcutRow, 67> kRows{{
    {"MD", kModify, "Изменить / Выбор (выход из инструмента)"},
    {"CS", kModify, "Создать аналог (по выбранному элементу)"},
    {"SA", kSelect, "Выбрать все экземпляры во всём проекте"},
    {"MV", kModify, "Переместить"},
    {"CO / CC", kModify, "Копировать"},
    {"RO", kModify, "Повернуть"},
    {"MM / DM", kModify, "Зеркально по оси"},
    {"AR", kModify, "Массив"},
    {"OF", kModify, "Смещение"},
    {"SL", kModify, "Разделить элемент"},
    {"TR", kModify, "Обрезать / удлинить до угла"},
    {"AL", kModify, "Выровнять"},
    {"MA", kModify, "Копировать свойства типа"},
    {"PN / UP", kModify, "Закрепить / Открепить"},
    {"GP / UG", kModify, "Создать группу / Разгруппировать"},
    {"DE / Del", kModify, "Удалить выбранное"},
    {"Space", kModify, "Повернуть 90° / перевернуть дверь или элемент"},
    {"Ctrl+C / V", kModify, "Копировать / Вставить элементы"},
    {"Ctrl+A", kSelect, "Выбрать все видимые элементы"},
    {"WA", kArchitecture, "Стена"},
    {"DR", kArchitecture, "Дверь"},
    {"WN", kArchitecture, "Окно"},
    {"CM", kArchitecture, "Компонент модели"},
    {"CL", kArchitecture, "Колонна (архитектурная / несущая)"},
    {"SB", kArchitecture, "Пол / Перекрытие"},
    {"RM", kArchitecture, "Помещение (автопоиск контура)"},
    {"RT", kArchitecture, "Марка помещения"},
    {"LI", kArchitecture, "Линия модели"},
    {"LL", kDatum, "Уровни проекта"},
    {"GR", kDatum, "Ось (координационная сетка)"},
    {"RP", kDatum, "Опорная плоскость"},
    {"BM", kStructure, "Балка"},
    {"BR", kStructure, "Раскос"},
    {"BS", kStructure, "Балочная система"},
    {"FT", kStructure, "Фундамент отдельный"},
    {"DT", kSystems, "Воздуховод"},
    {"PI", kSystems, "Труба"},
    {"CT", kSystems, "Кабельный лоток"},
    {"CN", kSystems, "Труба электропроводки"},
    {"AT", kSystems, "Воздухораспределитель"},
    {"PX", kSystems, "Сантехнический прибор"},
    {"LF", kSystems, "Осветительный прибор"},
    {"DI", kAnnotate, "Параллельный размер"},
    {"EL", kAnnotate, "Высотная отметка"},
    {"DL", kAnnotate, "Линия детализации"},
    {"TX", kAnnotate, "Текст"},
    {"TG", kAnnotate, "Марка по категории"},
    {"FR", kAnnotate, "Найти и заменить текст / марки"},
    {"HH / HI", kView, "Скрыть / Изолировать элемент"},
    {"HC / VH", kView, "Скрыть категорию"},
    {"IC / HR", kView, "Изолировать категорию / Показать скрытые"},
    {"EH / EU", kView, "Скрыть на виде / Показать скрытые"},
    {"VV / VG", kView, "Переопределения видимости/графики"},
    {"VT", kView, "Шаблоны видов (View Templates)"},
    {"WF / HL", kView, "Стиль: Каркас / Скрытые линии"},
    {"SD / RY", kView, "Стиль: Тонированный / С кромками"},
    {"BX", kView, "Границы 3D-вида по выбору"},
    {"ZF / ZE / ZA", kView, "Показать всё (вписать вид)"},
    {"ZO / ZV", kView, "Уменьшить масштаб 2×"},
    {"ZP / ZC", kView, "Предыдущий масштаб / панорама"},
    {"TL", kView, "Тонкие линии"},
    {"PP", kView, "Показать / скрыть палитру «Свойства»"},
    {"UN", kManage, "Единицы проекта"},
    {"KS", kManage, "Справочник горячих клавиш"},
    {"SE / SM", kSnaps, "Переопределить: Конечная / Середина"},
    {"SI / SP", kSnaps, "Переопределить: Пересечение / Перпендикуляр"},
    {"SN / SO", kSnaps, "Переопределить: Ближайшая / Отключить"},
}};

// The Russian letter on the key of each Latin letter, A to Z.
constexpr std::array<std::string_view, 26> kRussianKeys{"Ф", "И", "С", "В", "У", "А", "П", "Р", "Ш",
                                                        "О", "Л", "Д", "Ь", "Т", "Щ", "З", "Й", "К",
                                                        "Ы", "Е", "Г", "М", "Ц", "Ч", "Н", "Я"};

// `lower` must already be lowered, as only `text` is folded here. An empty `lower` would be found
// in any text.
bool holds(std::string_view text, const std::string& lower) {
  return to_lower_unicode(text).find(lower) != std::string::npos;
}

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const ShortcutRow> shortcut_rows() { return kRows; }

// "CO / CC" becomes "СЩ / СС": C is entry 2 of the key table and gives "С", O is entry 14 and
// gives "Щ", and the spaces and slash are copied.
std::string russian_layout_code(std::string_view code) {
  // Whole codes that must not go letter by letter: "Space" would otherwise read "ЫЗФСУ" and "RP"
  // would read "КЗ". The comparison is exact, so a code respelled in the table has to be respelled
  // here too, or it falls through to the loop below.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kOwn{{
      {"DE / Del", "ВУ"},
      {"Space", "Пробел"},
      {"Ctrl+C / V", "Ctrl+C / V"},
      {"Ctrl+A", "Ctrl+A"},
      {"RP", "КТ"},
  }};
  for (const auto& [from, to] : kOwn)
    if (code == from) return std::string(to);
  std::string out;
  // The index is the letter's distance from A, with small letters sharing the capitals' entries.
  // Each Russian letter takes two bytes in UTF-8, hence a string is appended and not a char.
  for (const char c : code) {
    if (c >= 'A' && c <= 'Z')
      out += kRussianKeys[static_cast<std::size_t>(c - 'A')];
    else if (c >= 'a' && c <= 'z')
      out += kRussianKeys[static_cast<std::size_t>(c - 'a')];
    else
      out += c;
  }
  return out;
}

// Without a slash, find gives npos and substr keeps the whole text, so "Space" stays as it is and
// "Ctrl+C / V" gives "Ctrl+C". The result is a view into the argument, whose characters must
// outlive it.
std::string_view first_shortcut_code(std::string_view code) {
  return trim_unicode_whitespace(code.substr(0, code.find('/')));
}

// The empty test comes first, so a blank search accepts every row without building a lowered copy
// of any text. The order of the other tests affects only the work done, not which rows match.
std::vector<std::size_t> shortcut_rows_matching(std::string_view search) {
  const std::string lower = to_lower_unicode(trim_unicode_whitespace(search));
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const ShortcutRow& row = kRows[i];
    if (lower.empty() || holds(row.code, lower) || holds(russian_layout_code(row.code), lower) ||
        holds(tr(row.section), lower) || holds(tr(row.command), lower))
      out.push_back(i);
  }
  return out;
}

}  // namespace dorvek
