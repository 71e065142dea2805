#pragma once

// Sheet and schedule settings of the project data: the paper format of each
// editor sheet and the settings of each category schedule with its columns.

#include <cstdint>
#include <string>
#include <vector>

namespace dorvek {

enum class SheetFormat : std::uint8_t { A4, A3, A2, A1 };

// Landscape paper, millimetres.
inline constexpr float kSheetWidthMm[] = {297.0f, 420.0f, 594.0f, 841.0f};
inline constexpr float kSheetHeightMm[] = {210.0f, 297.0f, 420.0f, 594.0f};

enum class ScheduleFieldKind : std::uint8_t {
  Family,
  Type,
  Level,
  Mark,
  Comments,
  LengthM,
  AreaM2,
  VolumeM3,
  PhaseCreated,
  ElementId,
  Param,
};

// One column. Only `Param` carries content: the parameter id and the title
// ({"Param":[-1001,"Огнестойкость"]}); the others are their bare names.
struct ScheduleField {
  ScheduleFieldKind kind = ScheduleFieldKind::Family;
  std::int64_t param_id = 0;
  std::string title;
  friend bool operator==(const ScheduleField&, const ScheduleField&) = default;
};

struct ScheduleConfig {
  std::vector<ScheduleField> fields;  // empty: the default columns
  bool itemize_every_instance = false;
  std::uint64_t sort_col = 0;  // at or beyond the columns: the count column
  bool sort_desc = false;
  std::string filter_text;
  bool show_totals = true;
  friend bool operator==(const ScheduleConfig&, const ScheduleConfig&) = default;
};

// The settings a category schedule gets when it is first shown: seven
// columns, grouped rows, ascending by the first column, with totals.
ScheduleConfig default_schedule_config();

// The units a schedule's headers and values are formed with. Not stored:
// built from the project's units when a model is adopted, or the defaults
// for the column chooser.
struct ScheduleUnits {
  std::string area_unit;    // label, as the units dialog offers it
  std::string volume_unit;  // label
  std::uint8_t decimals = 2;
  friend bool operator==(const ScheduleUnits&, const ScheduleUnits&) = default;

  // "м²", "м³" in the current language, two decimals.
  static ScheduleUnits defaults();
};

// A column's header, translated: "Семейство", "Тип", "Уровень", "Марка",
// "Комментарии", "Длина, м", "Площадь, {0}" and "Объем, {0}" with the units'
// labels, "Стадия", "Код", and a parameter column's own title.
std::string schedule_field_header(const ScheduleField& field, const ScheduleUnits& units);

}  // namespace dorvek
