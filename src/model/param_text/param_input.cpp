/*
 * Turns text typed by a user into the value to store for a parameter, or into a translated message
 * saying why it was refused. Number parsing runs in stages: the text is trimmed and its commas
 * made points, a leading number is split from whatever follows, and the rest is judged as a unit
 * mark. parse_param_input picks the parser from how the current value is stored first and from its
 * kind second, then converts lengths to feet and angles to radians. Integers and text skip the
 * comma and unit handling.
 */
#include "src/model/param_text/param_input.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text trimmed with every "," made ".".
std::string normalised(std::string_view text) {
  // Makes an owned copy, which the callers must keep in a local variable: the mark that
  // split_number returns is a view into it.
  std::string out(trim_unicode_whitespace(text));
  for (char& c : out)
    if (c == ',') c = '.';
  return out;
}

// A leading decimal number and what follows it, trimmed; none when the text
// does not start with a finite number.
struct NumberAndMark {
  double number = 0;
  std::string_view mark;
};
// "12.5 см" gives 12.5 and "см". Reading stops at the first character that can't continue the
// number, so "1 200" gives 1 with the mark "200", which the callers then refuse instead of taking
// it as 1200.
std::optional<NumberAndMark> split_number(std::string_view text) {
  std::string_view rest = text;
  // from_chars reads a "-" but not a "+"; a lone sign is no number.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  const bool had_plus = rest.size() != text.size();
  // Once a plus is removed, from_chars would happily read the minus in "+-5", so that pair has to
  // be caught here.
  if (rest.empty() || rest.front() == '+' || (had_plus && rest.front() == '-')) return std::nullopt;
  double number = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  // from_chars accepts "inf" and "nan" as numbers, hence the finite test. A number too large for a
  // double, such as 1e999, comes back as an error code.
  if (ec != std::errc() || !std::isfinite(number)) return std::nullopt;
  return NumberAndMark{number, trim_unicode_whitespace(rest.substr(end - rest.data()))};
}

// A mark must equal an entry in full, so "м" and "мм" can't be confused and the order of the rows
// doesn't matter.
struct LengthMark {
  std::string_view mark;
  double millimetres;
};
// Compared after ASCII lower-casing; the Cyrillic marks are lower case as
// people type them.
constexpr std::array<LengthMark, 15> kLengthMarks{{
    {"мм", 1},
    {"mm", 1},
    {"см", 10},
    {"cm", 10},
    {"дм", 100},
    {"dm", 100},
    {"м", 1000},
    {"m", 1000},
    {"фт", 304.8},
    {"ft", 304.8},
    {"'", 304.8},
    {"in", 25.4},
    {"\"", 25.4},
    {"дюйм", 25.4},
    {"км", 1e6},
}};

std::string unit_number_refusal(LengthUnit unit) {
  return tr_format("Введите число в {0}.", length_unit_mark(unit));
}

}  // namespace

double millimetres_per_unit(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Mm: return 1;
    case LengthUnit::Cm: return 10;
    case LengthUnit::M: return 1000;
    case LengthUnit::Ft: return 304.8;
  }
  // Reached just for a value outside the enumeration. length_unit_mark falls back to millimetres
  // as well, so the factor and the mark shown to the user agree.
  return 1;
}

std::string_view length_unit_mark(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Mm: return tr("мм");
    case LengthUnit::Cm: return tr("см");
    case LengthUnit::M: return tr("м");
    case LengthUnit::Ft: return tr("фт");
  }
  return tr("мм");
}

std::optional<double> parse_decimal(std::string_view text) {
  const std::string s = normalised(text);
  const auto parsed = split_number(s);
  // Anything after the number is a refusal, so "12 мм" is no plain decimal.
  if (!parsed || !parsed->mark.empty()) return std::nullopt;
  return parsed->number;
}

// The unit applies just to a number without a mark; a typed mark overrides it. With metres as the
// unit, "2,5" gives 2500 and "50 см" gives 500. The sign is kept and no range is imposed, so a
// caller that needs a positive length must check for it.
std::expected<double, std::string> parse_length_millimetres(std::string_view text,
                                                            LengthUnit unit) {
  const std::string s = normalised(text);
  const auto parsed = split_number(s);
  if (!parsed) return std::unexpected(unit_number_refusal(unit));
  double per_unit = millimetres_per_unit(unit);
  if (!parsed->mark.empty()) {
    const std::string mark = ascii_lower(parsed->mark);
    const auto it = std::find_if(kLengthMarks.begin(), kLengthMarks.end(),
                                 [&](const LengthMark& m) { return m.mark == mark; });
    if (it == kLengthMarks.end())
      return std::unexpected(
          tr_format("Неизвестная единица «{0}»: введите длину в мм, см, м или фт.", parsed->mark));
    per_unit = it->millimetres;
  }
  const double millimetres = parsed->number * per_unit;
  // A finite number can still overflow in the multiplication: 1e305 with the mark "км" becomes
  // infinite.
  if (!std::isfinite(millimetres)) return std::unexpected(unit_number_refusal(unit));
  return millimetres;
}

// The angle isn't wrapped or limited: "-90" and "720°" come back as typed.
std::expected<double, std::string> parse_angle_degrees(std::string_view text) {
  const std::string s = normalised(text);
  const auto parsed = split_number(s);
  if (!parsed) return std::unexpected(std::string(tr("Введите угол в градусах.")));
  const std::string mark = ascii_lower(parsed->mark);
  if (!mark.empty() && mark != "°" && mark != "deg" && mark != "град")
    return std::unexpected(
        tr_format("Неизвестная единица «{0}»: введите угол в градусах.", parsed->mark));
  return parsed->number;
}

// Built in place: moving a finished variant into the result drew GCC 12's
// false "may be used uninitialized" of its string member.
using ParamInput = std::expected<ParamEditValue, std::string>;

std::expected<ParamEditValue, std::string> parse_param_input(std::string_view text,
                                                             const ParamValue& current,
                                                             ParamValueKind kind) {
  // The stored type decides before the kind does, so that the new value has the same type as the
  // current one. A length kind on an integer parameter, for example, is read as a whole number
  // without units.
  if (std::holds_alternative<ParamValue::Double>(current.value)) {
    switch (kind) {
      case ParamValueKind::Area:
      case ParamValueKind::Volume:
        return std::unexpected(
            std::string(tr("Площадь и объём вычисляются по модели и не вводятся.")));
      case ParamValueKind::Length: {
        const auto mm = parse_length_millimetres(text, LengthUnit::Mm);
        if (!mm) return std::unexpected(mm.error());
        // Stored lengths are in feet while a bare number is taken as millimetres, so "3048" is
        // stored as 10.
        return ParamInput(std::in_place, *mm / 304.8);
      }
      case ParamValueKind::Angle: {
        const auto degrees = parse_angle_degrees(text);
        if (!degrees) return std::unexpected(degrees.error());
        // Converts degrees to radians: "90" is stored as about 1.5708.
        return ParamInput(std::in_place, *degrees * 0.017453292519943295);
      }
      // Covers the remaining kinds, whose number is stored as typed with no conversion.
      default: {
        const auto number = parse_decimal(text);
        if (!number) return std::unexpected(std::string(tr("Введите число.")));
        return ParamInput(std::in_place, *number);
      }
    }
  }
  if (std::holds_alternative<ParamValue::Int>(current.value)) {
    const std::string_view trimmed = trim_unicode_whitespace(text);
    if (kind == ParamValueKind::YesNo) {
      // Lower-casing covers Cyrillic too, so "ДА" is accepted. The words don't depend on the
      // interface language.
      const std::string word = to_lower_unicode(trimmed);
      if (word == "1" || word == "yes" || word == "true" || word == "да")
        return ParamInput(std::in_place, std::int64_t{1});
      if (word == "0" || word == "no" || word == "false" || word == "нет")
        return ParamInput(std::in_place, std::int64_t{0});
      return std::unexpected(std::string(tr("Введите «Да» или «Нет».")));
    }
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A second sign ("+-5", "--5") or anything after the digits is refused.
    const bool signed_twice = !digits.empty() && digits.size() != trimmed.size() &&
                              (digits.front() == '-' || digits.front() == '+');
    // Requiring the end of the text refuses "12.5", where reading stops at the point. A number
    // beyond 64 bits sets the error code and is refused, not cut short.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || signed_twice)
      return std::unexpected(std::string(tr("Введите целое число.")));
    return ParamInput(std::in_place, number);
  }
  // Text is kept exactly as typed, with its outer spaces, and may be empty.
  if (std::holds_alternative<ParamValue::Text>(current.value))
    return ParamInput(std::in_place, std::string(text));
  return std::unexpected(std::string(tr("Этот параметр выбирается из списка.")));
}

}  // namespace dorvek
