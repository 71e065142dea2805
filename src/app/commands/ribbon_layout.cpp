/*
 * Holds the ribbon's content as one table per tab and turns it into titled panels ready for
 * drawing. tab_buttons gives a flat list of buttons, ribbon_source puts the select button in front
 * of it, and build_ribbon cuts that list into panels where the title changes and translates the
 * texts. The texts stay in Russian until that last step because they double as the keys of the
 * translation lookup. No panels are kept between calls, so a call made after a change of language
 * gives texts in the new one. Row order in the tables is the order on screen.
 */
#include "src/app/commands/ribbon_layout.hpp"

#include <array>

#include "src/i18n/tr.hpp"

namespace dorvek::commands {
namespace {

using K = ToolKind;
using R = RectangleKind;
using L = LineKind;
using F = ParametricFamilyKind;

// An unchecked cast: the number has to be the value of an existing Icon enumerator, and the
// compiler will not notice a wrong one. Renumbering Icon would silently change the pictures here;
// the layout test pins one case, 8 being Icon::Floor.
Icon icon(int number) { return static_cast<Icon>(number); }
Command tool(K kind) { return Command::of_tool(kind); }
// The rectangle kind travels inside the Tool, so buttons such as floor and roof share one way of
// drawing yet stay different commands. That difference is what lets the floor button be
// highlighted while the roof button is not.
Command rect(R kind) { return Command::of_tool(Tool::rectangle_of(kind)); }
Command line(L kind) { return Command::of_tool(Tool::line_of(kind)); }
Command region(bool masking) { return Command::of_tool(Tool::filled_region(masking)); }
// Placing is told apart by family kind: door, window and component buttons start the same sort of
// action, each with its own family.
Command place(F kind) { return Command::place(kind); }
Command cmd(CommandId id) { return Command::of(id); }

// Entry i must hold the tab whose enum value is i, as the layout test checks, so a new tab needs
// the enum, kRibbonTabCount and this table changed together. An entry too many does not compile,
// but one too few does: the last element would then be value-initialized, that is Architecture
// with an empty name. The names are also keys into the main translation table, so rewording one
// needs its row there changed too.
constexpr std::array<RibbonTabName, kRibbonTabCount> kTabNames = {{
    {RibbonTab::Architecture, "Архитектура"},
    {RibbonTab::Comments, "Комментирование"},
    {RibbonTab::Structure, "Конструкция"},
    {RibbonTab::Steel, "Сталь"},
    {RibbonTab::Precast, "Сборные элементы"},
    {RibbonTab::Systems, "Системы"},
    {RibbonTab::Insert, "Вставить"},
    {RibbonTab::Annotate, "Аннотации"},
    {RibbonTab::Analyze, "Анализ"},
    {RibbonTab::MassingSite, "Формы и генплан"},
    {RibbonTab::Collaborate, "Совместная работа"},
    {RibbonTab::View, "Вид"},
    {RibbonTab::Manage, "Управление"},
    {RibbonTab::Plugins, "Плагины"},
    {RibbonTab::Modify, "Изменить"},
}};

// The one panel title shown as it stands in every language.
constexpr std::string_view kUntranslatedPanel = "Revit Server";

// The tab's own buttons in display order; consecutive buttons of one panel
// title make one panel.
std::vector<RibbonSourceButton> tab_buttons(RibbonTab tab) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a tab added to RibbonTab without a list here.
  switch (tab) {
    // Rows of one panel have to stay next to each other: the first twelve make "Строительство",
    // and a row of it moved further down would open a second panel with the same title. The "\n"
    // belongs to the translation key, so moving a line break needs the matching table row changed
    // as well. Two buttons may run one command, as the room and area tags both start LiveTag; a
    // command therefore does not identify a button.
    case RibbonTab::Architecture:
      return {
          {"Строительство", "Стена", icon(1), tool(K::Wall)},
          {"Строительство", "Дверь", icon(2), place(F::Door)},
          {"Строительство", "Окно", icon(3), place(F::Window)},
          {"Строительство", "Дверь/окно\nпо образцу", icon(44), tool(K::CopyHostedOpening)},
          {"Строительство", "Компонент", icon(4), place(F::Component)},
          {"Строительство", "Колонна", icon(5), place(F::ArchitecturalColumn)},
          {"Строительство", "Крыша", icon(6), rect(R::Roof)},
          {"Строительство", "Потолок", icon(7), rect(R::Ceiling)},
          {"Строительство", "Пол/\nПерекрытие", icon(8), rect(R::Floor)},
          {"Строительство", "Стеновое\nограждение", icon(9), line(L::CurtainWall)},
          {"Строительство", "Схема разрезки\nстены", icon(9), line(L::CurtainGrid)},
          {"Строительство", "Импост", icon(5), line(L::Mullion)},
          {"Движение", "Ограждение", icon(11), line(L::Railing)},
          {"Движение", "Пандус", icon(75), line(L::Ramp)},
          {"Движение", "Лестница", icon(10), line(L::Stair)},
          {"Модель", "Текст\nмодели", icon(33), tool(K::ModelText)},
          {"Модель", "Линия\nмодели", icon(19), tool(K::ModelLine)},
          {"Модель", "Группа\nмодели", icon(42), cmd(CommandId::CreateGroup)},
          {"Помещения и зоны", "Помещение", icon(12), rect(R::Room)},
          {"Помещения и зоны", "Разделитель\nпомещений", icon(12), line(L::RoomSeparator)},
          {"Помещения и зоны", "Марка\nпомещения", icon(34), tool(K::LiveTag)},
          {"Помещения и зоны", "Зона", icon(12), tool(K::AreaMeasure)},
          {"Помещения и зоны", "Границы\nзон", icon(12), line(L::AreaBoundary)},
          {"Помещения и зоны", "Марка\nзоны", icon(34), tool(K::LiveTag)},
          {"Проем", "По\nграни", icon(44), rect(R::FaceOpening)},
          {"Проем", "Шахта", icon(44), rect(R::ShaftOpening)},
          {"Проем", "Стена", icon(44), line(L::WallOpening)},
          {"Проем", "По\nвертикали", icon(44), rect(R::ShaftOpening)},
          {"Проем", "Слуховое\nокно", icon(6), rect(R::Dormer)},
          {"Основа", "Уровень", icon(13), cmd(CommandId::Levels)},
          {"Основа", "Ось", icon(14), line(L::Grid)},
          {"Рабочая плоскость", "Задать", icon(45), cmd(CommandId::WorkPlane)},
          {"Рабочая плоскость", "Показать", icon(45), cmd(CommandId::ToggleWorkPlaneGrid)},
          {"Рабочая плоскость", "Опорная\nплоскость", icon(45), line(L::ReferencePlane)},
          {"Рабочая плоскость", "Просмотр", icon(20), cmd(CommandId::OpenFloorPlan)},
      };
    // These buttons carry a CommentCommand wrapped by Command::comments, not a tool or a
    // CommandId, so the short helpers above do not serve them.
    case RibbonTab::Comments:
      return {
          {"Замечания", "Чат модели", icon(33), Command::comments(CommentCommand::OpenPanel)},
          {"Привязка", "Выделение", icon(34), Command::comments(CommentCommand::AnchorToSelection)},
          {"Привязка", "Точка / область", icon(95), Command::comments(CommentCommand::PickPointOrArea)},
          {"Привязка", "Границы 3D", icon(22), Command::comments(CommentCommand::AnchorToViewBounds)},
      };
    // Several rows repeat the architecture tab with the same command, such as the wall, the floor,
    // levels and grid lines; a change to one of them usually belongs in both lists. Equal labels
    // do not mean equal commands, though: "Колонна" places a structural column here and an
    // architectural one there, and "Стена" under "Фундамент" draws a wall foundation.
    case RibbonTab::Structure:
      return {
          {"Конструкция", "Балка", icon(43), line(L::Beam)},
          {"Конструкция", "Стена", icon(1), tool(K::Wall)},
          {"Конструкция", "Колонна", icon(5), place(F::StructuralColumn)},
          {"Конструкция", "Пол/\nПерекрытие", icon(8), rect(R::Floor)},
          {"Конструкция", "Ферма", icon(53), line(L::Truss)},
          {"Конструкция", "Раскос", icon(54), line(L::Brace)},
          {"Конструкция", "Балочная\nсистема", icon(55), rect(R::BeamSystem)},
          {"Соединение", "Соединение", icon(58), line(L::SteelConnection)},
          {"Соединение", "Автоматизация\nсоединений", icon(58), cmd(CommandId::AutoConnections)},
          {"Фундамент", "Отдельный", icon(8), place(F::Footing)},
          {"Фундамент", "Стена", icon(1), line(L::WallFoundation)},
          {"Фундамент", "Плита", icon(8), rect(R::FoundationSlab)},
          {"Армирование", "Арматурный\nстержень", icon(56), line(L::Rebar)},
          {"Армирование", "Распределенная", icon(57), rect(R::AreaReinforcement)},
          {"Армирование", "По\nтраектории", icon(56), line(L::PathReinforcement)},
          {"Модель", "Текст\nмодели", icon(33), tool(K::ModelText)},
          {"Модель", "Линия\nмодели", icon(19), tool(K::ModelLine)},
          {"Модель", "Группа\nмодели", icon(42), cmd(CommandId::CreateGroup)},
          {"Основа", "Уровень", icon(13), cmd(CommandId::Levels)},
          {"Основа", "Ось", icon(14), line(L::Grid)},
          {"Рабочая плоскость", "Задать", icon(45), cmd(CommandId::WorkPlane)},
          {"Рабочая плоскость", "Показать", icon(45), cmd(CommandId::ToggleWorkPlaneGrid)},
          {"Рабочая плоскость", "Опорная\nплоскость", icon(45), line(L::ReferencePlane)},
          {"Рабочая плоскость", "Просмотр", icon(20), cmd(CommandId::OpenFloorPlan)},
      };
    // All four rows share one title, so the built tab has two panels: the selection panel and this
    // one. The layout test expects exactly that here and on the precast and plug-in tabs, and a
    // second title would have to be reflected there.
    case RibbonTab::Steel:
      return {
          {"Соединения стали", "Соединение", icon(58), line(L::SteelConnection)},
          {"Соединения стали", "Пластина", icon(59), line(L::Plate)},
          {"Соединения стали", "Болты", icon(60), line(L::Bolts)},
          {"Соединения стали", "Сварка", icon(61), line(L::Weld)},
      };
    case RibbonTab::Precast:
      return {
          {"Сборные элементы", "Сегментирование", icon(42), tool(K::SplitIntoPanels)},
          {"Сборные элементы", "Армирование", icon(57), tool(K::PanelRebarMesh)},
      };
    // Runs such as ducts, pipes and cable trays are drawn as lines, while the devices on them are
    // placed as family instances; hence the mix of line and place within one panel.
    case RibbonTab::Systems:
      return {
          {"ОВК", "Воздуховод", icon(62), line(L::Duct)},
          {"ОВК", "Гибкий\nвоздуховод", icon(63), line(L::FlexDuct)},
          {"ОВК", "Воздухо-\nраспределитель", icon(64), place(F::AirTerminal)},
          {"Трубопроводы", "Труба", icon(65), line(L::Pipe)},
          {"Трубопроводы", "Сантехнический\nприбор", icon(66), place(F::PlumbingFixture)},
          {"Электросети", "Кабельный\nлоток", icon(67), line(L::CableTray)},
          {"Электросети", "Труба\nэлектропроводки", icon(68), line(L::Conduit)},
          {"Электросети", "Осветительный\nприбор", icon(69), place(F::LightingFixture)},
      };
    // The export rows pass false for translated, so their labels are shown as written and need no
    // row in the translation table. The flag covers the button text alone: the title "Экспорт" is
    // still translated. Keep this panel last, since the layout test finds it as the back of the
    // list. Two rows may share a title only if they are adjacent, which is why opening a model has
    // its own panel before the exports.
    case RibbonTab::Insert:
      return {
          {"Импорт BIM и 3D", "Импорт\nIFC", icon(70), cmd(CommandId::ImportIfc)},
          {"Импорт BIM и 3D", "Геометрия\nиз RVT", icon(70), cmd(CommandId::ImportRvtGeometry)},
          {"Импорт BIM и 3D", "Связанные файлы Revit", icon(41), cmd(CommandId::LinkedFiles)},
          {"Импорт BIM и 3D", "3D-модель\nOBJ/STL/GLB", icon(90), cmd(CommandId::ImportMesh)},
          {"Импорт BIM и 3D", "Облако\nточек", icon(29), cmd(CommandId::PointClouds)},
          {"Чертёж", "Чертёж\nDXF", icon(71), cmd(CommandId::ImportDxf)},
          {"Типы проекта", "Разместить\nкомпонент", icon(30), place(F::Component)},
          {"Открыть", "Открыть\nRVT / IFC", icon(24), cmd(CommandId::OpenModel)},
          {"Экспорт", "GLB", icon(90), Command::export_to(ExportFormat::Glb), false},
          {"Экспорт", "glTF", icon(90), Command::export_to(ExportFormat::Gltf), false},
          {"Экспорт", "IFC4", icon(90), Command::export_to(ExportFormat::Ifc), false},
          {"Экспорт", "OBJ", icon(90), Command::export_to(ExportFormat::Obj), false},
          {"Экспорт", "STL", icon(90), Command::export_to(ExportFormat::Stl), false},
          {"Экспорт", "DXF", icon(90), Command::export_to(ExportFormat::Dxf), false},
          {"Экспорт", "SVG", icon(90), Command::export_to(ExportFormat::Svg), false},
          {"Экспорт", "PDF", icon(38), Command::export_to(ExportFormat::Pdf), false},
          {"Экспорт", "CSV", icon(37), Command::export_to(ExportFormat::Csv), false},
          {"Экспорт", "JSON", icon(31), Command::export_to(ExportFormat::Json), false},
          {"Экспорт", "3D HTML", icon(92), cmd(CommandId::ExportHtml), false},
      };
    // Two capitals in parentheses, such as "(DI)" or "(TX)", are a shortcut code, and the layout
    // test looks it up and compares its command with the one on the button. A code may therefore
    // be written here only when it starts this same command; the spot elevation button is the one
    // exception the test admits. The argument of region tells the two area buttons apart: false
    // gives the filled region, true the masking one.
    case RibbonTab::Annotate:
      return {
          {"Размер", "Параллельный\n(DI)", icon(32), tool(K::ParallelDimension)},
          {"Размер", "Линейный", icon(32), tool(K::LinearDimension)},
          {"Размер", "Угловой", icon(72), tool(K::AngularDimension)},
          {"Размер", "Радиальный", icon(73), tool(K::RadialDimension)},
          {"Размер", "Высотная\nотметка (EL)", icon(13), tool(K::SpotElevation)},
          {"Размер", "Уклон\nв точке", icon(75), tool(K::SpotSlope)},
          {"Подробно", "Линия\nдетализации", icon(19), tool(K::DetailLine)},
          {"Подробно", "Цветовая\nобласть", icon(86), region(false)},
          {"Подробно", "Область\nмаскировки", icon(39), region(true)},
          {"Подробно", "Облако\nизменений", icon(29), tool(K::RevisionCloud)},
          {"Подробно", "Утеплитель", icon(56), tool(K::Insulation)},
          {"Подробно", "Стрелка\nсевера", icon(49), tool(K::NorthArrow)},
          {"Подробно", "Площадь", icon(44), tool(K::AreaMeasure)},
          {"Текст", "Текст\n(TX)", icon(33), tool(K::TextNote)},
          {"Текст", "Найти /\nзаменить (FR)", icon(95), cmd(CommandId::FindReplace)},
          {"Марка", "Живая марка\n(TG)", icon(34), tool(K::LiveTag)},
          {"Марка", "Марка всех\nэлементов", icon(34), cmd(CommandId::TagAll)},
          {"Измерение", "Измерить", icon(19), tool(K::Measure)},
      };
    // The clash button is repeated on the collaboration tab with the same command and the same
    // label, so both use one translation row.
    case RibbonTab::Analyze:
      return {
          {"Энергомоделирование", "Энерго-\nанализ", icon(52), cmd(CommandId::EnergyAnalysis)},
          {"Проверка", "Коллизии", icon(74), cmd(CommandId::ClashDetection)},
      };
    case RibbonTab::MassingSite:
      return {
          {"Концептуальные формы", "Формообразующий\nэлемент", icon(83), rect(R::MassForm)},
          {"Генплан", "Топоповерхность", icon(84), rect(R::Toposurface)},
          {"Генплан", "Компонент\nгенплана", icon(85), place(F::SiteComponent)},
      };
    // The server panel is exempt from translation twice, by different means: its title through the
    // comparison with kUntranslatedPanel in build_ribbon, its button text through the false at the
    // end of the row. Changing the title here without that constant would send it to the
    // translation lookup. The layout test reads this panel at index 2, after the selection panel
    // and "Проект".
    case RibbonTab::Collaborate:
      return {
          {"Проект", "Сохранить\nисходный RVT", icon(25), cmd(CommandId::SaveRvt)},
          {"Revit Server", "Revit\nServer", icon(29), cmd(CommandId::RevitServer), false},
          {"Координация", "Категории\nвида", icon(91), cmd(CommandId::VisibilityGraphics)},
          {"Координация", "Коллизии", icon(74), cmd(CommandId::ClashDetection)},
          {"Координация", "Передать вид\nв HTML", icon(92), cmd(CommandId::ExportHtml)},
      };
    // Section, callout, elevation and camera are tools, while opening a plan, a schedule or the 3D
    // view goes by CommandId. The helper chosen for a row decides which kind of command the button
    // carries, even among neighbours in one panel.
    case RibbonTab::View:
      return {
          {"Графика", "Видимость/\nграфика", icon(86), cmd(CommandId::VisibilityGraphics)},
          {"Графика", "Шаблоны\nвидов", icon(86), cmd(CommandId::ViewTemplates)},
          {"Графика", "Тонкие\nлинии", icon(47), cmd(CommandId::ThinLines)},
          {"Графика", "Визуальный\nстиль", icon(40), cmd(CommandId::CycleVisualStyle)},
          {"Создание", "3D\nвид", icon(20), cmd(CommandId::Open3dView)},
          {"Создание", "3D\nкамера", icon(20), tool(K::Camera)},
          {"Создание", "Разрез", icon(48), tool(K::Section)},
          {"Создание", "Фрагмент\n(Callout)", icon(44), tool(K::Callout)},
          {"Создание", "Фасад", icon(49), tool(K::Elevation)},
          {"Создание", "План\nэтажа", icon(21), cmd(CommandId::OpenFloorPlan)},
          {"Создание", "Ведомости", icon(37), cmd(CommandId::OpenCategorySchedule)},
          {"Создание", "Легенды", icon(50), cmd(CommandId::ModelLegend)},
          {"Компоновка листа", "Лист", icon(38), cmd(CommandId::SheetFromView)},
          {"Границы", "Границы\n3D вида", icon(22), cmd(CommandId::ToggleSectionBox)},
          {"Окна", "Закрыть\nнеактивные", icon(89), cmd(CommandId::CloseInactiveViews)},
          {"Окна", "Показать\nвсё", icon(36), cmd(CommandId::ZoomToFit)},
      };
    // "Сведения о проекте" is a panel title that may have its translation in the category table
    // instead of the main one; build_ribbon's title lookup allows for that. Button texts get no
    // such second table in the layout test, so the label below it, which has a line break, needs
    // its own row in the main table. The snap and shortcut buttons also react while no model is
    // open, unlike the others of this tab.
    case RibbonTab::Manage:
      return {
          {"Параметры", "Материалы", icon(98), cmd(CommandId::Materials)},
          {"Параметры", "Стили\nобъектов", icon(86), cmd(CommandId::ObjectStyles)},
          {"Параметры", "Привязки\n(Snaps)", icon(19), cmd(CommandId::SnapSettings)},
          {"Параметры", "Параметры\nпроекта", icon(93), cmd(CommandId::ProjectParameters)},
          {"Параметры", "Глобальные\nпараметры", icon(93), cmd(CommandId::GlobalParameters)},
          {"Параметры", "Единицы\n(UN)", icon(19), cmd(CommandId::ProjectUnits)},
          {"Параметры", "Горячие\nклавиши (KS)", icon(31), cmd(CommandId::KeyboardShortcuts)},
          {"Стадии", "Стадии", icon(21), cmd(CommandId::Phases)},
          {"Сведения о проекте", "Сведения о\nпроекте", icon(94), cmd(CommandId::ProjectInformation)},
          {"Сведения о проекте", "О модели", icon(31), cmd(CommandId::ModelSummary)},
          {"Сведения о проекте", "Очистить\nнеиспользуемое", icon(18), cmd(CommandId::PurgeUnused)},
          {"Запросы", "Выбор\nпо коду", icon(95), cmd(CommandId::SelectById)},
          {"Запросы", "Коды\nвыбранных", icon(96), cmd(CommandId::ShowSelectionIds)},
      };
    case RibbonTab::Plugins:
      return {
          {"Внешние", "Менеджер\nплагинов", icon(4), cmd(CommandId::PluginManager)},
          {"Внешние", "Аудит и\nдубликаты", icon(97), cmd(CommandId::ModelAudit)},
      };
    // The closing "Выбор" panel bears the same title as the selection panel in front. They stay
    // two panels because other titles lie between them, and grouping looks no further back than
    // the previous row. The layout test expects this panel to be last and to hold its two buttons,
    // the filter first.
    case RibbonTab::Modify:
      return {
          {"Свойства", "Свойства\nтипа", icon(30), cmd(CommandId::TypeProperties)},
          {"Свойства", "Копировать\nтип", icon(40), tool(K::MatchType)},
          {"Изменить", "Переместить", icon(15), tool(K::Move)},
          {"Изменить", "Копировать", icon(16), tool(K::Copy)},
          {"Изменить", "Копировать стену\nс проёмом", icon(16), tool(K::CopyWallWithOpening)},
          {"Изменить", "Повернуть", icon(17), tool(K::Rotate)},
          {"Изменить", "Зеркально", icon(76), tool(K::Mirror)},
          {"Изменить", "Массив", icon(77), tool(K::Array)},
          {"Изменить", "Смещение", icon(1), tool(K::OffsetWall)},
          {"Изменить", "Выровнять", icon(78), tool(K::Align)},
          {"Изменить", "Связь с осью", icon(78), cmd(CommandId::WallGridLock)},
          {"Изменить", "Разделить", icon(79), tool(K::SplitWall)},
          {"Изменить", "Обрезать/\nУгол", icon(80), tool(K::TrimToCorner)},
          {"Изменить", "Закрепить", icon(81), cmd(CommandId::Pin)},
          {"Изменить", "Открепить", icon(82), cmd(CommandId::Unpin)},
          {"Изменить", "Удалить", icon(18), cmd(CommandId::Delete)},
          {"Вид", "Скрыть\nв виде", icon(39), cmd(CommandId::HideInView)},
          {"Вид", "Изолировать", icon(87), cmd(CommandId::IsolateInView)},
          {"Вид", "Показать\nскрытое", icon(88), cmd(CommandId::RevealHidden)},
          {"Измерение", "Измерить", icon(19), tool(K::Measure)},
          {"Выбор", "Фильтр", icon(42), cmd(CommandId::SelectionFilter)},
          {"Выбор", "Границы\nвыбора", icon(22), cmd(CommandId::SectionBoxToSelection)},
      };
  }
  // Reached only by a value that is no enumerator, for example one cast from a number out of
  // range. The tab then has no rows of its own, and build_ribbon returns the selection panel
  // alone.
  return {};
}

}  // namespace

// The span refers to a constexpr array of static lifetime whose names are string literals, so
// callers may keep it, and the views in it, for as long as the program runs.
std::span<const RibbonTabName> ribbon_tab_names() { return kTabNames; }

// Returns a fresh list that the caller owns and may move from, as build_ribbon does with the
// commands. The string views in it point at literals and so outlive the list.
std::vector<RibbonSourceButton> ribbon_source(RibbonTab tab) {
  std::vector<RibbonSourceButton> buttons = tab_buttons(tab);
  // The select button goes in here so that no tab can lack it and the tables need not repeat it.
  // It must come first: build_ribbon treats whatever row comes first as the selection panel.
  buttons.insert(buttons.begin(), {"Выбор", "Изменить", Icon::Select, tool(K::Select)});
  return buttons;
}

// One pass over the rows, opening a panel when the title differs from the previous row's and
// adding the button to the last panel. For the steel tab, five rows (select and four connections)
// give two panels of one and four buttons.
std::vector<RibbonPanel> build_ribbon(RibbonTab tab) {
  std::vector<RibbonPanel> panels;
  // Holds the untranslated title of the panel being filled. Comparing source titles keeps the
  // grouping the same in every language, even where two titles happen to translate alike.
  std::string_view current;
  // The temporary vector lives until the loop ends, and the reference is not const so that each
  // command can be moved out.
  for (RibbonSourceButton& b : ribbon_source(tab)) {
    // The selection panel holds its one button, whatever title follows.
    const bool new_panel = panels.empty() || b.panel != current || panels.size() == 1;
    // The first row opens a panel because the list is empty, the second because exactly one panel
    // exists. From the third row on there are at least two panels, and the title alone decides.
    if (new_panel) {
      // Has to be updated with each panel opened, or the next row of the same title would open
      // another one. tr_text takes a C string, hence the std::string made from the view; that
      // temporary lasts until the result has been copied into the panel's title.
      current = b.panel;
      // A panel may be named as a building category is ("Сведения о
      // проекте"): the category table is searched too.
      panels.push_back({b.panel == kUntranslatedPanel
                            ? std::string(b.panel)
                            : std::string(tr_text(std::string(b.panel).c_str())),
                        {}});
    }
    // A row that opens a panel also falls through to here, so no panel is left without a button.
    // The text is copied into a std::string of its own, and the command is moved last, after which
    // the row is not read again.
    panels.back().buttons.push_back(
        {b.translated ? std::string(tr(b.text)) : std::string(b.text), b.icon, std::move(b.command)});
  }
  return panels;
}

}  // namespace dorvek::commands
