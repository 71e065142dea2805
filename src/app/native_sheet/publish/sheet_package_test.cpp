#include "src/app/native_sheet/publish/sheet_package.hpp"

#include <gtest/gtest.h>

#include "src/model/model.hpp"

namespace dorvek::native_sheet {
namespace {

NativeSheet sheet_of(ElementId id, std::string number, std::string name) {
  NativeSheet sheet;
  sheet.id = id;
  sheet.number = std::move(number);
  sheet.name = std::move(name);
  return sheet;
}

Model model_with_sheets(std::initializer_list<ElementId> ids) {
  Model model;
  for (const ElementId id : ids)
    model.native_sheets[id] = sheet_of(id, "A" + std::to_string(id), "Sheet " + std::to_string(id));
  return model;
}

std::vector<ElementId> order(const SheetPackageWindow& window) {
  std::vector<ElementId> ids;
  for (const SheetPackageEntry& entry : window.sheets) ids.push_back(entry.sheet_id);
  return ids;
}

// Started from a sheet's tab only that sheet goes in; from the menu, all.
TEST(SheetPackage, StartsWithTheShownSheetOrEverySheetIncluded) {
  const Model model = model_with_sheets({10, 20, 30});
  const SheetPackageWindow shown = new_sheet_package(model, 20);
  EXPECT_EQ(order(shown), (std::vector<ElementId>{10, 20, 30}));
  EXPECT_EQ(included_sheets(shown), (std::vector<ElementId>{20}));
  EXPECT_EQ(shown.sheets[1].label, "A20 — Sheet 20");
  EXPECT_EQ(included_sheets(new_sheet_package(model, std::nullopt)),
            (std::vector<ElementId>{10, 20, 30}));
}

// The arrows swap neighbours only, and the page order is the list's: an
// arrow past either end moves nothing.
TEST(SheetPackage, MovesSwapNeighboursAndSetThePageOrder) {
  struct Case {
    const char* what;
    std::size_t entries, from, to;
    bool moved;
    std::vector<ElementId> after;
  };
  const Case cases[] = {
      {"down from the second of five", 5, 1, 2, true, {1, 3, 2, 4, 5}},
      {"up from the last", 5, 4, 3, true, {1, 2, 3, 5, 4}},
      {"up from the first", 5, 0, static_cast<std::size_t>(-1), false, {1, 2, 3, 4, 5}},
      {"down from the last", 5, 4, 5, false, {1, 2, 3, 4, 5}},
      {"either way in a list of one", 1, 0, 1, false, {1}},
  };
  for (const Case& c : cases) {
    Model model;
    for (ElementId id = 1; id <= static_cast<ElementId>(c.entries); ++id)
      model.native_sheets[id] = sheet_of(id, std::to_string(id), "");
    SheetPackageWindow window = new_sheet_package(model, std::nullopt);
    EXPECT_EQ(move_sheet_package_entry(window, c.from, c.to), c.moved) << c.what;
    EXPECT_EQ(order(window), c.after) << c.what;
    EXPECT_EQ(included_sheets(window), c.after) << c.what;
  }
  // Two moves down in two frames take the first sheet to the third place.
  Model model = model_with_sheets({1, 2, 3});
  SheetPackageWindow window = new_sheet_package(model, 1);
  ASSERT_TRUE(move_sheet_package_entry(window, 0, 1));
  ASSERT_TRUE(move_sheet_package_entry(window, 1, 2));
  EXPECT_EQ(order(window), (std::vector<ElementId>{2, 3, 1}));
  EXPECT_EQ(included_sheets(window), (std::vector<ElementId>{1}));
}

// The model's sheets changed under the window: what the user chose and
// ordered stays, a deleted sheet leaves, a new one joins unticked at the
// end, a renamed one reads its new name, and the revision is the model's.
TEST(SheetPackage, RefreshKeepsTheChosenOrderAndFollowsTheModel) {
  Model model = model_with_sheets({10, 20, 30});
  SheetPackageWindow window = new_sheet_package(model, std::nullopt);
  ASSERT_TRUE(move_sheet_package_entry(window, 2, 1));  // 10 30 20
  window.sheets[0].include = false;
  model.native_sheets.erase(20);
  model.native_sheets[5] = sheet_of(5, "A5", "New");
  model.native_sheets[30].name = "Renamed";
  model.revision = 7;
  refresh_sheet_package(window, model);
  EXPECT_EQ(order(window), (std::vector<ElementId>{10, 30, 5}));
  EXPECT_EQ(included_sheets(window), (std::vector<ElementId>{30}));
  EXPECT_EQ(window.sheets[1].label, "A30 — Renamed");
  EXPECT_EQ(window.revision, 7u);
}

// A worker's copy is the same document; a model built again, or another
// one, is not, and a window made for it is closed.
TEST(SheetPackage, BelongsToItsDocumentAndItsCopiesOnly) {
  const Model model = model_with_sheets({10});
  const SheetPackageWindow window = new_sheet_package(model, 10);
  const Model copy = model;
  EXPECT_TRUE(sheet_package_of(window, model));
  EXPECT_TRUE(sheet_package_of(window, copy));
  EXPECT_FALSE(sheet_package_of(window, model_with_sheets({10})));
  SheetPackageWindow orphan;
  {
    const Model gone = model_with_sheets({10});
    orphan = new_sheet_package(gone, 10);
  }
  EXPECT_FALSE(sheet_package_of(orphan, model));
}

}  // namespace
}  // namespace dorvek::native_sheet
