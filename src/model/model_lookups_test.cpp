/*
 * Checks the model's lookups and the free functions around them, from category labels, names and
 * levels to quantities, parameters, sheet texts and material usage. Most tests fill a TestModel by
 * hand, adding elements to the model and records to the catalogue it shares, then compare results
 * with values worked out from those few entries. The interface language is state that outlives a
 * test, so suites comparing translated text set it first, mostly through the Russian fixture.
 * Lengths in the model are in feet, which is why several expected numbers carry the factor 304.8.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/element_list_rows.hpp"
#include "src/model/shown_element_label.hpp"
#include "src/model/element_queries.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/length_units.hpp"
#include "src/model/model.hpp"
#include "src/model/model_levels.hpp"
#include "src/model/model_params.hpp"
#include "src/model/model_quantities.hpp"
#include "src/model/model_services.hpp"

namespace dorvek {
namespace {

// The aliases of this class give each suite its own name while sharing the set-up. The language is
// set before each test and not put back afterwards, so a test without the fixture can't count on a
// particular language.
class Russian : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
};

using CategoryLabels = Russian;
// The table pins three rules: matching is case-sensitive ("ifcwall" is generic), the IFC prefix
// may be absent ("WALL") or doubled, and a bare "IFC" gets a label of its own. Endings matter too:
// IFCSLABELEMENTEDCASE is still a slab, but IFCDOORTYPE is no door.
TEST_F(CategoryLabels, FollowTheClassRulesInOrder) {
  struct Case {
    std::string_view ifc_class, label;
  };
  const Case cases[] = {
      {"IFCWALLSTANDARDCASE", "Стены"},
      {"WALL", "Стены"},
      {"IFCCURTAINWALL", "Витражи"},
      {"IFCDOOR", "Двери"},
      {"IFCDOORTYPE", "Обобщённые модели"},
      {"IFCBEAMSTANDARDCASE", "Балки"},
      {"IFCCOLUMN", "Колонны"},
      {"IFCFLOWSEGMENT", "Инженерные системы"},
      {"IFCDUCTSEGMENT", "Инженерные системы"},
      {"IFCCABLECARRIERSEGMENT", "Инженерные системы"},
      {"IFC", "Прочее"},
      {"IFCIFCWALL", "Стены"},
      {"IFCBUILDINGELEMENTPROXY", "Обобщённые модели"},
      {"ifcwall", "Обобщённые модели"},
      {"IfcWall", "Обобщённые модели"},
      {"IFCSITE", "Топография"},
      {"IFCFURNISHINGELEMENT", "Мебель"},
      {"IFCSLABELEMENTEDCASE", "Перекрытия"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(category_label_for_ifc_class(c.ifc_class), c.label) << c.ifc_class;
}

// A model with a shared catalogue to look things up in.
struct TestModel {
  Model model;
  std::shared_ptr<quelmar::ModelGeometry> catalog = std::make_shared<quelmar::ModelGeometry>();
  // Model and test hold the same catalogue object, so records a test adds through `catalog` later
  // on are seen by the model at once.
  TestModel() { model.catalog.geometry = catalog; }
  // Fills the current elements only; a test of the document's own elements has to set `base`
  // itself. The returned reference lets the caller add geometry or a name in the same statement.
  Element& add(ElementId id, std::string ifc, std::optional<ElementId> type = std::nullopt) {
    Element& e = model.elements[id];
    e.id = id;
    e.ifc = std::move(ifc);
    e.type_id = type;
    return e;
  }
};

using Names = Russian;
TEST_F(Names, ComeFromTheFirstSourceThatHoldsTheId) {
  TestModel t;
  // Ids 1, 2 and -7 each stand in two sources on purpose, so the expected text shows which source
  // was asked first.
  t.catalog->names = {{1, "document"}, {2, "native level in names"}, {-7, "names"}};
  t.catalog->phases = {{30, "Новое строительство"}};
  t.model.renamed[1] = "renamed";
  t.model.levels = {{2, "native level", 0}, {-7, "working level", 3}};
  t.model.project_params.defs[-50000001].caption = "Параметр";
  t.model.project_params.duplicated_types[-60000001].name = "Копия типа";
  EXPECT_EQ(t.model.name_of(1), "renamed");
  // Level 2 is native, so the level list is passed over and the catalogue answers; -7 is negative,
  // so there the level list wins over the catalogue's "names".
  EXPECT_EQ(t.model.name_of(2), "native level in names");
  EXPECT_EQ(t.model.name_of(-7), "working level");
  EXPECT_EQ(t.model.name_of(-50000001), "Параметр");
  EXPECT_EQ(t.model.name_of(-60000001), "Копия типа");
  EXPECT_EQ(t.model.name_of(30), "Новое строительство");
  EXPECT_EQ(t.model.name_of(99), std::nullopt);
}

TEST_F(Names, FamilyOfATypeFallsBackOnTheWallFunction) {
  TestModel t;
  // Type 40 has a named family. Family 51 of type 50 has no name, so the label comes from the wall
  // function and the one layer. Type 60 has neither a family nor a wall function and gets nothing.
  t.catalog->type_family = {{40, 41}, {50, 51}};
  t.catalog->names = {{40, "Generic 200"}, {41, "Basic"}, {50, "Exterior"}, {60, "Bare"}};
  t.catalog->compound_types[50].wall_function = 1;
  t.catalog->compound_types[50].layers.push_back({.width_ft = 0.5});
  t.catalog->compound_types[60] = {};
  // A wall type without layers is a curtain wall's.
  t.catalog->compound_types[70].wall_function = 1;
  EXPECT_EQ(t.model.type_name_of(40), "Basic");
  EXPECT_EQ(t.model.type_name_of(50), "Базовая стена");
  EXPECT_EQ(t.model.type_name_of(60), std::nullopt);
  EXPECT_EQ(t.model.type_name_of(70), "Навесная стена");
  t.add(1, "IFCWALL", 60);
  const auto tree = t.model.browser_tree();
  ASSERT_TRUE(tree.contains("Стены"));
  // Type 60 has a name but no family, so the tree files the wall under the system family
  // placeholder and still shows "Bare" as its type.
  EXPECT_EQ(tree.at("Стены").at("Системное семейство").at("Bare"), std::vector<ElementId>{1});
}

TEST_F(Names, ElementLabelsNameCategoryFamilyAndType) {
  TestModel t;
  t.catalog->type_family = {{40, 41}, {42, 43}};
  t.catalog->names = {{40, "Generic 200"}, {41, "Basic"}, {42, "Same"}, {43, "Same"}};
  t.add(1, "IFCWALL", 40);
  t.add(2, "IFCWALL", 42);
  t.add(3, "IFCDOOR").name = "Front door";
  t.add(4, "IFCBUILDINGELEMENTPROXY").name = "Element-12";
  t.model.historical_elements[5].ifc = "IFCWINDOW";
  t.model.historical_elements[5].name = "Old window";
  EXPECT_EQ(t.model.element_label(1), "Стены : Basic : Generic 200");
  // Family 43 and type 42 share the name "Same", which therefore appears once.
  EXPECT_EQ(t.model.element_label(2), "Стены : Same");
  EXPECT_EQ(t.model.element_label(3), "Двери : Front door");
  // "Element-12" counts as a generated name and there is no type, so the display name falls back
  // on the category, which then stands on both sides of the colon.
  EXPECT_EQ(t.model.element_label(4), "Обобщённые модели : Обобщённые модели");
  // Element 5 exists only among the historical elements, and its label is still found. Id 6 is in
  // neither list and gives an empty string.
  EXPECT_EQ(t.model.element_label(5), "Окна : Old window");
  EXPECT_EQ(t.model.element_label(6), "");
  // The window names the category in the language chosen now; the family,
  // type and own names stay as the file has them.
  const Language before = current_language();
  struct Case {
    Language language;
    ElementId id;
    const char* shown;
  };
  for (const Case& c : {Case{Language::English, 1, "Walls : Basic : Generic 200"},
                        Case{Language::English, 5, "Windows : Old window"},
                        Case{Language::German, 3, "Türen : Front door"},
                        Case{Language::Russian, 1, "Стены : Basic : Generic 200"},
                        Case{Language::English, 6, ""}}) {
    set_current_language(c.language);
    EXPECT_EQ(shown_element_label(t.model, c.id), c.shown) << c.id;
  }
  // The loop ends in English. Putting the language back keeps that from reaching tests that run
  // later without the fixture.
  set_current_language(before);
}

TEST(BuildingBounds, PreferTheBuildingThenAllButTopography) {
  // A box reaches from x to x + 1, so min[0] alone tells which elements were admitted.
  auto box = [](TestModel& t, ElementId id, std::string ifc, double x) {
    Element& e = t.add(id, std::move(ifc));
    e.lo = {x, 0, 0};
    e.hi = {x + 1, 1, 1};
  };
  TestModel building;
  box(building, 1, "IFCWALL", 10);
  box(building, 2, "IFCFURNISHINGELEMENT", 100);
  box(building, 3, "IFCSITE", -100);
  // The wall satisfies the first pass, so neither the furniture at 100 nor the site at -100
  // stretches the box.
  EXPECT_EQ(building.model.building_bounds().min[0], 10);
  TestModel furniture;
  box(furniture, 2, "IFCFURNISHINGELEMENT", 100);
  box(furniture, 3, "IFCSITE", -100);
  EXPECT_EQ(furniture.model.building_bounds().min[0], 100);
  TestModel site;
  box(site, 3, "IFCSITE", -100);
  // With topography alone the first two passes admit nothing, and the last one takes the site
  // after all.
  EXPECT_EQ(site.model.building_bounds().min[0], -100);
  EXPECT_EQ(TestModel().model.building_bounds(), (Model::Box{{0, 0, 0}, {1, 1, 1}}));
}

TEST(PlacedViews, FollowTheJournalsMoves) {
  TestModel t;
  NativeSheet sheet;
  sheet.id = 100;
  PlacedView labelled, unlabelled;
  // Viewport and view have different ids here because the lookup and the move command both go by
  // the view's id, 200, and not by 201.
  labelled.viewport = 201;
  labelled.view = 200;
  labelled.label_position = PlanPoint{1, 1};
  unlabelled.viewport = 301;
  unlabelled.view = 300;
  sheet.views = {labelled, unlabelled};
  t.model.native_sheets[100] = sheet;
  // Two moves of view 200 show that the later one wins. The move of view 300 can't be applied,
  // since that view has no label position.
  t.model.journal = {edit::MoveSheetViewport{200, 100, {5, 6}},
                     edit::MoveSheetViewport{200, 100, {7, 8}},
                     edit::MoveSheetViewport{300, 100, {1, 2}}};
  const auto moved = t.model.placed_view_position(100, 200);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->label_position, (PlanPoint{7, 8}));
  // The answer is a moved copy; the sheet in the model still has its label at {1, 1}.
  EXPECT_EQ(t.model.native_sheets[100].views[0].label_position, (PlanPoint{1, 1}));
  EXPECT_FALSE(t.model.placed_view_position(100, 300)) << "a move that cannot be made";
  EXPECT_FALSE(t.model.placed_view_position(101, 200));
}

TEST_F(Names, DraftWallTemplatesSortByNameKeepingTypeOrder) {
  TestModel t;
  t.catalog->names = {{10, "B"}, {11, "A"}, {12, "A"}};
  // Type 13 has no name and gets a numbered label. It sorts last because the bytes of its Cyrillic
  // text are higher than those of "A" and "B"; types 11 and 12, both "A", stay in id order.
  t.model.draft_wall_templates = {{10, 1}, {11, 2}, {12, 3}, {13, 4}};
  const auto list = t.model.draft_wall_template_list();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].wall_type, 11);
  EXPECT_EQ(list[1].wall_type, 12);
  EXPECT_EQ(list[2].name, "B");
  EXPECT_EQ(list[3].name, "Стена #13");
}

// The document's wall types: one per type, carrying its wall of the
// smallest id, by name bytes with equal names in type id order; walls
// without a type and other elements are no wall types.
TEST_F(Names, BaseWallTypesListEachTypeOnceWithItsFirstWall) {
  TestModel t;
  t.catalog->names = {{10, "B"}, {11, "A"}, {12, "A"}};
  auto base = std::make_shared<std::map<ElementId, Element>>();
  const auto wall = [&](ElementId id, std::string ifc, std::optional<ElementId> type) {
    Element& e = (*base)[id];
    e.id = id;
    e.ifc = std::move(ifc);
    e.type_id = type;
  };
  wall(7, "IFCWALLSTANDARDCASE", 10);
  wall(3, "IFCWALL", 10);  // the smaller id of type 10
  wall(5, "IFCWALL", 12);
  wall(6, "IFCWALL", 11);
  wall(8, "IFCWALL", 13);  // a type without a name
  wall(2, "IFCWALL", std::nullopt);
  wall(1, "IFCSLAB", 14);
  wall(4, "IFCCURTAINWALL", 15);
  // Walls 2, 1 and 4 must not appear: one has no type, one is a slab, and IFCCURTAINWALL does not
  // begin with IFCWALL.
  t.model.base = base;
  // The edited elements do not count: the list is the document's.
  t.add(9, "IFCWALL", 16);
  // Fields are name, type, wall. Type 10 has walls 7 and 3 and reports 3, although 7 was entered
  // first.
  const std::vector<Model::WallTypeEntry> want = {
      {"A", 11, 6}, {"A", 12, 5}, {"B", 10, 3}, {"Стена #13", 13, 8}};
  EXPECT_EQ(t.model.base_wall_types(), want);
  t.model.base = std::make_shared<std::map<ElementId, Element>>();
  // An empty document gives an empty list, not an error.
  EXPECT_TRUE(t.model.base_wall_types().empty());
}

TEST_F(Names, LabelledRowsFallBackToTheNumberedWallLabel) {
  TestModel t;
  t.catalog->names = {{10, "Наружная"}};
  // The entries are in neither name nor catalogue order. Rows come back in the order given, with
  // the second number carried through untouched, and the minus sign of an unnamed id is kept in
  // its label.
  const std::vector<std::pair<ElementId, std::int64_t>> entries{{-3, 7}, {10, 8}};
  const auto rows = labelled_element_entries(t.model, entries);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (LabelledEntry{"Стена #-3", -3, 7}));
  EXPECT_EQ(rows[1], (LabelledEntry{"Наружная", 10, 8}));
  EXPECT_TRUE(labelled_element_entries(t.model, {}).empty());
}

TEST(SymbolPairs, ComeFromTheRecordFieldsInIdOrder) {
  TestModel t;
  t.catalog->infos[5].refs = {{"m_symbolId", 40}, {"m_masterSymbolId", 41}};
  t.catalog->infos[6].refs = {{"m_symbolId", 42}};
  // The order of the request differs from the order of the ids, so the results show that pairs
  // follow the request: 6 first, then 5.
  const std::vector<ElementId> ids{6, 5, 99};
  const auto pairs = element_symbol_pairs(t.model, ids);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], (SymbolPair{42, std::nullopt})) << "no master symbol";
  EXPECT_EQ(pairs[1], (SymbolPair{40, 41}));
  EXPECT_EQ(pairs[2], SymbolPair{}) << "no record";
  EXPECT_TRUE(element_symbol_pairs(t.model, {}).empty());
  // Drops the model's share of the catalogue only. The answer still has one empty pair for each id
  // asked about, so callers can match results to ids by position.
  t.model.catalog.geometry.reset();
  EXPECT_EQ(element_symbol_pairs(t.model, ids), std::vector<SymbolPair>(3));
}

TEST(SelectionOpenings, TheFirstDoorWindowOrNestedInstanceOfTheCurrentElements) {
  TestModel t;
  t.add(1, "IFCWALL");
  t.add(2, "IFCWINDOW");
  t.add(3, "IFCDOORSTANDARDCASE");
  t.add(4, "IFCFURNISHINGELEMENT");
  t.add(5, "IFCWALLDOOR");  // only begins like a wall
  t.catalog->infos[4].refs = {{"m_superInstanceId", 30}};
  // A door whose record is there but whose element is gone.
  t.catalog->infos[9].refs = {{"m_superInstanceId", 30}};
  // The order of the selection decides, not the id: {1, 3, 2} gives 3. Furniture 4 counts because
  // its record names a super instance, while 9 has such a record but no element and is passed
  // over.
  const struct {
    std::vector<ElementId> ids;
    std::optional<ElementId> found;
  } cases[] = {
      {{1, 2}, 2},
      {{1, 3, 2}, 3},
      {{4, 1}, 4},
      {{1, 5}, std::nullopt},
      {{9, 1}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(contains_door_window_or_subinstance(t.model, c.ids), c.found)
        << testing::PrintToString(c.ids);
  // The records in the catalogue stay, including the one of element 4, so this shows that a record
  // without a current element finds nothing.
  t.model.elements.clear();
  EXPECT_EQ(contains_door_window_or_subinstance(t.model, std::vector<ElementId>{2, 3, 4}),
            std::nullopt);
}

TEST(Levels, NativeLevelOfAnElevation) {
  const std::vector<Level> levels{{1, "0", 0.0}, {2, "1", 9.84}, {-80000001, "w", 5}};
  // 9.835 plus the tolerance 0.01 reaches 9.845, past the level at 9.84.
  EXPECT_EQ(native_level_for_elevation(levels, 9.835, 0.01)->id, 2);
  // Nothing lies at or below -5, so the lowest native level answers. NaN takes the same way out,
  // because no comparison with it holds.
  EXPECT_EQ(native_level_for_elevation(levels, -5, 0.01)->id, 1);
  EXPECT_EQ(native_level_for_elevation(levels, std::nan(""), 0.01)->id, 1);
  // A list holding nothing but working levels has no native level to fall back on.
  EXPECT_EQ(native_level_for_elevation(std::vector<Level>{{-5001, "w", 0}}, 0, 1), nullptr);
  TestModel t;
  t.model.levels = levels;
  Element e;
  // At height 6 the working level at 5 is nearer, but a lookup by height sees native levels only
  // and gives the one at 0. Naming the working level in the element, as done next, overrides the
  // height.
  e.lo = {0, 0, 6};
  EXPECT_EQ(t.model.level_of_element(e)->id, 1);
  e.level = -80000001;
  EXPECT_EQ(t.model.level_of_element(e)->id, -80000001);
}

TEST(Levels, TheLevelAboveIsTheLowestStrictlyHigher) {
  const double nan = std::nan("");
  const struct {
    std::vector<Level> levels;
    double reference;
    std::optional<std::int64_t> above;
  } cases[] = {
      // Unsorted: the lowest of the higher ones, not the next in the list.
      {{{1, "a", 0}, {3, "c", 20}, {2, "b", 10}}, 0, 2},
      // Equal elevations: the first in the list; the reference's own height is not above it.
      {{{1, "a", 0}, {2, "b", 10}, {3, "c", 10}, {4, "d", 0}}, 0, 2},
      {{{1, "a", 0}, {2, "b", 10}}, 10, std::nullopt},
      // A level at no number is never above; a reference at no number has none.
      {{{1, "a", 0}, {2, "b", nan}, {3, "c", 12}}, 0, 3},
      {{{1, "a", 0}, {2, "b", 10}}, nan, std::nullopt},
      // -0.0 ranks below +0.0 even when it comes later.
      {{{1, "a", 0.0}, {2, "b", -0.0}}, -1, 2},
      {{}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const Level* above = next_level_above(c.levels, c.reference);
    // Whether there is a level above is settled first, so that the ids are compared only where
    // both sides have one.
    ASSERT_EQ(above != nullptr, c.above.has_value()) << c.reference;
    if (above) {
      EXPECT_EQ(above->id, *c.above) << c.reference;
    }
  }
}

TEST(Levels, TheLevelsNearBoundsComeInIndexOrderAndMoveTheCursor) {
  const double nan = std::nan("");
  // Elevations in feet: 0 m, 3.048 m, 6.096 m, NaN, 3.048 m again.
  const std::vector<Level> levels = {
      {1, "a", 0}, {2, "b", 10}, {3, "c", 20}, {4, "d", nan}, {5, "e", 10}};
  const struct {
    double bottom, top;
    LevelCursor cursor;
    std::vector<std::size_t> answers;
    LevelCursor after;
  } cases[] = {
      // A wall from 3.2 to 6.0 m: the level at 3.048 m (under it by less than 1.2 m)
      // and its twin; 6.096 m lies more than 0.02 m above the top.
      {3.2, 6.0, {0, 5}, {1, 4}, {5, 5}},
      // Both allowances are inclusive: the 0 m level is 1.2 m below, 6.096 m is 0.02 m above.
      {1.2, 20 * 0.3048 - 0.02, {0, 3}, {0, 1, 2}, {3, 3}},
      {1.2000001, 3.0, {0, 1}, {}, {1, 1}},
      // A range past the list searches only what is there.
      {0, 0, {2, 9}, {}, {9, 9}},
      {0, 30, {2, 9}, {2, 4}, {9, 9}},
      // An empty range answers none and stays.
      {0, 30, {3, 3}, {}, {3, 3}},
      {0, 30, {4, 2}, {}, {4, 2}},
      // NaN bounds qualify nothing.
      {nan, 30, {0, 5}, {}, {5, 5}},
      {0, nan, {0, 5}, {}, {5, 5}},
  };
  for (const auto& c : cases) {
    LevelCursor cursor = c.cursor;
    std::vector<std::size_t> answers;
    // The loop ends only because the cursor moves past each answer. The ASSERT on its start leaves
    // the test if it ever stands still, where the loop would otherwise run forever.
    while (const auto i = next_level_near_bounds(cursor, levels, c.bottom, c.top)) {
      answers.push_back(*i);
      ASSERT_EQ(cursor.start, *i + 1);
    }
    // The finished cursor is checked as well: {9, 9} for a range past the list, and {4, 2} left as
    // given because such a range is empty from the outset.
    EXPECT_EQ(answers, c.answers) << c.bottom << ".." << c.top;
    EXPECT_EQ(cursor.start, c.after.start) << c.bottom << ".." << c.top;
    EXPECT_EQ(cursor.end, c.after.end) << c.bottom << ".." << c.top;
  }
}

using WorkingLevels = Russian;
TEST_F(WorkingLevels, GetFreshIdsAndCheckedNames) {
  TestModel t;
  // Working levels need a source file, whatever its bytes; the model without one is refused at the
  // end of this test.
  t.model.source = quelmar::SharedBytes(std::vector<std::uint8_t>{1, 2, 3});
  t.model.levels = {{1, "Level 1", 0}};
  // The result is the new level's index, 1, not its id. The name is stored trimmed.
  ASSERT_EQ(t.model.add_working_level("  Этаж 2 ", 10), 1u);
  EXPECT_EQ(t.model.levels[1].id, -80000001);
  EXPECT_EQ(t.model.levels[1].name, "Этаж 2");
  EXPECT_EQ(t.model.revision, 2u);
  // The name check ignores case for Cyrillic as well as Latin letters: "этаж 2" collides with
  // "Этаж 2".
  EXPECT_EQ(t.model.add_working_level("этаж 2", 20).error(),
            "Уровень с таким именем уже существует.");
  EXPECT_EQ(t.model.add_working_level("LEVEL 1", 20).error(),
            "Уровень с таким именем уже существует.");
  EXPECT_EQ(t.model.add_working_level(" ", 20).error(),
            "Введите непустое имя уровня длиной до 1024 байт.");
  // 1e39 is finite as a double but beyond the range of a float, about 3.4e38, and gets the same
  // message as an infinite elevation.
  EXPECT_EQ(t.model.add_working_level("x", 1e39).error(), "Отметка уровня должна быть конечной.");
  // An id once handed out is not handed out again after its level went.
  t.model.levels.pop_back();
  // The list is back to the native level alone, so -80000002 can't be derived from the levels
  // present; the model has to remember the ids it gave out.
  ASSERT_TRUE(t.model.add_working_level("Этаж 3", 10));
  EXPECT_EQ(t.model.levels.back().id, -80000002);
  // The document kind matters too: a family file is refused even though it has a source and the
  // name is free.
  t.model.document_kind = "rfa";
  EXPECT_EQ(t.model.add_working_level("Этаж 4", 10).error(),
            "Рабочие уровни доступны в проекте RVT или шаблоне проекта RTE.");
  TestModel empty;
  EXPECT_EQ(empty.model.add_working_level("Этаж", 0).error(),
            "Для создания уровня требуется исходный файл проекта RVT.");
}

TEST(Levels, SortedIndicesOrderByElevationThenName) {
  TestModel t;
  // The elevations -0.0 and 0.0 compare equal, and by name "y" would come before "z". The expected
  // order 2, 3 shows that the sign of zero is ranked before the name; at elevation 3 the name
  // decides, "a" before "b".
  t.model.levels = {{1, "b", 3}, {2, "a", 3}, {3, "z", -0.0}, {4, "y", 0.0}};
  std::vector<std::size_t> order;
  for (const auto& [index, level] : t.model.sorted_level_indices()) order.push_back(index);
  EXPECT_EQ(order, (std::vector<std::size_t>{2, 3, 1, 0}));
}

using LengthFormat = Russian;
TEST_F(LengthFormat, RoundsTiesToEvenAndKeepsThePoint) {
  struct Case {
    LengthUnit unit;
    double mm;
    std::string_view text;
  };
  // 1234.5 and 1235.5 are exact ties and go to the even neighbours 1234 and 1236. 123.45 cm has no
  // exact binary form, so it is no true tie: a decimal half-to-even rule would give 123.4, yet
  // 123.5 is expected. A small negative value keeps its sign as "-0".
  const Case cases[] = {
      {LengthUnit::Mm, 1234.5, "1234 мм"},
      {LengthUnit::Mm, 1235.5, "1236 мм"},
      {LengthUnit::Cm, 1234.5, "123.5 см"},
      {LengthUnit::M, 1234.5, "1.234 м"},
      {LengthUnit::M, 1234.0, "1.234 м"},
      {LengthUnit::Ft, 304.8, "1.000 фт"},
      {LengthUnit::Ft, 1500, "4.921 фт"},
      {LengthUnit::Cm, 0, "0.0 см"},
      {LengthUnit::Mm, -1500, "-1500 мм"},
      {LengthUnit::Mm, -0.4, "-0 мм"},
      {LengthUnit::Mm, std::nan(""), "NaN мм"},
      {LengthUnit::Mm, -std::numeric_limits<double>::infinity(), "-inf мм"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_length(c.unit, c.mm), c.text) << c.mm;
  EXPECT_EQ(length_unit_label(LengthUnit::M), "Метры (м)");
  // Only the unit and the words follow the language; the digits and the rounding stay the same.
  set_current_language(Language::English);
  EXPECT_EQ(format_length(LengthUnit::Mm, 1234.5), "1234 mm");
  const auto error = quelmar::RvtError::io("disk gone");
  EXPECT_TRUE(floor_offset_error_text(312, error).starts_with("Floor offset 312: "));
}

using TemplateLevels = Russian;
TEST_F(TemplateLevels, MatchTheNearestThenTheSourceName) {
  // Levels 2 and 3 lie 0.0005 apart, so a source at 10.0 is close to both. The exact one is taken,
  // although the source's name "X" matches neither.
  const std::vector<Level> levels{{1, "L0", 0.0}, {2, "L1", 10.0}, {3, "L1b", 10.0005}};
  EXPECT_EQ(match_template_level(levels, 7, "уровень основания", {9, "X", 10.0})->id, 2);
  // At equal distance the source level's name settles the choice. When the name matches neither
  // twin the result is an error that lists both candidates, "A, Source".
  const std::vector<Level> twins{{1, "A", 10.0}, {2, "Source", 10.0}};
  EXPECT_EQ(match_template_level(twins, 7, "уровень основания", {9, "Source", 10.0})->id, 2);
  const auto ambiguous = match_template_level(twins, 7, "уровень основания", {9, "Other", 10.0});
  ASSERT_FALSE(ambiguous);
  EXPECT_NE(ambiguous.error().find("неоднозначно сопоставлен"), std::string::npos);
  EXPECT_NE(ambiguous.error().find("A, Source"), std::string::npos);
  const auto missing = match_template_level(levels, 7, "верхний уровень", {9, "Y", 3.0});
  ASSERT_FALSE(missing);
  // The message gives the height in millimetres: 3.0 feet times 304.8 is 914.4, shown as 914.
  EXPECT_EQ(missing.error(),
            "Для стены №7 в шаблоне отсутствует верхний уровень «Y» на отметке 914 мм.");
}

TEST(ModelServices, CollectsParametersWithOverridesFirstOccurrenceWinning) {
  TestModel t;
  // An override is keyed by element and parameter together, here element 5 and -1001.
  t.model.param_overrides.emplace(std::pair<ElementId, std::int64_t>{5, -1001},
                                  ParamValue{ParamValue::Text{"override"}});
  ParamCollector collector{{}, t.model, 5, {}};
  // The collected 1 is replaced by the override's text, even though the types differ. For -1002,
  // without an override, the first value 2 stays and the later 3 is dropped, leaving two entries.
  collector.collect(-1001, ParamValue{ParamValue::Int{1}});
  collector.collect(-1002, ParamValue{ParamValue::Int{2}});
  collector.collect(-1002, ParamValue{ParamValue::Int{3}});
  ASSERT_EQ(collector.values.size(), 2u);
  EXPECT_EQ(collector.values[0].second, ParamValue{ParamValue::Text{"override"}});
  EXPECT_EQ(collector.values[1].second, ParamValue{ParamValue::Int{2}});
  // Two hex digits for each channel: 0 becomes "00" and 16 becomes "10".
  EXPECT_EQ(colour_hex_text({255, 0, 16}), "#ff0010");
  // "SWall" is accepted and "Wall" is not, while "Floor" passes its own test, so the class names
  // must be given exactly as the checks expect them.
  EXPECT_TRUE(is_wall_class("SWall"));
  EXPECT_FALSE(is_wall_class("Wall"));
  EXPECT_TRUE(is_roof_or_floor_class("Floor"));
}

// A stream whose last bytes fail to flush at closing was not written.
TEST(ModelServices, AFailedFlushIsAFailedWrite) {
  int closes = 0;
  // The counter is captured by reference and shared by all streams made here, so it adds up the
  // closings of the three calls below.
  auto stream = [&](bool write_ok, bool close_ok) {
    return WritableStream{
        [write_ok](std::span<const std::uint8_t>) -> std::expected<void, std::string> {
          if (write_ok) return {};
          return std::unexpected(std::string("write failed"));
        },
        [&closes, close_ok]() -> std::expected<void, std::string> {
          ++closes;
          if (close_ok) return {};
          return std::unexpected(std::string("flush failed"));
        }};
  };
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_TRUE(write_stream_and_close(bytes, stream(true, true)));
  EXPECT_EQ(write_stream_and_close(bytes, stream(true, false)).error(), "flush failed");
  // With both steps failing, the error of the write is the one reported, and the stream is closed
  // all the same.
  EXPECT_EQ(write_stream_and_close(bytes, stream(false, false)).error(), "write failed");
  EXPECT_EQ(closes, 3) << "the stream is closed whatever the write gave";
}

TEST(ModelServices, BaselineStampFollowsTheUntouchedBlankProject) {
  TestModel t;
  t.model.source = quelmar::SharedBytes(std::vector<std::uint8_t>{'a', 'b', 'c'});
  // The first number is the length in bytes, 3 for "abc". That makes it easy to see below which of
  // the two sources was stamped.
  EXPECT_EQ(t.model.baseline_file_stamp(),
            (std::pair<std::uint64_t, std::uint32_t>{3, 0x352441c2}));
  // With a blank source and an empty journal the stamp is that of the blank, 1 byte long. One
  // entry in the journal is enough to return to the model's own source of 3 bytes.
  t.model.blank_source = quelmar::SharedBytes(std::vector<std::uint8_t>{'a'});
  t.model.blank_prototype = 9;
  EXPECT_EQ(t.model.baseline_file_stamp().first, 1u);
  t.model.journal.push_back(edit::Delete{9});
  EXPECT_EQ(t.model.baseline_file_stamp().first, 3u);
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

using Phases = Russian;
TEST_F(Phases, AreNamedFromTheDocumentOrTheDefaults) {
  TestModel t;
  // Zero and negative ids mean no phase. Without phases in the document, id 2 has a default name,
  // and 7, beyond the defaults, gets a numbered one.
  EXPECT_EQ(phase_name(t.model, 0), "Нет");
  EXPECT_EQ(phase_name(t.model, -5), "Нет");
  EXPECT_EQ(phase_name(t.model, 7), "Стадия #7");
  EXPECT_EQ(phase_name(t.model, 2), "Новое строительство");
  t.catalog->phases = {{70, "Стадия А"}};
  EXPECT_EQ(phase_name(t.model, 70), "Стадия А");
  // Phases from the document replace the defaults and are not added to them, so the list has one
  // entry.
  EXPECT_EQ(model_phases(t.model).size(), 1u);
}

TEST(Quantities, FollowWallLinesAndBoxesByCategory) {
  TestModel t;
  Element& slab = t.add(1, "IFCSLAB");
  slab.lo = {0, 0, 0};
  slab.hi = {10, 4, 0.5};
  // The order is length, area, volume. A slab's length is the perimeter of its box, 2 × (10 + 4) =
  // 28; the area is 10 × 4 and the volume 40 × 0.5.
  EXPECT_EQ(element_quantities(t.model, slab), (Quantities{28, 40, 20}));
  Element& beam = t.add(2, "IFCBEAM");
  beam.hi = {0.5, 20, 1};
  // A beam is as long as its longest side, 20, has no area, and fills 0.5 × 20 × 1 = 10.
  EXPECT_EQ(element_quantities(t.model, beam), (Quantities{20, std::nullopt, 10}));
  Element& open = t.add(3, "IFCSLAB");
  open.hi = {std::numeric_limits<double>::infinity(), 1, 1};
  // One infinite side withholds all three quantities, even though the other two sides are finite.
  EXPECT_EQ(element_quantities(t.model, open), Quantities{});
  Element& wall = t.add(4, "IFCWALL");
  wall.wall_line = WallLine{{0, 0, 0}, {3, 4, 0}, 10, 0.5};
  // The wall's line from (0, 0) to (3, 4) is 5 long. A height of 10 makes the area 50, and a
  // thickness of 0.5 the volume 25.
  EXPECT_EQ(element_quantities(t.model, wall), (Quantities{5, 50, 25}));
  // A half circle of radius 304.8 mm, 304.8 mm high and wide.
  // The arc as the wall stands (placed as stored: where it was drawn).
  Element& arc = t.add(5, "IFCWALL");
  arc.insert = std::array<double, 4>{-1, 0, 0, 0};
  t.model.arc_walls[5] = PlacedArcWall{
      ArcWall{{{{-304.8, 0}, {0, 304.8}, {304.8, 0}}}, 0, 304.8, 304.8, 7}, arc.insert};
  const Quantities q = element_quantities(t.model, arc);
  // 304.8 mm is one foot, so the half circle is π feet long, and one foot of height and width
  // leaves the volume at π cubic feet.
  EXPECT_NEAR(*q.length, std::numbers::pi, 1e-9);
  EXPECT_NEAR(*q.volume, std::numbers::pi, 1e-9);
}

TEST(Categories, ComeFromTheDocumentElseFromTheLabel) {
  TestModel t;
  // Without an entry in the catalogue the category follows from the class label. Once element 2
  // has an entry, that entry wins over its class.
  EXPECT_EQ(element_category_id(t.model, t.add(1, "IFCWALLSTANDARDCASE")), -2000011);
  EXPECT_EQ(element_category_id(t.model, t.add(2, "IFCBUILDINGELEMENTPROXY")), -2000151);
  t.catalog->element_categories[2] = -2000080;
  EXPECT_EQ(element_category_id(t.model, t.model.elements.at(2)), -2000080);
}

TEST(GlobalIds, EncodeTwentyTwoCharactersAndPreferTheElementsOwn) {
  EXPECT_EQ(ifc_global_id_text(0, 0), std::string(22, '0'));
  // 22 characters of 6 bits hold 132 bits, 4 more than the 128 of the id. The first character
  // therefore carries just 2 bits and never exceeds "3", while the other 21 reach the last digit,
  // "$".
  EXPECT_EQ(ifc_global_id_text(~0ULL, ~0ULL), "3" + std::string(21, '$'));
  TestModel t;
  t.model.original_name = "Дом";
  Element& e = t.add(-1'000'000'000'000, "IFCWALL");
  // A GUID parameter made of blanks does not count, so the id is worked out instead. It has to be
  // the same on a second call and differ for a neighbouring element id.
  e.params.emplace_back(kIfcGuidParam, ParamValue{ParamValue::Text{"  "}});
  const std::string hashed = element_global_id(t.model, e.id);
  EXPECT_EQ(hashed.size(), 22u);
  EXPECT_EQ(hashed, element_global_id(t.model, e.id));
  EXPECT_NE(hashed, element_global_id(t.model, e.id - 1));
  e.params.edit()[0].second = ParamValue{ParamValue::Text{"3abcDEFghiJKLmnoPQRstu"}};
  // A filled parameter is returned exactly as written, ahead of the computed id.
  EXPECT_EQ(element_global_id(t.model, e.id), "3abcDEFghiJKLmnoPQRstu");
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

TEST(ProjectParameters, TakeFreshIdsAndDistinctIdentities) {
  TestModel t;
  const std::vector<std::int64_t> walls{-2000011};
  const auto first = add_project_parameter(t.model, "Марка", -1, "autodesk.spec:spec.string-2.0.0",
                                           walls, true, "");
  const auto second =
      add_project_parameter(t.model, "Марка", -1, "autodesk.spec:spec.bool-1.0.0", walls, true, "");
  // Ids count down from -50000001. The caption "Марка" is used twice without conflict, since the
  // two definitions differ in id and type id.
  EXPECT_EQ(first, -50000001);
  EXPECT_EQ(second, -50000002);
  EXPECT_NE(param_def(t.model, first)->type_id, param_def(t.model, second)->type_id);
  EXPECT_TRUE(param_def(t.model, first)->type_id.starts_with("revit.local.shared:"));
  // The default depends on the spec: 0 as an integer for a yes/no parameter, empty text for a
  // string, and 0.0 for a length known only from the catalogue.
  EXPECT_EQ(param_default_value(t.model, second), ParamValue{ParamValue::Int{0}});
  EXPECT_EQ(param_default_value(t.model, first), ParamValue{ParamValue::Text{""}});
  t.catalog->param_spec[-7] = "autodesk.spec.aec:length-2.0.0";
  EXPECT_EQ(param_default_value(t.model, -7), ParamValue{ParamValue::Double{0}});
  EXPECT_EQ(instance_param_ids(t.model, -2000011), (std::vector<std::int64_t>{first, second}));
  // A fresh model stands at revision 1 and each of the two additions raises it by one; reading
  // definitions and defaults leaves it alone.
  EXPECT_EQ(t.model.revision, 3u);
}

TEST(ProjectParameters, ListBoundFamilyParametersOnly) {
  TestModel t;
  t.catalog->param_defs[5].caption = "Unbound family";
  // The type id's prefix marks a family parameter, which is listed only once a binding exists.
  // Definition 6 has no such prefix and is listed unbound.
  t.catalog->param_defs[5].type_id = "revit.local.family:x";
  t.catalog->param_defs[6].caption = "Shared";
  EXPECT_EQ(parameter_definitions(t.model).size(), 1u);
  t.catalog->param_bindings.push_back({5, -2000011, true});
  const auto defs = parameter_definitions(t.model);
  ASSERT_EQ(defs.size(), 2u);
  // The list is not in id order, since definition 6 comes before 5.
  EXPECT_EQ(defs[0].second.caption, "Shared");
}

TEST(TypeData, DuplicatedWallTypesKeepTheirSourcesValues) {
  TestModel t;
  t.catalog->type_params[40] = {{-1001405, quelmar::TypeParamRaw{false, "W1", {}, 0, 0}}};
  t.catalog->names[40] = "Generic 200";
  // The catalogue has no compound structure for type 40. The layer width of 0.8 expected below
  // comes from the thickness of this wall, so the wall must be there first.
  t.add(1, "IFCWALL", 40).wall_line = WallLine{{0, 0, 0}, {1, 0, 0}, 3, 0.8};
  const auto rows = type_parameter_list(t.model, 40, false, 0);
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[0],
            (std::pair<std::int64_t, ParamValue>{-1001405, ParamValue{ParamValue::Text{"W1"}}}));
  const auto compound = type_compound(t.model, 40);
  ASSERT_TRUE(compound);
  EXPECT_EQ(compound->layers.at(0).width_ft, 0.8);
  const ElementId copy = duplicate_type(t.model, 40, "Generic 200 copy");
  // Duplicated types have their own id range, counting down from -60000001, apart from parameters
  // and levels.
  EXPECT_EQ(copy, -60000001);
  EXPECT_EQ(t.model.name_of(copy), "Generic 200 copy");
  // The override is stored under the copy's id. It replaces the value inherited from type 40 in
  // the same row, so the number of rows stays the same.
  t.model.param_overrides.insert_or_assign({copy, -1001405}, ParamValue{ParamValue::Text{"W2"}});
  const auto copied = type_parameter_list(t.model, copy, false, 0);
  EXPECT_EQ(copied[0].second, ParamValue{ParamValue::Text{"W2"}});
  EXPECT_EQ(copied.size(), rows.size());
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

TEST(ElementInsert, AuthoredFromTheCurrentElementsDocumentOnesAsRead) {
  TestModel t;
  Element read(5, {});
  read.insert = std::array<double, 4>{1, 2, 3, 0};
  Element hidden_authored(-9, {});
  hidden_authored.insert = std::array<double, 4>{7, 7, 7, 0};
  // Ids 5 and -9 are in the document, 5 and -3 are also or only among the current elements.
  // Together with 8 they cover both signs of id with one of the two sources missing.
  t.model.base = std::make_shared<const std::map<ElementId, Element>>(
      std::map<ElementId, Element>{{5, read}, {-9, hidden_authored}});
  t.add(5, "IFCFURNISHINGELEMENT").insert = std::array<double, 4>{9, 9, 9, 0};  // moved since
  t.add(-3, "IFCCOLUMN").insert = std::array<double, 4>{4, 5, 6, 0.5};
  t.add(8, "IFCCOLUMN").insert = std::array<double, 4>{1, 1, 1, 0};  // not in the document
  // For a document id the position as read counts, {1, 2, 3}, not the {9, 9, 9} it was moved to
  // later.
  EXPECT_EQ(element_insert(t.model, 5), (std::array<double, 4>{1, 2, 3, 0}));
  EXPECT_EQ(element_insert(t.model, -3), (std::array<double, 4>{4, 5, 6, 0.5}));
  EXPECT_EQ(element_insert(t.model, -9), std::nullopt) << "a negative id only the document holds";
  EXPECT_EQ(element_insert(t.model, 8), std::nullopt) << "a document id the document lacks";
  EXPECT_EQ(element_insert(t.model, 77), std::nullopt);
}

TEST(SheetTexts, TheNewestChangeOfTheSheetElseItsOwn) {
  TestModel t;
  NativeSheet sheet;
  sheet.id = 300;
  sheet.number = "A-101";
  sheet.name = "Plan";
  sheet.drawn_by = "AB";
  t.model.native_sheets[300] = sheet;
  const auto own = sheet_texts(t.model, 300);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->number, "A-101");
  EXPECT_EQ(own->drawn_by, "AB");
  t.model.journal.push_back(edit::SetSheetProperties{300, "A-102", "First", "CD"});
  // A change to another sheet stands between the two of sheet 300, so the search has to compare
  // sheet ids and not simply take a neighbouring entry.
  t.model.journal.push_back(edit::SetSheetProperties{301, "X", "Other sheet", "X"});
  t.model.journal.push_back(edit::SetSheetProperties{300, "A-103", "Second", "EF"});
  const auto changed = sheet_texts(t.model, 300);
  ASSERT_TRUE(changed);
  // The newest change supplies all the texts, number, name and author alike.
  EXPECT_EQ(changed->number, "A-103");
  EXPECT_EQ(changed->name, "Second");
  EXPECT_EQ(changed->drawn_by, "EF");
  t.model.journal.clear();  // both changes undone
  // The changes were never written into the sheet's record, so emptying the journal brings the
  // original texts back.
  EXPECT_EQ(sheet_texts(t.model, 300)->name, "Plan");
  EXPECT_FALSE(sheet_texts(t.model, 302)) << "no sheet";
}

TEST(FamilyMemberTypes, NamedTypesWithTheirOwnRecordInNameOrder) {
  TestModel t;
  // Type 42 is missing from `types`, 44 has no name and 43 belongs to family 8; that leaves 40,
  // 41, 45 and 46.
  t.catalog->type_family = {{40, 7}, {41, 7}, {42, 7}, {43, 8}, {44, 7}, {45, 7}, {46, 7}};
  t.catalog->types = {40, 41, 43, 44, 45, 46};
  t.catalog->names = {{40, "Стол Б"},           {41, "Стол А"}, {42, "Без записи типа"},
                      {43, "Другое семейство"}, {45, "Стол"},   {46, "Стол"}};
  const std::vector<FamilyMember> expected{
      {45, "Стол"}, {46, "Стол"}, {41, "Стол А"}, {40, "Стол Б"}};
  EXPECT_EQ(family_member_types(t.model, 7), expected)
      << "a type without a record or a name is left out; a prefix sorts first, equal names by id";
  EXPECT_TRUE(family_member_types(t.model, 9).empty());
  t.model.catalog.geometry = nullptr;
  EXPECT_TRUE(family_member_types(t.model, 7).empty());
}

TEST(MaterialUsage, CountsDistinctUsersMostUsedFirstThenByName) {
  set_current_language(Language::English);
  TestModel t;
  const auto mesh_of = [](std::vector<std::int64_t> materials) {
    quelmar::GeometryMesh mesh;
    // A run holds its first index and its material. One triangle for each material puts the starts
    // at 0, 3, 6 and so on.
    for (std::size_t k = 0; k < materials.size(); ++k)
      mesh.material_runs.push_back({static_cast<std::uint32_t>(3 * k), materials[k]});
    return mesh;
  };
  // Element 1 reaches material 502 through both meshes and element 2 through the second, so 502
  // has two users and 501 one. Mesh 7 does not exist and adds nothing.
  t.catalog->meshes = {mesh_of({501, 502}), mesh_of({502})};
  t.catalog->materials = {
      {501, {1, 2, 3, 255}}, {502, {4, 5, 6, 255}}, {503, {7, 8, 9, 255}}, {504, {0, 0, 0, 255}}};
  t.catalog->names = {{501, "Brick"}, {502, "Concrete"}, {503, "Glass"}};
  t.add(1, "IFCWALL").parts = {MeshPlacement{0}, MeshPlacement{1}};  // 502 twice: one user
  t.add(2, "IFCSLAB").parts = {MeshPlacement{1}};
  t.add(3, "IFCSLAB").parts = {MeshPlacement{7}};  // a mesh the catalog lacks
  // Unused materials are listed as well, with a count of 0 and in name order behind the used ones.
  const std::vector<MaterialUsage> expected{{"Concrete", 502, {4, 5, 6, 255}, 2},
                                            {"Brick", 501, {1, 2, 3, 255}, 1},
                                            {"Glass", 503, {7, 8, 9, 255}, 0},
                                            {"Material #504", 504, {0, 0, 0, 255}, 0}};
  EXPECT_EQ(material_usage(t.model), expected);
  set_current_language(Language::Russian);
  EXPECT_EQ(material_usage(t.model).back().name, "Материал #504");
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

using Corner = std::array<float, 3>;

// A box's twelve outward-wound triangles appended to a mesh.
void add_box(quelmar::GeometryMesh& mesh, Corner lo, Corner hi) {
  // Indices count from the mesh's existing vertices, so a second box in the same mesh starts at
  // vertex 8.
  const auto first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is thus high
  // in x, low in y and high in z.
  for (int i = 0; i < 8; ++i) {
    mesh.positions.push_back((i & 1) ? hi[0] : lo[0]);
    mesh.positions.push_back((i & 2) ? hi[1] : lo[1]);
    mesh.positions.push_back((i & 4) ? hi[2] : lo[2]);
  }
  // The order of the corners matters, because it sets which way a face looks. {0, 2, 1} on the
  // bottom gives a normal pointing down, {4, 5, 6} on top one pointing up.
  static constexpr std::uint32_t faces[12][3] = {
      {0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
      {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5},
  };
  for (const auto& face : faces)
    for (const std::uint32_t corner : face) mesh.indices.push_back(first + corner);
}

TEST(Quantities, OfSlabsAndRoofsFollowTheirPlacedMeshes) {
  // A 10 × 4 plate stored facing down, rising 3 over its 4: placed turned
  // over (half a turn about x) it faces up, its slope 5 long.
  quelmar::GeometryMesh plate;
  // The cross product of the first triangle's edges is (0, 30, -40): length 50 and pointing down.
  // The half turn makes it (0, -30, 40), facing up, with the same area of 10 × 5.
  plate.positions = {0, 0, 0, 10, 0, 0, 10, -4, -3, 0, -4, -3};
  plate.indices = {0, 1, 2, 0, 2, 3};
  const std::array<double, 12> half_turn{1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0};
  const std::array<double, 12> identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The same half turn after a mirror in x: the winding is turned over too.
  const std::array<double, 12> mirrored{-1, 0, 0, 0, -1, 0, 0, 0, -1, 10, 0, 0};
  quelmar::GeometryMesh l_shape, frame, broken;
  // Two boxes that touch without overlapping, with tops of 10 × 4 and 4 × 6, together 64. The
  // bounding box would give 100.
  add_box(l_shape, {0, 0, 0}, {10, 4, 0.5});
  add_box(l_shape, {0, 4, 0}, {4, 10, 0.5});
  // Four bars around a 4 × 4 hole: 30 + 30 + 12 + 12 = 84 on top, and at 0.5 thick a volume of 42.
  add_box(frame, {0, 0, 0}, {10, 3, 0.5});
  add_box(frame, {0, 7, 0}, {10, 10, 0.5});
  add_box(frame, {0, 3, 0}, {3, 7, 0.5});
  add_box(frame, {7, 3, 0}, {10, 7, 0.5});
  add_box(broken, {0, 0, 0}, {10, 10, 0.5});
  // Spoils the y of the second vertex. The expected 100 and 50 are those of the box, so one bad
  // coordinate makes the mesh unusable as a whole.
  broken.positions[4] = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::string ifc;
    const quelmar::GeometryMesh* mesh;
    std::array<double, 12> transform;
    std::array<double, 3> hi;
    Quantities expected;
  };
  // Length is the perimeter of the box throughout, even for the L and the frame. The roof's
  // volume, 10 × 4 × 3 = 120, is also the box's, since an open plate encloses none.
  const Case cases[] = {
      {"an L-shaped slab", "IFCSLAB", &l_shape, identity, {10, 10, 0.5}, {40, 64, 32}},
      {"a slab with a hole", "IFCSLAB", &frame, identity, {10, 10, 0.5}, {40, 84, 42}},
      {"an open sloped roof keeps its box volume",
       "IFCROOF",
       &plate,
       half_turn,
       {10, 4, 3},
       {28, 50, 120}},
      {"a mirrored sloped roof", "IFCROOF", &plate, mirrored, {10, 4, 3}, {28, 50, 120}},
      {"no mesh", "IFCSLAB", nullptr, identity, {10, 10, 0.5}, {40, 100, 50}},
      {"a corner that is no number",
       "IFCCOVERING",
       &broken,
       identity,
       {10, 10, 0.5},
       {40, 100, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestModel t;
    Element& e = t.add(1, c.ifc);
    e.hi = c.hi;
    if (c.mesh) {
      // The model is new for each case, so the mesh lands at index 0, the one the placement names.
      t.catalog->meshes.push_back(*c.mesh);
      e.parts.push_back(MeshPlacement{0, c.transform});
    }
    const Quantities q = element_quantities(t.model, e);
    // All three must be present before they are read below; an empty one would leave nothing to
    // compare.
    ASSERT_TRUE(q.length && q.area && q.volume);
    EXPECT_NEAR(*q.length, *c.expected.length, 1e-6);
    EXPECT_NEAR(*q.area, *c.expected.area, 1e-4);
    EXPECT_NEAR(*q.volume, *c.expected.volume, 1e-4);
  }
}

}  // namespace
}  // namespace dorvek
