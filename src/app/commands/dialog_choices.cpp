/*
 * Builds the entries of two drop-down lists afresh on each call, so the fixed words follow the
 * language current at that moment.
 */
#include "src/app/commands/dialog_choices.hpp"

#include "src/app/commands/new_project_actions.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::commands {

std::vector<Choice<std::uint32_t>> revit_year_choices() {
  constexpr std::uint32_t kNewest = 2027, kOldest = 2015;
  std::vector<Choice<std::uint32_t>> entries;
  entries.reserve(kNewest - kOldest + 1);
  // Both bounds are included: 2027 down to 2015 gives 13 entries. The unsigned countdown ends at
  // 2014; with a lower bound of 0 it would never end.
  for (std::uint32_t year = kNewest; year >= kOldest; --year)
    entries.push_back({has_built_in_template(year)
                           ? tr_format("Revit {0} (встроенный чистый шаблон)", year)
                           : tr_format("Revit {0} (по вашему шаблону .rvt)", year),
                       year});
  return entries;
}

std::vector<Choice<SheetPlanPlacement>> sheet_plan_choices(
    std::span<const ExistingFloorPlan> plans, std::span<const SheetPlanChoice> levels) {
  std::vector<Choice<SheetPlanPlacement>> entries;
  entries.reserve(1 + plans.size() + levels.size());
  // The empty braces give the default placement, whose source is `None`.
  entries.push_back({std::string(tr("Без вида")), {}});
  // The view id in the label tells plans of the same name apart.
  for (const ExistingFloorPlan& plan : plans)
    entries.push_back({plan.name + " · " + std::to_string(plan.view),
                       {SheetPlanSource::ExistingPlan, plan.view}});
  for (const SheetPlanChoice& level : levels)
    entries.push_back({tr_format("Новый план · {0}", level.name),
                       {SheetPlanSource::NewPlanOfLevel, level.level}});
  return entries;
}

}  // namespace dorvek::commands
