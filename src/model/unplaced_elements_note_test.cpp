// The status note of a project that opens with nothing placed, from the
// reasons the geometry model gives, and the same on the real project whose
// only walls are its door and window families' host walls.

#include "src/model/unplaced_elements_note.hpp"

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

using quelmar::LeftOutReason;

constexpr const char* kNothingPlaced = "В проекте нет размещённых элементов модели.";

TEST(UnplacedElementsNote, SaysWhyAProjectShowsNothing) {
  set_current_language(Language::Russian);
  quelmar::ModelGeometry g;
  g.left_out = {{1, LeftOutReason::Family},
                {2, LeftOutReason::Family},
                {3, LeftOutReason::Family},
                {4, LeftOutReason::OwnerView},
                {5, LeftOutReason::Demolished},
                {6, LeftOutReason::FamilyEditorClass},
                {7, LeftOutReason::HiddenByDefault},
                {8, LeftOutReason::DrawnByAnother},
                {9, LeftOutReason::Family},
                {10, LeftOutReason::SecondaryOption},
                {11, LeftOutReason::NothingPlaced},       // a sketch or a viewer: nothing to show
                {12, LeftOutReason::NotInElementTable}};  // said apart, not as another tie
  g.element_categories = {
      {1, quelmar::kWallsCategoryId}, {2, quelmar::kWallsCategoryId}, {3, -2000014}};
  g.types = {9};  // a family's type: no element of the project either
  quelmar::ModelGeometry only_families;
  only_families.left_out = {{1, LeftOutReason::Family}};
  only_families.element_categories = {{1, quelmar::kWallsCategoryId}};
  const std::string families =
      " 3 элементов с геометрией (из них стен: 2) принадлежат самим семействам, как "
      "стены-основы семейств дверей и окон, и в проекте не показываются.";
  struct Case {
    const char* what;
    std::size_t elements;
    const quelmar::ModelGeometry* geometry;
    std::optional<std::string> note;
  } cases[] = {
      {"a model with elements says nothing", 1, &g, std::nullopt},
      {"without the geometry model only that nothing is placed", 0, nullptr, kNothingPlaced},
      {"families' elements, walls among them, and the others' ties", 0, &g,
       std::string(kNothingPlaced) + families +
           " 3 элементов с геометрией принадлежат видам или другим элементам, снесены или "
           "входят во второстепенные варианты."},
      {"only families' own elements", 0, &only_families,
       std::string(kNothingPlaced) +
           " 1 элементов с геометрией (из них стен: 1) принадлежат самим семействам, как "
           "стены-основы семейств дверей и окон, и в проекте не показываются."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unplaced_elements_note(c.elements, c.geometry), c.note) << c.what;
}

TEST(UnplacedElementsNote, SaysHowManyPlacedElementsTheTableDoesNotList) {
  set_current_language(Language::Russian);
  quelmar::ModelGeometry unlisted;
  unlisted.left_out = {{1, LeftOutReason::NotInElementTable},
                       {2, LeftOutReason::Family},
                       {3, LeftOutReason::NotInElementTable}};
  quelmar::ModelGeometry listed;
  listed.left_out = {{1, LeftOutReason::Demolished}};
  EXPECT_EQ(unlisted_elements_note(&unlisted),
            "2 размещённых элементов нет в таблице элементов документа, и модель их не загружает.");
  EXPECT_EQ(unlisted_elements_note(&listed), std::nullopt);
  EXPECT_EQ(unlisted_elements_note(nullptr), std::nullopt);
  set_current_language(Language::English);
  EXPECT_EQ(unlisted_elements_note(&unlisted),
            "2 placed elements are not in the document's element table, so the model does not "
            "load them.");
  set_current_language(Language::Russian);
}

// A project whose records hold a door the element table no longer lists:
// the model opens without it and says so.
TEST(UnplacedElementsNoteCorpus, AnUnlistedDoorIsLeftOutWithItsReason) {
  set_current_language(Language::Russian);
  const std::string name = "2020_revit-elements_v20.rvt";
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& m = loaded->model;
  const quelmar::ModelGeometry& g = *m.catalog.geometry;
  std::vector<std::int64_t> unlisted;
  for (const auto& [id, reason] : g.left_out)
    if (reason == LeftOutReason::NotInElementTable) unlisted.push_back(id);
  ASSERT_FALSE(unlisted.empty());
  for (const std::int64_t id : unlisted) {
    EXPECT_FALSE(g.instances.contains(id)) << id;
    EXPECT_FALSE(m.elements.contains(id)) << id;
  }
  const auto note = unlisted_elements_note(&g);
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->starts_with(std::to_string(unlisted.size()) + " размещённых элементов"))
      << *note;
}

// Dynamo's wall test project is Revit's template and nothing else: its two
// walls are the hosts of the window and door families' own documents,
// which the project carries and never shows.
TEST(UnplacedElementsNoteCorpus, TheDynamoWallProjectSaysItsWallsAreItsFamilies) {
  set_current_language(Language::Russian);
  const std::string name = "2025_CreateWallInDynamo.rvt";
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& m = loaded->model;
  EXPECT_TRUE(m.elements.empty());
  EXPECT_EQ(m.levels.size(), 2u);
  const quelmar::ModelGeometry& g = *m.catalog.geometry;
  EXPECT_TRUE(g.instances.empty());
  std::vector<std::int64_t> walls;
  for (const auto& [id, category] : g.element_categories)
    if (category == quelmar::kWallsCategoryId && !g.types.contains(id) && g.classes.contains(id))
      walls.push_back(id);
  ASSERT_EQ(walls.size(), 2u);
  for (const std::int64_t id : walls) {
    ASSERT_TRUE(g.left_out.contains(id)) << id;
    EXPECT_EQ(g.left_out.at(id), LeftOutReason::Family) << id;
  }
  const auto note = unplaced_elements_note(m.elements.size(), &g);
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->starts_with(kNothingPlaced)) << *note;
  EXPECT_NE(note->find("(из них стен: 2) принадлежат самим семействам"), std::string::npos)
      << *note;
  // Every element with graphics it leaves out belongs to a family document;
  // the rest (sketches, viewers, base points) has nothing to show.
  EXPECT_EQ(note->find("видам или другим элементам"), std::string::npos) << *note;
}

}  // namespace
}  // namespace dorvek
