/*
 * Checks the cleaning of suggested names against a table, and runs the pick functions on
 * HeadlessFileDialogs, comparing both the returned path and the request that was shown. The
 * current language is shared between tests, so those that depend on translated text set it first
 * and put Russian back at the end.
 */
#include "src/files/file_dialogs.hpp"

#include <gtest/gtest.h>

#include "src/files/file_name.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(SanitizeFileNameTest, MakesSafeNames) {
  set_current_language(Language::Russian);
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  // "COM0" and "LPT10" stay as they are, since only one digit from 1 to 9 makes a device name;
  // "Com3.plan" is caught by the part before its dot. "Model.rvt" gets a second extension, because
  // one already in the name is not looked for. The literal before "end" is split so that its "e"
  // is not read as part of the hex escape.
  const Case cases[] = {
      {"con", "rvt", "_con.rvt"},
      {"Com3.plan", "csv", "_Com3.plan.csv"},
      {"COM0", "csv", "COM0.csv"},
      {"lpt9", "txt", "_lpt9.txt"},
      {"LPT10", "txt", "LPT10.txt"},
      {"console", "rvt", "console.rvt"},
      {"  a:b/c?d  ", "svg", "a_b_c_d.svg"},
      {"<>\"\\|*", "csv", "______.csv"},
      {"tab\there\x01", "csv", "tab_here_.csv"},
      {"c1\xc2\x85"
       "end",
       "csv", "c1_end.csv"},  // U+0085 is a control character
      {". . .", "rvt", "Проект.rvt"},
      {"", "rvt", "Проект.rvt"},
      {"Проект 1_sheet", "svg", "Проект 1_sheet.svg"},
      {"Model.rvt", "rvt", "Model.rvt.rvt"},
      {"name. ", "csv", "name.csv"},
      {"\u3000wide\u3000", "csv", "wide.csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize_file_name(c.name, c.extension), c.expected) << c.name;
  }
  // The fallback name is translated when the function runs, so the same input now gives the German
  // word.
  set_current_language(Language::German);
  EXPECT_EQ(sanitize_file_name("...", "rvt"), "Projekt.rvt");
  set_current_language(Language::Russian);
}

TEST(FileDialogsTest, ModelAndPointCloudFilters) {
  set_current_language(Language::English);
  HeadlessFileDialogs dialogs;
  // One answer for two dialogs: the second finds the script used up.
  dialogs.answer_next("/m/A.rvt");
  EXPECT_EQ(pick_model_file(dialogs), std::filesystem::path("/m/A.rvt"));
  EXPECT_EQ(pick_point_cloud_file(dialogs), std::nullopt);  // cancelled
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(dialogs.shown().size(), 2u);
  const auto& model = dialogs.shown()[0].request;
  ASSERT_EQ(model.filters.size(), 4u);
  EXPECT_EQ(model.filters[0].label, "BIM and 3D models (RVT, IFC, OBJ, STL, GLB, glTF)");
  EXPECT_EQ(model.filters[0].extensions.size(), 9u);
  EXPECT_EQ(model.filters[1].label, "Revit models");
  EXPECT_EQ(model.filters[2].label, "IFC (BIM STEP)");
  EXPECT_FALSE(model.suggested_name.has_value());
  const auto& cloud = dialogs.shown()[1].request;
  ASSERT_EQ(cloud.filters.size(), 1u);
  EXPECT_EQ(cloud.filters[0].extensions.front(), "rcs");
  EXPECT_EQ(cloud.filters[0].extensions.back(), "json");
  set_current_language(Language::Russian);
}

TEST(FileDialogsTest, SaveAddsAMissingExtensionOnly) {
  struct Case {
    const char* typed;
    const char* returned;
  };
  // A leading dot starts a hidden name and not an extension, so "/out/.plan" still gets ".csv",
  // while ".txt" is kept although the filter says csv.
  const Case cases[] = {
      {"/out/plan", "/out/plan.csv"},
      {"/out/plan.txt", "/out/plan.txt"},
      {"/out/.plan", "/out/.plan.csv"},
      {"/out/plan.csv", "/out/plan.csv"},
  };
  for (const Case& c : cases) {
    HeadlessFileDialogs dialogs;
    dialogs.answer_next(c.typed);
    EXPECT_EQ(pick_save_file(dialogs, "csv", "Level 1_clashes"), std::filesystem::path(c.returned));
    const auto& shown = dialogs.shown().at(0);
    EXPECT_TRUE(shown.save);
    EXPECT_EQ(shown.request.filters, (std::vector<FileFilter>{{"CSV", {"csv"}}}));
    EXPECT_EQ(shown.request.suggested_name, "Level 1_clashes.csv");
  }
  // Nothing is scripted, so the save is cancelled and no extension is added to the missing path;
  // the request is still there to inspect.
  HeadlessFileDialogs cancelled;
  EXPECT_EQ(pick_save_file(cancelled, "rvt", "con"), std::nullopt);
  EXPECT_EQ(cancelled.shown().at(0).request.suggested_name, "_con.rvt");
}

}  // namespace
}  // namespace dorvek
