#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/enum_param_values.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/step_records.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

using test::edit_digest;
using test::small_model;

struct History {
  std::size_t journal, undone, undo, redo;
  std::uint64_t revision;
  friend bool operator==(const History&, const History&) = default;
};
History history_of(const Model& m) {
  return {m.journal.size(), m.undone.size(), m.history->undo.size(), m.history->redo.size(),
          m.revision};
}

// A refused edit leaves the model, the journal and the history as they were.
TEST(ApplyEdit, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    EditCommand command;
  };
  const Case cases[] = {
      {"move of a missing element", edit::Move{999, 1, 0, 0}},
      {"move of a wall (no insertion point)", edit::Move{20, 1, 0, 0}},
      {"type change of a wall", edit::ChangeType{20, 101}},
      // Nothing shows type 101's geometry: the screen would keep type 100's.
      {"type change to a type without a placed instance", edit::ChangeType{10, 101}},
      // An id no type of this document has, as a type of another document is.
      {"type change to a type of another document", edit::ChangeType{10, 7777}},
      {"wall type change to a type of another document", edit::ChangeType{20, 7777}},
      {"wall line through one point", edit::ModifyWall{20, {1, 1, 0}, {1, 1, 0}, std::nullopt}},
      {"wall of negative height", edit::ModifyWall{20, {0, 0, 0}, {5, 0, 0}, -1.0}},
      {"wall of NaN height", edit::ModifyWall{20, {0, 0, 0}, {5, 0, 0}, std::nan("")}},
      {"base constraint on a working level", edit::SetWallBaseConstraint{20, -5001, {}, {}}},
      {"base offset off the axis", edit::SetWallBaseOffset{20, {0, 1, 2}, {10, 0, 2}}},
      {"free top with an offset",
       edit::SetWallTopConstraint{20, {0, 0, 0}, {10, 0, 0}, 1.0, std::nullopt}},
      {"top below the base", edit::SetWallTopConstraint{20, {0, 0, 0}, {10, 0, 0}, -20.0, 2}},
      {"pin of an id without a pin field", edit::SetPinned{999, true}},
      {"copy of a missing wall", edit::CopyWall{999, {0, 5, 0}, {10, 5, 0}, std::nullopt}},
      {"infinite parameter value",
       edit::SetParam{10, -1010106, std::numeric_limits<double>::infinity()}},
  };
  for (const Case& c : cases) {
    Model m = small_model();
    ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));  // some history first
    const std::string digest = edit_digest(m);
    const History history = history_of(m);
    const std::uint64_t meshes = catalog_mesh_count(m);
    const auto refused = m.apply_edit(c.command);
    EXPECT_FALSE(refused) << c.what;
    if (!refused) {
      EXPECT_FALSE(refused.error().empty()) << c.what;
    }
    EXPECT_EQ(edit_digest(m), digest) << c.what;
    EXPECT_EQ(history_of(m), history) << c.what;
    EXPECT_EQ(catalog_mesh_count(m), meshes) << c.what;
  }
}

// A value must fit the element it is written into: a built-in parameter
// neither it nor any element of its class carries (a project's name written
// into a wall), and a reference to nothing, to itself or to a record of
// another kind than the one it names now, would be saved where Revit reads
// something else. The save wrote all of these before.
TEST(ApplyEdit, ParameterValuesMustFitTheElement) {
  constexpr std::int64_t kPhaseCreated = -1012100;  // PHASE_CREATED
  set_current_language(Language::English);
  Model m = small_model();
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->phases = {{3, "Existing"}, {4, "New Construction"}};
  m.catalog.geometry = geometry;
  m.elements.at(20).params.push_back({kPhaseCreated, ParamValue{ParamValue::Id{4}}});
  m.elements.at(20).params.push_back({kWallCrossSectionParam, ParamValue{ParamValue::Int{1}}});
  m.base = std::make_shared<const std::map<ElementId, Element>>(m.elements);
  struct Case {
    const char* what;
    edit::SetParam command;
    const char* refusal;  // a part of the reason; empty when taken
  };
  const Case cases[] = {
      {"a project's name in a wall", {20, -1006317, std::string("Tower")}, "has no parameter"},
      {"a wall's base offset in a family instance",
       {10, kWallBaseOffsetParam, 1.0},
       "no element of its kind in the document holds it"},
      {"comments nobody gave yet", {20, -1010106, std::string("c")}, ""},
      {"a reference to nothing", {20, kPhaseCreated, std::int64_t{999}}, "#999 is not in"},
      {"a reference left empty", {20, kPhaseCreated, std::int64_t{-1}}, "#-1 is not in"},
      {"a reference to itself", {20, kPhaseCreated, std::int64_t{20}}, "refer to itself"},
      {"a placed element for a phase", {20, kPhaseCreated, std::int64_t{10}}, "another kind"},
      {"a type for a phase", {20, kPhaseCreated, std::int64_t{100}}, "another kind"},
      {"a level for a phase", {20, kPhaseCreated, std::int64_t{1}}, "another kind"},
      {"a text for a reference", {20, kPhaseCreated, std::string("3")}, "give that element's id"},
      {"another phase", {20, kPhaseCreated, std::int64_t{3}}, ""},
      {"a cross-section outside its values",
       {20, kWallCrossSectionParam, std::int64_t{7}},
       "not one this parameter allows"},
      {"a cross-section between two values",
       {20, kWallCrossSectionParam, 1.5},
       "not one this parameter allows"},
      {"a slanted cross-section", {20, kWallCrossSectionParam, std::int64_t{0}}, ""},
      {"a type's function outside its values",
       {100, kFunctionParam, std::int64_t{9}},
       "not one this parameter allows"},
  };
  for (const Case& c : cases) {
    Model edited = m;
    const std::string digest = edit_digest(edited);
    const auto done = edited.apply_edit(c.command);
    if (std::string_view(c.refusal).empty()) {
      EXPECT_TRUE(done) << c.what << ": " << done.error();
      continue;
    }
    ASSERT_FALSE(done) << c.what;
    EXPECT_NE(done.error().find(c.refusal), std::string::npos) << c.what << ": " << done.error();
    EXPECT_EQ(edit_digest(edited), digest) << c.what;
    EXPECT_TRUE(edited.journal.empty()) << c.what;
  }
  // The reference taken stays a reference, so the next edit is judged as one.
  ASSERT_TRUE(m.apply_edit(edit::SetParam{20, kPhaseCreated, std::int64_t{3}}));
  const ParamValue* now = find_param(*m.element(20), kPhaseCreated);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(*now, (ParamValue{ParamValue::Id{3}}));
  EXPECT_FALSE(m.apply_edit(edit::SetParam{20, kPhaseCreated, std::int64_t{10}}));
}

TEST(ApplyEdit, PinnedElementRefusesMovesButTakesParameters) {
  Model m = small_model();
  ASSERT_TRUE(m.apply_edit(edit::SetPinned{10, true}));
  EXPECT_TRUE(m.pinned.contains(10));
  const auto refused = m.apply_edit(edit::Move{10, 1, 0, 0});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), tr("Элемент закреплён (PN)."));
  EXPECT_TRUE(m.apply_edit(edit::SetParam{10, -1010106, std::string("note")}));
  EXPECT_TRUE(m.apply_edit(edit::Copy{10, 3, 0, 0}));
  EXPECT_EQ(m.journal.size(), 3u);
}

// A member of a model group is moved and removed with its group, never on
// its own; its parameters stay editable, and a dissolved group frees it.
TEST(ApplyEdit, AGroupMemberRefusesMovesButTakesParameters) {
  Model m = small_model();
  quelmar::ModelGroup group;
  group.id = 30;
  group.type_id = 31;
  group.members = {10};
  m.groups.push_back(group);
  const std::string refusal(tr("Элемент входит в группу: его меняют через редактирование группы."));
  const EditCommand refused[] = {edit::Move{10, 1, 0, 0}, edit::Rotate{10, 0.5}, edit::Delete{10},
                                 edit::Place{10, 0, 1, 0, 0}};
  for (const EditCommand& command : refused) {
    const auto done = m.apply_edit(command);
    ASSERT_FALSE(done) << command.index();
    EXPECT_EQ(done.error(), refusal) << command.index();
  }
  EXPECT_TRUE(m.journal.empty());
  EXPECT_TRUE(m.apply_edit(edit::SetParam{10, -1010106, std::string("note")}));
  // A definition instance is no group in force.
  m.groups.back().definition = true;
  EXPECT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));
}

// A refused base offset says why the offset cannot change: the wall keeps
// its axis, so the axis's refusal would send the user looking for an axis
// edit they never made. The axis edits keep their own words.
TEST(ApplyEdit, ARefusedBaseOffsetSaysWhyTheOffsetCannotChange) {
  set_current_language(Language::Russian);
  const auto with_geometry = [](auto change) {
    Model m = small_model();
    auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
    change(*geometry);
    m.catalog.geometry = geometry;
    return m;
  };
  struct Case {
    const char* what;
    Model model;
    const char* offset_refusal;
    const char* axis_refusal;
  };
  const Case cases[] = {
      {"a window hosted by the wall", with_geometry([](quelmar::ModelGeometry& g) {
         g.infos[31].refs = {{"m_hostId", 20}};
       }),
       "Смещение снизу не изменено: у стены есть проёмы или связанные элементы, которые пришлось "
       "бы сдвинуть вместе с её основанием.",
       "Изменение оси стены с проёмами или связанными элементами недоступно."},
      // The wall's mesh is the instance's cube: not the box its line makes.
      {"a section that is not a rectangle",
       with_geometry([](quelmar::ModelGeometry& g) { g.meshes[1] = g.meshes[0]; }),
       "Смещение снизу меняется только у прямой стены с прямоугольным сечением, а сечение этой "
       "стены другое.",
       "Редактирование оси доступно для прямых стен с прямоугольным сечением."},
  };
  for (const Case& c : cases) {
    Model m = c.model;
    const std::string digest = edit_digest(m);
    const auto offset = m.apply_edit(edit::SetWallBaseOffset{20, {0, 0, 1}, {10, 0, 1}});
    ASSERT_FALSE(offset) << c.what;
    EXPECT_EQ(offset.error(), tr(c.offset_refusal)) << c.what;
    EXPECT_EQ(offset.error().find("оси"), std::string::npos) << c.what;
    const auto axis = straight_wall_for_edit(m, 20);
    ASSERT_FALSE(axis) << c.what;
    EXPECT_EQ(axis.error(), tr(c.axis_refusal)) << c.what;
    // The line edit itself (a grip's drag) is refused as well: a hosted
    // window would stay where the wall was.
    const auto line = m.apply_edit(edit::ModifyWall{20, {0, 0, 0}, {12, 0, 0}, std::nullopt});
    EXPECT_FALSE(line) << c.what;
    EXPECT_EQ(edit_digest(m), digest) << c.what;
  }
  // In English the reason reads as the palette shows it.
  set_current_language(Language::English);
  Model hosted = cases[0].model;
  const auto refused = hosted.apply_edit(edit::SetWallBaseOffset{20, {0, 0, 1}, {10, 0, 1}});
  set_current_language(Language::Russian);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Base Offset not changed: the wall has openings or related elements that would have to "
            "move with its base.");
}

TEST(ApplyEdit, EditsThatChangeNothingAreNotJournalled) {
  Model m = small_model();
  const History history = history_of(m);
  EXPECT_TRUE(m.apply_edit(edit::SetPinned{10, false}));
  EXPECT_TRUE(m.apply_edit(edit::Move{10, 0, 0, 0}));
  const auto same_wall = m.apply_edit(edit::ModifyWall{20, {0, 0, 0}, {10, 0, 0}, 9.0});
  EXPECT_TRUE(same_wall) << same_wall.error();
  EXPECT_TRUE(m.apply_edit(edit::SetWallBaseOffset{20, {0, 0, 0}, {10, 0, 0}}));
  EXPECT_EQ(history_of(m), history);
  EXPECT_EQ(catalog_mesh_count(m), m.base_meshes);
}

TEST(ApplyEdit, MoveRotateAndCopyPlaceTheInstance) {
  Model m = small_model();
  ASSERT_TRUE(m.apply_edit(edit::Rotate{10, std::numbers::pi / 2}));
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 2, 3}));
  const Element& moved = m.elements.at(10);
  EXPECT_NEAR((*moved.insert)[0], 6, 1e-12);
  EXPECT_NEAR((*moved.insert)[1], 7, 1e-12);
  EXPECT_NEAR((*moved.insert)[3], std::numbers::pi / 2, 1e-12);
  // The unit cube from (5,5,0) turned a quarter about (5,5): x in [4,5].
  EXPECT_NEAR(moved.lo[0], 5, 1e-9);
  EXPECT_NEAR(moved.hi[0], 6, 1e-9);
  EXPECT_NEAR(moved.lo[2], 3, 1e-9);
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 0, 10, 0}));
  ASSERT_TRUE(m.elements.contains(-1));
  EXPECT_NEAR(m.elements.at(-1).lo[1], moved.lo[1] + 10, 1e-9);
  EXPECT_EQ(m.next_temp, -2);
}

// A second instance (11) of type 101, the wall's box mesh at (30, 0).
Model with_type_101_placed() {
  Model m = small_model();
  auto base = *m.base;
  Element other(11, {MeshPlacement{1, {1, 0, 0, 0, 1, 0, 0, 0, 1, 30, 0, 0}}});
  other.ifc = "IFCFURNISHINGELEMENT";
  other.insert = std::array<double, 4>{30, 0, 0, 0};
  other.type_id = 101;
  std::tie(other.lo, other.hi) = element_bounds_from_parts(other.parts, *m.mesh_boxes);
  base.emplace(11, other);
  m.base = std::make_shared<const std::map<ElementId, Element>>(base);
  m.elements = base;
  return m;
}

TEST(ApplyEdit, TypeChangeShowsTheNewTypesGeometry) {
  Model m = with_type_101_placed();
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));
  ASSERT_TRUE(m.apply_edit(edit::ChangeType{10, 101}));
  const Element& changed = m.elements.at(10);
  EXPECT_EQ(changed.type_id, 101);
  ASSERT_EQ(changed.parts.size(), 1u);
  EXPECT_EQ(changed.parts[0].mesh_index, 1u);
  // Instance 11's meshes, carried to this instance's insertion point (6, 5).
  EXPECT_NEAR(changed.lo[0], 6, 1e-9);
  EXPECT_NEAR(changed.hi[0], 16, 1e-9);
  // Back to its own type: the meshes it had in the document, where it is now.
  ASSERT_TRUE(m.apply_edit(edit::ChangeType{10, 100}));
  const Element& back = m.elements.at(10);
  EXPECT_EQ(back.parts[0].mesh_index, 0u);
  EXPECT_NEAR(back.lo[0], m.base->at(10).lo[0] + 1, 1e-9);
  EXPECT_NEAR(back.hi[0], m.base->at(10).hi[0] + 1, 1e-9);
}

// A copy is made of its source as the session left it, as the library's
// replay commits it.
TEST(ApplyEdit, CopiesTakeTheirSourceAsEdited) {
  Model m = small_model();
  ASSERT_TRUE(m.apply_edit(edit::SetParam{10, -1010106, std::string("moved")}));
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 2, 0, 0}));
  ASSERT_TRUE(m.apply_edit(edit::Copy{10, 0, 3, 0}));
  const Element& copy = m.elements.at(-1);
  EXPECT_NEAR((*copy.insert)[0], 7, 1e-12);
  EXPECT_NEAR((*copy.insert)[1], 8, 1e-12);
  EXPECT_EQ(copy.params, m.elements.at(10).params);
  ASSERT_TRUE(m.apply_edit(edit::ModifyWall{20, {0, 0, 0}, {6, 0, 0}, 4.0}));
  ASSERT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 9, 0}, {3, 9, 0}, std::nullopt}));
  EXPECT_NEAR(m.elements.at(-2).wall_line->height, 4.0, 1e-12);
}

TEST(ApplyEdit, WallEditsRebuildTheWall) {
  Model m = small_model();
  ASSERT_TRUE(m.apply_edit(edit::ModifyWall{20, {0, 0, 0}, {0, 20, 0}, 12.0}));
  const Element& wall = m.elements.at(20);
  EXPECT_EQ(wall.wall_line->end, (Point3d{0, 20, 0}));
  EXPECT_EQ(wall.wall_line->height, 12.0);
  EXPECT_NEAR(wall.hi[1], 20, 1e-6);
  EXPECT_NEAR(wall.hi[2], 12, 1e-6);
  EXPECT_NEAR(wall.hi[0] - wall.lo[0], 0.5, 1e-6);
  EXPECT_EQ(catalog_mesh_count(m), m.base_meshes + 1);
  ASSERT_TRUE(m.apply_edit(edit::SetWallTopConstraint{20, {0, 0, 0}, {0, 20, 0}, 1.0, 2}));
  EXPECT_NEAR(m.elements.at(20).wall_line->height, 11.0, 1e-12);
  const auto refused = m.apply_edit(edit::ModifyWall{20, {0, 0, 0}, {0, 20, 0}, 3.0});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), tr("Высоту стены задаёт верхний уровень."));
  ASSERT_TRUE(m.apply_edit(edit::CopyWall{20, {5, 0, 0}, {5, 8, 0}, std::nullopt}));
  EXPECT_EQ(m.elements.at(-1).wall_line->end, (Point3d{5, 8, 0}));
}

TEST(History, UndoToTheStartAndRedoToTheEnd) {
  Model m = small_model();
  const std::string start = edit_digest(m);
  const std::vector<EditCommand> edits = {
      edit::Move{10, 1, 0, 0},
      edit::ModifyWall{20, {0, 0, 0}, {8, 2, 0}, std::nullopt},
      edit::Copy{10, 0, 4, 0},
      edit::SetParam{10, -1010106, std::string("a")},
      edit::Rename{1, "Ground"},
      edit::SetPinned{10, true},
      edit::Copy{-1, 1, 1, 0},
      edit::Delete{-1},
      edit::SetParam{777, -1006317, std::string("Project")},
  };
  for (const EditCommand& e : edits) ASSERT_TRUE(m.apply_edit(e));
  EXPECT_EQ(m.levels[0].name, "Ground");
  EXPECT_EQ(m.name, "small");  // no project information element
  const std::string end = edit_digest(m);
  for (std::size_t i = 0; i < edits.size(); ++i) m.undo();
  EXPECT_EQ(edit_digest(m), start);
  EXPECT_EQ(m.levels[0].name, "Level 1");
  EXPECT_EQ(m.undone.size(), edits.size());
  EXPECT_EQ(catalog_mesh_count(m), m.base_meshes);
  for (std::size_t i = 0; i < edits.size(); ++i) m.redo();
  EXPECT_EQ(edit_digest(m), end);
  EXPECT_TRUE(m.undone.empty());
}

// Undo and redo of journalled edits put back what each changed instead of
// rebuilding: after every step the model equals its own regeneration.
TEST(History, StepsEqualTheRegenerationOfTheirJournal) {
  Model m = with_type_101_placed();
  const std::vector<EditCommand> edits = {
      edit::SetPinned{20, true},
      edit::SetPinned{20, false},
      edit::SetParam{10, -1010106, std::string("a")},
      edit::SetParam{999, -1010106, std::string("outside the map")},
      edit::Rename{1, "Ground"},
      edit::Rotate{10, 0.3},
      edit::Copy{10, 2, 0, 0},
      edit::Move{-1, 0, 1, 0},
      edit::ChangeType{10, 101},
      edit::ModifyWall{20, {0, 0, 0}, {7, 0, 0}, 5.0},
      edit::CopyWall{20, {0, 4, 0}, {7, 4, 0}, std::nullopt},
      edit::Delete{11},
  };
  auto expect_regenerated = [](const Model& model, const std::string& when) {
    Model copy = model;
    copy.regenerate_wall_geometry();
    EXPECT_EQ(edit_digest(copy), edit_digest(model)) << when;
    EXPECT_EQ(catalog_mesh_count(copy), catalog_mesh_count(model)) << when;
  };
  std::vector<std::string> digests{edit_digest(m)};
  for (const EditCommand& c : edits) {
    ASSERT_TRUE(m.apply_edit(c)) << c.index();
    digests.push_back(edit_digest(m));
  }
  for (std::size_t i = edits.size(); i-- > 0;) {
    m.undo();
    EXPECT_EQ(edit_digest(m), digests[i]) << "undo to " << i;
    expect_regenerated(m, "after undo to " + std::to_string(i));
  }
  for (std::size_t i = 1; i <= edits.size(); ++i) {
    m.redo();
    EXPECT_EQ(edit_digest(m), digests[i]) << "redo to " << i;
    expect_regenerated(m, "after redo to " + std::to_string(i));
  }
}

TEST(History, EmptyStacksDoNothingAndANewEditDropsTheRedoSide) {
  Model m = small_model();
  const History start = history_of(m);
  m.undo();
  m.redo();
  EXPECT_EQ(history_of(m), start);
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));
  m.undo();
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 0, 1, 0}));
  EXPECT_TRUE(m.history->redo.empty());
  EXPECT_TRUE(m.undone.empty());
  const History now = history_of(m);
  m.redo();
  EXPECT_EQ(history_of(m), now);
}

// What is redone beside the model tells its redo history by generation:
// undo and redo keep it, and every new step, of any kind, moves it on even
// where the redo history it gives up is empty.
TEST(History, ANewStepOfAnyKindMovesTheRedoGenerationOn) {
  Model m = small_model();
  const struct {
    const char* name;
    std::function<bool(Model&)> step;
  } cases[] = {
      {"journalled edit",
       [](Model& x) {
         return x.apply_edit(edit::Move{10, 1, 0, 0}).has_value();
       }},
      {"annotation step",
       [](Model& x) {
         const AnnotationMark mark = x.annotation_mark();
         x.gost.live_tags.push_back(
             LiveTag{0, 10, {0, 0}, {300, 200}, TagFrame::Box, std::nullopt});
         x.commit_annotation_step(mark);
         return true;
       }},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = m.history->redo_generation;
    ASSERT_TRUE(c.step(m)) << c.name;
    const std::uint64_t made = m.history->redo_generation;
    EXPECT_GT(made, before) << c.name;
    m.undo();
    m.redo();
    m.undo();
    EXPECT_EQ(m.history->redo_generation, made) << c.name << ": undo and redo keep it";
    ASSERT_TRUE(c.step(m)) << c.name;
    EXPECT_GT(m.history->redo_generation, made) << c.name << ": the redo side given up";
  }
}

TEST(History, GroupingFoldsAllButNativeAdditions) {
  Model m = small_model();
  m.push_undo_step(UndoStep{history::Ungroup{1}});
  m.group_addition_steps_since(0);
  ASSERT_EQ(m.history->undo.size(), 1u);
  EXPECT_TRUE(m.history->undo[0].is<history::Ungroup>());
  m.push_undo_step(UndoStep{history::NativeAddition{}});
  m.group_addition_steps_since(0);
  EXPECT_EQ(m.history->undo.size(), 2u);
  m.group_steps_since(0);
  ASSERT_EQ(m.history->undo.size(), 1u);
  EXPECT_TRUE(m.history->undo[0].is<history::StepGroup>());
}

TEST(History, CoalescedAdditionsBecomeOneStep) {
  Model m = small_model();
  m.push_undo_step(UndoStep{history::ElementsChanged{{-7}, {}, {}, {}}});
  m.push_undo_step(UndoStep{history::ElementsChanged{{-8}, {}, {}, {}}});
  m.coalesce_addition_steps({-8, -7}, std::nullopt);  // wrong order: nothing
  EXPECT_EQ(m.history->undo.size(), 2u);
  m.coalesce_addition_steps({-7, -8}, 20);
  ASSERT_EQ(m.history->undo.size(), 1u);
  const auto& merged = std::get<history::ElementsChanged>(m.history->undo[0].kind);
  EXPECT_EQ(merged.added, (std::vector<ElementId>{-7, -8}));
  EXPECT_EQ(merged.removed, (std::vector<ElementId>{20}));
  EXPECT_TRUE(m.suppressed.contains(20));
  EXPECT_FALSE(m.elements.contains(20));
  m.undo();
  EXPECT_TRUE(m.elements.contains(20));
}

TEST(History, ANewLevelIsOneStep) {
  Model m = small_model();
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));
  m.undo();
  ASSERT_EQ(m.history->redo.size(), 1u);
  const std::uint64_t revision = m.revision;
  EXPECT_EQ(m.add_level(Level{-5001, "W", 3}), 2u);
  EXPECT_EQ(m.history->undo.size(), 1u);
  EXPECT_TRUE(m.history->redo.empty());
  EXPECT_TRUE(m.undone.empty());
  EXPECT_GT(m.revision, revision);
  m.undo();
  EXPECT_EQ(m.levels.size(), 2u);
  m.redo();
  ASSERT_EQ(m.levels.size(), 3u);
  EXPECT_EQ(m.levels.back().name, "W");
  // Undone levels keep their id from being handed out again.
  m.undo();
  EXPECT_EQ(m.lowest_level_id, -5001);
}

// A group applies wholly or not at all: a member that cannot replay rolls
// the members before it back.
TEST(History, AGroupWithAFailingMemberLeavesNoTrace) {
  Model m = small_model();
  ASSERT_TRUE(m.apply_edit(edit::Move{10, 1, 0, 0}));
  m.levels.push_back(Level{-5001, "W", 3});
  m.push_undo_step(UndoStep{history::LevelAdded{m.levels.back()}});
  m.group_steps_since(0);
  ASSERT_EQ(m.history->undo.size(), 1u);
  m.undo();
  ASSERT_EQ(m.history->redo.size(), 1u);
  EXPECT_EQ(m.levels.size(), 2u);
  EXPECT_EQ(m.undone.size(), 1u);
  // Something put a level of that id back, so the group's second member
  // cannot redo: the first one (the move) must not stay applied.
  m.levels.push_back(Level{-5001, "other", 4});
  const std::string before = edit_digest(m);
  m.redo();
  EXPECT_EQ(edit_digest(m), before);
  EXPECT_TRUE(m.journal.empty());
  EXPECT_EQ(m.undone.size(), 1u);
  EXPECT_EQ(m.history->redo.size(), 1u);
  EXPECT_TRUE(m.history->undo.empty());
}

// A journalled command that the regeneration can no longer apply stays in
// place, inert, and later copies keep their ids.
TEST(Regeneration, SkippedCommandsAreInertAndKeepLaterCopyIds) {
  Model m = small_model();
  m.journal = {edit::Copy{999, 1, 0, 0}, edit::Copy{10, 0, 3, 0}, edit::Move{-2, 1, 0, 0}};
  m.regenerate_wall_geometry();
  EXPECT_EQ(m.inert_journal, (std::set<std::size_t>{0}));
  EXPECT_FALSE(m.elements.contains(-1));
  ASSERT_TRUE(m.elements.contains(-2));
  EXPECT_NEAR((*m.elements.at(-2).insert)[0], 6, 1e-12);
  EXPECT_EQ(m.next_temp, -3);
}

TEST(Regeneration, EmptyJournalGivesTheDocumentBack) {
  Model m = small_model();
  m.pinned.insert(20);
  m.elements.erase(10);
  const std::uint64_t revision = m.revision;
  m.regenerate_wall_geometry();
  EXPECT_EQ(m.elements, *m.base);
  EXPECT_TRUE(m.pinned.empty());
  EXPECT_EQ(m.revision, revision + 1);
}

TEST(Annotations, OneStepPerOperationUndoneAndRedoneWhole) {
  Model m = small_model();
  const AnnotationMark empty = m.annotation_mark();
  m.commit_annotation_step(empty);
  EXPECT_TRUE(m.history->undo.empty());
  m.dims.push_back(DimAnnotation{0, {0, 0}, {1, 1}, {0, 1}});
  m.gost.north_arrows.push_back(NorthArrow{0, {5, 5}, 30});
  const AnnotationMark mark = m.annotation_mark();
  m.push_undo_step(UndoStep{history::ElementsChanged{{-9}, {}, {}, {}}});
  m.dims.push_back(DimAnnotation{0, {2, 0}, {3, 1}, {0, 1}});
  m.gost.north_arrows.push_back(NorthArrow{0, {6, 6}, 45});
  m.detail_lines.push_back(DetailLine{0, {0, 0}, {1, 0}});
  m.session_detail_line_indices.insert(0);
  m.commit_annotation_step(mark);
  ASSERT_EQ(m.history->undo.size(), 1u);
  EXPECT_TRUE(m.history->undo[0].is<history::StepGroup>());
  const auto dims = m.dims;
  m.undo();
  EXPECT_EQ(m.dims.size(), 1u);
  EXPECT_EQ(m.gost.north_arrows.size(), 1u);
  EXPECT_TRUE(m.detail_lines.empty());
  EXPECT_TRUE(m.session_detail_line_indices.empty());
  m.redo();
  EXPECT_EQ(m.dims, dims);
  EXPECT_EQ(m.gost.north_arrows.size(), 2u);
  EXPECT_EQ(m.session_detail_line_indices, (std::set<std::uint64_t>{0}));
}

// One of each of the ten GOST kinds added by one operation: one undo takes
// them all, redo brings back the same records, texts included.
TEST(Annotations, TenGostKindsAreOneStep) {
  Model m = small_model();
  m.gost.north_arrows.push_back(NorthArrow{0, {1, 1}, 0});
  const GostAnnotations before = m.gost;
  const AnnotationMark mark = m.annotation_mark();
  const std::string text = "Длинный текст примечания, которому нужна куча";
  GostAnnotations& g = m.gost;
  g.spot_elevations.push_back({0, {1, 2}, 3.5, text});
  g.spot_slopes.push_back({0, {0, 0}, {1000, 0}, 2.5});
  g.filled_regions.push_back({0, {0, 0}, {500, 500}, FillPattern::Solid, {1, 2, 3, 4}});
  g.revision_clouds.push_back({0, {0, 0}, {900, 300}, text});
  g.live_tags.push_back({0, 10, {10, 10}, {400, 300}, TagFrame::Circle, std::nullopt});
  g.leader_texts.push_back({0, {5, 5}, {600, 600}, text});
  g.insulations.push_back({0, {0, 0}, {3000, 0}, 100});
  g.north_arrows.push_back({0, {7, 7}, 15});
  g.callouts.push_back({3, 0, text, {0, 0}, {2000, 2000}});
  g.room_separators.push_back({0, {0, 0}, {0, 4000}});
  const GostAnnotations after = m.gost;
  const auto revision = m.revision;
  m.commit_annotation_step(mark);
  ASSERT_EQ(m.history->undo.size(), 1u);
  EXPECT_EQ(m.revision, revision + 1);
  m.undo();
  EXPECT_EQ(m.gost, before);
  m.redo();
  EXPECT_EQ(m.gost, after);
  m.undo();
  EXPECT_EQ(m.gost, before);
}

TEST(Replay, FaceDimensionsAndLevelsFollowTheirSteps) {
  Model m = small_model();
  FaceDimension a, b;
  a.id = -90000001;
  b.id = -90000002;
  m.face_dims = {a, b};
  ASSERT_TRUE(m.apply_edit(edit::Delete{b.id}));
  EXPECT_EQ(m.face_dims.size(), 1u);
  EXPECT_TRUE(m.journal.empty());
  m.undo();
  ASSERT_EQ(m.face_dims.size(), 2u);
  EXPECT_EQ(m.face_dims[1].id, b.id);
  // A face-dimension step whose position is past the list is left alone.
  EXPECT_TRUE(m.replay_undo_step(UndoStep{history::FaceDimensionChanged{a, 9, true}}, true));
  EXPECT_EQ(m.face_dims.size(), 2u);

  m.push_undo_step(UndoStep{history::LevelAdded{Level{-5001, "W", 3}}});
  EXPECT_FALSE(m.replay_undo_step(m.history->undo.back(), false));  // not the last level
  m.levels.push_back(Level{-5001, "W", 3});
  ASSERT_TRUE(m.apply_edit(edit::Rename{-5001, "  Work  "}));
  EXPECT_EQ(m.levels.back().name, "Work");
  EXPECT_TRUE(m.journal.empty());
  m.undo();
  EXPECT_EQ(m.levels.back().name, "W");
}

// A dimension string of the document is one element with one entry per
// segment: deleting it takes every segment, undo and redo all of them, and a
// second delete is refused; a document of another release refuses at once.
TEST(Replay, ADimensionStringIsDeletedWhole) {
  Model m = small_model();
  m.rvt_version = 2023;
  NativePlanDimension segment;
  segment.element = 700;
  NativePlanDimension other;
  other.element = 701;
  m.native_dims = {segment, other, segment};
  const auto deleted = [&] {
    std::vector<bool> out;
    for (const NativePlanDimension& d : m.native_dims) out.push_back(d.deleted);
    return out;
  };
  const std::uint64_t revision = m.revision;
  ASSERT_TRUE(m.apply_edit(edit::Delete{700}));
  EXPECT_EQ(deleted(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(m.revision, revision + 1);
  EXPECT_TRUE(m.journal.empty());
  EXPECT_EQ(m.apply_edit(edit::Delete{700}).error(), tr("Этот размер недоступен для удаления."));
  m.undo();
  EXPECT_EQ(deleted(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(m.revision, revision + 2);
  m.redo();
  EXPECT_EQ(deleted(), (std::vector<bool>{true, false, true}));

  m.rvt_version = 2024;
  EXPECT_EQ(m.apply_edit(edit::Delete{701}).error(), tr("Этот размер недоступен для удаления."));
  EXPECT_EQ(deleted(), (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace dorvek
namespace dorvek {
TEST(Fixture, WallIsPlainBox) {
  Model m = test::small_model();
  EXPECT_TRUE(is_plain_box_wall(m.elements.at(20), *m.catalog.geometry));
  Element w = m.elements.at(20);
  w.parts.edit()[0].mesh_index = 0;
  w.wall_line = WallLine{{0, 0.5, 0}, {1, 0.5, 0}, 1, 1};
  EXPECT_TRUE(is_plain_box_wall(w, *m.catalog.geometry));
}
}  // namespace dorvek
