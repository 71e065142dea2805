#include "src/plan_view/tag_area_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

constexpr std::uint32_t kMostDecimals = 65535;

// Russian drawings write the metric area units in Cyrillic; any other unit
// text, "m2" with a plain digit among them, is written as given.
std::string_view unit_for_language(std::string_view unit) {
  if (current_language() != Language::Russian) return unit;
  if (unit == "m²") return "м²";
  if (unit == "cm²") return "см²";
  if (unit == "mm²") return "мм²";
  return unit;
}

}  // namespace

std::optional<std::string> format_tag_area(const TagAreaFormat& format, std::int64_t id) {
  if (!format.decimal_separator) return std::nullopt;
  const auto found = format.areas.find(id);
  if (found == format.areas.end()) return std::nullopt;
  if (!(format.accuracy > 0) || !std::isfinite(format.accuracy)) return std::nullopt;
  // std::round takes halves away from zero.
  double v = std::round(found->second * format.factor / format.accuracy) * format.accuracy;
  if (!std::isfinite(v)) return std::nullopt;
  if (v == 0) v = 0;  // no "-0" for a small negative area rounded away
  const std::uint32_t decimals = std::min(format.decimals, kMostDecimals);
  // The C library writes every requested decimal exactly; fmt shortens very
  // long runs of them.
  const int precision = static_cast<int>(decimals);
  const int size = std::snprintf(nullptr, 0, "%.*f", precision, v);
  if (size <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", precision, v);
  text.pop_back();
  if (decimals > 0 && format.strip_trailing_zeros) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (!format.keep_leading_zero && text.starts_with("0.")) text.erase(0, 1);
  if (format.plus_sign && v > 0) text.insert(0, "+");
  if (*format.decimal_separator == DecimalSeparator::Comma)
    std::replace(text.begin(), text.end(), '.', ',');
  if (!format.unit_text.empty()) {
    if (format.space_before_unit) text += ' ';
    text += unit_for_language(format.unit_text);
  }
  return text;
}

}  // namespace dorvek
