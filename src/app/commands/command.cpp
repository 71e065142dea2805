/*
 * Holds the Russian source texts of the commands and turns a command, or its number, into the text
 * or value the interface needs. The tables are indexed by tool number, by command number less 42,
 * or by the value of a choice, so the order of their rows must follow the enums. The functions in
 * command_texts pick the untranslated row, and the Command methods pass it through tr and return
 * an owned string. Numbers become commands in from_number, and command_variant_count tells which
 * of them carry a choice.
 */
#include "src/app/commands/command.hpp"

#include <array>
#include <utility>

#include "src/app/commands/command_texts.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::commands {
namespace {

// The label names a command that can be repeated; an empty one makes label_source return nothing,
// while the tooltip is still shown. Rows 35 and 36 leave it empty because the rectangle and line
// tables below supply it.
struct ToolTexts {
  std::string_view tooltip;
  std::string_view label;  // empty: not repeatable
};

// By tool number. Tools 28, 35 and 36 are completed below by their payload.
constexpr std::array<ToolTexts, kToolCount> kToolTexts = {{
    {"Выбор элементов (Esc), Tab — перебор перекрытых", ""},
    {"Переместить (MV)", "Переместить (MV)"},
    {"Копировать выбранные элементы или стены (CO)", "Копировать (CO)"},
    {"Копировать нативную стену вместе с её дверью или окном в RVT 2023", ""},
    {"Повернуть (RO)", "Повернуть (RO)"},
    {"Зеркально по оси (MM / DM)", "Зеркально (MM)"},
    {"Линейный массив (AR)", "Массив (AR)"},
    {"Смещение стены на заданное расстояние (OF)", "Смещение (OF)"},
    {"Разделить прямую стену на два сегмента (SL)", "Разделить (SL)"},
    {"Обрезать/удлинить две стены до угла (TR)", "Обрезать/Угол (TR)"},
    {"Выровнять стену или элемент по опорной линии (AL)", "Выровнять (AL)"},
    {"Копировать свойства типа с образца на другие элементы (MA)", "Копировать тип (MA)"},
    {"Разделить стену или плиту на сборные панели с монтажными швами", ""},
    {"Разместить рабочую арматурную сетку внутри сборной панели", ""},
    {"Выбрать тип и разместить объект на плане (CM)", ""},
    {"Разместить нативную дверь или окно по образцу в совместимой существующей стене RVT 2023",
     ""},
    {"Стена (WA): строится сразу в 3D и на плане, пишется в .rvt", "Стена (WA)"},
    {"Измерить расстояние без создания аннотации", "Измерить"},
    {"Линия детализации (DL): отображается на плане и при экспорте в DXF/SVG",
     "Линия детализации (DL)"},
    {"Построить линию модели на плоскости уровня", "Линия модели (LI)"},
    {"Объёмный текст на плоскости уровня", ""},
    {"Размер между параллельными нативными осями (DI)", "Параллельный размер (DI)"},
    {"Горизонтальный или вертикальный размер между осями", "Линейный размер"},
    {"Текстовая заметка на плане (TX), поддерживает выноску", "Текст (TX)"},
    {"Текст с линией выноски", ""},
    {"Живая марка по категории (TG): обновляется при изменении параметров",
     "Марка по категории (TG)"},
    {"Высотная отметка ГОСТ 21.1101 (EL): считывает отметку элемента или уровня", ""},
    {"Уклон в точке: стрелка и значение уклона (%)", ""},
    {"Цветовая область / штриховка (45°, перекрёстная, бетон, заливка)", ""},
    {"Облако изменений (Revision Cloud)", ""},
    {"Утеплитель: полоса теплоизоляции змейкой по ГОСТ", ""},
    {"Стрелка севера на плане", ""},
    {"Фрагмент (Callout): рамка узла на плане с приближением", ""},
    {"3D-камера: перспективный вид с уровня глаз (+1.65 м)", ""},
    {"Замер площади и периметра замкнутого контура на плане (м²)", ""},
    {"Построение по двум противоположным углам на плане с созданием 3D-геометрии", ""},
    {"Построение пролёта/линии от начальной до конечной точки", ""},
    {"Угловой размер: укажите сторону 1, вершину и сторону 2", ""},
    {"Радиальный размер: укажите центр и точку на дуге/окружности", ""},
    {"Разрез: две точки на плане, вид смотрит влево от линии", "Разрез"},
    {"Фасад: марка на плане, вид смотрит на здание", "Фасад"},
    {"Совмещение облака точек по 2 парам точек на плане (P1→Q1, P2→Q2)", ""},
}};

// Replaces the text of row 28 when the filled region tool has masking set. The label of that row
// is empty, so neither form can be repeated.
constexpr std::string_view kMaskingRegionTooltip =
    "Область маскировки: скрывает подлежащие линии плана";

// Commands 42 to 116, by number - 42.
constexpr std::array<std::string_view, kLastCommand - kFirstOtherCommand + 1> kCommandTooltips = {{
    "Выбрать тип и разместить объект на плане (CM)",
    "Открыть проект Revit (.rvt/.rfa), IFC (.ifc) или 3D-модель (.obj/.stl/.glb) (Ctrl+O)",
    "Добавить независимую копию геометрии RVT в общих внутренних координатах. При сохранении "
    "элементы записываются как DirectShape.",
    "Связанные файлы Revit",
    "Импортировать BIM-модель IFC2x3/IFC4 (стены, перекрытия, колонны, балки, уровни, оси, "
    "свойства и автоперенос к нулю)",
    "Импортировать 3D-геометрию из OBJ, STL (бинарный/ASCII) или glTF/GLB как редактируемый "
    "DirectShape",
    "Импортировать чертёж DXF (LINE, LWPOLYLINE, POLYLINE, CIRCLE, ARC, TEXT/MTEXT) на активный "
    "план с учётом единиц $INSUNITS.",
    "Сохранить текущий 3D-вид, облака и коллизии в автономный HTML.",
    "3D-вид по умолчанию",
    "План уровня",
    "Ведомость по категории",
    "Границы 3D вида: щёлкните по рамке, тяните стрелки граней, поворачивайте за угол",
    "Границы 3D вида вокруг выбранного (BX)",
    "Временно скрыть выбранное в видах (HH)",
    "Временно показать только выбранное (HI)",
    "Временно скрыть категории выбранного (VH)",
    "Временно показать только категории выбранного (IC)",
    "Показать всё временно скрытое (HR)",
    "Видимость категорий в текущем виде (VV)",
    "Удалить (DE, Delete)",
    "Закрепить выбранные элементы от случайного сдвига/удаления (PN)",
    "Открепить выбранные элементы (UP)",
    "Связь грани стены с осью в DORVEK",
    "Свойства типа: просмотр и редактирование параметров типа в .rvt",
    "Фильтр выбранных элементов по категориям",
    "Проверка модели на геометрические пересечения (коллизии)",
    "",  // Comments: by its payload
    "Расставить болтовые стыки в местах примыкания концов балок к балкам и колоннам текущего "
    "уровня",
    "Браузер материалов модели",
    "Единицы измерения проекта (UN)",
    "Сводка о модели",
    "Параметры проекта и общие параметры (ADSK / Shared): группы, категории, создание параметров",
    "Экспорт (поддерживает 3D, фасады, разрезы и планы в SVG/DXF)",
    "Оформить текущий вид на чертёжном листе А3 со штампом (SVG)",
    "Уровни проекта: высотные отметки, переименование и быстрый переход (LL)",
    "Автоматически расставить марки дверей, окон и помещений на текущем плане",
    "Показать/скрыть координационную сетку рабочей плоскости на плане",
    "Объединить выбранные элементы в именованную группу (GP)",
    "Энергетический паспорт модели: площади ограждений, WWR (%) и теплопотери",
    "Легенда материалов и семейств открытой модели",
    "Аудит модели: поиск совпадающих дубликатов и проверка геометрии",
    "Сохранить изменения в исходном формате Revit",
    "Тонкие линии на планах (TL)",
    "Закрыть все виды, кроме текущего",
    "Показать всё (ZF)",
    "Выбрать элементы по их кодам",
    "Коды выбранных элементов",
    "Визуальный стиль 3D-вида",
    "Вставка облаков точек (.rcs/.laz/.las/.bin/.ply/.xyz/.npy) и совмещение координат",
    "Подключение к Revit Server любой версии (2012–2027) и загрузка моделей по net.tcp",
    "Команды плагинов DORVEK",
    "Создать аналог выбранного элемента (CS)",
    "Выбрать все экземпляры выбранного типа во всём проекте (SA)",
    "Выбрать все видимые элементы на текущем виде (Ctrl+A)",
    "Разгруппировать выбранную группу (UG)",
    "Переключить визуальный стиль вида (WF / HL / SD / RY)",
    "Показать всё во всех открытых видах (ZA)",
    "Уменьшить масштаб в 2 раза (ZO / ZV)",
    "Вернуться к предыдущему масштабу / ракурсу (ZP / ZC)",
    "Показать / скрыть палитру «Свойства» (PP)",
    "Справочник и поиск горячих клавиш Revit (KS)",
    "Настройки объектных привязок (SE / SM / SI / SP / SN / SO)",
    "Стили объектов и цвета категорий",
    "Очистить неиспользуемые пустые объекты и дубликаты",
    "Найти и заменить текст в заметках и марках (FR)",
    "Однократное переопределение объектной привязки",
    "Копировать выбранные элементы в буфер обмена (Ctrl+C)",
    "Вставить элементы из буфера обмена (Ctrl+V)",
    "Повернуть 90° / перевернуть выбранный элемент (Пробел)",
    "Высотная отметка на плане (EL)",
    "Применить или сохранить шаблон вида (VT)",
    "Настройка рабочей плоскости, активного уровня и шага сетки",
    "Стадии строительства и фильтр по стадиям на текущем виде",
    "Глобальные параметры проекта",
    "Сведения о проекте и реквизиты штампа листов",
}};

// Indexed by CommentCommand, whose value is the payload of a Comments command. These rows fill the
// gap left by the empty string at row 26 of the table above (68 - 42).
constexpr std::array<std::string_view, 4> kCommentTooltips = {
    "Открыть замечания модели",
    "Привязать замечание к выделенным элементам",
    "Указать точку в модели или обвести область на плане",
    "Привязать замечание к границам текущего 3D-вида",
};

// Indexed by ParametricFamilyKind, so payload 3, a structural column, gives "Колонна (CL)". A new
// kind needs its row at the same position; with too few rows std::array still compiles and fills
// the end with empty views.
constexpr std::array<std::string_view, kParametricFamilyKindCount> kPlaceLabels = {
    "Дверь (DR)",          "Окно (WN)",         "Колонна арх.",         "Колонна (CL)",
    "Фундамент (FT)",      "Воздухораспределитель (AT)", "Сантехприбор (PX)", "Светильник (LF)",
    "Компонент генплана",  "Компонент (CM)",
};

// Shared repeat labels for the rectangle and line kinds that have no wording of their own. Such
// kinds read alike in the label, although a rectangle's first prompt may still tell them apart.
constexpr std::string_view kAreaLabel = "Построение области";
constexpr std::string_view kSpanLabel = "Построение пролёта";

// Runs parallel to kRectanglePrompts: both are indexed by RectangleKind, so a kind that is added
// or moved must change in both at the same position.
constexpr std::array<std::string_view, kRectangleKindCount> kRectangleLabels = {
    "Балочная система (BS)", kAreaLabel, "Пол / Перекрытие (SB)", "Потолок", "Крыша",
    "Фундаментная плита", "Помещение (RM)", kAreaLabel, kAreaLabel, kAreaLabel, kAreaLabel,
    "Топоповерхность",
};

// Several kinds may share a prompt, as rows 2 and 5 do, yet each keeps its own row because the
// lookup goes by position.
constexpr std::array<std::string_view, kRectangleKindCount> kRectanglePrompts = {
    "Укажите два угла области.",
    "Укажите два угла области.",
    "Укажите первый угол перекрытия / плиты.",
    "Укажите первый угол потолка.",
    "Укажите первый угол двускатной крыши.",
    "Укажите первый угол перекрытия / плиты.",
    "Укажите первый угол помещения для расчёта площади и учёта в ведомости.",
    "Проём-шахта: укажите два угла области выреза.",
    "Проём по грани: укажите два угла выреза.",
    "Слуховое окно: укажите контур в плане.",
    "Формообразующий элемент: укажите два угла основания.",
    "Топоповерхность: укажите границы участка.",
};

// Indexed by LineKind. The rows with kSpanLabel hold the places of kinds without a special name;
// dropping one would shift every later label, so that a beam, for instance, would be repeated
// under the name of a truss.
constexpr std::array<std::string_view, kLineKindCount> kLineLabels = {
    "Стеновое ограждение", kSpanLabel, kSpanLabel, "Ограждение", "Лестница", "Пандус",
    "Балка (BM)", "Ферма", "Раскос (BR)", kSpanLabel, kSpanLabel, kSpanLabel, kSpanLabel,
    kSpanLabel, kSpanLabel, kSpanLabel, kSpanLabel, "Ось (GR)", "Опорная плоскость (RP)",
    kSpanLabel, kSpanLabel, "Воздуховод (DT)", "Гибкий воздуховод", "Труба (PI)",
    "Кабельный лоток (CT)", "Труба электропроводки (CN)",
};

// Indexed by SnapMode. The last row is the choice that turns snapping off, so it is a state and
// not a kind of point.
constexpr std::array<std::string_view, kSnapModeCount> kSnapModeNames = {
    "Конечная точка (SE)", "Середина (SM)",  "Пересечение (SI)",
    "Перпендикуляр (SP)",  "Ближайшая (SN)", "Привязки отключены (SO)",
};

// The label is shown on the ribbon and the extension goes into file names. Neither passes through
// tr, so both read the same in every language.
struct ExportNames {
  std::string_view label;
  std::string_view extension;
};
// Indexed by the value of ExportFormat, which is also the payload of an Export command: payload 5
// gives "DXF" and "dxf". Reordering the formats without these rows would write files under the
// wrong extension.
constexpr std::array<ExportNames, kExportFormatCount> kExportNames = {{
    {"GLB", "glb"},
    {"glTF", "gltf"},
    {"IFC4", "ifc"},
    {"OBJ", "obj"},
    {"STL", "stl"},
    {"DXF", "dxf"},
    {"SVG", "svg"},
    {"PDF", "pdf"},
    {"CSV", "csv"},
    {"JSON", "json"},
}};

// Reads a row by enum value or payload and falls back to row 0 when the index is past the end, so
// a malformed payload still yields a text. With the four comment rows, payload 9 gives the text of
// payload 0. The index is unsigned, so one comparison covers the whole range; the table must have
// at least one row.
template <typename Array>
std::string_view at_or_first(const Array& table, std::size_t index) {
  return index < table.size() ? table[index] : table[0];
}

}  // namespace

namespace command_texts {

// Returns a view of a string constant, which stays valid after the command is gone. The text is
// still Russian; Command::tooltip translates it.
std::string_view tooltip_source(const Command& command) {
  if (command.id == CommandId::Tool) {
    // The kind is tested along with the flag, because masking has a meaning for filled regions
    // alone.
    if (command.tool.kind == ToolKind::FilledRegion && command.tool.masking)
      return kMaskingRegionTooltip;
    return kToolTexts[command.tool.number() % kToolCount].tooltip;
  }
  // Must come before the general lookup, whose row for this command is an empty string.
  if (command.id == CommandId::Comments)
    return at_or_first(kCommentTooltips, command.payload);
  // Kept as a signed int so that an id between the tools and 42 gives a negative index, caught by
  // the next line, and does not wrap to a huge one. Export, number 74, reads row 32; an id of 5
  // would give -37 and fall back to the tooltip of the selection tool.
  const int index = static_cast<int>(command.id) - kFirstOtherCommand;
  if (index < 0 || index >= static_cast<int>(kCommandTooltips.size())) return kToolTexts[0].tooltip;
  return kCommandTooltips[static_cast<std::size_t>(index)];
}

// Decides which commands can be repeated: having a label is the test. Tools take it from their
// row, or from their kind for rectangles and lines; of the other commands only component placement
// and the spot elevation have one. A command added to the enum is not repeatable until it gets a
// case here.
std::optional<std::string_view> label_source(const Command& command) {
  switch (command.id) {
    case CommandId::Tool: {
      switch (command.tool.kind) {
        case ToolKind::Rectangle:
          return at_or_first(kRectangleLabels, static_cast<std::size_t>(command.tool.rectangle));
        case ToolKind::Line:
          return at_or_first(kLineLabels, static_cast<std::size_t>(command.tool.line));
        default: {
          const std::string_view label = kToolTexts[command.tool.number() % kToolCount].label;
          // The empty string is the table's mark for "not repeatable" and must not leave this
          // function, or a caller would see a label with no text.
          if (label.empty()) return std::nullopt;
          return label;
        }
      }
    }
    case CommandId::PlaceComponent: return at_or_first(kPlaceLabels, command.payload);
    // This is command 111. The spot elevation tool in row 26 has no label, so the two differ in
    // whether they can be repeated.
    case CommandId::SpotElevation: return "Высотная отметка (EL)";
    default: return std::nullopt;
  }
}

}  // namespace command_texts

// Translates on each call and stores nothing, so a change of language shows the next time the text
// is asked for.
std::string Command::tooltip() const {
  return std::string(tr(command_texts::tooltip_source(*this)));
}

std::optional<std::string> Command::label() const {
  const std::optional<std::string_view> source = command_texts::label_source(*this);
  // Nothing is passed on as nothing, so tr is called only with a real text.
  if (!source) return std::nullopt;
  return std::string(tr(*source));
}

// Gives the text that a Comments command with this action shows, without the need to build one.
std::string comment_command_tooltip(CommentCommand action) {
  return std::string(tr(at_or_first(kCommentTooltips, static_cast<std::size_t>(action))));
}

std::string rectangle_first_prompt(RectangleKind kind) {
  return std::string(tr(at_or_first(kRectanglePrompts, static_cast<std::size_t>(kind))));
}

std::string snap_mode_name(SnapMode mode) {
  return std::string(tr(at_or_first(kSnapModeNames, static_cast<std::size_t>(mode))));
}

// Does its own range check because at_or_first returns a row as a string view, while a row here is
// a pair. A value past the end is treated as the first format, GLB.
std::string_view export_format_extension(ExportFormat format) {
  const auto i = static_cast<std::size_t>(format);
  return i < kExportNames.size() ? kExportNames[i].extension : kExportNames[0].extension;
}

std::string_view export_format_label(ExportFormat format) {
  const auto i = static_cast<std::size_t>(format);
  return i < kExportNames.size() ? kExportNames[i].label : kExportNames[0].label;
}

// Tool numbers lie below 42 and command numbers from 42 up, so both enums can share one switch.
// Each count must match the rows of the table its choice indexes: 4 for Comments is the size of
// kCommentTooltips. Any number without a case counts as plain and has one form.
int command_variant_count(int number) {
  switch (number) {
    case static_cast<int>(ToolKind::FilledRegion): return 2;
    case static_cast<int>(ToolKind::Rectangle): return kRectangleKindCount;
    case static_cast<int>(ToolKind::Line): return kLineKindCount;
    case static_cast<int>(CommandId::PlaceComponent): return kParametricFamilyKindCount;
    case static_cast<int>(CommandId::Comments): return 4;
    case static_cast<int>(CommandId::Export): return kExportFormatCount;
    case static_cast<int>(CommandId::SetVisualStyle): return 4;
    case static_cast<int>(CommandId::SnapOverride): return kSnapModeCount;
    default: return 1;
  }
}

// The reverse of number(): below 42 the number is a tool kind, from 42 a command id. The variant
// is cast without a check, so callers should stay below command_variant_count(number). Number 28
// with variant 1 gives the masking region, and 42 with variant 3 places a structural column.
Command Command::from_number(int number, int variant) {
  if (number < kFirstOtherCommand) {
    const auto kind = static_cast<ToolKind>(number);
    switch (kind) {
      case ToolKind::FilledRegion: return of_tool(Tool::filled_region(variant != 0));
      case ToolKind::Rectangle:
        return of_tool(Tool::rectangle_of(static_cast<RectangleKind>(variant)));
      case ToolKind::Line: return of_tool(Tool::line_of(static_cast<LineKind>(variant)));
      default: return of_tool(kind);
    }
  }
  Command command = Command::of(static_cast<CommandId>(number));
  // A plain command ignores the variant and keeps payload 0. Otherwise number 50 with variant 3
  // would compare unequal to Command::of(Open3dView), since the payload takes part in the
  // comparison.
  if (command_variant_count(number) > 1) command.payload = static_cast<std::uint8_t>(variant);
  return command;
}

// Compares which tool it is, not how far its input has come: points, phase and started are left
// out. The variant fields count only for the kind that uses them, so a leftover rectangle value
// does not separate two wall tools.
bool Tool::eq(const Tool& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case ToolKind::FilledRegion: return masking == other.masking;
    case ToolKind::Rectangle: return rectangle == other.rectangle;
    case ToolKind::Line: return line == other.line;
    default: return true;
  }
}

// Drops the input of an unfinished operation but keeps the kind and its variant, so the same tool
// can start again from its first point.
void Tool::reset_input() {
  points.clear();
  phase = 0;
  started = false;
}

}  // namespace dorvek::commands
