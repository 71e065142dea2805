/*
 * Holds the table of standard project parameters and adds the missing ones to a model. The load
 * first collects the captions the model already has, then walks the table in order and skips each
 * caption it finds there. Rows added by one load are thus found by the next, which makes repeated
 * loads harmless. Captions serve as the identity here, so changing one in the table makes the next
 * load add it as a new parameter beside the old.
 */
#include "src/model/project_param_standard.hpp"

#include <set>
#include <string>
#include <vector>

#include "src/i18n/unicode_text.hpp"
#include "src/model/model_params.hpp"

namespace dorvek {
namespace {

constexpr std::string_view kNumberSpec = "autodesk.spec.aec:number-1.0.0";
constexpr std::string_view kBoolSpec = "autodesk.spec:spec.bool-1.0.0";

constexpr std::int64_t kTextGroup = -5000123;
constexpr std::int64_t kResultsGroup = -5000161;
constexpr std::int64_t kGeneralGroup = -5000173;
constexpr std::int64_t kDataGroup = -5000175;
constexpr std::int64_t kNoGroup = -1;

// Columns are caption, spec, group, walls-only flag and description. Row order is the order of
// adding, and the array size has to follow when a row is added or removed.
constexpr std::array<StandardParam, 23> kStandard{{
    {"Примечание", kTextSpec, kTextGroup, false, "Примечание к элементу для ведомостей"},
    {"Этаж", kTextSpec, kTextGroup, false, "Наименование этажа для спецификаций"},
    {"Тип стены", kTextSpec, kTextGroup, true, "Обозначение конструктивного типа стены"},
    {"Позиция в спецификации", kTextSpec, kTextGroup, false,
     "Позиция элемента в спецификации ГОСТ"},
    {"Позиция, стены", kTextSpec, kTextGroup, true, "Позиция стены в ведомости"},
    {"Наименование", kTextSpec, kTextGroup, false, "Наименование элемента для спецификации"},
    {"Об Этаж", kTextSpec, kResultsGroup, false, "Расчётный этаж элемента"},
    {"ID помещения", kTextSpec, kResultsGroup, false, "Идентификатор связанного помещения"},
    {"Группировка", kTextSpec, kResultsGroup, false, "Поле группировки в ведомостях"},
    {"Об Соответствие", kTextSpec, kResultsGroup, false, "Код соответствия BIM-требованиям"},
    {"Код основы", kTextSpec, kResultsGroup, false, "Классификационный код основы"},
    {"ADSK_Группирование", kTextSpec, kGeneralGroup, false, "ADSK: Группирование в спецификации"},
    {"Об Марка", kTextSpec, kDataGroup, false, "Общая марка элемента"},
    {"Об Огнестойкость", kTextSpec, kDataGroup, false, "Предел огнестойкости конструкции (REI/EI)"},
    {"Об Наименование экземпляра", kTextSpec, kDataGroup, false, "Наименование экземпляра для ВОР"},
    {"Об Группа", kTextSpec, kDataGroup, false, "Функциональная группа элемента"},
    {"ADSK_Примечание", kTextSpec, kDataGroup, false, "ADSK: Примечание"},
    {"ADSK_Позиция", kTextSpec, kDataGroup, false, "ADSK: Позиция по спецификации"},
    {"ADSK_Номер квартиры", kTextSpec, kDataGroup, false, "ADSK: Номер квартиры / блока"},
    {"ADSK_Этаж", kTextSpec, kDataGroup, false, "ADSK: Номер/имя этажа"},
    {"ADSK_Зона", kTextSpec, kDataGroup, false, "ADSK: Секция / зона здания"},
    {"Об Коэффициент", kNumberSpec, kDataGroup, false, "Расчётный коэффициент запаса / расхода"},
    {"Элемент АИ", kBoolSpec, kNoGroup, false,
     "Признак элемента авторского/архитектурного исполнения (Да/Нет)"},
}};

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const StandardParam> standard_project_params() { return kStandard; }

std::size_t load_adsk_standard(Model& model) {
  // Lower-cased captions of the definitions in the model, gathered before anything is added. Most
  // captions here are Cyrillic, which ASCII-only lowering would leave unchanged.
  std::set<std::string> present;
  for (const auto& [id, def] : parameter_definitions(model))
    present.insert(to_lower_unicode(def.caption));
  std::size_t added = 0;
  // An array of one, so that the walls-only case can be passed as a span just like the main
  // categories.
  static constexpr std::array<std::int64_t, 1> kWalls{kWallsCategory};
  for (const StandardParam& row : kStandard) {
    // The insert both tests and records the caption. A model that already has "этаж" skips the row
    // "Этаж" and, if no other caption matches, gets the remaining 22; "ADSK_Этаж" is a different
    // caption and is still added. The match ignores type and group, and the existing definition is
    // left as it is.
    if (!present.insert(to_lower_unicode(row.caption)).second) continue;
    // The two arrays differ in size and so in type; the explicit spans give both branches of the
    // conditional one type.
    const std::span<const std::int64_t> categories =
        row.walls_only ? std::span<const std::int64_t>(kWalls)
                       : std::span<const std::int64_t>(kMainParamCategories);
    add_project_parameter(model, row.caption, row.group_id, row.spec_type_id, categories, true,
                          row.description);
    ++added;
  }
  return added;
}

}  // namespace dorvek
