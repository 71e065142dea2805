// The fixed captions of the built-in parameters that the properties palette
// shows under Revit's own Russian names, in a fixed row order: the row number
// is also the sort order of a group's rows, so constraints read base to top
// as they do in Revit.

#include <array>

#include "src/model/param_text/param_info.hpp"

namespace dorvek {
namespace {

using K = ParamValueKind;
// Two-letter aliases keep each table row on one line. ParamValueKind::None has no alias, and no
// row needs one: param_info copies the row's kind straight into its result without the fallback it
// applies to other parameters. A kind takes effect together with the way the value is stored.
// parse_param_input converts units for L and An just where a double is held, and refuses typed Ar
// and Vo values there. Yn accepts yes/no words just for a stored integer.
constexpr K L = K::Length, Ar = K::Area, Vo = K::Volume, An = K::Angle, Yn = K::YesNo,
            Tx = K::TextOrNumber;

// A row's position is its identity: builtin_caption hands it out and param_info stores it as
// builtin_row, so a row put in the middle renumbers all those after it, and the range comments
// with them. The size must match the list. With 89 declared and 88 written, the last row would be
// zero-filled, with an empty name that a lookup of an empty string would match. Captions repeat,
// as "Ширина" does in rows 32, 45, 46 and 50, so a row can't be found by caption. The third value
// is a group index for param_group_label.
constexpr std::array<BuiltinCaption, 88> kBuiltinCaptions{{
    // 0-9
    {"WALL_KEY_REF_PARAM", "Линия привязки", 0, Tx},
    {"WALL_BASE_CONSTRAINT", "Зависимость снизу", 0, Tx},
    {"WALL_BASE_OFFSET", "Смещение снизу", 0, L},
    {"WALL_BOTTOM_IS_ATTACHED", "Примыкание снизу", 0, Yn},
    {"WALL_BOTTOM_EXTENSION_DIST_PARAM", "Размер выступа снизу", 0, L},
    {"WALL_HEIGHT_TYPE", "Зависимость сверху", 0, Tx},
    {"WALL_USER_HEIGHT_PARAM", "Неприсоединенная высота", 0, L},
    {"WALL_TOP_OFFSET", "Смещение сверху", 0, L},
    {"WALL_TOP_IS_ATTACHED", "Примыкание сверху", 0, Yn},
    {"WALL_TOP_EXTENSION_DIST_PARAM", "Размер выступа сверху", 0, L},
    // 10-19
    {"WALL_ATTR_ROOM_BOUNDING", "Граница помещения", 0, Yn},
    {"RELATED_TO_MASS", "Связь с формообразующим элементом", 0, Yn},
    {"FLOOR_HEIGHTABOVELEVEL_PARAM", "Смещение от уровня", 0, L},
    {"CEILING_HEIGHTABOVELEVEL_PARAM", "Смещение от уровня", 0, L},
    {"BUILDINGPAD_HEIGHTABOVELEVEL_PARAM", "Смещение от уровня", 0, L},
    {"ROOF_LEVEL_OFFSET_PARAM", "Смещение от уровня", 0, L},
    {"ROOF_UPTO_LEVEL_OFFSET_PARAM", "Смещение среза", 0, L},
    {"FACEROOF_OFFSET_PARAM", "Смещение уровня", 0, L},
    {"STAIRS_BASE_OFFSET", "Смещение снизу", 0, L},
    {"STAIRS_TOP_OFFSET", "Смещение сверху", 0, L},
    // 20-30
    {"STAIRS_RAILING_HEIGHT_OFFSET", "Смещение снизу", 0, L},
    {"SWEEP_BASE_OFFSET", "Смещение по горизонтали", 0, L},
    {"SWEEP_BASE_VERT_OFFSET", "Смещение по вертикали", 0, L},
    {"PROFILE_ANGLE", "Угол", 0, An},
    {"INSTANCE_SILL_HEIGHT_PARAM", "Высота нижнего бруса", 0, L},
    {"INSTANCE_HEAD_HEIGHT_PARAM", "Высота верхнего бруса", 0, L},
    {"INSTANCE_ELEVATION_PARAM", "Отметка от уровня", 0, L},
    {"INSTANCE_FREE_HOST_OFFSET_PARAM", "Смещение от главной модели", 0, L},
    {"FAMILY_LEVEL_PARAM", "Уровень", 0, Tx},
    {"SCHEDULE_LEVEL_PARAM", "Уровень", 0, Tx},
    {"RBS_OFFSET_PARAM", "Отметка оси от уровня", 0, L},
    // 31-40
    {"WALL_CROSS_SECTION", "Положение стены", 1, Tx},
    {"WALL_ATTR_WIDTH_PARAM", "Ширина", 2, L},
    {"FUNCTION_PARAM", "Функция", 2, Tx},
    {"ROOF_RAFTER_OR_TRUSS_PARAM", "Привязка к грани", 2, Tx},
    {"ROOF_EAVE_CUT_PARAM", "Подрезка", 2, Tx},
    {"FASCIA_DEPTH_PARAM", "Ширина лобовой доски", 2, L},
    {"WALL_STRUCTURAL_SIGNIFICANT", "Несущие конструкции", 4, Yn},
    {"WALL_STRUCTURAL_USAGE_PARAM", "Использование в конструкции", 4, Tx},
    {"FLOOR_PARAM_IS_STRUCTURAL", "Несущие конструкции", 4, Yn},
    {"FLOOR_PARAM_SPAN_DIRECTION", "Направление пролетов", 4, An},
    // 41-52
    {"CURVE_ELEM_LENGTH", "Длина", 5, L},
    {"HOST_AREA_COMPUTED", "Площадь", 5, Ar},
    {"HOST_VOLUME_COMPUTED", "Объем", 5, Vo},
    {"ACTUAL_MAX_RIDGE_HEIGHT_PARAM", "Отметка конька", 5, L},
    {"STAIRS_ATTR_TREAD_WIDTH", "Ширина", 5, L},
    {"RBS_CURVE_WIDTH_PARAM", "Ширина", 5, L},
    {"RBS_CURVE_HEIGHT_PARAM", "Высота", 5, L},
    {"RBS_CURVE_DIAMETER_PARAM", "Диаметр", 5, L},
    {"RBS_PIPE_DIAMETER_PARAM", "Диаметр", 5, L},
    {"RBS_CABLETRAY_WIDTH_PARAM", "Ширина", 5, L},
    {"RBS_CABLETRAY_HEIGHT_PARAM", "Высота", 5, L},
    {"RBS_CONDUIT_DIAMETER_PARAM", "Диаметр", 5, L},
    // 53-64
    {"ALL_MODEL_IMAGE", "Изображение", 6, Tx},
    {"ALL_MODEL_INSTANCE_COMMENTS", "Комментарии", 6, Tx},
    {"ALL_MODEL_MARK", "Марка", 6, Tx},
    {"KEYNOTE_PARAM", "Ключевая пометка", 6, Tx},
    {"ALL_MODEL_MODEL", "Модель", 6, Tx},
    {"ALL_MODEL_MANUFACTURER", "Изготовитель", 6, Tx},
    {"ALL_MODEL_TYPE_COMMENTS", "Комментарии к типоразмеру", 6, Tx},
    {"ALL_MODEL_URL", "URL", 6, Tx},
    {"ALL_MODEL_DESCRIPTION", "Описание", 6, Tx},
    {"ALL_MODEL_COST", "Стоимость", 6, Tx},
    {"ALL_MODEL_TYPE_MARK", "Маркировка типоразмера", 6, Tx},
    {"DOOR_FIRE_RATING", "Огнестойкость", 6, Tx},
    // 65-73
    {"PHASE_CREATED", "Стадия возведения", 7, Tx},
    {"PHASE_DEMOLISHED", "Стадия сноса", 7, Tx},
    {"MATERIAL_ID_PARAM", "Материал", 8, Tx},
    {"DOOR_FRAME_MATERIAL", "Материал каркаса", 8, Tx},
    {"GENERIC_FINISH", "Отделка", 8, Tx},
    {"STAIRS_INST_UP_ARROW_ON", "Стрелка сверху", 9, Yn},
    {"STAIRS_INST_DOWN_ARROW_ON", "Стрелка снизу", 9, Yn},
    {"STAIRS_INST_ALWAYS_UP", "Показать стрелку вверх на всех видах", 9, Yn},
    {"RBS_FAMILY_CONTENT_ANNOTATION_DISPLAY", "Использовать масштаб аннотаций", 9, Yn},
    // 74-80
    {"STAIRS_INST_UP_LABEL_ON", "Метка сверху", 3, Yn},
    {"STAIRS_INST_UP_LABEL_TEXT", "Текст сверху", 3, Tx},
    {"STAIRS_INST_DOWN_LABEL_ON", "Метка снизу", 3, Yn},
    {"STAIRS_INST_DOWN_LABEL_TEXT", "Текст снизу", 3, Tx},
    {"RBS_ELEC_PANEL_TOTALLOAD_PARAM", "Установленная полная мощность", 10, Tx},
    {"RBS_ELEC_PANEL_TOTALESTLOAD_PARAM", "Расчетная нагрузка", 10, Tx},
    {"RBS_ELEC_CALC_COEFFICIENT_UTILIZATION", "Расчет коэффициента использования", 10, Yn},
    // 81-87
    {"IFC_EXPORT_ELEMENT", "Экспорт в IFC", 12, Tx},
    {"IFC_EXPORT_ELEMENT_AS", "Экспорт в IFC как", 12, Tx},
    {"IFC_EXPORT_PREDEFINEDTYPE", "Предварительно заданный тип IFC", 12, Tx},
    {"IFC_GUID", "IfcGUID", 12, Tx},
    {"IFC_EXPORT_ELEMENT_TYPE", "Экспорт типа в IFC", 12, Tx},
    {"IFC_EXPORT_ELEMENT_TYPE_AS", "Экспорт типа в IFC как", 12, Tx},
    {"IFC_EXPORT_PREDEFINEDTYPE_TYPE", "Предварительно заданный тип IFC", 12, Tx},
}};

}  // namespace

// Looks a name up by exact, case-sensitive comparison and returns its row number with a copy of
// the row. "FAMILY_LEVEL_PARAM" gives row 28, caption "Уровень", group 0 and the text kind. The
// copied string views point at string literals, so they stay valid for the life of the program.
// The caption comes back as Russian source text: param_info passes it through tr, and any other
// caller that shows it has to do the same.
std::optional<std::pair<std::size_t, BuiltinCaption>> builtin_caption(std::string_view name) {
  // The scan runs from the top and stops at the first match, so if a name were entered twice, the
  // later row would never be reached. The cost is at most 88 string comparisons per lookup.
  for (std::size_t row = 0; row < kBuiltinCaptions.size(); ++row)
    if (kBuiltinCaptions[row].name == name) return std::pair{row, kBuiltinCaptions[row]};
  // No row is an ordinary outcome. param_info then goes on to the document's definition and the
  // other sources of a caption.
  return std::nullopt;
}

}  // namespace dorvek
