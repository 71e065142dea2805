// Parameter values typed into the palette or sent by an agent as text: no
// crash, and whatever is accepted is a finite value of the variant the
// parameter's current value asks for. A length accepted with a mark reads
// the same with its millimetres typed bare, so a mark is never dropped.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "src/model/param_text/param_input.hpp"

namespace {

using namespace dorvek;

void check_finite(const ParamEditValue& value) {
  if (const double* d = std::get_if<double>(&value); d && !std::isfinite(*d)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto unit = static_cast<LengthUnit>(selector % 4);

  if (const auto mm = parse_length_millimetres(text, unit)) {
    if (!std::isfinite(*mm)) std::abort();
    char bare[64];
    std::snprintf(bare, sizeof bare, "%.17g", *mm);
    const auto again = parse_length_millimetres(bare, LengthUnit::Mm);
    if (!again || *again != *mm) std::abort();
  } else if (mm.error().empty()) {
    std::abort();
  }
  if (const auto degrees = parse_angle_degrees(text); degrees && !std::isfinite(*degrees))
    std::abort();
  if (const auto number = parse_decimal(text); number && !std::isfinite(*number)) std::abort();

  static const ParamValue kCurrent[] = {
      ParamValue{ParamValue::Double{1}}, ParamValue{ParamValue::Int{0}},
      ParamValue{ParamValue::Text{"x"}}, ParamValue{ParamValue::Id{-1}}};
  static const ParamValueKind kKinds[] = {ParamValueKind::Length, ParamValueKind::Area,
                                          ParamValueKind::Volume, ParamValueKind::Angle,
                                          ParamValueKind::YesNo,  ParamValueKind::TextOrNumber};
  for (std::size_t v = 0; v < std::size(kCurrent); ++v) {
    for (const ParamValueKind kind : kKinds) {
      const auto value = parse_param_input(text, kCurrent[v], kind);
      if (!value) {
        if (value.error().empty()) std::abort();
        continue;
      }
      // Double stays double, Int stays int, Text stays text; an id is never typed.
      const bool fits = (v == 0 && std::holds_alternative<double>(*value)) ||
                        (v == 1 && std::holds_alternative<std::int64_t>(*value)) ||
                        (v == 2 && std::holds_alternative<std::string>(*value));
      if (!fits) std::abort();
      check_finite(*value);
    }
  }
  return 0;
}
