/*
 * Exercises the Model's editing services on small in-memory models: ungrouping and group copies,
 * batches of straight-wall commands, floor offsets, reference lookups, material users and detail
 * lines. Each test builds a fresh model, calls a service, then checks either the new state or the
 * refusal and what it left untouched. Refusal messages are compared through the same translation
 * lookup, and whole-model comparisons go through edit_digest taken before and after. Undo and redo
 * are driven through the model itself, so step counts matter: a refused call that pushed a step
 * would make the next undo take back the wrong thing.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/project_info/model_group.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/compound_wall_bands.hpp"
#include "src/model/edits/drawing_entity.hpp"
#include "src/model/edits/edit_predicates.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/saved_wall.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/edits/wall_pieces.hpp"

namespace dorvek {
namespace {

using test::edit_digest;
using test::small_model;

std::string text(std::string_view key) { return std::string(tr(key)); }

// ---- Groups.

Model grouped_model() {
  // The shared geometry is copied, changed and swapped in, so class 11 can be set without touching
  // the object the catalog pointed at. Element 11 is a twin of 10, free to become the member of a
  // new group instance.
  Model m = small_model();
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->classes[11] = "FamilyInstance";
  m.catalog.geometry = geometry;
  Element other = m.elements.at(10);
  other.id = 11;
  m.elements.emplace(11, other);
  // Records 50 and 60 share type 500, and 50 alone sets the last flag, which makes it the
  // definition that ungrouping 60 relies on. Group 70 has type 501 with no such record, and its
  // one member is group 60, which gives the nested case.
  quelmar::ModelGroup definition{50, "G", 500, 1, {10}, std::nullopt, false, true};
  quelmar::ModelGroup placed{60, "G", 500, 1, {10, 20}, std::nullopt, false, false};
  quelmar::ModelGroup nested{70, "H", 501, 1, {60}, std::nullopt, false, false};
  m.groups = {definition, placed, nested};
  return m;
}

TEST(Groups, UngroupOnceUndoAndRefusals) {
  Model m = grouped_model();
  ASSERT_TRUE(m.ungroup(60));
  EXPECT_TRUE(m.ungrouped_ids.contains(60));
  const auto again = m.ungroup(60);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), text("Группа уже снята или не существует."));
  // One undo is enough to bring group 60 back because the refused second call pushed no step.
  m.undo();
  EXPECT_FALSE(m.ungrouped_ids.contains(60));
  // No definition record for the nested group's type.
  const auto nested = m.ungroup(70);
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), text("Разгруппирование доступно для независимых групп из стен и "
                                 "экземпляров семейств с сохранённым определением типа."));
}

TEST(Groups, CreatedInstancesTakeRevisionIdsAndUndo) {
  Model m = grouped_model();
  // Cut to one member, like definition 50, so that the single id in {11} has exactly one
  // counterpart.
  m.groups[1].members = {10};
  // New instance ids derive from the revision, so fixing it at 0 makes the first id predictable:
  // the lowest ElementId value.
  m.revision = 0;
  const auto first = m.create_group_instance(60, {11});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, std::numeric_limits<ElementId>::min());
  const auto refused = m.ungroup(*first);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), text("Отмените создание ещё не сохранённой группы через Ctrl+Z."));
  // 11 is now a member of a group in force.
  EXPECT_FALSE(m.create_group_instance(60, {11}));
  // An empty member list is refused too. Neither refusal adds a step, so the single undo below
  // reaches the creation itself.
  EXPECT_FALSE(m.create_group_instance(60, {}));
  EXPECT_EQ(m.group_member_ids(*first), (std::set<ElementId>{11}));
  m.undo();
  EXPECT_TRUE(m.group_index.empty());
  m.redo();
  EXPECT_TRUE(m.group_index.contains(*first));
}

// The save dissolves groups before it places copies: the donor of a copy
// not yet saved stays a group until the copy is saved or undone.
TEST(Groups, DonorOfAnUnsavedCopyIsNotDissolved) {
  Model m = grouped_model();
  m.groups[1].members = {10};
  const auto copy = m.create_group_instance(60, {11});
  ASSERT_TRUE(copy) << copy.error();
  const auto refused = m.ungroup(60);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            text("Группа — образец ещё не сохранённого экземпляра: сохраните проект или "
                 "отмените создание экземпляра через Ctrl+Z, затем разгруппируйте её."));
  EXPECT_TRUE(m.ungrouped_ids.empty());
  // The one step is the copy. The undo that follows therefore removes the copy, after which group
  // 60 is no longer a donor and may be dissolved.
  EXPECT_EQ(m.history->undo.size(), 1u);
  m.undo();
  ASSERT_TRUE(m.ungroup(60));
  // Once dissolved, the group is no donor any more.
  EXPECT_FALSE(m.create_group_instance(60, {11}));
  // The redo repeats the ungrouping and not the copy undone earlier, so group_index stays empty.
  m.undo();
  m.redo();
  EXPECT_TRUE(m.ungrouped_ids.contains(60));
  EXPECT_TRUE(m.group_index.empty());
}

TEST(Groups, MemberIdsFollowNestingAndSkipDissolvedGroups) {
  Model m = grouped_model();
  EXPECT_EQ(m.group_member_ids(70), (std::set<ElementId>{10, 20}));
  // Written straight into the set, without ungroup and its step. Group 70 reaches elements solely
  // through 60, so with 60 dissolved its result drops from {10, 20} to nothing.
  m.ungrouped_ids.insert(60);
  EXPECT_TRUE(m.group_member_ids(70).empty());
  // An id that is an element and not a group stands for itself, while an id unknown to the model
  // gives an empty set.
  EXPECT_EQ(m.group_member_ids(10), (std::set<ElementId>{10}));
  EXPECT_TRUE(m.group_member_ids(12345).empty());
}

// ---- Straight-wall batches.

TEST(StraightWallBatch, CopiesTakeConstraintsOfTheirOwnBatchOnly) {
  Model m = small_model();
  const edit::Point p1{0, 5, 0}, p2{10, 5, 0};
  // The copy takes the first temporary id, -1, which lets the second command in the same batch
  // name it. With offset 0 from level 2, the top lands 10 above the base at 0, hence the height of
  // 10.
  ASSERT_TRUE(m.apply_straight_wall_commands(
      {edit::CopyWall{20, p1, p2, std::nullopt}, edit::SetWallTopConstraint{-1, p1, p2, 0, 2}}));
  // Both commands are wrapped in one StepGroup, so one undo takes back the copy together with its
  // constraint.
  EXPECT_EQ(m.history->undo.size(), 1u);
  EXPECT_TRUE(m.history->undo[0].is<history::StepGroup>());
  EXPECT_NEAR(m.elements.at(-1).wall_line->height, 10, 1e-12);
  // Wall 20 was not copied in this batch, so a top constraint on it is refused even though the
  // command is well formed.
  const auto refused =
      m.apply_straight_wall_commands({edit::SetWallTopConstraint{20, {0, 0, 0}, {10, 0, 0}, 0, 2}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), text("Ожидалась команда изменения прямой стены."));
  m.undo();
  EXPECT_FALSE(m.elements.contains(-1));
  // Undo hands the temporary id back as well, so the next copy would again be -1.
  EXPECT_EQ(m.next_temp, -1);
}

TEST(StraightWallBatch, AFailingCommandLeavesEverythingAsItWas) {
  Model m = small_model();
  const std::string digest = edit_digest(m);
  const std::uint64_t meshes = catalog_mesh_count(m);
  // The bad command comes last, so the work of the two before it has to be rolled back. Level 2 is
  // 10 above the base, and an offset of -30 would put the top at 10 - 30 = -20, below the wall's
  // foot.
  const auto refused = m.apply_straight_wall_commands(
      {edit::CopyWall{20, {0, 5, 0}, {10, 5, 0}, std::nullopt},
       edit::ModifyWall{20, {0, 0, 0}, {12, 0, 0}, std::nullopt},
       edit::SetWallTopConstraint{-1, {0, 5, 0}, {10, 5, 0}, -30, 2}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(edit_digest(m), digest);
  EXPECT_TRUE(m.journal.empty());
  EXPECT_EQ(catalog_mesh_count(m), meshes);
}

TEST(StraightWallBatch, TemplateWallsAndPropertyEditsRefuseBadInput) {
  Model m = small_model();
  const auto one_point = m.create_wall_from_template(20, 1, {{0, 0}}, 3000, false, 0);
  ASSERT_FALSE(one_point);
  EXPECT_EQ(one_point.error(), text("Проверьте высоту и точки контура стены."));
  EXPECT_FALSE(m.create_wall_from_template(20, 1, {{0, 0}, {std::nan(""), 1}}, 3000, false, 0));
  // The level and both ends of the wall are raised together, so the base still agrees with its
  // level. A height of 1e-9 is positive, so the refusal is about being too small to tell top from
  // base at elevation 100, not about the sign.
  m.levels[0].elevation = 100;
  Element& wall = m.elements.at(20);
  wall.wall_line.edit().start[2] = wall.wall_line.edit().end[2] = 100;
  const auto tiny = m.set_wall_height(20, 1e-9);
  ASSERT_FALSE(tiny);
  EXPECT_EQ(tiny.error(), text("Введите положительную высоту, различимую на этой отметке."));
}

// A new wall the window or an agent asks for with input it cannot build:
// each is refused with its reason and leaves the model, its journal and its
// meshes as they were. A sample of another document is an id this model
// does not hold; a level likewise.
TEST(StraightWallBatch, TemplateWallsRefuseEachBadInputAndChangeNothing) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    ElementId sample, level;
    std::vector<PlanPoint> points_mm;
    double height_mm;
  };
  // Each row spoils one argument and keeps the rest usable, so the refusal can be traced to that
  // argument. Points are in millimetres: 1e9 * 304.8 is 10^9 feet.
  const Case cases[] = {
      {"a zero-length wall", 20, 1, {{1000, 1000}, {1000, 1000}}, 3000},
      {"a point that is not a number", 20, 1, {{0, 0}, {nan, 1000}}, 3000},
      {"a height that is not a number", 20, 1, {{0, 0}, {5000, 0}}, nan},
      {"a wall 10^9 ft long", 20, 1, {{0, 0}, {1e9 * 304.8, 0}}, 3000},
      {"a level that does not exist", 20, 77, {{0, 0}, {5000, 0}}, 3000},
      {"a sample wall of another document", 9999, 1, {{0, 0}, {5000, 0}}, 3000},
      {"a sample that is not a wall", 10, 1, {{0, 0}, {5000, 0}}, 3000},
  };
  for (const Case& c : cases) {
    // A new model for each case, so nothing left by one refusal can hide or cause another.
    Model m = small_model();
    const std::string digest = edit_digest(m);
    const std::uint64_t meshes = catalog_mesh_count(m);
    const auto refused =
        m.create_wall_from_template(c.sample, c.level, c.points_mm, c.height_mm, false, 0);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_FALSE(refused.error().empty()) << c.what;
    EXPECT_EQ(edit_digest(m), digest) << c.what;
    EXPECT_TRUE(m.journal.empty()) << c.what;
    EXPECT_TRUE(m.history->undo.empty()) << c.what;
    EXPECT_EQ(catalog_mesh_count(m), meshes) << c.what;
    // A refused wall must not use up a temporary id, or later new elements would be numbered
    // differently.
    EXPECT_EQ(m.next_temp, -1) << c.what;
  }
}

// ---- Floor offsets, references, materials, detail lines.

Model floor_model() {
  Model m = small_model();
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->classes[30] = "Floor";
  // Builds a chain of references: 31 points at wall 20, and 32 points at 31. Dependents of 20 must
  // therefore be found through 31 as well as directly.
  geometry->infos[31].refs = {{"m_hostId", 20}};
  geometry->infos[32].refs = {{"m_superInstanceId", 31}};
  m.catalog.geometry = geometry;
  Element floor(30, {MeshPlacement{1}});
  // The 0.5 is the offset the floor starts with. Edits are measured against it, so setting 1.5
  // raises the floor by 1.0.
  floor.params = {{-1001951, ParamValue{ParamValue::Double{0.5}}}};
  std::tie(floor.lo, floor.hi) = element_bounds_from_parts(floor.parts, *m.mesh_boxes);
  // The base map is shared and const, so it is copied, extended and replaced. The floor goes into
  // both base and elements, because undo regenerates an element from its document state.
  auto base = *m.base;
  base.emplace(30, floor);
  m.base = std::make_shared<const std::map<ElementId, Element>>(base);
  m.elements.emplace(30, floor);
  return m;
}

TEST(FloorOffset, MovesTheFloorAndBackRemovesTheEntry) {
  Model m = floor_model();
  ASSERT_TRUE(m.set_floor_level_offset(30, 1.5));
  EXPECT_EQ(m.floor_offsets.at(30), 1.5);
  EXPECT_NEAR(m.elements.at(30).lo[2], 1.0, 1e-12);
  // Returning to the document's 0.5 erases the entry instead of storing 0.5, and the recorded step
  // carries an empty new_offset to say so.
  ASSERT_TRUE(m.set_floor_level_offset(30, 0.5));
  EXPECT_TRUE(m.floor_offsets.empty());
  const auto& step = std::get<history::FloorOffsetChanged>(m.history->undo.back().kind);
  EXPECT_FALSE(step.new_offset.has_value());
  const std::size_t steps = m.history->undo.size();
  // Asking for the offset already in force succeeds but adds no step, so the two undos below go
  // 0.5 to 1.5 and then back to the start.
  ASSERT_TRUE(m.set_floor_level_offset(30, 0.5));
  EXPECT_EQ(m.history->undo.size(), steps);
  m.undo();
  EXPECT_NEAR(m.elements.at(30).lo[2], 1.0, 1e-12);  // the regeneration repeats the offset
  m.undo();
  EXPECT_NEAR(m.elements.at(30).lo[2], 0.0, 1e-12);
}

TEST(FloorOffset, Refusals) {
  Model m = floor_model();
  const auto nan = m.set_floor_level_offset(30, std::nan(""));
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error(), text("Введите конечное число для смещения перекрытия."));
  // The offset of 1 is finite and would otherwise be acceptable, so this refusal comes from the
  // release alone.
  m.rvt_version = 2022;
  const auto old = m.set_floor_level_offset(30, 1);
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error(), text("Изменение смещения доступно для файлов RVT 2023."));
}

// What the checker below was asked and what it answers: a check is a plain
// function, so it reports through here.
struct CheckerRecord {
  const Model* model = nullptr;
  bool accept = false;
  std::vector<std::map<ElementId, double>> asked;
};
// Must point at a live record before recording_check runs, since the function dereferences it
// without a test. The test sets it anew in each round, to a record local to that round.
CheckerRecord* checker_record = nullptr;

std::expected<void, std::string> recording_check(const Model& model,
                                                 const std::map<ElementId, double>& offsets) {
  // Compares addresses: the check has to receive the very model being edited, not a copy.
  EXPECT_EQ(&model, checker_record->model);
  checker_record->asked.push_back(offsets);
  if (checker_record->accept) return {};
  return std::unexpected(std::string("cannot be written"));
}

// The save's verdict is asked with the map the edit would leave, and a
// refusal leaves everything as it was; accepted offsets behave as without a
// checker.
TEST(FloorOffset, AsksTheCheckerBeforeAnyChange) {
  struct Case {
    const char* name;
    double first;   // accepted without a checker
    double offset;  // then asked of the checker
    std::map<ElementId, double> asked;
  };
  // In the second row the floor goes to 1.5 and back to 0.5, so its entry vanishes and the map
  // asked holds just the other floor's {40, 3.0}.
  const Case cases[] = {
      {"a new offset", 0.5, 2.0, {{30, 2.0}}},
      {"back to the document value", 1.5, 0.5, {}},
  };
  for (const Case& c : cases) {
    for (const bool accept : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (accept ? ", accepted" : ", refused"));
      Model m = floor_model();
      m.floor_offsets[40] = 3.0;  // another floor's entry stays in the map asked
      // Runs before the checker is installed, so this first offset is not among the recorded
      // questions.
      ASSERT_TRUE(m.set_floor_level_offset(30, c.first));
      CheckerRecord record{&m, accept, {}};
      checker_record = &record;
      std::vector<std::map<ElementId, double>>& asked = record.asked;
      m.floor_offset_check = recording_check;
      const std::string before = edit_digest(m);
      const std::size_t steps = m.history->undo.size();
      const std::uint64_t revision = m.revision;
      const auto done = m.set_floor_level_offset(30, c.offset);
      std::map<ElementId, double> expected = c.asked;
      expected[40] = 3.0;
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0], expected);
      if (accept) {
        ASSERT_TRUE(done);
        EXPECT_EQ(m.floor_offsets, expected);
        // The floor's bottom starts at 0 with offset 0.5, so 2.0 puts it at 1.5 and 0.5 puts it
        // back at 0.
        EXPECT_NEAR(m.elements.at(30).lo[2], c.offset - 0.5, 1e-12);
        EXPECT_EQ(m.history->undo.size(), steps + 1);
      } else {
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error(), "cannot be written");
        EXPECT_EQ(edit_digest(m), before);
        EXPECT_EQ(m.history->undo.size(), steps);
        EXPECT_EQ(m.revision, revision);
      }
      // Nothing to change, and the refusals the model makes itself, never
      // reach the save.
      asked.clear();
      ASSERT_TRUE(m.set_floor_level_offset(30, *m.floor_level_offset(30)));
      EXPECT_FALSE(m.set_floor_level_offset(30, std::nan("")));
      // Pinned last, so that the not-a-number refusal above is earned by the value and this one,
      // with the valid 7.0, by the pin.
      m.pinned.insert(30);
      EXPECT_FALSE(m.set_floor_level_offset(30, 7.0));
      EXPECT_TRUE(asked.empty());
    }
  }
}

TEST(References, DependentsAndNamedFields) {
  Model m = floor_model();
  EXPECT_EQ(m.record_field_value(31, "m_hostId"), 20);
  // Field names are matched with case, so one differing letter finds nothing.
  EXPECT_FALSE(m.record_field_value(31, "m_HostId"));
  const auto deps = m.dependent_elements({20, 999});
  EXPECT_EQ(deps.at(20), (std::set<ElementId>{31, 32}));
  // Asked together with 20, the id without dependents still gets an entry with an empty set; asked
  // alone, it yields an empty map.
  EXPECT_TRUE(deps.at(999).empty());
  EXPECT_TRUE(m.dependent_elements({999}).empty());
}

TEST(SmallServices, MaterialUsersAndDetailLines) {
  Model m = small_model();
  EXPECT_EQ(m.element_ids_with_material(8), (std::set<ElementId>{20}));
  EXPECT_TRUE(m.element_ids_with_material(12345).empty());
  // Three lines are present before the session adds its own, so the two pushes are recorded at
  // indices 3 and 4, and 0 to 2 stay out of the set.
  m.detail_lines.resize(3);
  m.push_detail_line({});
  m.push_detail_line({});
  EXPECT_EQ(m.session_detail_line_indices, (std::set<std::uint64_t>{3, 4}));
}

}  // namespace
}  // namespace dorvek
