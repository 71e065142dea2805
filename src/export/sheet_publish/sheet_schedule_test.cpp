// A schedule placed on a sheet read from hand-made schedule view records:
// its cells laid out by the stored widths and heights, merged and title
// cells, the fixed-height filler rows, and each way a broken layout leaves
// the whole schedule out.

#include "src/export/sheet_publish/sheet_schedule.hpp"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;
namespace av = quelmar::av;

constexpr std::int64_t kView = 900;
const char* const kClasses[] = {"DBViewSchedule", "ScheduleSchema", "ScheduleSectionData",
                                "ScheduleColumn", "ScheduleRow",    "TableCellArray",
                                "TableCell",      "TableCellStyle", "ScheduleSegmentRec"};

quelmar::ClassTable schedule_classes() {
  quelmar::ClassTable classes;
  for (const char* name : kClasses) {
    quelmar::ClassDef def;
    def.name = name;
    def.tag = static_cast<std::uint16_t>(quelmar::kFirstClassTag + classes.classes.size());
    classes.classes.push_back(def);
  }
  return classes;
}

std::uint16_t tag_of(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kClasses); ++i)
    if (name == kClasses[i]) return static_cast<std::uint16_t>(quelmar::kFirstClassTag + i);
  return 0;
}

// A schedule view's record built object by object, pointers last in each
// object so that their targets line up with the fields.
struct ScheduleRecord {
  quelmar::DecodedRecord record;
  std::uint64_t add(std::string_view cls, quelmar::FieldList fields = {}) {
    record.objects.push_back({std::nullopt, Object{tag_of(cls), std::move(fields)}});
    record.pointer_targets.emplace_back();
    return record.objects.size() - 1;
  }
  void point(std::uint64_t owner, const std::string& name, const std::vector<std::uint64_t>& to) {
    av::List list;
    for (const std::uint64_t t : to)
      list.items.push_back(av::Ptr{static_cast<std::uint32_t>(t + 3), 0});
    record.objects[owner].object.fields.push_back(named(name, std::move(list)));
    for (const std::uint64_t t : to) record.pointer_targets[owner].push_back(t);
  }
  Object& at(std::uint64_t position) { return record.objects[position].object; }
  // A section of those widths and heights whose cells are `cells`' fields,
  // each given a style of 9 points, left-aligned.
  std::uint64_t section(std::int64_t index, const std::vector<double>& widths,
                        const std::vector<double>& heights,
                        const std::vector<quelmar::FieldList>& cells) {
    const std::uint64_t s = add("ScheduleSectionData", {named("m_index", av::Int{index})});
    std::vector<std::uint64_t> cols, rows, cell_ids;
    for (const double w : widths)
      cols.push_back(add("ScheduleColumn", {named("m_dWidth", av::F64{w})}));
    for (const double h : heights)
      rows.push_back(add("ScheduleRow", {named("m_dHeight", av::F64{h})}));
    for (const auto& fields : cells) {
      const std::uint64_t c = add("TableCell", fields);
      point(c, "m_oTableCellStyle",
            {add("TableCellStyle",
                 {named("m_textSize", av::F64{9}), named("m_horizontalAlignment", av::Int{1})})});
      cell_ids.push_back(c);
    }
    const std::uint64_t array = add("TableCellArray");
    point(array, "m_arrCells", cell_ids);
    point(s, "m_cols", cols);
    point(s, "m_rows", rows);
    point(s, "m_tableCells", {array});
    return s;
  }
};

quelmar::FieldList cell(std::int64_t column, std::int64_t row, const char* text,
                        quelmar::FieldList more = {}) {
  more.push_back(named("m_column", av::Int{column}));
  more.push_back(named("m_row", av::Int{row}));
  if (*text) more.push_back(named("m_text", av::Str{text}));
  return more;
}

// "Doors" over a two-column body of two rows: a hidden section first, a
// title spanning both columns that shows the view's name, the cell it
// covers, and a body whose grid lines are off.
struct DoorSchedule {
  ScheduleRecord r;
  std::uint64_t schema = 0, body = 0;
  DoorSchedule() {
    r.add("DBViewSchedule", {named("m_viewName", av::Str{"Doors"})});
    schema = r.add("ScheduleSchema", {named("m_showGridLines", av::Bool{false})});
    const std::uint64_t hidden = r.section(3, {1}, {5}, {cell(0, 0, "hidden")});
    r.at(hidden).fields.insert(r.at(hidden).fields.begin(), named("m_hideSection", av::Bool{true}));
    r.section(
        0, {0.5, 0.25}, {0.1},
        {cell(0, 0, "", {named("m_paramId", av::Int{-1005112}), named("m_coverRight", av::Int{1})}),
         cell(1, 0, "covered", {named("m_coverLeft", av::Int{-1})})});
    body = r.section(1, {0.5, 0.25}, {0.05, 0.05},
                     {cell(0, 0, "D1"), cell(1, 0, "2"), cell(0, 1, "D2"), cell(1, 1, "3")});
  }
  std::map<std::int64_t, quelmar::DecodedRecord> records() const { return {{kView, r.record}}; }
};

quelmar::SheetPlacedSchedule placed() {
  quelmar::SheetPlacedSchedule p;
  p.placement = 901;
  p.view = kView;
  p.origin = quelmar::SheetPoint{1, 2, 0};
  return p;
}

TEST(SheetSchedule, LaysTheCellsOutByTheStoredWidthsAndHeights) {
  const DoorSchedule doors;
  const auto schedule = read_sheet_schedule(doors.records(), schedule_classes(), placed());
  ASSERT_TRUE(schedule) << schedule.error();
  EXPECT_EQ(schedule->placement, 901);
  EXPECT_EQ(schedule->origin, (std::array<double, 2>{1, 2}));
  ASSERT_EQ(schedule->cells.size(), 5u);
  // The hidden section takes no room: the title starts at the top, spans
  // both columns and reads the view's name; the covered cell is not drawn.
  const ScheduleCell& title = schedule->cells[0];
  EXPECT_EQ(title.text, "Doors");
  EXPECT_DOUBLE_EQ(title.x0, 0);
  EXPECT_DOUBLE_EQ(title.x1, 0.75);
  EXPECT_DOUBLE_EQ(title.y0, 0);
  EXPECT_DOUBLE_EQ(title.y1, 0.1);
  EXPECT_TRUE(title.grid_lines) << "a header section follows the header grid setting (unset: on)";
  EXPECT_DOUBLE_EQ(title.text_height, 9.0 / 864);
  EXPECT_EQ(title.alignment, 1);
  const ScheduleCell& last = schedule->cells[4];
  EXPECT_EQ(last.text, "3");
  EXPECT_DOUBLE_EQ(last.x0, 0.5);
  EXPECT_DOUBLE_EQ(last.x1, 0.75);
  EXPECT_DOUBLE_EQ(last.y0, 0.15);
  EXPECT_DOUBLE_EQ(last.y1, 0.2);
  EXPECT_FALSE(last.grid_lines);
}

// A fixed height fills the schedule with empty rows of the last body row's
// height, the last one cut at the height; past 2048 rows it adds none.
TEST(SheetSchedule, FillsAFixedHeightWithEmptyRowsWithinTheLimit) {
  for (const auto& [height, added] :
       {std::pair{0.3, 2 * 2}, std::pair{0.2, 0}, std::pair{0.2 + 0.05 * 2049, 0}}) {
    DoorSchedule doors;
    doors.r.at(doors.schema).fields.push_back(named("m_bFixedHeight", av::Bool{true}));
    doors.r.add("ScheduleSegmentRec", {named("m_height", av::F64{height})});
    const auto schedule = read_sheet_schedule(doors.records(), schedule_classes(), placed());
    ASSERT_TRUE(schedule) << schedule.error();
    ASSERT_EQ(schedule->cells.size(), 5u + added) << height;
    if (added) {
      const ScheduleCell& filler = schedule->cells.back();
      EXPECT_TRUE(filler.text.empty());
      EXPECT_DOUBLE_EQ(filler.text_height, 0);
      EXPECT_NEAR(filler.y1, 0.3, 1e-12);
    }
  }
}

// Every layout that cannot be placed exactly leaves the whole schedule out
// with its reason.
TEST(SheetSchedule, LeavesOutAScheduleThatCannotBePlacedExactly) {
  struct Case {
    const char* what;
    std::function<void(DoorSchedule&, quelmar::SheetPlacedSchedule&)> change;
    const char* reason;
  };
  const auto body_cell = [](DoorSchedule& d) -> Object& {
    return d.r.at(d.r.record.objects.size() - 3);  // the body's last cell, "3"
  };
  const Case cases[] = {
      {"turned", [](DoorSchedule&, quelmar::SheetPlacedSchedule& p) { p.rotation = 1; },
       "turned on the sheet"},
      {"no origin", [](DoorSchedule&, quelmar::SheetPlacedSchedule& p) { p.origin.reset(); },
       "no position on the sheet"},
      {"a NaN origin",
       [](DoorSchedule&, quelmar::SheetPlacedSchedule& p) {
         (*p.origin)[0] = std::numeric_limits<double>::quiet_NaN();
       },
       "no position on the sheet"},
      {"a deleted view", [](DoorSchedule&, quelmar::SheetPlacedSchedule& p) { p.view = 1; },
       "no schedule view record"},
      {"bottom up",
       [](DoorSchedule& d, quelmar::SheetPlacedSchedule&) {
         d.r.at(d.schema).fields.push_back(named("m_bBuildScheduleTopDown", av::Bool{false}));
       },
       "built bottom up"},
      {"a zero column width",
       [](DoorSchedule& d, quelmar::SheetPlacedSchedule&) {
         d.r.at(d.body + 2).fields[0] = named("m_dWidth", av::F64{0});  // the body's second
       },
       "a column without a width"},
      {"a NaN row height",
       [](DoorSchedule& d, quelmar::SheetPlacedSchedule&) {
         for (auto& e : d.r.record.objects)
           if (e.object.tag == tag_of("ScheduleRow"))
             e.object.fields[0] = named("m_dHeight", av::F64{std::nan("")});
       },
       "a row without a height"},
      {"a cell past the last column",
       [&](DoorSchedule& d, quelmar::SheetPlacedSchedule&) {
         body_cell(d).fields.push_back(named("m_coverRight", av::Int{1}));
       },
       "a cell outside the table"},
      {"a cell merged backwards",
       [&](DoorSchedule& d, quelmar::SheetPlacedSchedule&) {
         body_cell(d).fields.push_back(named("m_coverBottom", av::Int{-2}));
       },
       "a cell merged backwards"},
      {"a negative row",
       [&](DoorSchedule& d, quelmar::SheetPlacedSchedule&) {
         body_cell(d).fields.push_back(named("m_row", av::Int{-1}));
       },
       "a cell outside the table"},
  };
  for (const Case& c : cases) {
    DoorSchedule doors;
    quelmar::SheetPlacedSchedule p = placed();
    c.change(doors, p);
    const auto schedule = read_sheet_schedule(doors.records(), schedule_classes(), p);
    ASSERT_FALSE(schedule) << c.what;
    EXPECT_EQ(schedule.error(), c.reason) << c.what;
  }
}

// A schedule of 100,000 rows is turned away, named, before its cells are
// laid out, instead of a page thousands of sheets long.
TEST(SheetSchedule, RefusesAScheduleOf100000Rows) {
  ScheduleRecord r;
  r.add("DBViewSchedule");
  r.add("ScheduleSchema");
  const std::uint64_t section = r.add("ScheduleSectionData", {named("m_index", av::Int{1})});
  const std::uint64_t column = r.add("ScheduleColumn", {named("m_dWidth", av::F64{1})});
  const std::uint64_t row = r.add("ScheduleRow", {named("m_dHeight", av::F64{0.01})});
  r.point(section, "m_cols", {column});
  r.point(section, "m_rows", std::vector<std::uint64_t>(100'000, row));
  const auto schedule = read_sheet_schedule({{kView, r.record}}, schedule_classes(), placed());
  ASSERT_FALSE(schedule);
  EXPECT_EQ(schedule.error(), "more than 20000 cells");
}

}  // namespace
}  // namespace dorvek::native_sheet
