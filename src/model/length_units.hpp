#pragma once

// Lengths as the user sees them: every length is first millimetres, then
// shown in the model's display unit through the one formatter here; and the
// texts that errors of the library, of file input/output and of JSON become.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "quelmar/base/error.hpp"
#include "src/json/error.hpp"
#include "src/model/project_data/editor_state.hpp"

namespace dorvek {

// "Миллиметры (мм)", "Сантиметры (см)", "Метры (м)", "Футы (фт)", translated.
std::string length_unit_label(LengthUnit unit);

// The length in the unit with 0, 1, 3 or 3 decimals (nearest, exact ties to
// even), a point as separator, no grouping, then the translated unit word:
// 1234.5 mm in Cm gives "123.5 см". NaN prints "NaN", infinities "inf".
std::string format_length(LengthUnit unit, double millimetres);

std::string rvt_error_text(const quelmar::RvtError& error);
// The system's message and " (os error N)".
std::string io_error_text(const std::error_code& error);
std::string json_error_text(const json::JsonError& error);
// "Размеры: {0}" and "Смещение перекрытия {0}: {1}", translated.
std::string dimension_write_error_text(const quelmar::RvtError& error);
std::string floor_offset_error_text(std::int64_t floor_id, const quelmar::RvtError& error);

}  // namespace dorvek
