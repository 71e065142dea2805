#pragma once

// Schedule files for spreadsheet programs as text: the whole table and the
// type summary of a category. UTF-8 with a byte-order mark (so that the
// programs read the Russian texts as such), ";" between fields, a line feed
// after each row. The table's file has a header line of column titles and a
// count, one line per row, and a totals line; the totals line carries the
// totals of the length, area and volume columns and the count.

#include <string>
#include <string_view>

#include "src/export/csv_text/csv_field.hpp"
#include "src/export/schedules/schedule_table.hpp"

namespace dorvek {

// A cell text as both files hold it: the control characters XML cannot
// carry (all below U+0020 but tab, line feed and carriage return) become
// U+FFFD, as do bytes that are no UTF-8, so that the CSV and every XLSX
// reader give the same text.
std::string schedule_file_text(std::string_view text);

// The totals line's field of column `c`: the quantity total in the column's
// units and decimals, "ИТОГО" (translated) in the first column unless that
// column carries a quantity, else empty. Shared with the XLSX, so both files
// of one table hold the same totals.
std::string schedule_total_text(const ScheduleTable& table, std::size_t c);

std::string write_schedule_csv(const ScheduleTable& table);

// "Семейство;Тип;Уровни;Марки;Количество", then one line per type group.
std::string write_type_summary_csv(const Model& model, std::string_view category);

}  // namespace dorvek
