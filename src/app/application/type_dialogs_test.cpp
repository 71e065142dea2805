// The windows the type properties window leads to, as the host applies
// them: its buttons' requests, and a duplicate made or refused by its name.

#include <gtest/gtest.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/type_dialogs_host.hpp"
#include "src/app/properties/palette_fixture.hpp"
#include "src/app/properties/type_properties_dialog.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"
#include "src/model/model_params.hpp"

namespace dorvek {
namespace {

using test::kFixtureWallType;

App app_with_fixture() {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}}, 1));
  *app.model = test::palette_fixture_model();
  return app;
}

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(TypeDialogsTest, TheTypeWindowsButtonsOpenTheirWindows) {
  App app = app_with_fixture();
  open_type_requests(app, {.type = kFixtureWallType, .rename = true});
  ASSERT_TRUE(app.dialogs.rename_dialog);
  EXPECT_EQ(app.dialogs.rename_dialog->id, kFixtureWallType);
  EXPECT_EQ(app.dialogs.rename_dialog->name, "Наружная 250");
  EXPECT_FALSE(app.dialogs.project.duplication);
  EXPECT_FALSE(app.dialogs.project.assembly_type);
  open_type_requests(app, {.type = kFixtureWallType, .duplicate = true, .assembly = true});
  ASSERT_TRUE(app.dialogs.project.duplication);
  EXPECT_EQ(app.dialogs.project.duplication->source, kFixtureWallType);
  EXPECT_EQ(app.dialogs.project.duplication->name, "Наружная 250 2");
  EXPECT_EQ(app.dialogs.project.assembly_type, kFixtureWallType);
}

TEST(TypeDialogsTest, ADuplicateIsMadeOrRefusedByItsName) {
  App app = app_with_fixture();
  app.dialogs.project.duplication = TypeDuplication{kFixtureWallType, "Наружная 250 2"};
  struct Case {
    const char* behaviour;
    std::string name;
    std::string status;
  };
  const Case refused[] = {
      {"the source's own name in other capitals", "НАРУЖНАЯ 250",
       "Типоразмер: такое имя уже есть в проекте."},
      {"a line break", "Наружная\n300", "Типоразмер: имя содержит управляющие символы."},
      {"1,000 letters of two bytes", repeated("ж", 1000), "Типоразмер: имя длиннее 1024 байт."},
  };
  for (const Case& c : refused) {
    create_type_duplicate(app, c.name);
    EXPECT_EQ(app.status, c.status) << c.behaviour;
    EXPECT_TRUE(app.dialogs.project.duplication) << c.behaviour << ": the window stays open";
    EXPECT_TRUE(app.model->project_params.duplicated_types.empty()) << c.behaviour;
  }

  create_type_duplicate(app, "  Наружная 300 ");
  EXPECT_EQ(app.status, "Создан дубликат типоразмера «Наружная 300».");
  EXPECT_FALSE(app.dialogs.project.duplication);
  ASSERT_EQ(app.properties.type_properties_target, kFirstDuplicatedTypeId)
      << "the type window shows the duplicate";
  EXPECT_EQ(app.model->name_of(kFirstDuplicatedTypeId), "Наружная 300");
  EXPECT_EQ(type_compound(*app.model, kFirstDuplicatedTypeId),
            type_compound(*app.model, kFixtureWallType));

  // A duplicate is one of its family's types: its name is taken too. The
  // next one takes the next id.
  app.dialogs.project.duplication = TypeDuplication{kFixtureWallType, ""};
  create_type_duplicate(app, "наружная 300");
  EXPECT_EQ(app.status, "Типоразмер: такое имя уже есть в проекте.");
  create_type_duplicate(app, "Наружная 350");
  EXPECT_EQ(app.properties.type_properties_target, kFirstDuplicatedTypeId - 1);
  EXPECT_EQ(app.model->project_params.duplicated_types.size(), 2u);
}

// The rename window holds a type's new name to the rule a duplicate's name
// is held to, against the other types of its family: a refused name leaves
// the type's name and the journal as they were, and the window open.
TEST(TypeDialogsTest, ARenameIsRefusedByTheRuleOfADuplicatesName) {
  App app = app_with_fixture();
  app.dialogs.project.duplication = TypeDuplication{kFixtureWallType, ""};
  create_type_duplicate(app, "Наружная 300");
  ASSERT_EQ(app.model->name_of(kFirstDuplicatedTypeId), "Наружная 300");
  const std::optional<std::string> name = app.model->name_of(kFixtureWallType);
  const std::size_t journal = app.model->journal.size();
  struct Case {
    const char* behaviour;
    std::string name;
    std::string status;
  };
  const Case refused[] = {
      {"another type's name of its family in other capitals", "наружная 300",
       "Типоразмер: такое имя уже есть в проекте."},
      {"a tab", "Наружная	260", "Типоразмер: имя содержит управляющие символы."},
      {"1,000 letters of two bytes", repeated("ж", 1000), "Типоразмер: имя длиннее 1024 байт."},
      {"blanks", "   ", "Имя не может быть пустым."},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(apply_rename(app, kFixtureWallType, c.name)) << c.behaviour;
    EXPECT_EQ(app.status, c.status) << c.behaviour;
    EXPECT_EQ(app.model->name_of(kFixtureWallType), name) << c.behaviour;
    EXPECT_EQ(app.model->journal.size(), journal) << c.behaviour;
  }
  // Its own name in other capitals is a name of its own.
  EXPECT_TRUE(apply_rename(app, kFixtureWallType, "НАРУЖНАЯ 250"));
  EXPECT_EQ(app.status, "Переименовано: НАРУЖНАЯ 250");
  EXPECT_EQ(app.model->journal.size(), journal + 1);
}

}  // namespace
}  // namespace dorvek
