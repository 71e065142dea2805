/*
 * Turns what the user types while drawing in plan into a point, and builds the text shown next to
 * the pointer. Key events fill one or two text buffers, and Tab chooses which one receives them.
 * The buffers stay raw text: they are parsed anew on each resolve, so a half-typed number is
 * merely refused and can still be completed. follow() should run before events are accepted when
 * the tool's input kind or reference may have changed, since it clears stale text. Points and
 * lengths are millimetres, typed angles degrees.
 */
#include "src/app/plan_tools/typed_input.hpp"

#include <charconv>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// One foreign character rejects the whole event text, so a pasted "12 m" adds nothing rather than
// "12".
bool typeable(std::string_view text) {
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit && c != '+' && c != ',' && c != '-' && c != '.') return false;
  }
  return true;
}

bool two_values(TypedInputKind kind) {
  return kind == TypedInputKind::LengthAngle || kind == TypedInputKind::LengthRelativeAngle ||
         kind == TypedInputKind::WidthDepth;
}

// Drops the last UTF-8 character (a lead byte and its continuation bytes).
void drop_last_character(std::string& text) {
  // Continuation bytes have the form 10xxxxxx; popping goes on through them and ends with the
  // first byte of another form, so no broken sequence is left behind.
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((byte & 0xC0) != 0x80) return;
  }
}

std::string_view unit_label(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Cm: return tr("см");
    case LengthUnit::M: return tr("м");
    case LengthUnit::Ft: return tr("фт");
    case LengthUnit::Mm: break;
  }
  return tr("мм");
}

// Typed text is echoed as entered, even when it does not parse yet; the measured value appears
// only while the buffer is empty.
std::string length_part(const std::string& text, LengthUnit unit, double measured_mm) {
  if (text.empty()) return format_length(unit, measured_mm);
  return text + " " + std::string(unit_label(unit));
}

std::string angle_part(const std::string& text, double measured_deg) {
  if (text.empty()) return fmt::format("{:.1f}°", measured_deg);
  return text + "°";
}

bool usable_length(double mm) { return std::isfinite(mm) && mm > 0 && mm <= kMaxTypedLengthMm; }

}  // namespace

TypedNumber parse_typed_number(std::string_view text) {
  // Empty text leaves here because the check below would call it Invalid, and an untouched field
  // must not block the other one.
  if (text.empty()) return {};
  std::string normal(text);
  for (char& c : normal)
    if (c == ',') c = '.';
  std::string_view digits = normal;
  // from_chars takes a minus but no plus.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The number must use up the whole text: "1,5" gives 1.5, but "1.2.3" stops after 1.2 and is
  // Invalid, as is a lone sign.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
      !std::isfinite(value))
    return {TypedNumber::State::Invalid, 0};
  return {TypedNumber::State::Value, value};
}

double typed_unit_factor(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Cm: return 10;
    case LengthUnit::M: return 1000;
    case LengthUnit::Ft: return 304.8;
    case LengthUnit::Mm: break;
  }
  return 1;
}

void TypedInput::reset(TypedInputKind new_kind, TypedPoint new_reference) {
  kind = new_kind;
  reference = new_reference;
  first_text.clear();
  second_text.clear();
  second_active = false;
}

// Typed text survives as long as the kind and the parts of the reference that kind reads are
// unchanged: both numbers for Angle, the first alone for LengthRelativeAngle. The other kinds do
// not read it, so a new one is ignored.
void TypedInput::follow(TypedInputKind wanted, TypedPoint wanted_reference) {
  bool stale = wanted != kind;
  if (!stale && kind == TypedInputKind::Angle)
    stale = wanted_reference[0] != reference[0] || wanted_reference[1] != reference[1];
  if (!stale && kind == TypedInputKind::LengthRelativeAngle)
    stale = wanted_reference[0] != reference[0];
  if (stale) reset(wanted, wanted_reference);
}

void TypedInput::accept(const std::vector<TypedKeyEvent>& events) {
  for (const TypedKeyEvent& event : events) {
    // Bound anew for each event, so "1200", Tab, "45" arriving in one batch fill both buffers.
    std::string& active = second_active ? second_text : first_text;
    switch (event.kind) {
      case TypedKeyEvent::Kind::Text:
        if (typeable(event.text)) active += event.text;
        break;
      case TypedKeyEvent::Kind::Tab:
        // Repeats of a held Tab are ignored, otherwise the active field would flicker between the
        // two.
        if (!event.repeat && two_values(kind)) second_active = !second_active;
        break;
      case TypedKeyEvent::Kind::Backspace: drop_last_character(active); break;
    }
  }
}

std::optional<TypedPoint> TypedInput::resolve_point(TypedPoint anchor, TypedPoint pointer,
                                                    LengthUnit unit) const {
  const TypedNumber a = parse_typed_number(first_text);
  const TypedNumber b = parse_typed_number(second_text);
  if (a.state == TypedNumber::State::Invalid || b.state == TypedNumber::State::Invalid)
    return std::nullopt;
  const bool has_a = a.state == TypedNumber::State::Value;
  const bool has_b = b.state == TypedNumber::State::Value;
  if (!has_a && !has_b) return pointer;
  const double dx = pointer[0] - anchor[0], dy = pointer[1] - anchor[1];
  const double f = typed_unit_factor(unit);
  TypedPoint out{};
  switch (kind) {
    case TypedInputKind::Distance:
    case TypedInputKind::LengthAngle:
    case TypedInputKind::LengthRelativeAngle: {
      // Distance reads only its first text.
      const bool angle_typed = has_b && kind != TypedInputKind::Distance;
      // With the pointer on the anchor there is no direction to take, and atan2(0, 0) would
      // silently choose the x axis.
      if (!angle_typed && dx == 0 && dy == 0) return std::nullopt;
      if (kind == TypedInputKind::Distance && !has_a) return pointer;
      double angle = angle_typed ? b.value * kDegree : std::atan2(dy, dx);
      // The reference's first number is the previous direction in radians, so it is added after
      // the typed degrees are converted.
      if (angle_typed && kind == TypedInputKind::LengthRelativeAngle) angle += reference[0];
      const double length = has_a ? a.value * f : std::hypot(dx, dy);
      if (!usable_length(length)) return std::nullopt;
      out = {anchor[0] + length * std::cos(angle), anchor[1] + length * std::sin(angle)};
      break;
    }
    case TypedInputKind::WidthDepth: {
      const double width = has_a ? a.value * f : std::abs(dx);
      const double depth = has_b ? b.value * f : std::abs(dy);
      if (!usable_length(width) || !usable_length(depth)) return std::nullopt;
      // The pointer picks the quadrant, since typed sizes must be positive: width 3000 with the
      // pointer at (-500, 200) from the anchor gives (-3000, 200).
      out = {anchor[0] + std::copysign(width, dx), anchor[1] + std::copysign(depth, dy)};
      break;
    }
    // Here the reference is a vector from the anchor, turned by the typed angle with its length
    // kept: (1000, 0) at 90 becomes (0, 1000).
    case TypedInputKind::Angle: {
      if (!has_a) return std::nullopt;
      const double t = a.value * kDegree;
      const double c = std::cos(t), s = std::sin(t);
      out = {anchor[0] + reference[0] * c - reference[1] * s,
             anchor[1] + reference[1] * c + reference[0] * s};
      break;
    }
  }
  if (!std::isfinite(out[0]) || !std::isfinite(out[1])) return std::nullopt;
  return out;
}

std::string format_tool_readout(const TypedInput& input, LengthUnit unit, TypedPoint anchor,
                                TypedPoint pointer) {
  const double dx = pointer[0] - anchor[0], dy = pointer[1] - anchor[1];
  const double measured = std::atan2(dy, dx) / kDegree;
  std::string first, second;
  switch (input.kind) {
    case TypedInputKind::Distance:
      return length_part(input.first_text, unit, std::hypot(dx, dy)) + "  (∠" +
             fmt::format("{:.1f}", measured) + "°)";
    case TypedInputKind::Angle: {
      const double r0 = input.reference[0], r1 = input.reference[1];
      // Cross and dot product give the signed turn from the reference to the pointer directly,
      // already within -180..180.
      return angle_part(input.first_text,
                        std::atan2(r0 * dy - r1 * dx, r0 * dx + r1 * dy) / kDegree);
    }
    case TypedInputKind::LengthAngle:
      first = tr_format("Длина {0}", length_part(input.first_text, unit, std::hypot(dx, dy)));
      second = tr_format("От оси X {0}", angle_part(input.second_text, measured));
      break;
    case TypedInputKind::LengthRelativeAngle: {
      first = tr_format("Длина {0}", length_part(input.first_text, unit, std::hypot(dx, dy)));
      // Brings the difference into -180..180: 170 measured against -170 gives 340, then 520, 160
      // and finally -20. fmod keeps the sign of its argument, hence the correction below.
      double relative = std::fmod(measured - input.reference[0] / kDegree + 180.0, 360.0);
      if (relative < 0) relative += 360.0;
      second =
          tr_format("От предыдущей стены {0}", angle_part(input.second_text, relative - 180.0));
      break;
    }
    case TypedInputKind::WidthDepth:
      first = tr_format("Ширина {0}", length_part(input.first_text, unit, std::abs(dx)));
      second = tr_format("Глубина {0}", length_part(input.second_text, unit, std::abs(dy)));
      break;
  }
  // Brackets mark the field that typing goes to.
  if (input.second_active) return first + "   [" + second + "]";
  return "[" + first + "]   " + second + "   Tab";
}

}  // namespace dorvek
