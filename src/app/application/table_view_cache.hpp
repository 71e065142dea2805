#pragma once

// What the schedule and legend tabs built last, with what it was built
// from: a table is built again only when one of those changes, not on every
// frame the tab is drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/app/application/model_legend.hpp"
#include "src/export/schedules/schedule_table.hpp"

namespace dorvek {

// The schedule cell being typed into: its row and column in the table as
// shown, and the text so far. Kept across frames, category switches and
// rebuilds; a re-sort moves it to whatever row then has that index.
struct ScheduleCellEdit {
  std::size_t row = 0;
  std::size_t column = 0;
  std::string text;
  bool focus = true;    // give the field the keyboard on its first frame
  bool typing = false;  // the field has had the keyboard
};

struct ScheduleViewCache {
  const Model* model = nullptr;
  std::uint64_t revision = 0;
  std::string category;
  ScheduleConfig config;
  ScheduleUnits units;
  ScheduleTable table;
  std::vector<ScheduleField> offered_params;
  std::optional<ScheduleCellEdit> editing;
  // The legend's materials, which cost a walk over every element's meshes.
  const Model* legend_model = nullptr;
  std::uint64_t legend_revision = 0;
  std::vector<LegendMaterialRow> materials;
};

}  // namespace dorvek
