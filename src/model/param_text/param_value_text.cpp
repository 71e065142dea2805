/*
 * Turns a stored value into the text shown on screen. format_param_value looks at the parameter
 * first, at phases and then at integers that match an enumeration option, and hands the rest to
 * format_value_by_kind. That one goes by the stored alternative and, for doubles and integers, by
 * the kind. Names come from the model, which is not changed.
 */
#include "src/model/param_text/param_value_text.hpp"

#include <cstdio>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek {
namespace {

// The largest finite double has 309 digits before the point; with a sign, the point and four
// decimals it still fits into 400 characters.
std::string fixed(double value, int decimals) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

}  // namespace

std::string format_value_by_kind(const ParamValue& value, ParamValueKind kind, const Model& model) {
  if (const auto* d = std::get_if<ParamValue::Double>(&value.value)) {
    switch (kind) {
      case ParamValueKind::Length: return fixed(d->value * 304.8, 1);
      case ParamValueKind::Area: return tr_format("{0} м²", fixed(d->value * 0.09290304, 3));
      case ParamValueKind::Volume: return tr_format("{0} м³", fixed(d->value * 0.028316846592, 3));
      case ParamValueKind::Angle: return fixed(d->value * 57.29577951308232, 2) + "°";
      default: return fixed(d->value, 4);
    }
  }
  if (const auto* i = std::get_if<ParamValue::Int>(&value.value)) {
    if (kind == ParamValueKind::YesNo) return std::string(i->value == 0 ? tr("Нет") : tr("Да"));
    return std::to_string(i->value);
  }
  if (const auto* t = std::get_if<ParamValue::Text>(&value.value)) return t->value;
  // Relies on Id being the one alternative left: std::get throws for any other, so a new
  // alternative must be tested above.
  const std::int64_t id = std::get<ParamValue::Id>(value.value).value;
  if (id == -1) return std::string(tr("<нет>"));
  if (auto name = model.name_of(id)) return std::move(*name);
  return "#" + std::to_string(id);
}

std::string format_param_value(std::int64_t param, const ParamValue& value, ParamValueKind kind,
                               const Model& model) {
  if (param == kPhaseCreatedParam || param == kPhaseDemolishedParam) {
    if (const auto* i = std::get_if<ParamValue::Int>(&value.value))
      return phase_name(model, i->value);
    if (const auto* id = std::get_if<ParamValue::Id>(&value.value))
      return phase_name(model, id->value);
    if (const auto* t = std::get_if<ParamValue::Text>(&value.value)) {
      // Blank text counts as no phase; other text is returned untrimmed.
      if (!trim_unicode_whitespace(t->value).empty()) return t->value;
    }
    return std::string(tr("Нет"));
  }
  if (const auto* i = std::get_if<ParamValue::Int>(&value.value)) {
    for (const EnumOption& option : enum_param_options(param))
      if (option.value == i->value) return std::string(tr(option.label));
  }
  return format_value_by_kind(value, kind, model);
}

}  // namespace dorvek
