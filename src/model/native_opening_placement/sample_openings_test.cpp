// Openings from a sample wall on a small hand-made model: a door in a 10 ft
// wall along x and an empty twin of that wall 5 ft aside. Which targets a
// plan accepts, the preview, and the road through the commit, which on
// bytes that are no Revit file refuses in the editor's words and leaves the
// model as it was.

#include "src/model/native_opening_placement/sample_openings.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/element_build.hpp"
#include "src/model/native_opening_placement/opening_placement_write.hpp"

namespace dorvek {
namespace {

constexpr ElementId kWall = 20, kTwin = 21, kDoor = 30;

// Expected texts take the same route through `tr` as the refusals, so the tests do not depend on
// the language it yields.
std::string ru(std::string_view text) { return std::string(tr(text)); }

// Edits a copy and then swaps the pointer, so another `Model` that shares the old catalogue keeps
// what it had.
void edit_catalogue(Model& m, const std::function<void(quelmar::ModelGeometry&)>& edit) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  edit(*geometry);
  m.catalog.geometry = geometry;
}

Model twin_model() {
  Model m = test::small_model();
  edit_catalogue(m, [](quelmar::ModelGeometry& g) {
    g.classes[kDoor] = "FamilyInstance";
    g.infos[kDoor].refs = {{"m_hostId", kWall}, {"m_symbolId", 200}, {"m_masterSymbolId", 201}};
    // The sample wall has a cutout because it hosts the door; only the target is required to have
    // none.
    g.infos[kWall].native_wall_has_cutout = true;
    g.classes[kTwin] = "SWall";
    // Copying the record carries over the isolation flag the target needs. The cutout flag and the
    // axis must be reset afterwards, so the order of these lines matters.
    g.infos[kTwin] = g.infos[kWall];
    g.infos[kTwin].native_wall_has_cutout = false;
    g.infos[kTwin].wall_axis = std::array<std::array<double, 3>, 2>{{{0, 5, 0}, {10, 5, 0}}};
  });
  Element& wall = m.elements.at(kWall);
  // Set before the twin is copied from this wall, since walls without a type are never twins.
  wall.type_id = 300;
  Element twin = wall;
  twin.id = kTwin;
  twin.wall_line = WallLine{{0, 5, 0}, {10, 5, 0}, 9, 0.5};
  Element door(kDoor, {});
  door.ifc = "IFCDOOR";
  door.level = 1;
  // The box is 3 ft along the wall with its centre at x 3.5, y 0; the preview test works from
  // these numbers.
  door.lo = {2, -0.25, 0};
  door.hi = {5, 0.25, 7};
  for (const Element& e : {twin, door}) m.elements.emplace(e.id, e);
  // The base is rebuilt to hold the twin and the door as well, so they count as read from the
  // project; the verification test edits the twin there.
  auto base = m.elements;
  m.base = std::make_shared<const std::map<ElementId, Element>>(base);
  return m;
}

TEST(SampleOpenings, AnEmptyTwinIsPlannedWithTheOffsetBetweenTheWallStarts) {
  const Model m = twin_model();
  auto plan = plan_openings_from_sample(m, kDoor, kTwin);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  EXPECT_TRUE(plan->pending_wall_commands.empty());
  EXPECT_EQ(plan->sample_wall, kWall);
  EXPECT_EQ(plan->opening, kDoor);
  EXPECT_EQ(plan->target_wall, kTwin);
  // Target start (0,5) minus sample start (0,0).
  EXPECT_DOUBLE_EQ(plan->offset.dx, 0);
  EXPECT_DOUBLE_EQ(plan->offset.dy, 5);

  // The door's box centre on the sample axis, moved onto the twin.
  auto preview = opening_placement_preview(m, kDoor, kTwin);
  ASSERT_TRUE(preview.has_value()) << preview.error();
  // The centre (2 + 5) / 2 = 3.5 ft becomes 1066.8 mm, the 5 ft offset 1524 mm, and the width 5 -
  // 2 = 3 ft 914.4 mm.
  EXPECT_NEAR(preview->x_mm, 3.5 * 304.8, 1e-9);
  EXPECT_NEAR(preview->y_mm, 5 * 304.8, 1e-9);
  EXPECT_NEAR(preview->width_mm, 3 * 304.8, 1e-9);
  EXPECT_EQ(preview->level_index, 0u);
}

TEST(SampleOpenings, TargetsThatAreNoEmptyTwinAreRefusedWithTheirReason) {
  const std::string straight =
      ru("Размещение доступно только в прямой нативной стене без вырезов и связанных элементов.");
  const std::string twin =
      ru("Нужна пустая стена того же типа, уровня, длины, направления и высотных привязок, что у "
         "образца.");
  struct Case {
    const char* what;
    std::function<void(Model&)> change;
    ElementId opening, target;
    std::string refusal;
  };
  // Each case spoils one thing in an otherwise accepted plan, so the refusal text shows which
  // check answered. The thickness case adds 0.003 ft, just over the 0.002 ft that twin walls may
  // differ by.
  const Case cases[] = {
      {"a sample that is no door", [](Model&) {}, kWall, kTwin,
       ru("Выберите нативную дверь или окно как образец.")},
      {"the sample wall itself", [](Model&) {}, kDoor, kWall,
       ru("Выберите другую пустую стену для размещения.")},
      {"no such wall", [](Model&) {}, kDoor, 99, ru("Выберите пустую прямую стену.")},
      {"a joined sample wall",
       [](Model& m) {
         // The sample wall is checked before the target is looked at, so this gives the sample's
         // text rather than the target's.
         edit_catalogue(m, [](auto& g) { g.infos[kWall].native_wall_isolated = false; });
       },
       kDoor, kTwin, ru("Стена образца содержит нативные соединения или другие зависимости.")},
      {"a joined target",
       [](Model& m) {
         edit_catalogue(m, [](auto& g) { g.infos[kTwin].native_wall_isolated = false; });
       },
       kDoor, kTwin, ru("Выберите отдельную стену без нативных соединений и других зависимостей.")},
      {"a target with a cut",
       [](Model& m) {
         edit_catalogue(m, [](auto& g) { g.infos[kTwin].native_wall_has_cutout = true; });
       },
       kDoor, kTwin, straight},
      {"a target hosting an element",
       [](Model& m) {
         // The twin's own record still shows no cutout; only another element's host reference
         // gives it away.
         edit_catalogue(m, [](auto& g) { g.infos[10].refs = {{"m_hostId", kTwin}}; });
       },
       kDoor, kTwin, straight},
      {"a pinned target", [](Model& m) { m.pinned.insert(kTwin); }, kDoor, kTwin,
       ru("Целевая стена закреплена или входит в группу.")},
      {"a target edited since opening",
       [](Model& m) {
         // Only the journal is touched and the set of pinned walls stays as it was, so the refusal
         // comes from the pending edit and not from the pinned check.
         m.journal.push_back(edit::SetPinned{kTwin, false});
       },
       kDoor, kTwin, ru("Сохраните правки целевой стены и откройте RVT заново перед размещением.")},
      {"a target 0.003 ft thicker",
       [](Model& m) { m.elements.at(kTwin).wall_line.edit().thickness += 0.003; }, kDoor, kTwin,
       twin},
      {"a target of another type", [](Model& m) { m.elements.at(kTwin).type_id = 301; }, kDoor,
       kTwin, twin},
      {"a target running the other way",
       [](Model& m) {
         // The wall covers the same ground, but end minus start turns from (10,0) into (-10,0),
         // and direction is part of being a twin.
         WallLine& line = m.elements.at(kTwin).wall_line.edit();
         std::swap(line.start, line.end);
       },
       kDoor, kTwin, twin},
  };
  for (const Case& c : cases) {
    // A fresh model for each case keeps one change from leaking into the next.
    Model m = twin_model();
    c.change(m);
    auto plan = plan_openings_from_sample(m, c.opening, c.target);
    ASSERT_FALSE(plan.has_value()) << c.what;
    EXPECT_EQ(plan.error(), c.refusal) << c.what;
  }
}

TEST(SampleOpenings, ADraftedTargetMustBeTheLastCopyOfAWallWithNothingElseSince) {
  const std::string save_first =
      ru("Для этой новой стены сначала сохраните RVT и откройте его заново. Без сохранения можно "
         "заполнить только последнюю отдельно начерченную нативную стену.");
  Model m = twin_model();
  // Copied from the twin so that type, level and parameters match the sample wall; only the id and
  // the line differ.
  Element drafted = m.elements.at(kTwin);
  drafted.id = -1;
  drafted.wall_line = WallLine{{0, 12, 0}, {10, 12, 0}, 9, 0.5};
  m.elements.emplace(-1, drafted);
  // Makes -1 the id handed out last, as the plan requires `next_temp + 1`.
  m.next_temp = -2;
  // Drawn from the empty twin: the sample wall, which hosts the door, is no
  // plain box a wall can be drawn from.
  m.journal.push_back(edit::CopyWall{kTwin, {0, 5}, {10, 5}, std::nullopt});
  // The one pending command needs one journal step in the history; without it the plan would be
  // refused.
  m.history->undo.push_back(UndoStep{history::JournalEdit{}});
  auto plan = plan_openings_from_sample(m, kDoor, -1);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  ASSERT_EQ(plan->pending_wall_commands.size(), 1u);
  // Measured from the sample wall at y 0, not from the twin at y 5 that the wall was drawn from.
  EXPECT_DOUBLE_EQ(plan->offset.dy, 12);

  // Another step since, or an id not handed out last.
  Model moved = m;
  // A move is no constraint command, so it may not follow the copy. Its undo step is added too,
  // which keeps the step count matching and leaves the command itself as the reason for the
  // refusal.
  moved.journal.push_back(edit::Move{-1, 1, 0, 0});
  moved.history->undo.push_back(UndoStep{history::JournalEdit{}});
  Model older = m;
  // The last id handed out would now be -2, so -1 is no longer the newest wall.
  older.next_temp = -3;
  for (const Model* model : {&moved, &older}) {
    auto refused = plan_openings_from_sample(*model, kDoor, -1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), save_first);
  }
}

TEST(SampleOpenings, ARefusedWriteLeavesTheModelAsItWas) {
  Model m = twin_model();
  // Taken before the attempt, to compare the elements and the revision with afterwards.
  const auto elements = m.elements;
  const std::uint64_t revision = m.revision;
  auto placed = place_openings_from_sample(m, kDoor, kTwin);
  ASSERT_FALSE(placed.has_value());
  // Only the start of the text is compared: formatting with an empty argument leaves the fixed
  // words, and the reason that follows is free to vary.
  EXPECT_TRUE(
      placed.error().starts_with(tr_format("Не удалось разместить нативный проём: {0}", "")))
      << placed.error();
  EXPECT_EQ(m.elements, elements);
  EXPECT_EQ(m.revision, revision);
  EXPECT_TRUE(m.native_additions_empty());
}

TEST(SampleOpenings, TheVerificationWantsTheTargetUnchangedAndTheNewOpening) {
  const Model before = twin_model();
  auto plan = plan_openings_from_sample(before, kDoor, kTwin);
  ASSERT_TRUE(plan.has_value());
  // With the same model on both sides the target wall passes, so the empty id list is what gets
  // refused.
  EXPECT_EQ(verify_native_opening_placement(*plan, before, before, {}),
            ru("После размещения не найден новый нативный проём."));
  const std::string changed =
      ru("После размещения изменились ось, тип, уровни или свойства целевой стены.");
  struct Case {
    const char* what;
    std::function<void(Element&)> change;
  };
  const Case cases[] = {
      {"0.003 ft thicker", [](Element& w) { w.wall_line.edit().thickness += 0.003; }},
      {"another base offset",
       [](Element& w) {
         // This replaces the whole parameter list with a base offset of 1e-9. That is far below
         // the tolerance used in planning, yet the verification must still report a change.
         w.params = {{kWallBaseOffsetParam, ParamValue{ParamValue::Double{1e-9}}}};
       }},
      {"another level", [](Element& w) { w.level = 2; }},
  };
  for (const Case& c : cases) {
    Model after = before;
    // The change goes into the base and not into `elements`, so the verification has to read the
    // base to notice it. The map is shared and const, hence the copy, the edit and the new
    // pointer; `before` keeps the unchanged one.
    auto base = *after.base;
    c.change(base.at(kTwin));
    after.base = std::make_shared<const std::map<ElementId, Element>>(base);
    // The id list is not empty here, and the changed wall is still what gets reported.
    EXPECT_EQ(verify_native_opening_placement(*plan, before, after, {900}), changed) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
