#pragma once

// A category schedule: the model's elements of one category label (the
// labels the editor derives from IFC classes, "Стены", "Двери", ...), one
// column per field of the category's `ScheduleConfig` and a count. The
// schedule tab shows it, and its CSV and XLSX files are written from it, so
// what the user sees is what the files hold.
//
// Quantities are kept in metres, square metres and cubic metres; the cells
// carry them converted to the project's units with the project's decimals
// (at most 4; volumes in litres at most 2, and 1 where decimals is 0).

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/project_data/schedule_config.hpp"

namespace dorvek {

struct ScheduleRow {
  std::vector<std::string> cells;  // one per column
  std::vector<ElementId> ids;      // the row's elements, ascending
  std::uint64_t count = 0;         // ids.size()
  double length_m = 0;
  double area_m2 = 0;
  double volume_m3 = 0;
  friend bool operator==(const ScheduleRow&, const ScheduleRow&) = default;
};

struct ScheduleTable {
  std::string category;
  std::vector<ScheduleField> columns;
  std::vector<ScheduleRow> rows;  // sorted
  ScheduleUnits units;
  std::uint64_t total_count = 0;
  double total_length_m = 0;
  double total_area_m2 = 0;
  double total_volume_m3 = 0;
  friend bool operator==(const ScheduleTable&, const ScheduleTable&) = default;
};

// The table of `category` under `config` (an empty field list means the
// default columns). Itemized: one row per element; grouped: one row per set
// of equal text cells, quantities summed. Rows whose cells do not contain
// the trimmed, lower-cased filter are left out; the rest are sorted stably
// by the sort column (numbers numerically, other texts naturally; at or
// past the last column by count), reversed when descending.
ScheduleTable build_schedule(const Model& model, std::string_view category,
                             const ScheduleConfig& config, const ScheduleUnits& units);

// The project's display units as a schedule formats with them.
ScheduleUnits schedule_units_of(const ProProjectUnits& units);

// The distinct category labels of the model's elements, in byte order.
std::vector<std::string> distinct_category_names(const Model& model);

// Text order that reads runs of digits as numbers: A2 < A10, A2 < A02,
// 9a < 10; other bytes compare as unsigned bytes (B < a).
std::strong_ordering natural_text_cmp(std::string_view a, std::string_view b);

// A parameter's stored value as a schedule cell shows one it has no format
// for: texts as they are, whole numbers, "#id", numbers with four decimals.
std::string schedule_raw_value_text(const ParamValue& value);

// Decimals of a schedule's lengths and areas, and of its volumes, and the
// factors from square and cubic metres to its units.
int schedule_length_decimals(const ScheduleUnits& units);
int schedule_volume_decimals(const ScheduleUnits& units);
double schedule_area_factor(const ScheduleUnits& units);
double schedule_volume_factor(const ScheduleUnits& units);

// A quantity as its cell shows it: fixed decimals, or empty when it is not
// above 0.0001 once converted.
std::string schedule_quantity_text(double value, int decimals);

// Whether a column carries a quantity (and so a numeric spreadsheet cell).
bool is_quantity_field(ScheduleFieldKind kind);

}  // namespace dorvek
