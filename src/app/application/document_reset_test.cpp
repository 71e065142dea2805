// What a document leaves in the file and authoring commands goes when
// another is adopted: the construction window with its set and revision
// inputs, the new-project window's inputs; the template being made into a
// new project is carried over whole.

#include "src/app/application/document_reset.hpp"

#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/open_model.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

void dirty(NativeConstructionWindow& window) {
  window.open = true;
  window.mode = kNativeWindowMode;
  window.seed = {11, 12};
  window.item_count = 3;
  window.revision_mode = kNativeDoorMode;
  window.continue_revision = true;
  window.revision.wall_id_text = "4711";
  window.revision.revision_before = "/old/before.rvt";
}

// The window stays as the user left it, open in its mode, over the new
// document; what it gathered goes.
void expect_new(const NativeConstructionWindow& window, const char* when) {
  EXPECT_TRUE(window.open) << when;
  EXPECT_EQ(window.mode, kNativeWindowMode) << when;
  EXPECT_TRUE(window.seed.empty()) << when;
  EXPECT_EQ(window.item_count, 0u) << when;
  EXPECT_FALSE(window.revision_mode) << when;
  EXPECT_FALSE(window.continue_revision) << when;
  EXPECT_TRUE(window.revision.wall_id_text.empty()) << when;
  EXPECT_TRUE(window.revision.revision_before.empty()) << when;
}

TEST(DocumentReset, EveryMemberStartsOverButThePendingNewProject) {
  set_current_language(Language::Russian);
  NativeConstructionWindow window;
  dirty(window);
  NewProjectForm form{"Дом", 2019};
  std::optional<PendingNewProject> pending =
      PendingNewProject{"Школа", 2023, "/templates/school.rvt"};
  reset_document_to_new_project({window, form, pending});
  expect_new(window, "after the reset");
  EXPECT_EQ(form.name, "Новый проект");
  EXPECT_EQ(form.year, 2026u);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->name, "Школа");
  EXPECT_EQ(pending->year, 2023u);
  EXPECT_EQ(pending->template_path, "/templates/school.rvt");

  std::optional<PendingNewProject> none;
  reset_document_to_new_project({window, form, none});
  EXPECT_FALSE(none) << "nothing pending stays nothing";

  set_current_language(Language::English);
  EXPECT_EQ(new_empty_project().new_project_form.name, std::string(tr("Новый проект")));
  EXPECT_NE(new_empty_project().new_project_form.name, "Новый проект") << "translated";
  set_current_language(Language::Russian);
}

// A floor-and-roof set gathered over one project never reaches the next:
// its levels and seed ids are the last document's.
TEST(DocumentReset, AnAdoptedModelEmptiesTheLastDocumentsConstructionWindow) {
  set_current_language(Language::Russian);
  const std::filesystem::path data = std::filesystem::temp_directory_path() /
                                     ("dorvek_document_reset_" + std::to_string(::getpid()));
  App app = App::create({}, std::nullopt, false, data);
  app.adopt_loaded_model(make_loaded_model("Первый", {{"Этаж 1", 0.0}}, 0));
  dirty(app.native_construction);
  app.dialogs.new_project_form = {"Дом", 2019};
  app.adopt_loaded_model(make_loaded_model("Второй", {{"Этаж 1", 0.0}}, 0));
  expect_new(app.native_construction, "after the adoption");
  EXPECT_EQ(app.dialogs.new_project_form.name, "Новый проект");
  EXPECT_EQ(app.dialogs.new_project_form.year, 2026u);
  std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace dorvek
