// Moving a grid with the walls locked to it: every check runs before
// anything moves, and a move the native save could not write is refused up
// front with the save's own reason rather than shown and then lost at Ctrl+S.

#include "src/model/wall_grid_edits.hpp"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/wall_grid_test_support.hpp"

namespace dorvek {
namespace {

// A distinct name: the unity build puts other tests with a kFt of their own beside this one.
constexpr double kMmPerFoot = quelmar::kMillimetresPerFoot;

// The wall line is the centre line: 0.5 ft of thickness puts the faces 0.25 ft to either side, so
// `y_ft` = 4 gives a lower face at y = 3.75 ft. The wall stands on level 1, which the model has to
// hold as well, or measuring is refused for want of a level.
Element wall(ElementId id, double y_ft) {
  Element e(id, {});
  e.ifc = "IFCWALL";
  e.level = 1;
  e.wall_line = WallLine{{0, y_ft, 0}, {10, y_ft, 0}, 10, 0.5};
  return e;
}

// Two walls along x at y = 0 and y = 4 ft, 0.5 ft thick; grid "A" along x at
// y = -2 ft (positive normal +y), grid "B" across them. Both walls are locked
// to "A" by their lower face as they stand: 533.4 mm and 1752.6 mm.
Model locked_model() {
  // The offsets follow from the geometry. Wall 3's lower face lies at y = -0.25 ft, 1.75 ft from
  // the grid, and 1.75 x 304.8 = 533.4 mm; wall 5's lies at 3.75 ft, 5.75 ft from it, 1752.6 mm.
  // Whoever changes a coordinate or the thickness has to work both out again, or the drift check
  // refuses before the case under test is reached.
  Model m;
  m.levels = {{1, "L1", 0.0}};
  m.rvt_version = 2023;
  m.elements.emplace(3, wall(3, 0));
  m.elements.emplace(5, wall(5, 4));
  // These records are in feet, and their last two numbers are the height range that a wall's level
  // has to fall in.
  m.wall_grid.grids = {{11, GridRecord{"A", {0, -2}, {10, -2}, 0, 10}},
                       {12, GridRecord{"B", {5, -5}, {5, 5}, 0, 10}}};
  // The same two grids as plan lines in millimetres, the unit of the dimension picks in the tests.
  // Both lists have to describe the same lines.
  m.grids = {GridLine{0, {0, -2 * kMmPerFoot}, {10 * kMmPerFoot, -2 * kMmPerFoot}, "A"},
             GridLine{0, {5 * kMmPerFoot, -5 * kMmPerFoot}, {5 * kMmPerFoot, 5 * kMmPerFoot}, "B"}};
  m.native_grid_count = 2;
  // Both walls must already be in `elements`: the helper looks them up by id, records each as
  // standing free of joins, and then copies all elements as the saved base.
  test::make_walls_lockable(m, {3, 5});
  m.wall_grid.locks[3] = WallGridLock{11, "A", -1, 533.4};
  m.wall_grid.locks[5] = WallGridLock{11, "A", -1, 1752.6};
  return m;
}

// No grid is named, so only the position of the witness points can tie the dimension to one. The
// element id tells a dimension drawn in this session (kFirstCustomElementId) from one the document
// already holds (42 in the cases below).
NativePlanDimension dimension(std::optional<ElementId> element, PlanPoint first, PlanPoint second) {
  NativePlanDimension d;
  d.element = element;
  d.witnesses = {first, second};
  d.level_id = 1;
  return d;
}

// These models were never read from a file: the trial move has nothing to be
// tried on, and the save would refuse them as a whole.
const std::string kSaveCannotMoveGrid =
    "Ось A \u2014 Модель не прочитана из файла Revit: записывать её изменения не во что.";

// The refusal text shows which check fired. A case that ends in kSaveCannotMoveGrid has passed the
// checks on locks, walls and dimensions and stopped only at the trial move, so it proves what
// those checks let through: 0.2 mm of drift passes, 0.4 mm does not.
TEST(MoveLockedGrid, EveryCheckRefusesBeforeAnythingMoves) {
  set_current_language(Language::Russian);
  // A pick beside grid "A" and one beside grid "B", in plan millimetres.
  const PlanPoint on_a{1000, -2 * kMmPerFoot + 3}, on_b{5 * kMmPerFoot + 2, 500};
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    double delta_mm;
    std::string refusal = {};
  };
  const Case cases[] = {
      {"the grid was renamed in Revit", [](Model& m) { m.wall_grid.locks[5].grid = "Z"; }, 100,
       "У оси изменился идентификатор или имя. Обновите привязку стены."},
      {"another grid took the name", [](Model& m) { m.wall_grid.locks[3].grid_id = 99; }, 100,
       "У оси изменился идентификатор или имя. Обновите привязку стены."},
      {"a wall nudged 0.4 mm off its lock",
       [](Model& m) {
         // Both ends shift alike, so the wall stays parallel to the grid and only its distance is
         // off, by 0.4 mm against the 0.3 mm allowed.
         m.elements.at(5).wall_line.edit().start[1] += 0.4 / kMmPerFoot;
         m.elements.at(5).wall_line.edit().end[1] += 0.4 / kMmPerFoot;
       },
       100, "У стены #5 изменилось положение. Проверьте привязку."},
      {"a lock 0.4 mm from where the wall stands",
       [](Model& m) { m.wall_grid.locks[3].offset_mm = 533.0; }, -100,
       "У стены #3 изменилось положение. Проверьте привязку."},
      {"a new dimension from the grid",
       [&](Model& m) { m.native_dims.push_back(dimension(kFirstCustomElementId, on_b, on_a)); },
       100, "К оси привязан новый размер. Завершите работу с размером перед перемещением."},
      {"a wall that is not there any more", [](Model& m) { m.elements.erase(3); }, 100,
       "Стена привязки отсутствует."},
      {"no wall locked to the grid", [](Model& m) { m.wall_grid.locks.clear(); }, 100,
       "У этой оси нет привязанных стен."},
      {"a delta that is not a number", [](Model&) {}, std::nan(""),
       "Введите конечное смещение в миллиметрах."},
      // Past every check, the save has no writer for the grid yet.
      {"the locks as they stand", [](Model&) {}, 100, kSaveCannotMoveGrid},
      {"a drift within 0.3 mm", [](Model& m) { m.wall_grid.locks[3].offset_mm = 533.2; }, 100,
       kSaveCannotMoveGrid},
      {"a new dimension between other grids only",
       [&](Model& m) { m.native_dims.push_back(dimension(kFirstCustomElementId, on_b, on_b)); },
       100, kSaveCannotMoveGrid},
      {"a dimension the document already holds",
       [&](Model& m) { m.native_dims.push_back(dimension(42, on_a, on_b)); }, 100,
       kSaveCannotMoveGrid},
      {"a deleted new dimension",
       [&](Model& m) {
         // The witness on grid "A" would block the move if the dimension were live; the flag set
         // next is what takes it out of account.
         m.native_dims.push_back(dimension(kFirstCustomElementId, on_a, on_b));
         m.native_dims.back().deleted = true;
       },
       100, kSaveCannotMoveGrid},
  };
  for (const Case& c : cases) {
    Model m = locked_model();
    c.change(m);
    // Copied after the case's own change, so the comparisons below show only what the refused move
    // did.
    const Model before = m;
    const auto moved = move_locked_grid(m, "A", c.delta_mm);
    ASSERT_FALSE(moved.has_value()) << c.name;
    EXPECT_EQ(moved.error(), c.refusal) << c.name;
    EXPECT_EQ(m.revision, before.revision) << c.name;
    EXPECT_TRUE(m.history->undo.empty()) << c.name;
    EXPECT_EQ(m.wall_grid, before.wall_grid) << c.name;
    EXPECT_EQ(m.grids, before.grids) << c.name;
    // Walks the copy rather than `m`: a wall the case erased is absent from both, so each id
    // looked up here should still be found.
    for (const auto& [id, element] : before.elements)
      EXPECT_EQ(m.element(id)->wall_line, element.wall_line) << c.name << " wall " << id;
  }
}

// This model refuses a real move because it has no file behind it, so success here means that a
// delta of 1e-7 mm or less is taken as no move and never reaches that refusal.
TEST(MoveLockedGrid, ANullMoveChangesNothingAndTheSaveGivesTheSameReason) {
  set_current_language(Language::Russian);
  Model m = locked_model();
  for (double delta : {0.0, 1e-7, -1e-7}) {
    ASSERT_TRUE(move_locked_grid(m, "A", delta).has_value()) << delta;
    EXPECT_EQ(m.revision, 1u);
    EXPECT_TRUE(m.history->undo.empty());
    // An entry left here would be a shift for the save to write, although nothing moved.
    EXPECT_TRUE(m.wall_grid.shifts_mm.empty());
  }
  // The reason the move gives is the one the save lists for a kept shift.
  const auto refused = native_grid_move_refusal(m, m.wall_grid.grids[0].second, 100);
  ASSERT_TRUE(refused.has_value());
  // move_locked_grid returns label and reason joined in just this form, which lets one constant
  // serve both tests.
  EXPECT_EQ(refused->label + " \u2014 " + refused->reason, kSaveCannotMoveGrid);
  // A zero shift asks nothing of the file, so there is no refusal even where no file exists to try
  // it on.
  EXPECT_FALSE(native_grid_move_refusal(m, m.wall_grid.grids[0].second, 0).has_value());
}

// The read error has to win over whatever else would be refused. With the locks cleared, a move
// would otherwise report that no wall is locked to the grid, and wall 3 has no lock left to clear.
TEST(LockWallToGrid, LocksTheFileHoldsUnreadableAreNeitherSetNorClearedNorMoved) {
  set_current_language(Language::Russian);
  Model m = locked_model();
  // Opened with a stream of a later version: no locks read, the reason kept.
  m.wall_grid.locks.clear();
  m.wall_grid.read_error = "Неподдерживаемые данные привязок DORVEK.";
  // The stored reason is shown after a fixed opening, so the user learns why the locks cannot be
  // changed.
  const std::string refusal =
      "Невозможно изменить привязки DORVEK: Неподдерживаемые данные привязок DORVEK.";
  const Model before = m;
  struct Case {
    const char* name;
    std::function<std::expected<void, std::string>(Model&)> run;
  };
  const Case cases[] = {
      {"set", [](Model& x) { return set_wall_grid_lock(x, 3, "A", -1, 533.4); }},
      {"clear", [](Model& x) { return clear_wall_grid_lock(x, 3); }},
      {"move", [](Model& x) { return move_locked_grid(x, "A", 100); }},
      {"measure",
       [](Model& x) -> std::expected<void, std::string> {
         // Measuring returns faces where the other operations return nothing; only the error is
         // passed on, so that all four fit one signature.
         auto faces = inspect_wall_grid(x, 3, "A", -1);
         if (!faces) return std::unexpected(faces.error());
         return {};
       }},
  };
  for (const Case& c : cases) {
    // All four operations run on the same model in turn. That works only because a refusal leaves
    // no trace, which the checks after each run confirm.
    const auto done = c.run(m);
    ASSERT_FALSE(done.has_value()) << c.name;
    EXPECT_EQ(done.error(), refusal) << c.name;
    EXPECT_EQ(m.wall_grid, before.wall_grid) << c.name;
    EXPECT_EQ(m.revision, before.revision) << c.name;
    EXPECT_TRUE(m.history->undo.empty()) << c.name;
  }
}

// The offset asked for, 533.4 mm, is where the face already stands, so the wall would not have to
// move. The group refuses the lock all the same.
TEST(LockWallToGrid, AWallInAGroupIsNotLocked) {
  set_current_language(Language::Russian);
  Model m = locked_model();
  m.wall_grid.locks.clear();
  quelmar::ModelGroup group;
  group.id = 40;
  group.members = {3};
  m.groups.push_back(group);
  const Model before = m;
  const auto locked = set_wall_grid_lock(m, 3, "A", -1, 533.4);
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error(), "Изменение стены в группе требует редактирования группы.");
  EXPECT_EQ(m.wall_grid, before.wall_grid);
  EXPECT_TRUE(m.history->undo.empty());
  // Dissolved, the group no longer holds the wall.
  m.ungrouped_ids.insert(40);
  EXPECT_TRUE(set_wall_grid_lock(m, 3, "A", -1, 533.4).has_value());
}

// Some cases carry two faults to fix the order of the checks: an authored wall in a 2022 project
// reports the release, a joined wall with an unknown grid reports the joins, and a crossing grid
// with no level reports the direction. Reordering the checks changes which text the user sees.
TEST(MeasureWallAgainstGrid, EachCheckRefusesInItsTurn) {
  set_current_language(Language::Russian);
  // Starts without locks, so that a refusal comes from the measuring checks and not from a lock
  // already held.
  const auto unlocked = [] {
    Model m = locked_model();
    m.wall_grid.locks.clear();
    return m;
  };
  // Shifts one end only, which turns the wall. Over its 10 ft, 1e-6 ft is a slope of 1e-7 and is
  // refused, while 5e-8 ft is a slope of 5e-9 and still counts as parallel.
  const auto skew = [](double feet) {
    return [feet](Model& m) { m.elements.at(3).wall_line.edit().end[1] += feet; };
  };
  // The defaults describe the plain request, the lower face of wall 3 against grid "A", so a case
  // spells out only what differs.
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    ElementId wall = 3;
    const char* grid = "A";
    int face = -1;
    // Empty where the pair is measured: the lower face 533.4 mm from "A".
    std::string refusal = {};
  };
  const std::string gate = "Привязка поддерживается в проектах RVT 2023 и 2026.";
  const std::string pick = "Выберите сохранённую нативную стену и одну из двух граней.";
  const std::string joined = "Для привязки нужна отдельная прямая стена без соединений.";
  const std::string parallel = "Стена и ось должны быть параллельны.";
  const Case cases[] = {
      {"a Revit 2023 project", [](Model&) {}},
      {"a Revit 2026 project", [](Model& m) { m.rvt_version = 2026; }},
      {"a Revit 2024 project", [](Model& m) { m.rvt_version = 2024; }, 3, "A", -1, gate},
      {"a Revit 2021 project", [](Model& m) { m.rvt_version = 2021; }, 3, "A", -1, gate},
      {"a release not known", [](Model& m) { m.rvt_version.reset(); }, 3, "A", -1, gate},
      {"a 2023 family", [](Model& m) { m.document_kind = "rfa"; }, 3, "A", -1, gate},
      {"a 2023 template", [](Model& m) { m.document_kind = "rte"; }, 3, "A", -1, gate},
      {"the release before an authored wall", [](Model& m) { m.rvt_version = 2022; }, -4, "A", -1,
       gate},
      {"an authored wall", [](Model&) {}, -4, "A", -1, pick},
      {"no face", [](Model&) {}, 3, "A", 0, pick},
      {"a face of 2", [](Model&) {}, 3, "A", 2, pick},
      {"the other face", [](Model&) {}, 3, "A", 1},
      {"an id that is no wall", [](Model&) {}, 99, "A", -1, "Выберите прямую стену."},
      {"a pinned wall", [](Model& m) { m.pinned.insert(3); }, 3, "A", -1, "Стена закреплена (PN)."},
      {"a wall in a group",
       [](Model& m) {
         quelmar::ModelGroup group;
         group.id = 40;
         group.members = {3};
         m.groups.push_back(group);
       },
       3, "A", -1, "Изменение стены в группе требует редактирования группы."},
      {"a joined wall", [](Model& m) { test::mark_wall_joined(m, 3); }, 3, "A", -1, joined},
      {"a wall the file says nothing of",
       [](Model& m) {
         // The geometry is copied, changed and put back as a whole. A wall with no record in it is
         // treated like a joined one: standing free must be stated by the file, not assumed.
         auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
         geometry->infos.erase(3);
         m.catalog.geometry = geometry;
       },
       3, "A", -1, joined},
      {"a joined wall and a grid not there", [](Model& m) { test::mark_wall_joined(m, 3); }, 3, "Z",
       -1, joined},
      {"a grid not there", [](Model&) {}, 3, "Z", -1, "Нужна прямая ось уже сохранённого RVT."},
      {"a grid name twice",
       [](Model& m) {
         // The id and the place differ from the first "A"; the shared name alone is enough to
         // refuse, since picking either grid would be a guess.
         m.wall_grid.grids.push_back({13, GridRecord{"A", {0, 9}, {10, 9}, 0, 10}});
       },
       3, "A", -1, "В проекте несколько осей с таким именем."},
      {"a grid of no length",
       [](Model& m) { m.wall_grid.grids[0].second.b = m.wall_grid.grids[0].second.a; }, 3, "A", -1,
       "Не удалось определить направление оси."},
      {"a grid across the wall", [](Model&) {}, 3, "B", -1, parallel},
      {"an end 1e-6 ft off parallel", skew(1e-6), 3, "A", -1, parallel},
      // The axis edits refuse such a line before it is measured.
      {"an end that is not a number", skew(std::nan("")), 3, "A", -1,
       "Редактирование оси доступно для прямых стен с прямоугольным сечением."},
      {"an end 5e-8 ft off parallel", skew(5e-8)},
      {"a grid across and no level", [](Model& m) { m.elements.at(3).level.reset(); }, 3, "B", -1,
       parallel},
      {"no level", [](Model& m) { m.elements.at(3).level.reset(); }, 3, "A", -1,
       "Не найден уровень стены."},
      {"a level not in the document", [](Model& m) { m.elements.at(3).level = 7; }, 3, "A", -1,
       "Не найден уровень стены."},
      {"a level above the grid", [](Model& m) { m.levels[0].elevation = 10.001; }, 3, "A", -1,
       "Ось не проходит через уровень стены."},
      {"a level below the grid", [](Model& m) { m.wall_grid.grids[0].second.z_min = 0.5; }, 3, "A",
       -1, "Ось не проходит через уровень стены."},
      {"a level at the grid's top", [](Model& m) { m.levels[0].elevation = 10 + 5e-7; }},
  };
  for (const Case& c : cases) {
    Model m = unlocked();
    c.change(m);
    const auto faces = inspect_wall_grid(m, c.wall, c.grid, c.face);
    if (c.refusal.empty()) {
      ASSERT_TRUE(faces.has_value()) << c.name << ": " << faces.error();
      // Both faces are measured whichever one was asked for: (2 - 0.25) x 304.8 = 533.4 and (2 +
      // 0.25) x 304.8 = 685.8. The tolerance leaves room for the wall skewed by 5e-8 ft, about
      // 1.5e-5 mm.
      EXPECT_NEAR(faces->minus_face_offset_mm, 533.4, 1e-4) << c.name;
      EXPECT_NEAR(faces->plus_face_offset_mm, 685.8, 1e-4) << c.name;
      continue;
    }
    ASSERT_FALSE(faces.has_value()) << c.name;
    EXPECT_EQ(faces.error(), c.refusal) << c.name;
    // Setting the lock refuses alike and changes nothing.
    const Model before = m;
    // The offset is finite, so the lock's own check on it passes and the refusal has to be the one
    // measuring gave.
    const auto locked = set_wall_grid_lock(m, c.wall, c.grid, c.face, 533.4);
    ASSERT_FALSE(locked.has_value()) << c.name;
    EXPECT_EQ(locked.error(), c.refusal) << c.name;
    EXPECT_EQ(m.wall_grid, before.wall_grid) << c.name;
    EXPECT_EQ(m.revision, before.revision) << c.name;
  }
}

// Setting a lock looks at the offset before the release, and at the release before the face.
// Moving a grid looks at the release before its delta.
TEST(LockWallToGrid, TheOffsetComesFirstThenTheReleaseForEveryOperation) {
  set_current_language(Language::Russian);
  Model m = locked_model();
  m.rvt_version = 2024;
  const std::string gate = "Привязка поддерживается в проектах RVT 2023 и 2026.";
  EXPECT_EQ(set_wall_grid_lock(m, 3, "A", -1, std::nan("")).error(),
            "Введите конечное смещение в миллиметрах.");
  EXPECT_EQ(set_wall_grid_lock(m, 3, "A", 0, 533.4).error(), gate);
  EXPECT_EQ(clear_wall_grid_lock(m, 3).error(), gate);
  EXPECT_EQ(move_locked_grid(m, "A", std::nan("")).error(), gate);
  // A zero delta succeeds in a supported project, so the shortcut for a null move must come after
  // the release check.
  EXPECT_EQ(move_locked_grid(m, "A", 0).error(), gate);
  EXPECT_EQ(m.wall_grid.locks.size(), 2u);
  EXPECT_TRUE(m.history->undo.empty());
  // In a 2026 project the same lock clears.
  m.rvt_version = 2026;
  ASSERT_TRUE(clear_wall_grid_lock(m, 3).has_value());
  EXPECT_FALSE(m.wall_grid.locks.contains(3));
}

// A lock fixes the distance to the grid, not the length of the wall. Drawing the ends along the
// grid is therefore allowed, but a general move is refused even when it runs along the grid.
TEST(LockWallToGrid, ALockedWallMovesOnlyAlongItsGrid) {
  set_current_language(Language::Russian);
  const std::string locked = "Стена связана с осью «A». Измените или снимите привязку DORVEK.";
  // Wall 3 runs along x from (0, 0) to (10, 0) and is locked to grid "A".
  const auto sideways = [](double mm) {
    return edit::ModifyWall{3, {0, 0, 0}, {10, mm / kMmPerFoot, 0}, std::nullopt};
  };
  // No refusal means that the locks let the command through. It says nothing about other checks:
  // deleting wall 7 passes here although the model has no such wall.
  struct Case {
    const char* name;
    EditCommand command;
    std::optional<std::string> refusal;
    std::function<void(Model&)> change = [](Model&) {};
  };
  // Whether an end moves sideways can be judged only against the grid's direction, so in the last
  // two cases the failed grid lookup is reported instead of the lock.
  const Case cases[] = {
      {"a move", edit::Move{3, 0, 1, 0}, locked},
      {"a move along the grid", edit::Move{3, 1, 0, 0}, locked},
      {"a rotation", edit::Rotate{3, 0.1}, locked},
      {"a placement", edit::Place{3, 0, 1, 0, 0}, locked},
      {"another type", edit::ChangeType{3, 100}, locked},
      {"a deletion", edit::Delete{3}, locked},
      {"both ends drawn out along the grid",
       edit::ModifyWall{3, {-2, 0, 0}, {12, 0, 0}, std::nullopt}, std::nullopt},
      {"a shorter wall", edit::ModifyWall{3, {1, 0, 0}, {9, 0, 0}, 12.0}, std::nullopt},
      {"an end 2e-5 mm sideways", sideways(2e-5), locked},
      {"an end 5e-6 mm sideways", sideways(5e-6), std::nullopt},
      {"an end moved across the grid", sideways(-50), locked},
      {"a parameter", edit::SetParam{3, -1010106, std::string("x")}, std::nullopt},
      {"a new name", edit::Rename{3, "Стена"}, std::nullopt},
      {"a pin", edit::SetPinned{3, true}, std::nullopt},
      {"a wall without a lock", edit::Delete{7}, std::nullopt},
      {"a lock whose grid is gone", sideways(1), "Нужна прямая ось уже сохранённого RVT.",
       [](Model& m) { m.wall_grid.grids[0].second.name = "Z"; }},
      {"a lock whose grid name is given twice", sideways(1),
       "В проекте несколько осей с таким именем.",
       [](Model& m) { m.wall_grid.grids[1].second.name = "A"; }},
  };
  for (const Case& c : cases) {
    Model m = locked_model();
    c.change(m);
    EXPECT_EQ(check_command_against_locks(m, c.command), c.refusal) << c.name;
  }
}

TEST(LockWallToGrid, TheOtherFaceAtTheSameOffsetMovesTheWallByItsThickness) {
  set_current_language(Language::Russian);
  Model m = locked_model();
  const WallGridLock before = m.wall_grid.locks.at(3);
  const std::size_t steps = m.history->undo.size();
  // The lower face is locked at 533.4 mm; the upper one takes that place,
  // so the wall moves its 152.4 mm thickness towards the grid.
  ASSERT_TRUE(set_wall_grid_lock(m, 3, "A", 1, 533.4));
  EXPECT_EQ(m.wall_grid.locks.at(3), (WallGridLock{11, "A", 1, 533.4}));
  EXPECT_NEAR(m.element(3)->wall_line->start[1] * kMmPerFoot, -152.4, 1e-9);
  EXPECT_NEAR(m.element(3)->wall_line->end[1] * kMmPerFoot, -152.4, 1e-9);
  // Measured afresh from the moved wall, which shows that the stored lock and the geometry agree
  // and that a wall already locked can still be measured.
  const auto faces = inspect_wall_grid(m, 3, "A", 1);
  ASSERT_TRUE(faces) << faces.error();
  EXPECT_NEAR(faces->plus_face_offset_mm, 533.4, 1e-9);
  // The move and the new lock share one undo step; as two steps, a single undo could leave a lock
  // that no longer fits its wall.
  EXPECT_EQ(m.history->undo.size(), steps + 1);
  m.undo();
  EXPECT_EQ(m.wall_grid.locks.at(3), before);
  // Compared exactly, so undo has to bring back the very coordinates, with no rounding left over
  // from the millimetre offsets.
  EXPECT_EQ(m.element(3)->wall_line->start, (Point3d{0, 0, 0}));
}

}  // namespace
}  // namespace dorvek
