/*
 * Sums up a category by type. group_schedule_by_type picks the elements whose class carries the
 * category's label, collects their ids per type and hands each group to schedule_group_row, which
 * looks up the names and gathers levels and marks. The groups are then sorted by the names just
 * found, so the sort has to come last. Nothing is kept between calls; both functions read the
 * model and return new rows.
 */
#include "src/export/schedules/schedule_group_rows.hpp"

#include <algorithm>
#include <map>

#include "src/export/schedules/schedule_table.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kMarkParam = -1001203;

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

}  // namespace

ScheduleGroupRow schedule_group_row(const Model& model, std::optional<ElementId> type_id,
                                    const std::vector<ElementId>& ids) {
  ScheduleGroupRow row;
  std::optional<std::string> type_name, family;
  if (type_id) {
    type_name = model.name_of(*type_id);
    family = model.type_name_of(*type_id);
  }
  // A type without a name gives the same dash as no type at all, so the two can be told apart by
  // their ids but not by this text.
  row.type_name = type_name.value_or("\u2014");
  row.family = family.value_or(std::string(tr("Системное семейство")));
  row.ids = ids;

  std::vector<const Level*> levels;
  std::vector<std::string> marks;
  for (const ElementId id : ids) {
    const Element* element = model.element(id);
    if (!element) continue;
    if (const Level* level = model.level_of_element(*element)) levels.push_back(level);
    for (const auto& [param, value] : element->params) {
      if (param != kMarkParam) continue;
      if (std::string text = schedule_raw_value_text(value); !text.empty())
        marks.push_back(std::move(text));
      // The first mark parameter settles it, even when its text is empty and adds nothing.
      break;
    }
  }
  std::ranges::stable_sort(levels, [](const Level* a, const Level* b) {
    // strong_order ranks every double, NaN included, so a broken elevation cannot make the
    // comparison inconsistent.
    if (const auto by_height = std::strong_order(a->elevation, b->elevation); by_height != 0)
      return by_height < 0;
    return natural_text_cmp(a->name, b->name) < 0;
  });
  std::vector<std::string> level_names;
  // One name may occur at several elevations and then need not be adjacent after the sort, so
  // std::unique would miss it. The lowest occurrence sets the place.
  for (const Level* level : levels)
    if (std::ranges::find(level_names, level->name) == level_names.end())
      level_names.push_back(level->name);
  row.levels = joined(level_names);
  std::ranges::stable_sort(
      marks, [](const std::string& a, const std::string& b) { return natural_text_cmp(a, b) < 0; });
  // natural_text_cmp gives equality for identical texts alone, so duplicates are adjacent by now,
  // and 2 and 02 both stay.
  marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
  row.marks = joined(marks);
  return row;
}

std::vector<ScheduleGroupRow> group_schedule_by_type(const Model& model,
                                                     std::string_view category) {
  // An empty optional sorts before any id, so untyped elements form one group of their own.
  std::map<std::optional<ElementId>, std::vector<ElementId>> by_type;
  for (const auto& [id, element] : model.elements)
    if (category_label_for_ifc_class(element.ifc) == category)
      by_type[element.type_id].push_back(id);
  std::vector<ScheduleGroupRow> rows;
  for (const auto& [type, ids] : by_type) rows.push_back(schedule_group_row(model, type, ids));
  // Groups with equal family and type names keep the order of their type ids.
  std::ranges::stable_sort(rows, [](const ScheduleGroupRow& a, const ScheduleGroupRow& b) {
    if (const auto c = natural_text_cmp(a.family, b.family); c != 0) return c < 0;
    return natural_text_cmp(a.type_name, b.type_name) < 0;
  });
  return rows;
}

}  // namespace dorvek
