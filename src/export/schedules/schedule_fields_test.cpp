/*
 * Follows one column list through a chain of toggles, each step starting from the list the
 * previous one left.
 */
#include "src/export/schedules/schedule_fields.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(ToggleScheduleField, AppendsRemovesAndKeepsTheLastColumn) {
  const ScheduleField comments{ScheduleFieldKind::Comments, 0, {}};
  const ScheduleField mark{ScheduleFieldKind::Mark, 0, {}};
  std::vector<ScheduleField> fields;  // the default columns
  // The size check relies on Comments not being among the default columns.
  toggle_schedule_field(fields, comments);
  ASSERT_EQ(fields.size(), default_schedule_config().fields.size() + 1);
  EXPECT_EQ(fields.back(), comments);
  toggle_schedule_field(fields, comments);
  EXPECT_EQ(fields, default_schedule_config().fields);
  fields = {mark, mark, comments};
  // One toggle takes out both equal entries, not just the first.
  toggle_schedule_field(fields, mark);
  EXPECT_EQ(fields, std::vector<ScheduleField>{comments});
  toggle_schedule_field(fields, comments);
  EXPECT_EQ(fields, std::vector<ScheduleField>{comments});
  // A parameter column is the same column only with the same id and title.
  toggle_schedule_field(fields, {ScheduleFieldKind::Param, -1001, "Огнестойкость"});
  // Differs from the previous column in title alone, so it is appended: Comments and two parameter
  // columns make 3.
  toggle_schedule_field(fields, {ScheduleFieldKind::Param, -1001, "Другое"});
  EXPECT_EQ(fields.size(), 3u);
}

}  // namespace
}  // namespace dorvek
