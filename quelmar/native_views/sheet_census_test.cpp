#include "quelmar/native_views/sheet_census.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/native_views/native_sheet_test_support.hpp"
#include "quelmar/schema/class_list.hpp"

namespace quelmar {
namespace {
// Named apart from the other sheet tests built in the same unit.
namespace census {

using native_sheet::testing::int_value;
using native_sheet::testing::kBool;
using native_sheet::testing::kI64;
using native_sheet::testing::kText;
using quelmar::testing::field;
using quelmar::testing::type_word;

constexpr std::int64_t kSheet = 100, kInstance = 330, kSymbol = 311, kFamily = 312;

struct CensusSchema {
  ClassTable table;
  std::uint16_t instance = 0, symbol = 0, family = 0, drafting = 0, level = 0;
};

CensusSchema census_schema() {
  quelmar::testing::TableBuilder b;
  CensusSchema s;
  const std::uint16_t element =
      b.add("Element",
            {field("m_id", type_word(kI64)), field("m_famId", type_word(kI64)),
             field("m_moribund", type_word(kBool)), field("m_ownerDBViewId", type_word(kI64))});
  s.instance = b.add("FamilyInstance", {field("m_masterSymbolId", type_word(kI64))}, element);
  s.symbol = b.add("FamilySymbol", {field("m_familyId", type_word(kI64))}, element);
  s.family = b.add("Family", {field("m_categoryId", type_word(kI64))}, element);
  s.drafting =
      b.add("DBViewDrafting",
            {field("m_viewName", type_word(kText)), field("m_sheetNumber", type_word(kText)),
             field("m_drawnBy", type_word(kText)), field("m_dbDrawingId", type_word(kI64)),
             field("m_sheetViewportElemId", type_word(kI64)),
             field("m_unplacedOwnerId", type_word(kI64))},
            element);
  s.level = b.add("Level", {}, element);
  s.table = b.build();
  return s;
}

// Every root's facts taken first, as the open's pool takes them, then read
// in record order: the census must not lean on one being read before the
// next is taken.
void take_then_read(SheetCensus& census,
                    const std::vector<std::pair<std::int64_t, Object>>& roots) {
  std::vector<std::unique_ptr<RootFacts>> taken;
  for (const auto& [id, root] : roots) taken.push_back(census.take_root(id, root));
  for (std::size_t i = 0; i < roots.size(); ++i)
    if (taken[i]) census.read_root_facts(roots[i].first, *taken[i]);
}

// The copies of one family instance decide as the last of them says,
// whether that one is owned by the sheet, by no view, deleted or another
// element's, and whichever way the roots are handed over.
TEST(SheetCensus, TheLastCopyOfAFamilyInstanceDecides) {
  const CensusSchema s = census_schema();
  using native_sheet::testing::element_of;
  const Object on_sheet = element_of(
      s.table, s.instance, kInstance,
      {{"m_ownerDBViewId", int_value(kSheet)}, {"m_masterSymbolId", int_value(kSymbol)}});
  const Object unowned =
      element_of(s.table, s.instance, kInstance,
                 {{"m_ownerDBViewId", int_value(-1)}, {"m_masterSymbolId", int_value(kSymbol)}});
  const Object deleted =
      element_of(s.table, s.instance, kInstance,
                 {{"m_ownerDBViewId", int_value(kSheet)}, {"m_moribund", av::Bool{true}}});
  const Object another = element_of(s.table, s.instance, 999, {{"m_ownerDBViewId", int_value(-1)}});
  const struct {
    const char* name;
    std::vector<const Object*> copies;
    bool listed;
  } cases[] = {
      {"OnTheSheet", {&on_sheet}, true},
      {"ThenOwnedByNoView", {&on_sheet, &unowned}, false},
      {"OwnedByNoViewThenOnTheSheet", {&unowned, &on_sheet}, true},
      {"ThenDeleted", {&on_sheet, &deleted}, false},
      {"DeletedThenOnTheSheet", {&deleted, &on_sheet}, true},
      {"ThenACopyOfAnotherElement", {&on_sheet, &another}, true},
      {"OwnedByNoViewTwiceOver", {&on_sheet, &unowned, &unowned, &deleted, &deleted}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::int64_t, Object>> roots;
    roots.emplace_back(
        kSymbol, element_of(s.table, s.symbol, kSymbol, {{"m_familyId", int_value(kFamily)}}));
    roots.emplace_back(kFamily, element_of(s.table, s.family, kFamily,
                                           {{"m_categoryId", int_value(kTitleBlockCategory)}}));
    for (const Object* copy : c.copies) roots.emplace_back(kInstance, *copy);
    ReportedSheet sheet;
    sheet.id = kSheet;
    const std::vector<SheetFamilyInstance> expected =
        c.listed
            ? std::vector{SheetFamilyInstance{kInstance, kSymbol, kFamily, kTitleBlockCategory}}
            : std::vector<SheetFamilyInstance>{};

    SheetCensus pooled(s.table);
    take_then_read(pooled, roots);
    EXPECT_EQ(pooled.layout_of(sheet).family_instances, expected) << c.name;

    SheetCensus visited(s.table);
    for (const auto& [id, root] : roots) visited.read_native_sheet(id, root);
    EXPECT_EQ(visited.layout_of(sheet).family_instances, expected) << c.name;
  }
}

// A drafting view's root names a sheet; a later copy that names none (a
// plain drafting view's, or one owned by a family) leaves it, and a root of
// a tag no class has gives nothing.
TEST(SheetCensus, ADraftingViewIsASheetByItsOwnFacts) {
  const CensusSchema s = census_schema();
  using native_sheet::testing::element_of;
  const Object sheet = element_of(s.table, s.drafting, kSheet,
                                  {{"m_viewName", av::Str{"Plans"}},
                                   {"m_sheetNumber", av::Str{"A101"}},
                                   {"m_drawnBy", av::Str{"Author"}},
                                   {"m_dbDrawingId", int_value(101)},
                                   {"m_sheetViewportElemId", int_value(102)}});
  const Object drafting = element_of(s.table, s.drafting, kSheet, {{"m_viewName", av::Str{"D"}}});
  Object unknown = sheet;
  unknown.tag = 5;
  Object past_the_last = sheet;
  past_the_last.tag = static_cast<std::uint16_t>(kFirstClassTag + s.table.classes.size());

  SheetCensus census(s.table);
  EXPECT_EQ(census.take_root(kSheet, unknown), nullptr);
  EXPECT_EQ(census.take_root(kSheet, past_the_last), nullptr);
  take_then_read(census, {{kSheet, sheet}, {kSheet, drafting}});
  ASSERT_EQ(census.sheets.size(), 1u);
  EXPECT_EQ(census.sheets.at(kSheet),
            (ReportedSheet{kSheet, "A101", "Plans", "Author", 101, 102, std::nullopt}));
  EXPECT_TRUE(census.wants_root(s.instance));
  EXPECT_FALSE(census.wants_root(s.level));
}

}  // namespace census
}  // namespace
}  // namespace quelmar
