#pragma once

// A schedule as a one-sheet Excel workbook (.xlsx), written by libxlsxwriter
// in its constant-memory mode: each row goes to disk as it is written, every
// text as an inline string, so a schedule of a million rows needs no more
// memory than one row.
//
// The sheet: the header row (column titles and "Количество"), one row per
// schedule row, and the totals row, header and totals in bold. The length,
// area and volume cells whose text is a finite number are numeric cells (of
// the same value), as is the count; every other cell is text. Columns one
// and two are 24 characters wide, the rest 15. A table cell that is empty
// leaves its sheet cell empty.
//
// Refused, with the reason: a table past the sheet's 1,048,576 rows or
// 16,384 columns, a cell text past 32,767 characters, or a temporary file
// that cannot be written. Texts that are no valid UTF-8 are written with
// U+FFFD in place of the bad bytes, as are the control characters XML
// cannot hold (as the CSV does, `schedule_file_text`).

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/export/schedules/schedule_table.hpp"

namespace dorvek {

std::expected<std::vector<std::uint8_t>, std::string> write_schedule_xlsx(
    const ScheduleTable& table);

}  // namespace dorvek
