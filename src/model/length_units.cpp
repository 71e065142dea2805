/*
 * Turns lengths in millimetres and errors from other modules into translated text for the user.
 * format_length chooses factor, decimals and pattern by unit, prints the number itself and only
 * then fills the pattern, so a translation can change the words around the digits but not the
 * digits. The functions share no state.
 */
#include "src/model/length_units.hpp"

#include <cmath>
#include <cstdio>

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string length_unit_label(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Mm: return std::string(tr("Миллиметры (мм)"));
    case LengthUnit::Cm: return std::string(tr("Сантиметры (см)"));
    case LengthUnit::M: return std::string(tr("Метры (м)"));
    case LengthUnit::Ft: return std::string(tr("Футы (фт)"));
  }
  return {};
}

std::string format_length(LengthUnit unit, double millimetres) {
  double value = millimetres;
  int decimals = 0;
  std::string_view pattern = "{0} мм";
  switch (unit) {
    case LengthUnit::Mm: break;
    case LengthUnit::Cm:
      value = millimetres * 0.1;
      decimals = 1;
      pattern = "{0} см";
      break;
    case LengthUnit::M:
      value = millimetres * 0.001;
      decimals = 3;
      pattern = "{0} м";
      break;
    case LengthUnit::Ft:
      value = millimetres / 304.8;
      decimals = 3;
      pattern = "{0} фт";
      break;
  }
  std::string number;
  // Handled before printing because C libraries spell these differently, some with a sign on the
  // NaN.
  if (std::isnan(value)) {
    number = "NaN";
  } else if (std::isinf(value)) {
    number = value > 0 ? "inf" : "-inf";
  } else {
    // The C library prints the exact binary value rounded to nearest, ties to
    // even, and the "C" locale the editor runs in keeps the point.
    char buffer[400];
    // The largest finite double has 309 digits before the point; with sign, point and 3 decimals
    // that makes at most 314 characters, so the buffer holds it. A small negative length keeps its
    // sign: -0.4 mm prints "-0".
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    number = buffer;
  }
  return tr_format(pattern, number);
}

std::string rvt_error_text(const quelmar::RvtError& error) { return error.display(); }

std::string io_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string json_error_text(const json::JsonError& error) { return error.display(); }

std::string dimension_write_error_text(const quelmar::RvtError& error) {
  return tr_format("Размеры: {0}", error.display());
}

std::string floor_offset_error_text(std::int64_t floor_id, const quelmar::RvtError& error) {
  return tr_format("Смещение перекрытия {0}: {1}", floor_id, error.display());
}

}  // namespace dorvek
