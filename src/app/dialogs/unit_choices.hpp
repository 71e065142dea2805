#pragma once

// The choices of the project units dialog: the labels each unit row offers
// (source texts, translated when shown) and the row's pick for a stored
// label. A stored label is a source text or, from older sections, its
// translation in some language; one the table does not know is shown as the
// row's default and said so in the dialog.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace dorvek {

enum class UnitRow : unsigned char { Area, Volume, Angle, Slope };

// The row's labels in their order; the first is the row's default.
std::span<const std::string_view> unit_row_choices(UnitRow row);

// The index of `stored` among the row's labels, compared with each source
// text and with its translation in the current language; none when unknown.
std::optional<std::size_t> unit_choice_index(UnitRow row, std::string_view stored);

}  // namespace dorvek
