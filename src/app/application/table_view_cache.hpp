#pragma once

// What the schedule and legend tabs built last, with what it was built
// from: a table is built again only when one of those changes, not on every
// frame the tab is drawn.

#include <cstdint>
#include <string>
#include <vector>

#include "src/app/application/model_legend.hpp"
#include "src/export/schedules/schedule_table.hpp"

namespace dorvek {

struct ScheduleViewCache {
  const Model* model = nullptr;
  std::uint64_t revision = 0;
  std::string category;
  ScheduleConfig config;
  ScheduleUnits units;
  ScheduleTable table;
  std::vector<ScheduleField> offered_params;
  // The legend's materials, which cost a walk over every element's meshes.
  const Model* legend_model = nullptr;
  std::uint64_t legend_revision = 0;
  std::vector<LegendMaterialRow> materials;
};

}  // namespace dorvek
