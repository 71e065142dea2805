// The schedule table as the tab shows it and the files carry it: which
// elements it takes, how rows group and sort, the filter, and the quantity
// texts under the project's units.

#include "src/export/schedules/schedule_table.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// The texts below are the Russian ones the files carry in a Russian session.
class RussianTexts : public ::testing::Environment {
 public:
  // The labels compared below, such as "Стены" and "(2 шт.)", depend on the current language, so
  // it is set before any table is built.
  void SetUp() override { set_current_language(Language::Russian); }
};
const auto* const russian = ::testing::AddGlobalTestEnvironment(new RussianTexts);

ParamValue text(std::string value) { return ParamValue{ParamValue::Text{std::move(value)}}; }
ParamValue number(double value) { return ParamValue{ParamValue::Double{value}}; }

constexpr std::int64_t kLength = -1004005;
constexpr std::int64_t kArea = -1012805;
constexpr std::int64_t kVolume = -1012806;
constexpr std::int64_t kMark = -1001203;

// Walls of one basic type on one level; lengths and marks given per wall.
struct WallModel {
  Model model;
  WallModel() {
    auto geometry = std::make_shared<quelmar::ModelGeometry>();
    // The type 500 belongs to the family 600, and both are named in the one map. A wall's type
    // cell thus reads "Наружная стена 300" and its family cell "Базовая стена".
    geometry->names = {{500, "Наружная стена 300"}, {600, "Базовая стена"}};
    geometry->type_family = {{500, 600}};
    model.catalog.geometry = geometry;
    model.levels = {{10, "Этаж 1", 0.0}};
  }
  // Each id may be given once, because emplace leaves an element that already exists unchanged.
  void wall(ElementId id, double length_m, std::string mark = {}) {
    Element e;
    e.id = id;
    e.ifc = "IFCWALL";
    e.level = 10;
    e.type_id = 500;
    // The parameter is stored in feet, so the metres are divided here and multiplied back by
    // quantities_of: 3 m goes in as about 9.84 feet.
    e.params.emplace_back(kLength, number(length_m / 0.3048));
    // Without a mark the parameter is left out altogether, which gives an empty cell.
    if (!mark.empty()) e.params.emplace_back(kMark, text(mark));
    model.elements.emplace(id, e);
  }
};

ScheduleField field(ScheduleFieldKind kind) { return {kind, 0, {}}; }

TEST(NaturalTextOrder, ReadsDigitRunsAsNumbers) {
  // The number decides "9a" against "10" before the letter is looked at, and "007" differs from
  // "7" by its zeros alone.
  struct Case {
    const char* a;
    const char* b;
    std::strong_ordering expected;
  } cases[] = {
      {"A2", "A10", std::strong_ordering::less},
      {"A02", "A2", std::strong_ordering::greater},
      {"a", "B", std::strong_ordering::greater},
      {"9a", "10", std::strong_ordering::less},
      {"Этаж 2", "Этаж 10", std::strong_ordering::less},
      {"x1", "x1", std::strong_ordering::equal},
      {"ab", "abc", std::strong_ordering::less},
      {"007", "7", std::strong_ordering::greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(natural_text_cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapped arguments must give the opposite result. The inner choice turns the expected order
    // into -1, 0 or 1, and comparing 0 with it flips the sign: less becomes 0 <=> -1, which is
    // greater.
    EXPECT_EQ(natural_text_cmp(c.b, c.a), 0 <=> (c.expected < 0   ? -1
                                                 : c.expected > 0 ? 1
                                                                  : 0))
        << c.b << " vs " << c.a;
  }
}

TEST(BuildSchedule, GroupsEqualTextsAndSumsTheirQuantities) {
  WallModel m;
  m.wall(1, 3.0, "W1");
  m.wall(2, 4.5, "W1");
  m.wall(3, 2.0, "W2");
  ScheduleConfig config;
  config.fields = {field(ScheduleFieldKind::Family), field(ScheduleFieldKind::Type),
                   field(ScheduleFieldKind::Mark), field(ScheduleFieldKind::LengthM),
                   field(ScheduleFieldKind::ElementId)};
  // Walls 1 and 2 agree in family, type and mark and merge into one row of 3.0 + 4.5 = 7.50 m.
  // Wall 3 differs in its mark and stays alone.
  const ScheduleTable table = build_schedule(m.model, "Стены", config, {"м²", "м³", 2});
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].cells, (std::vector<std::string>{"Базовая стена", "Наружная стена 300",
                                                           "W1", "7.50", "(2 шт.)"}));
  EXPECT_EQ(table.rows[0].ids, (std::vector<ElementId>{1, 2}));
  EXPECT_EQ(table.rows[0].count, 2u);
  // A group of one shows the bare id instead of a number of pieces.
  EXPECT_EQ(table.rows[1].cells[4], "3");
  EXPECT_EQ(table.total_count, 3u);
  // The lengths went through feet and back, so the sum may be off in the last bits.
  EXPECT_NEAR(table.total_length_m, 9.5, 1e-9);

  config.itemize_every_instance = true;
  const ScheduleTable itemized = build_schedule(m.model, "Стены", config, {"м²", "м³", 2});
  ASSERT_EQ(itemized.rows.size(), 3u);
  // The sort column is still the first, and all walls share its family text. The stable sort
  // therefore leaves them in id order, and row 1 is wall 2.
  EXPECT_EQ(itemized.rows[1].cells[3], "4.50");
  // No element carries the label "Двери", which gives a table without rows rather than an error.
  EXPECT_TRUE(build_schedule(m.model, "Двери", config, {"м²", "м³", 2}).rows.empty());
}

TEST(BuildSchedule, SortsNumbersNumericallyTextsNaturallyAndByCountPastTheColumns) {
  WallModel m;
  // The marks mix numbers and text. Walls 3 and 4 share a mark and fall into one row, so four
  // walls give three rows.
  m.wall(1, 1.0, "10.5");
  m.wall(2, 1.0, "abc");
  m.wall(3, 1.0, "9");
  m.wall(4, 1.0, "9");
  ScheduleConfig config;
  config.fields = {field(ScheduleFieldKind::Mark)};
  // Builds the table anew for each configuration and returns its mark column from top to bottom.
  auto marks = [&](const ScheduleConfig& c) {
    std::vector<std::string> out;
    for (const ScheduleRow& row : build_schedule(m.model, "Стены", c, {"м²", "м³", 2}).rows)
      out.push_back(row.cells[0]);
    return out;
  };
  EXPECT_EQ(marks(config), (std::vector<std::string>{"9", "10.5", "abc"}));
  config.sort_desc = true;
  EXPECT_EQ(marks(config), (std::vector<std::string>{"abc", "10.5", "9"}));
  config.sort_col = 99;  // the count column: 9 has two walls
  // The other two rows both count one wall and tie, so the test looks at the end where 9 must
  // stand and leaves their order open.
  EXPECT_EQ(marks(config).front(), "9");
  config.sort_desc = false;
  EXPECT_EQ(marks(config).back(), "9");
}

TEST(BuildSchedule, FilterIsTrimmedAndLowerCasedOnBothSides) {
  WallModel m;
  m.wall(1, 1.0, "A");
  // An element without type, level or mark. Its class is labelled "Стены" just as IFCWALL is, so
  // the filter alone can keep it out of the first table.
  Element door;
  door.id = 2;
  door.ifc = "IFCWALLSTANDARDCASE";
  door.name = "Перегородка";
  m.model.elements.emplace(2, door);
  ScheduleConfig config = default_schedule_config();
  // Trimmed and lowered, this becomes "наружная стена", which is part of the lowered type cell
  // "наружная стена 300" of wall 1. No cell of element 2 contains it.
  config.filter_text = "  НАРУЖНАЯ СТЕНА ";
  const ScheduleTable table = build_schedule(m.model, "Стены", config, {"м²", "м³", 2});
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0].ids, (std::vector<ElementId>{1}));
  // Without a type, a wall's family is the basic wall and its type its own name.
  config.filter_text = "перегородка";
  const ScheduleTable untyped = build_schedule(m.model, "Стены", config, {"м²", "м³", 2});
  ASSERT_EQ(untyped.rows.size(), 1u);
  EXPECT_EQ(untyped.rows[0].cells[0], "Базовая стена");
  EXPECT_EQ(untyped.rows[0].cells[1], "Перегородка");
}

TEST(BuildSchedule, QuantitiesFollowTheProjectUnitsAndDecimals) {
  // The cells follow from factor and decimals: 0.5 m² is 5000 cm², and nine decimals are cut to
  // four; 0.0012345 m³ is 1.2345 litres, and three decimals are cut to two, while the area beside
  // it keeps all three.
  struct Case {
    ScheduleUnits units;
    double area_m2, volume_m3;
    const char* area_cell;
    const char* volume_cell;
  } cases[] = {
      {{"м²", "м³", 0}, 12.25, 1.25, "12", "1.2"},        // volumes keep one decimal
      {{"м²", "л", 3}, 1.0, 0.0012345, "1.000", "1.23"},  // litres at most two
      {{"см²", "м³", 9}, 0.5, 2.0, "5000.0000", "2.0000"},
      {{"м²", "м³", 2}, 0.00005, 0.0, "", ""},  // nothing above 0.0001
      {{"фт²", "фт³", 2}, 1.0, 1.0, "10.76", "35.31"},
  };
  for (const Case& c : cases) {
    WallModel m;
    Element e;
    e.id = 1;
    e.ifc = "IFCSLAB";
    // The values are stored in square and cubic feet, so the case's metric numbers are divided by
    // the same factors that quantities_of multiplies with.
    e.params = {{kArea, number(c.area_m2 / 0.09290304)},
                {kVolume, number(c.volume_m3 / 0.028316846592)}};
    m.model.elements.emplace(1, e);
    ScheduleConfig config;
    // One row per element keeps the case to a single slab, whose cells come straight from its own
    // quantities.
    config.itemize_every_instance = true;
    config.fields = {field(ScheduleFieldKind::AreaM2), field(ScheduleFieldKind::VolumeM3)};
    const ScheduleTable table = build_schedule(m.model, "Перекрытия", config, c.units);
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].cells[0], c.area_cell) << c.units.area_unit;
    EXPECT_EQ(table.rows[0].cells[1], c.volume_cell) << c.units.volume_unit;
  }
}

TEST(BuildSchedule, BrokenQuantitiesCountAsNothing) {
  WallModel m;
  m.wall(1, 2.0);
  // Replaces the length that wall() has just stored. There is no geometry to fall back on, and a
  // present parameter would win over it anyway.
  m.model.elements[1].params = {{kLength, number(std::numeric_limits<double>::quiet_NaN())}};
  m.wall(2, 2.0);
  // A negative length is finite, so it takes the test for values above zero to turn it into
  // nothing.
  m.model.elements[2].params = {{kLength, number(-5.0)}};
  ScheduleConfig config;
  config.fields = {field(ScheduleFieldKind::LengthM)};
  config.itemize_every_instance = true;
  const ScheduleTable table = build_schedule(m.model, "Стены", config, {"м²", "м³", 2});
  // Both walls keep their rows: a broken quantity empties the cell but does not drop the element.
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].cells[0], "");
  // An exact comparison fits here, as the total is a sum of plain zeros. A single NaN let through
  // would have made the whole total NaN.
  EXPECT_EQ(table.total_length_m, 0.0);
}

}  // namespace
}  // namespace dorvek
