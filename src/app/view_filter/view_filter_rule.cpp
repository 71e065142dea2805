/*
 * Decides whether a view filter rule matches an element. The rule's label, trimmed and
 * lower-cased, picks one text of the element: fixed labels come first, then the element's own
 * parameters, then its type's. That text is compared with the rule's value as normalised strings,
 * or as numbers for the greater and less tests.
 */
#include "src/app/view_filter/view_filter_rule.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

std::string normalised(std::string_view text) {
  return to_lower_unicode(trim_unicode_whitespace(text));
}

std::string quantity(std::optional<double> value, double factor, int decimals) {
  // A missing quantity becomes empty text, which an IsEmpty rule then matches.
  return value ? fmt::format("{:.{}f}", *value * factor, decimals) : std::string();
}

std::optional<std::string> caption_value(
    const std::vector<std::pair<std::string, std::string>>& params, std::string_view label) {
  for (const auto& [caption, value] : params) {
    // Captions are lower-cased, not trimmed.
    if (to_lower_unicode(caption) == label) return value;
  }
  return std::nullopt;
}

// The first word of the text, commas read as decimal points, as a number.
std::optional<double> leading_number(std::string_view text) {
  // A copy, because the commas are replaced in place; the views below point into it. "3000,0 мм"
  // becomes "3000.0 мм", whose first word reads as 3000.
  std::string s(text);
  std::replace(s.begin(), s.end(), ',', '.');
  std::string_view rest = trim_unicode_whitespace(s);
  std::size_t end = 0;
  while (end < rest.size()) {
    std::size_t pos = end;
    const auto c = decode_utf8(rest, pos);
    if (!c || is_unicode_whitespace(*c)) break;
    end = pos;
  }
  std::string_view word = rest.substr(0, end);
  if (word.empty()) return std::nullopt;
  // The standard parsers take one sign, "+" as well as "-".
  if (word.front() == '+') {
    word.remove_prefix(1);
    // std::from_chars takes a minus but no plus, hence the cut above; without this check "+-1"
    // would read as -1.
    if (word.empty() || word.front() == '-') return std::nullopt;
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The whole word has to be a number, so "2.5м" without a space gives none.
  if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string filter_value_text(const FilterElement& e, std::string_view label) {
  if (label == "тип" || label == "имя") return e.display_name();
  if (label == "длина") return quantity(e.length_ft(), 304.8, 1);
  if (label == "объем" || label == "объём") return quantity(e.volume_ft3(), 0.028316846592, 3);
  if (label == "площадь") return quantity(e.area_ft2(), 0.09290304, 3);
  if (label == "стадия" || label == "стадия возведения") {
    std::optional<std::int64_t> phase = e.own_phase_parameter();
    if (!phase) phase = e.catalog_phase();
    return e.phase_name(phase.value_or(-1));
  }
  if (label == "уровень") return e.level_name().value_or(std::string());
  if (label == "категория") return e.category_label();
  if (auto v = caption_value(e.own_parameters(), label)) return *v;
  if (auto v = caption_value(e.type_parameters(), label)) return *v;
  return {};
}

bool rule_matches(const ViewFilterRule& rule, const FilterElement& element) {
  if (!rule.enabled) return false;
  if (rule.category && *rule.category != element.category_label()) return false;
  const std::string text = filter_value_text(element, normalised(rule.param_label));
  const std::string a = normalised(text), b = normalised(rule.value);
  switch (rule.op) {
    case FilterOp::Equals: return a == b;
    // An element without the parameter has empty text, so it matches when the rule's value is not
    // blank.
    case FilterOp::NotEquals: return a != b;
    // An empty string is found in any text, so without the first test a blank value would match
    // every element that gets this far.
    case FilterOp::Contains: return !b.empty() && a.find(b) != std::string::npos;
    case FilterOp::IsEmpty: return a.empty();
    case FilterOp::GreaterThan:
    case FilterOp::LessThan: {
      const auto x = leading_number(text), y = leading_number(rule.value);
      // With no number on either side there is no order, and neither comparison matches.
      if (!x || !y) return false;
      return rule.op == FilterOp::GreaterThan ? *x > *y : *x < *y;
    }
  }
  return false;
}

}  // namespace dorvek
