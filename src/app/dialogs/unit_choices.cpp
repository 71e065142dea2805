/*
 * Maps each unit row to a fixed list of labels and finds a stored label's place in it. The lookup
 * goes through the same lists, so an index it returns is valid for the span of that row.
 */
#include "src/app/dialogs/unit_choices.hpp"

#include <array>

#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

constexpr std::array<std::string_view, 4> kArea{"м²", "см²", "мм²", "фт²"};
constexpr std::array<std::string_view, 3> kVolume{"м³", "л", "фт³"};
constexpr std::array<std::string_view, 2> kAngle{"Градусы (°)", "Радианы (рад)"};
constexpr std::array<std::string_view, 4> kSlope{"Проценты (%)", "Промилле (‰)", "Градусы (°)",
                                                 "Отношение (1:N)"};

}  // namespace

std::span<const std::string_view> unit_row_choices(UnitRow row) {
  switch (row) {
    case UnitRow::Area: return kArea;
    case UnitRow::Volume: return kVolume;
    case UnitRow::Angle: return kAngle;
    case UnitRow::Slope: return kSlope;
  }
  // Reached only by a value outside the enum, which then reads as the area row.
  return kArea;
}

std::optional<std::size_t> unit_choice_index(UnitRow row, std::string_view stored) {
  const std::span<const std::string_view> choices = unit_row_choices(row);
  // The row matters: "Градусы (°)" is index 0 for angles but 2 for slopes.
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (stored == choices[i] || stored == tr(choices[i])) return i;
  return std::nullopt;
}

}  // namespace dorvek
