// How a clash is described and found: element texts, level and grid labels,
// the category pair, the search words, and the list's filter and sort.

#include "src/clash_review/clash_element_context.hpp"

#include <gtest/gtest.h>

#include "src/clash_review/clash_list_order.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// A box of 1 x 2 x 3 ft standing at `bottom`, so the size checks know their answer and only the
// height varies.
Element element(std::int64_t id, const char* ifc, const char* name,
                std::optional<std::int64_t> level, double bottom) {
  Element e(id, {});
  e.ifc = ifc;
  e.name = name;
  e.level = level;
  e.lo = {0, 0, bottom};
  e.hi = {1, 2, bottom + 3};
  return e;
}

// The fixture shared by the tests below. Two native levels share elevation 10 to show how ties
// fall, and the level with id -5 counts for clash points but not for box bottoms.
Model sample_model() {
  Model model;
  model.levels = {
      {0, "Этаж 1", 0.0}, {1, "Этаж 2", 10.0}, {2, "Этаж 2бис", 10.0}, {-5, "Рабочий", 20.0}};
  // With the 0.01 ft snap this bottom reaches 10.005 and so stands on the levels at 10; element 3
  // reaches only 9.99 and stays below them.
  model.elements[1] = element(1, "IFCPIPESEGMENT", "Труба 50", std::nullopt, 9.995);
  // The bottom at 0 would give "Этаж 1" by height, so "Этаж 2" can only come from the element's
  // own level id.
  model.elements[2] = element(2, "IFCBEAM", "", 1, 0);
  model.elements[3] = element(3, "IFCWALL", "Стена", std::nullopt, 9.98);
  model.elements[4] = element(4, "IFCWALL", "Низ", std::nullopt, -20);
  model.elements[5] = element(5, "IFCWALL", "Чужой уровень", 99, 0.5);
  model.grids = {
      {0, {0, 0}, {0, 10000}, "1"},  // along y, at x = 0
      {0, {6000, 0}, {6000, 10000}, "2"},
      {0, {0, 3000}, {10000, 3000}, "А"},  // along x
      {0, {5, 5}, {5, 5.0005}, "точка"},   // shorter than 0.001 mm: ignored
  };
  return model;
}

TEST(ClashElementInfoTest, ElementsOfTheModelAndOfReports) {
  const Model model = sample_model();
  const ImportedClashElement linked{"Воздуховоды", "Воздуховод", "ОВ.rvt", 500};
  // All texts are empty, so each field must fall back by itself: the category to the generic word,
  // the name to the id, the source to the linked model.
  const ImportedClashElement bare{"", "", "", 501};
  struct Case {
    const char* behaviour;
    std::int64_t id;
    const ImportedClashElement* report;
    ClashElementInfo info;
  };
  // The size is left empty in the expected values because it is not compared with them; the loop
  // checks only that it is present for model elements.
  const Case cases[] = {
      {"within 0.01 ft below a level it stands on it; equal levels: the later",
       1,
       nullptr,
       {"Инженерные системы", "Труба 50", "Этаж 2бис", "Текущая модель", {}}},
      {"an own level id wins; an empty name is its id",
       2,
       nullptr,
       {"Балки", "ID 2", "Этаж 2", "Текущая модель", {}}},
      {"0.02 ft below falls to the level beneath",
       3,
       nullptr,
       {"Стены", "Стена", "Этаж 1", "Текущая модель", {}}},
      {"below every level: the lowest",
       4,
       nullptr,
       {"Стены", "Низ", "Этаж 1", "Текущая модель", {}}},
      {"a level id that names no level: by height, native levels only",
       5,
       nullptr,
       {"Стены", "Чужой уровень", "Этаж 1", "Текущая модель", {}}},
      {"a report's description of an element we lack",
       500,
       &linked,
       {"Воздуховоды", "Воздуховод", "—", "ОВ.rvt", {}}},
      {"an empty description", 501, &bare, {"Элемент", "ID 501", "—", "Связанная модель", {}}},
      {"no description", 502, nullptr, {"Элемент", "ID 502", "—", "Не найден", {}}},
      {"the model's element wins over the report",
       2,
       &linked,
       {"Балки", "ID 2", "Этаж 2", "Текущая модель", {}}},
  };
  for (const Case& c : cases) {
    const ClashElementInfo info = clash_element_info(model, c.id, c.report);
    EXPECT_EQ(info.category, c.info.category) << c.behaviour;
    EXPECT_EQ(info.name, c.info.name) << c.behaviour;
    EXPECT_EQ(info.level, c.info.level) << c.behaviour;
    EXPECT_EQ(info.source, c.info.source) << c.behaviour;
    // A report carries no box, so an element described only by a report must come back without a
    // size.
    EXPECT_EQ(info.size_mm.has_value(), model.element(c.id) != nullptr) << c.behaviour;
  }
  // Extents of 1, 2 and 3 ft in millimetres.
  const auto size = clash_element_info(model, 1, nullptr).size_mm;
  ASSERT_TRUE(size);
  EXPECT_NEAR((*size)[0], 304.8, 1e-9);
  EXPECT_NEAR((*size)[1], 609.6, 1e-9);
  EXPECT_NEAR((*size)[2], 914.4, 1e-9);

  // With no native level the first in the list is used, not the lowest: "Р1" at 5 is expected
  // although "Р2" lies at 0.
  Model working_only;
  working_only.levels = {{-3, "Р1", 5.0}, {-4, "Р2", 0.0}};
  working_only.elements[1] = element(1, "IFCWALL", "x", std::nullopt, 0);
  EXPECT_EQ(clash_element_info(working_only, 1, nullptr).level, "Р1");
  working_only.levels.clear();
  EXPECT_EQ(clash_element_info(working_only, 1, nullptr).level, "—");
}

TEST(ClashLocationTest, LevelAndGridLabels) {
  const Model model = sample_model();
  struct Case {
    double z;
    const char* level;
  };
  // Heights are in feet. 1.5 m is 4.92 ft, which is too far under level 10 to count for it, so the
  // offset is from level 0. At -0.2 ft the offset is -0.06 m and is shown; at -0.1 ft it is -0.03
  // m and is dropped. At -1.0 ft no level lies within the allowance, so the first name is returned
  // without an offset.
  const Case levels[] = {
      {1.5 / 0.3048, "Этаж 1 (+1.50 м)"},
      {0.03 / 0.3048, "Этаж 1"},
      {-0.2, "Этаж 1 (-0.06 м)"},  // within the 0.25 ft allowance below
      {-0.1, "Этаж 1"},
      {-1.0, "Этаж 1"},   // none qualifies: the first level
      {20.1, "Рабочий"},  // working levels count here
      {19.9, "Рабочий"},  // a level just above (within 0.25 ft) is the nearest
      {10.0, "Этаж 2"},   // equal differences: the first
  };
  for (const Case& c : levels) EXPECT_EQ(level_label_at_elevation(model, c.z), c.level) << c.z;
  EXPECT_EQ(level_label_at_elevation(Model{}, 3), "—");

  // The point is x = 5500, y = 2000 mm: 500 mm from grid "2" against 5500 mm from grid "1", and
  // 1000 mm from grid "А".
  const quelmar::Vec3 near_2_and_a = {5500 / 304.8, 2000 / 304.8, 0};
  EXPECT_EQ(clash_grid_location_label(model, near_2_and_a), "Этаж 1 · Оси: 2 / А");
  Model north_south = model;
  // Index 2 is "А", the only usable line along x; what remains must give the wording for a single
  // axis.
  north_south.grids.erase(north_south.grids.begin() + 2);
  EXPECT_EQ(clash_grid_location_label(north_south, near_2_and_a), "Этаж 1 · Ось: 2");
  Model no_grids = model;
  no_grids.grids.clear();
  EXPECT_EQ(clash_grid_location_label(no_grids, near_2_and_a), "Этаж 1");
}

TEST(ClashRowsTest, RowsKeysAndSearch) {
  const Model model = sample_model();
  std::vector<quelmar::ClashHit> hits(2);
  // The first row uses elements of the sample model; the second uses ids the model lacks, so its
  // texts are the placeholders for an element not found.
  hits[0] = {2, 1, {}};
  hits[1] = {123, 4512, {}};
  hits[1].fields.kind = quelmar::ClashKind::Clearance;
  const std::vector<ClashListRow> rows = clash_rows_from_hits(hits);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].name, "Конфликт #2");
  EXPECT_EQ(rows[1].number, 2u);
  EXPECT_FALSE(rows[1].report_a);
  EXPECT_EQ(clash_pair_category_key(model, rows[0]), "Балки ↔ Инженерные системы")
      << "byte order, whichever element is a";

  // The key names the pair as 1, 2 while the hit holds 2, 1. The comment searches below match only
  // if both orders give the same key.
  ClashReviewMap reviews;
  reviews[make_clash_key(1, 2, ClashKind::Hard)].comments.push_back(
      {"M", "Ivanov", false, "Сдвинуть ТРУБУ", ""});
  struct Case {
    const char* word;
    bool first;
    bool second;
  };
  // Words are passed in lower case, as the function requires, while the stored texts keep their
  // capitals. "#5" misses the first row although "Труба 50" holds a 5, because '#' is skipped for
  // ids only and the texts are searched for the whole word.
  const Case cases[] = {
      {"#12", false, true},  // id digits
      {"##45", false, true},    {"12", false, true},
      {"#", true, true},                             // only '#': no id, but the names hold a '#'
      {"##x", false, false},    {"#2", true, true},  // 2 is in the ids 2, 123 and 4512
      {"#5", false, true},      {"конфликт", true, true},
      {"#1", true, true},       {"труба", true, false},  // element name, lowercased
      {"текущая", true, false}, {"не найден", false, true},
      {"трубу", true, false},   // comment text, lowercased
      {"ivanov", true, false},  // comment author
      {"этаж 2", true, false},  {"", true, true},
  };
  for (const Case& c : cases) {
    const std::string word = c.word;
    EXPECT_EQ(clash_row_matches_word(model, reviews, rows[0], word), c.first) << c.word;
    EXPECT_EQ(clash_row_matches_word(model, reviews, rows[1], word), c.second) << c.word;
  }
}

// Rows keep the number given before filtering or sorting, so these lists show which rows were kept
// and in what order.
std::vector<std::uint64_t> numbers(const std::vector<ClashListRow>& rows) {
  std::vector<std::uint64_t> out;
  for (const auto& r : rows) out.push_back(r.number);
  return out;
}

TEST(ClashListOrderTest, FilterAndSort) {
  const Model model = sample_model();
  // Numbered 1 to 5 in this order; the expected lists below use these numbers, not the indexes.
  std::vector<quelmar::ClashHit> hits(5);
  hits[0] = {2, 1, {}};  // Hard, reviewed below as done Approved
  hits[1] = {1, 2, {}};  // same pair, Clearance
  hits[1].fields.kind = quelmar::ClashKind::Clearance;
  hits[1].fields.distance = 0.2;
  hits[2] = {3, 4, {}};  // no review: New
  hits[2].fields.depth = 0.1;
  hits[3] = {5, 1, {}};
  // A negative zero, set to show that the depth sort tells it apart from the plain zeros of rows 1
  // and 5.
  hits[3].fields.depth = -0.0;
  hits[4] = {4, 3, {}};
  hits[4].fields.kind = quelmar::ClashKind::Duplicate;
  const std::vector<ClashListRow> rows = clash_rows_from_hits(hits);
  ClashReviewMap reviews;
  // Rows 1 and 2 are the same pair but differ in kind, so each has its own review; rows 3 and 5
  // have none.
  reviews[make_clash_key(1, 2, ClashKind::Hard)] = {ClashStatus::Approved, true, "p", "", {}};
  reviews[make_clash_key(2, 1, ClashKind::Clearance)].status = ClashStatus::Active;
  reviews[make_clash_key(5, 1, ClashKind::Hard)].status = ClashStatus::Resolved;

  struct Case {
    const char* behaviour;
    ClashListFilter filter;
    std::vector<std::uint64_t> kept;
  };
  ClashListFilter all;
  ClashListFilter hide_done;
  hide_done.show_done = false;
  ClashListFilter no_new;
  // Index 0 is the New status.
  no_new.status_visible[0] = false;
  ClashListFilter clearance;
  clearance.kind_filter = ClashKind::Clearance;
  ClashListFilter resolved;
  resolved.status_filter = ClashStatus::Resolved;
  ClashListFilter two_words;
  // Mixed case, outer spaces and an ideographic space (U+3000) between the words: the filter must
  // lowercase and split the text itself.
  two_words.search_text = "  Стены\u3000ТРУБА ";
  ClashListFilter blank;
  blank.search_text = " \t ";
  // For two words, row 4 joins wall 5 with pipe 1 and so holds both. Rows 1 and 2 have the pipe
  // but no wall, and rows 3 and 5 have walls but no pipe.
  const Case cases[] = {
      {"everything", all, {1, 2, 3, 4, 5}},
      {"done rows hidden, status visible or not", hide_done, {2, 3, 4, 5}},
      {"rows without a review count as New", no_new, {1, 2, 4}},
      {"kind filter; the review of the other kind does not apply", clearance, {2}},
      {"status filter", resolved, {4}},
      {"every word must match", two_words, {4}},
      {"a blank search keeps all", blank, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numbers(filter_clash_rows(model, reviews, rows, c.filter)), c.kept) << c.behaviour;
  }

  struct Sort {
    ClashSortKey first, second;
    bool ascending;
    std::vector<std::uint64_t> order;
  };
  // The second key breaks ties of the first. By depth, row 4 leads with -0; were it equal to 0,
  // its a id of 5 would put it after rows 1 and 5. Row 2 comes last with its gap of 0.2, after the
  // depth of 0.1 in row 3. By category, the three wall rows follow their b ids 1, 3, 4. No hit
  // sets a point, so all rows tie on level and the a ids decide.
  const Sort sorts[] = {
      {ClashSortKey::ElementA, ClashSortKey::ElementB, true, {2, 1, 3, 5, 4}},
      {ClashSortKey::Status, ClashSortKey::Status, true, {3, 5, 2, 1, 4}},
      {ClashSortKey::Status, ClashSortKey::Status, false, {4, 1, 2, 5, 3}},  // ties descend too
      {ClashSortKey::DepthOrGap, ClashSortKey::ElementA, true, {4, 1, 5, 3, 2}},  // -0 before 0
      {ClashSortKey::CategoryA, ClashSortKey::ElementB, true, {1, 2, 4, 5, 3}},
      {ClashSortKey::Level, ClashSortKey::ElementA, true, {2, 1, 3, 5, 4}},
  };
  for (const Sort& s : sorts) {
    // Sorting works in place, so each case starts from a fresh copy in the original order.
    std::vector<ClashListRow> sorted = rows;
    sort_clash_rows(model, reviews, sorted, s.first, s.second, s.ascending);
    EXPECT_EQ(numbers(sorted), s.order) << static_cast<int>(s.first) << " " << s.ascending;
  }
}

}  // namespace
}  // namespace dorvek
