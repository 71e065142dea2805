/*
 * Builds the CSV texts of a schedule table and of a category's type summary. In the table's file
 * each column's field is followed by ";" and the count comes last, so the header, the rows and the
 * totals line have the same number of fields. Titles and cells are first cleaned by
 * `schedule_file_text` and then passed to `csv_field`.
 */
#include "src/export/schedules/schedule_csv.hpp"

#include <fmt/format.h>

#include "src/export/schedules/schedule_group_rows.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {

std::string schedule_file_text(std::string_view text) {
  // Declared outside the branch because `text` may go on to view it until the loop ends.
  std::string valid;
  if (!is_valid_utf8(text)) {
    valid = to_valid_utf8_lossy(text);
    text = valid;
  }
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a Cyrillic lead byte such as 0xD0 would be negative and pass for a
    // control character. Bytes of multi-byte sequences are 0x80 or above, so going byte by byte
    // splits none.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')
      out += "\xEF\xBF\xBD";
    else
      out += c;
  }
  return out;
}

// `c` must be a valid column index. The inner braces take the number of decimals from the second
// argument: 12.3456 with 2 decimals gives "12.35".
std::string schedule_total_text(const ScheduleTable& table, std::size_t c) {
  const ScheduleUnits& units = table.units;
  switch (table.columns[c].kind) {
    case ScheduleFieldKind::LengthM:
      return fmt::format("{:.{}f}", table.total_length_m, schedule_length_decimals(units));
    case ScheduleFieldKind::AreaM2:
      return fmt::format("{:.{}f}", table.total_area_m2 * schedule_area_factor(units),
                         schedule_length_decimals(units));
    case ScheduleFieldKind::VolumeM3:
      return fmt::format("{:.{}f}", table.total_volume_m3 * schedule_volume_factor(units),
                         schedule_volume_decimals(units));
    default: return c == 0 ? std::string(tr("ИТОГО")) : std::string();
  }
}

std::string write_schedule_csv(const ScheduleTable& table) {
  std::string out = "\xEF\xBB\xBF";
  for (const ScheduleField& field : table.columns) {
    out += csv_field(schedule_file_text(schedule_field_header(field, table.units)));
    out += ';';
  }
  out += tr("Количество");
  out += '\n';
  for (const ScheduleRow& row : table.rows) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      // A row with fewer cells than columns gets empty fields but keeps its separators, so the
      // count stays under its title.
      if (c < row.cells.size()) out += csv_field(schedule_file_text(row.cells[c]));
      out += ';';
    }
    out += std::to_string(row.count);
    out += '\n';
  }
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    out += csv_field(schedule_total_text(table, c));
    out += ';';
  }
  out += std::to_string(table.total_count);
  out += '\n';
  return out;
}

std::string write_type_summary_csv(const Model& model, std::string_view category) {
  // Fixed, not translated: tools that read these files look for these titles.
  std::string out =
      "\xEF\xBB\xBF"
      "Семейство;Тип;Уровни;Марки;Количество\n";
  // The fields must keep the order of the fixed titles; the count is the number of ids in the
  // group.
  for (const ScheduleGroupRow& row : group_schedule_by_type(model, category)) {
    out += csv_field(row.family) + ";" + csv_field(row.type_name) + ";" + csv_field(row.levels) +
           ";" + csv_field(row.marks) + ";" + std::to_string(row.ids.size()) + "\n";
  }
  return out;
}

}  // namespace dorvek
