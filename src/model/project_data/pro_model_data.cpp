/*
 * Supplies the starting project data and converts it to and from JSON. Most default texts are
 * translated once, when the defaults are built, and then stored as plain strings, so a later
 * change of language leaves them as they are. Category labels and the slope unit are the
 * exceptions: they stay in Russian because they are looked up by that text.
 */
#include "src/model/project_data/pro_model_data.hpp"

#include "quelmar/base/check.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/document.hpp"
#include "src/model/project_data/project_data_codecs.hpp"

namespace dorvek {

// Defaulted here and not in the class, so the member-wise code belongs to this unit; a new field
// needs no change in these five.
ProModelData::ProModelData(const ProModelData& other) = default;
ProModelData::ProModelData(ProModelData&& other) noexcept = default;
ProModelData& ProModelData::operator=(const ProModelData& other) = default;
ProModelData& ProModelData::operator=(ProModelData&& other) noexcept = default;
ProModelData::~ProModelData() = default;

namespace {
std::string translated(std::string_view key) { return std::string(tr(key)); }
}  // namespace

std::vector<ViewFilterRule> default_view_filters() {
  // The categories stay the Russian labels of the static table: a translated
  // text would read back through the category table as "Прочее" in any other
  // language.
  std::vector<ViewFilterRule> rules(2);
  rules[0].name = translated("Без марки (контроль)");
  // Both rules start switched off.
  rules[0].enabled = false;
  rules[0].category = std::string_view("Двери");
  rules[0].param_label = translated("Марка");
  rules[0].op = FilterOp::IsEmpty;
  rules[0].hide = false;
  rules[0].color = RgbColor{220, 38, 38};
  rules[1].name = translated("Скрыть топографию и озеленение");
  rules[1].enabled = false;
  rules[1].category = std::string_view("Топография");
  rules[1].param_label = translated("Категория");
  rules[1].op = FilterOp::Contains;
  // In Russian this is the beginning of "Топография", so the condition is Contains and not Equals.
  rules[1].value = translated("Топо");
  rules[1].hide = true;
  return rules;
}

// Values are kept as text, which preserves forms such as "0.000". The wall's 540 is the sum in its
// description, 520 + 20.
std::vector<GlobalParam> default_global_params() {
  return {
      {translated("Высота_типового_этажа"), "3300", translated("мм"),
       translated("Стандартный шаг уровней")},
      {translated("Толщина_наружной_стены"), "540", translated("мм"),
       translated("Кирпич 520 + штукатурка 20")},
      {translated("Отметка_чистого_пола_1эт"), "0.000", translated("м"),
       translated("Относительная отметка ±0.000")},
  };
}

ProProjectUnits ProProjectUnits::defaults() {
  // The slope unit stays the source text that slope_unit_label compares with.
  return {translated("м²"), translated("м³"), translated("Градусы (°)"), "Проценты (%)", 1};
}

std::string_view slope_unit_label(std::string_view stored) {
  for (std::string_view known : {"Градусы (°)", "Промилле (‰)", "Отношение (1:N)"}) {
    if (stored == known) return tr(known);
  }
  // Anything not matched above is shown as percent, including an empty or already translated text.
  return tr("Проценты (%)");
}

// The values go by position. The empty ones are the name, client, address and gip.
ProProjectInfo ProProjectInfo::defaults() {
  return {translated("Проектное бюро"),
          {},
          "001-2026",
          {},
          {},
          translated("Рабочая документация (РД)"),
          "2026",
          {}};
}

ProModelData ProModelData::defaults() {
  // Members not assigned below, such as the category colours and sheet formats, keep their initial
  // state.
  ProModelData data;
  data.filters = default_view_filters();
  data.global_params = default_global_params();
  data.units = ProProjectUnits::defaults();
  data.project_info = ProProjectInfo::defaults();
  return data;
}

std::string write_pro_model_data(const ProModelData& data) {
  std::string text;
  json::JsonWriter w(text, json::JsonLayout::Compact);
  json::write_json(w, data);
  // Only a non-finite number can refuse, and the one float member writes
  // null instead.
  const auto done = w.finish();
  QUELMAR_CHECK(done.has_value(), "project data refused by the JSON writer");
  return text;
}

json::JsonResult<ProModelData> read_pro_model_data(std::string_view text) {
  return json::parse<ProModelData>(text);
}

ViewFilterDialogState default_view_state() {
  ViewFilterDialogState state;
  state.filters = default_view_filters();
  // The same label the first default rule uses.
  state.new_param_label = translated("Марка");
  return state;
}

}  // namespace dorvek
