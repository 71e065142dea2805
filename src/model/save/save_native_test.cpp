// The save's stages on models built by hand: what counts as nothing to
// write, what goes on the unwritable list and how the save refuses, the
// grid move direction, and the wall check's base-offset rule.

#include "src/model/save/save_native.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/note_texts.hpp"
#include "src/model/element_build.hpp"
#include "src/model/project_data/project_data_section.hpp"
#include "src/model/save/saved_records_check.hpp"
#include "src/model/save/session_changes.hpp"

namespace dorvek {
namespace {

// A model without a file, made once the texts are Russian (its default
// project data are built in the current language).
Model russian_model() {
  set_current_language(Language::Russian);
  Model m;
  m.source = quelmar::SharedBytes(std::vector<std::uint8_t>{1, 2, 3, 4});
  return m;
}

class SaveNativeTest : public ::testing::Test {
 protected:
  Model model = russian_model();
};

TEST_F(SaveNativeTest, AnUnchangedModelSavesItsBaselineBufferItself) {
  ASSERT_TRUE(has_nothing_to_write(model));
  auto saved = save_native(model);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_TRUE(saved->unwritable.empty());
  EXPECT_EQ(saved->bytes.span().data(), model.source.span().data());
  EXPECT_EQ(model.source.use_count(), 2);
}

// A model never read from a Revit file has no bytes its edits could go
// into: its save is refused rather than an empty file written.
TEST_F(SaveNativeTest, AModelWithoutAFileIsNeverSaved) {
  Model unread;
  unread.journal.push_back(edit::Rename{7, "x"});
  const Model empty;
  for (const Model* m : std::initializer_list<const Model*>{&unread, &empty}) {
    auto saved = save_native(*m);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(),
              "Модель не прочитана из файла Revit: записывать её изменения не во что.");
  }
}

// Each change alone makes the save write something; the project data ones
// too, so that a units-only edit is never saved as the old bytes.
TEST_F(SaveNativeTest, EveryKindOfChangeIsSomethingToWrite) {
  struct Case {
    const char* what;
    void (*change)(Model&);
  };
  const Case cases[] = {
      {"journal",
       [](Model& m) {
         m.journal.push_back(edit::Rename{7, "x"});
       }},
      {"floor offset", [](Model& m) { m.floor_offsets[3] = 1.0; }},
      {"grid shift", [](Model& m) { m.wall_grid.shifts_mm[5] = 100; }},
      {"lock", [](Model& m) { m.wall_grid.locks[9] = {}; }},
      {"face dimension", [](Model& m) { m.face_dims.push_back({}); }},
      {"working level",
       [](Model& m) {
         m.levels.push_back({-80000001, "Этаж", 3.0});
       }},
      {"ungroup", [](Model& m) { m.ungrouped_ids.insert(12); }},
      {"removed element", [](Model& m) { m.suppressed.insert(40); }},
      {"text note", [](Model& m) { m.text_notes.push_back({}); }},
      {"detail line", [](Model& m) { m.detail_lines.push_back({}); }},
      {"grid", [](Model& m) { m.grids.push_back({}); }},
      {"dimension", [](Model& m) { m.dims.push_back({}); }},
      {"length unit", [](Model& m) { m.unit = LengthUnit::M; }},
      {"global parameter",
       [](Model& m) {
         m.pro_data.global_params.push_back({"a", "1", "", ""});
       }},
      {"project parameter", [](Model& m) { m.project_params.next_id -= 1; }},
      {"native dimension removed",
       [](Model& m) {
         m.native_dims.push_back(
             {.element = 77, .deleted = true, .owner_view = {}, .linear_format = {}});
       }},
      // A grid dimension added in the editor gets its authored id at once.
      {"native grid dimension added",
       [](Model& m) {
         m.native_dims.push_back(
             {.element = kFirstCustomElementId, .owner_view = {}, .linear_format = {}});
       }},
      // A retyped note keeps the number of notes.
      {"document note retyped",
       [](Model& m) {
         m.text_notes.push_back({0, {}, "Д-2"});
         m.native_note_count = 1;
         m.note_texts_as_read[0] = "Д-1";
       }},
      {"material recoloured",
       [](Model& m) {
         m.material_edits.colours[5] = {1, 2, 3, 255};
       }},
      {"material created",
       [](Model& m) { m.material_edits.created[kFirstEditorMaterialId] = "Кирпич"; }},
  };
  for (const Case& c : cases) {
    Model changed = model;
    c.change(changed);
    EXPECT_FALSE(has_nothing_to_write(changed)) << c.what;
  }
  // The document's dimensions as read are nothing, and so is a grid
  // dimension added and deleted again.
  Model dimensions = model;
  dimensions.native_dims.push_back({.element = 77, .owner_view = {}, .linear_format = {}});
  dimensions.native_dims.push_back(
      {.element = kFirstCustomElementId, .deleted = true, .owner_view = {}, .linear_format = {}});
  EXPECT_TRUE(has_nothing_to_write(dimensions));
  // A working level added and taken away again is nothing.
  Model same = model;
  same.levels.push_back({-80000001, "Этаж", 3.0});
  same.source_editor_levels = {{-80000001, "Этаж", 3.0}};
  EXPECT_TRUE(has_nothing_to_write(same));
  // The blank project's sample wall, removed, is nothing either while the
  // save starts from the blank project as read.
  same.blank_source = quelmar::SharedBytes(std::vector<std::uint8_t>{9});
  same.blank_prototype = 40;
  same.suppressed.insert(40);
  EXPECT_TRUE(has_nothing_to_write(same));
}

TEST_F(SaveNativeTest, ChangesWithoutANativeWriterAreListedAndNothingIsWritten) {
  model.floor_offsets[3] = 1.0;
  model.dims.push_back({});
  model.text_notes.push_back({.level = 5, .at = {}, .text = "x"});  // no such level
  auto saved = save_native(model);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const UnwritableEdits expected = {
      {"Текстовое примечание", "Не найден уровень плана"},
      {"Размеры (1)", "Для этих объектов отсутствует запись в нативные элементы RVT"},
  };
  // The floor offset comes after the stop: what would be lost is named,
  // and the rest of the stages are not run.
  EXPECT_EQ(saved->unwritable, expected);
}

// Live tags go into the editor's own section with the other plan
// annotations, not as Revit tags: the save says so, and lists them as
// nothing it could not write.
TEST_F(SaveNativeTest, LiveTagsAreNamedAsKeptInTheEditorsSectionAlone) {
  EXPECT_EQ(editor_section_only_note(model), std::nullopt);
  model.gost.spot_elevations.push_back({});
  EXPECT_EQ(editor_section_only_note(model), std::nullopt);
  model.gost.live_tags.push_back({});
  model.gost.live_tags.push_back({});
  EXPECT_FALSE(has_nothing_to_write(model));
  EXPECT_EQ(editor_section_only_note(model),
            "Живые марки (2) записаны только в раздел DORVEK файла: марок Revit для них не "
            "создано, в Revit они не видны.");
  // One on a session element no journal copy makes is counted as left out.
  model.elements.emplace(kFirstCustomElementId, Element(kFirstCustomElementId, {}));
  model.gost.live_tags.push_back({0, kFirstCustomElementId, {}, {}, TagFrame::Box, {}});
  EXPECT_EQ(editor_section_only_note(model),
            "Живые марки (3) записаны только в раздел DORVEK файла: марок Revit для них не "
            "создано, в Revit они не видны. Не записаны марки (1): их элементы записаны без "
            "номера, по которому марка нашла бы их после открытия.");
}

// A retyped note whose element the model does not know (a model not read
// from its file) cannot be written: the save lists the note instead of
// reporting the save done with the old text in the file.
TEST_F(SaveNativeTest, ARetypedDocumentNoteIsListedUntilItReadsAsTheDocumentsAgain) {
  model.text_notes = {{0, {}, "Д-1"}, {0, {}, "О-1"}};
  model.native_note_count = 2;
  ASSERT_TRUE(has_nothing_to_write(model));
  ASSERT_EQ(replace_in_note_texts(model, "Д", "Дверь "), 1u);
  EXPECT_FALSE(has_nothing_to_write(model));
  auto saved = save_native(model);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const UnwritableEdits expected = {{"Текстовое примечание «Дверь -1»",
                                     "Нативная запись этого вида изменений в RVT пока недоступна"}};
  EXPECT_EQ(saved->unwritable, expected);
  ASSERT_EQ(replace_in_note_texts(model, "Дверь ", "Д"), 1u);
  EXPECT_TRUE(has_nothing_to_write(model));
}

// A grid the file cannot move is listed before the removals are written:
// they are refused with the list.
TEST_F(SaveNativeTest, ARemovalNextToUnwritableEditsIsRefusedWithTheList) {
  model.wall_grid.grids.push_back({5, {"A", {0, 0}, {0, 10}, 0, 10}});
  model.wall_grid.shifts_mm[5] = 100;
  model.suppressed.insert(40);
  auto saved = save_native(model);
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("Ось A: ")) << saved.error();
}

// Every dissolved group is written first, on the file's bytes: bytes that
// are no project stop the save with the group's id and the reason.
TEST_F(SaveNativeTest, AGroupThatCannotBeDissolvedStopsTheSave) {
  model.ungrouped_ids.insert(12);
  model.suppressed.insert(40);
  auto saved = save_native(model);
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("Не удалось разгруппировать 12: ")) << saved.error();
}

TEST_F(SaveNativeTest, AShiftOfAGridTheLockStateDoesNotKnowIsRefused) {
  model.wall_grid.shifts_mm[5] = 100;
  auto saved = save_native(model);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Исходная ось отсутствует.");
}

TEST(GridShiftOffset, MovesAlongThePositiveNormal) {
  struct Case {
    std::array<double, 2> a, b;
    double dx, dy;
  };
  const double f = 100 / 304.8;
  const double h = f / std::sqrt(2.0);
  const Case cases[] = {
      {{0, 0}, {0, 10}, f, 0},    // along +y: n = (-1, 0), turned to (1, 0)
      {{0, 0}, {10, 0}, 0, f},    // along +x: n = (0, 1)
      {{10, 0}, {0, 0}, 0, f},    // along -x: n = (0, -1), turned
      {{0, 0}, {10, 10}, h, -h},  // 45 degrees: the tie takes the sign from x
  };
  for (const Case& c : cases) {
    auto offset = grid_shift_offset_ft(c.a, c.b, 100);
    ASSERT_TRUE(offset.has_value());
    EXPECT_NEAR(offset->first, c.dx, 1e-12);
    EXPECT_NEAR(offset->second, c.dy, 1e-12);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [a, b] :
       {std::pair<std::array<double, 2>, std::array<double, 2>>{{1, 1}, {1, 1}},
        {{0, 0}, {nan, 0}}}) {
    auto offset = grid_shift_offset_ft(a, b, 100);
    ASSERT_FALSE(offset.has_value());
    EXPECT_EQ(offset.error(), "Не удалось определить направление оси.");
  }
}

// WALL_BASE_OFFSET absent in both files agrees; present in only one does
// not; present in both, within 1e-6 ft.
TEST(WallConstraintsAgree, TheBaseOffsetRule) {
  Element wall;
  wall.level = 30;
  auto with_offset = [&](std::optional<double> offset) {
    Element e = wall;
    if (offset) e.params.push_back({kWallBaseOffsetParam, ParamValue{ParamValue::Double{*offset}}});
    return e;
  };
  EXPECT_TRUE(wall_constraints_agree(with_offset({}), with_offset({})));
  EXPECT_FALSE(wall_constraints_agree(with_offset(0.0), with_offset({})));
  EXPECT_FALSE(wall_constraints_agree(with_offset({}), with_offset(0.0)));
  EXPECT_TRUE(wall_constraints_agree(with_offset(1.0), with_offset(1.0 + 5e-7)));
  EXPECT_FALSE(wall_constraints_agree(with_offset(1.0), with_offset(1.0 + 2e-6)));
  Element moved = with_offset({});
  moved.level = 31;
  EXPECT_FALSE(wall_constraints_agree(with_offset({}), moved));
}

// A parameter the session set on a type (which has no element of its own)
// must read back on the type's record of the file, else the save is
// refused.
TEST(SavedRecordsCheck, ATypeParameterMustReadBackOnTheType) {
  set_current_language(Language::Russian);
  constexpr std::int64_t kType = 40, kTypeComments = -1010105;
  Model edited;
  edited.param_overrides.insert_or_assign({kType, kTypeComments},
                                          ParamValue{ParamValue::Text{"новый"}});
  const quelmar::EditJournal pending{
      "Дом", {quelmar::EditCommand{quelmar::edit_op::SetParam{kType, kTypeComments, "новый"}}}};
  auto file_with = [&](std::string text) {
    auto catalog = std::make_shared<quelmar::ModelGeometry>();
    quelmar::TypeParamRaw raw;
    raw.text = std::move(text);
    catalog->type_params[kType] = {{kTypeComments, raw}};
    Model file;
    file.catalog.geometry = std::move(catalog);
    return file;
  };
  EXPECT_TRUE(check_saved_records(edited, pending, {}, {}, file_with("новый"), nullptr));
  const auto old = check_saved_records(edited, pending, {}, {}, file_with("старый"), nullptr);
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error(), "Элемент №40 после записи прочитан иначе: параметр. Файл не записан.");
  // The value is missing.
  EXPECT_FALSE(check_saved_records(edited, pending, {}, {}, Model{}, nullptr));
}

// The project information is no element and no type: what the session set
// on it must read back from the file's own project information record (the
// same element), whatever kind of value it is, not as a type's parameter.
TEST(SavedRecordsCheck, AProjectInformationParameterMustReadBackOnItsRecord) {
  set_current_language(Language::Russian);
  constexpr ElementId kInfo = 30;
  constexpr std::int64_t kComments = -1010106, kStatus = -1006321;
  using P = ParamValue;
  Model edited;
  edited.project_info = quelmar::ProjectInfo{kInfo, "старое", std::nullopt, std::nullopt};
  edited.param_overrides.insert_or_assign({kInfo, quelmar::kProjectNameParam},
                                          P{P::Text{"Новое имя"}});
  edited.param_overrides.insert_or_assign({kInfo, kComments}, P{P::Text{"Сохранено"}});
  edited.param_overrides.insert_or_assign({kInfo, kStatus}, P{P::Int{2}});
  namespace op = quelmar::edit_op;
  const quelmar::EditJournal pending{
      "Дом",
      {quelmar::EditCommand{op::SetParam{kInfo, quelmar::kProjectNameParam, "Новое имя"}},
       quelmar::EditCommand{op::SetParam{kInfo, kComments, "Сохранено"}},
       quelmar::EditCommand{op::SetParam{kInfo, kStatus, std::int64_t{2}}}}};
  const std::map<std::int64_t, P> written{{quelmar::kProjectNameParam, P{P::Text{"Новое имя"}}},
                                          {kComments, P{P::Text{"Сохранено"}}},
                                          {kStatus, P{P::Int{2}}}};
  auto file_with = [&](std::optional<ElementId> id, std::map<std::int64_t, P> values) {
    Model file;
    if (id) {
      file.project_info = quelmar::ProjectInfo{*id, "Новое имя", std::nullopt, std::nullopt};
      file.project_info->parameters = std::move(values);
    }
    return file;
  };
  auto with = [&](std::int64_t param, P value) {
    auto values = written;
    values.insert_or_assign(param, std::move(value));
    return values;
  };
  auto without = [&](std::int64_t param) {
    auto values = written;
    values.erase(param);
    return values;
  };
  // Written where a type's parameters are read, not on the record: refused.
  Model as_type = file_with(kInfo, without(kComments));
  {
    auto catalog = std::make_shared<quelmar::ModelGeometry>();
    quelmar::TypeParamRaw raw;
    raw.text = "Сохранено";
    catalog->type_params[kInfo] = {{kComments, raw}};
    as_type.catalog.geometry = std::move(catalog);
  }
  struct Case {
    const char* what;
    Model file;
    bool passes;
  };
  const Case cases[] = {
      {"every value on the record", file_with(kInfo, written), true},
      {"other values beside them", file_with(kInfo, with(-1006316, P{P::Text{"A-1"}})), true},
      {"an old text", file_with(kInfo, with(kComments, P{P::Text{"было"}})), false},
      {"a text that differs in case",
       file_with(kInfo, with(quelmar::kProjectNameParam, P{P::Text{"новое имя"}})), false},
      {"the integer as a number", file_with(kInfo, with(kStatus, P{P::Double{2.0}})), false},
      {"a value missing", file_with(kInfo, without(kStatus)), false},
      {"another element's project information", file_with(kInfo + 1, written), false},
      {"no project information", file_with(std::nullopt, {}), false},
      {"only as a type's parameter", as_type, false},
  };
  for (const Case& c : cases) {
    const auto checked = check_saved_records(edited, pending, {}, {}, c.file, nullptr);
    EXPECT_EQ(checked.has_value(), c.passes) << c.what;
    if (!checked) {
      EXPECT_EQ(checked.error(),
                "Элемент №30 после записи прочитан иначе: параметр. Файл не записан.")
          << c.what;
    }
  }
}

// A deleted element must be gone from the written file: neither placed nor
// listed in its element table. One whose graphics went but whose table
// entry stayed is still in the project, and the save is refused.
TEST(SavedRecordsCheck, ADeletedElementMustLeaveTheElementTable) {
  set_current_language(Language::Russian);
  constexpr ElementId kDeleted = 41;
  const quelmar::EditJournal pending{"Дом",
                                     {quelmar::EditCommand{quelmar::edit_op::Delete{kDeleted}}}};
  Model edited;
  Model placed;  // the written file still places it
  placed.elements.emplace(kDeleted, Element{});
  quelmar::ElementIdSet listed;
  listed.ordered = {7, kDeleted};
  listed.members = {7, kDeleted};
  quelmar::ElementIdSet unlisted;
  unlisted.ordered = {7};
  unlisted.members = {7};
  struct Case {
    const char* what;
    const Model* file;
    const quelmar::ElementIdSet* table;
    bool passes;
  };
  const Model gone;
  const Case cases[] = {
      {"gone from graphics and table", &gone, &unlisted, true},
      {"gone, the file has no table", &gone, nullptr, true},
      {"graphics gone, table entry left", &gone, &listed, false},
      {"still placed", &placed, &unlisted, false},
  };
  for (const Case& c : cases) {
    const auto checked = check_saved_records(edited, pending, {}, {}, *c.file, c.table);
    EXPECT_EQ(checked.has_value(), c.passes) << c.what;
    if (!checked) {
      EXPECT_EQ(checked.error(),
                "Элемент №41 после записи прочитан иначе: не удалён. Файл не записан.")
          << c.what;
    }
  }
}

// A record the session renamed that is no level (here a type) must carry
// its new name in the written file.
TEST(SavedRecordsCheck, ARenamedRecordMustReadBackWithItsName) {
  set_current_language(Language::Russian);
  constexpr ElementId kType = 40;
  Model edited;
  edited.renamed.insert_or_assign(kType, "Новое имя");
  const quelmar::EditJournal pending{
      "Дом", {quelmar::EditCommand{quelmar::edit_op::Rename{kType, "Новое имя"}}}};
  auto file_named = [&](std::optional<std::string> name) {
    auto catalog = std::make_shared<quelmar::ModelGeometry>();
    if (name) catalog->names[kType] = *name;
    Model file;
    file.catalog.geometry = std::move(catalog);
    return file;
  };
  EXPECT_TRUE(check_saved_records(edited, pending, {}, {}, file_named("Новое имя"), nullptr));
  for (const auto& name :
       {std::optional<std::string>{"Старое имя"}, std::optional<std::string>{}}) {
    const auto checked = check_saved_records(edited, pending, {}, {}, file_named(name), nullptr);
    ASSERT_FALSE(checked) << name.value_or("(none)");
    EXPECT_EQ(checked.error(), "Элемент №40 после записи прочитан иначе: имя. Файл не записан.");
  }
}

TEST_F(SaveNativeTest, ThePendingEditsDeleteRemovedElementsTheJournalDoesNot) {
  model.journal.push_back(edit::Delete{41});
  model.suppressed = {41, 42};
  model.blank_prototype = 50;
  const PendingEdits pending = snapshot_pending_edits(model);
  std::vector<std::int64_t> deleted;
  for (const auto& command : pending.commands)
    if (const auto* d = std::get_if<quelmar::edit_op::Delete>(&command.op))
      deleted.push_back(d->element);
  // 41 by the journal, the sample wall because the save starts from
  // `source`; 42, removed without an entry, with the native additions.
  EXPECT_EQ(deleted, (std::vector<std::int64_t>{41, 50}));
  EXPECT_EQ(removed_document_elements(model), (std::vector<ElementId>{42}));
}

TEST_F(SaveNativeTest, ASavedFileBecomesTheOneTheNextSaveChecks) {
  model.revision = 9;
  const std::vector<std::uint8_t> written = {'a', 'b', 'c'};
  note_saved_file(model, written);
  ASSERT_TRUE(model.saved_file.has_value());
  EXPECT_EQ(model.saved_file->length, 3u);
  EXPECT_EQ(model.saved_file->crc32, 0x352441C2u);  // CRC-32 of "abc"
  EXPECT_EQ(model.saved_revision, 9u);
}

// A witness on an editor wall names the id the save gave the wall; one on
// an editor wall the user removed again keeps the point its face was at,
// instead of failing the save.
TEST(FaceDimensionsForFile, EditorWallsAreMappedOrTurnedIntoPoints) {
  Model m;
  m.elements.emplace(-7, Element(-7, {}));
  const auto dimension = [](std::int64_t first_wall) {
    FaceDimension d;
    d.witnesses = {WallSideWitness{first_wall, 1, 0.5, {10, 20}}, PointWitness{{0, 0}}};
    return d;
  };
  const std::map<ElementId, ElementId> copies{{-7, -1}};
  const std::vector<std::int64_t> session{900};
  const struct {
    const char* what;
    std::int64_t wall;
    std::map<ElementId, ElementId> copies;
    Witness expected;
    std::string error;
  } cases[] = {
      {"a saved editor wall", -7, copies, WallSideWitness{900, 1, 0.5, {10, 20}}, ""},
      {"a removed editor wall", -8, copies, PointWitness{{10, 20}}, ""},
      {"a document wall", 42, copies, WallSideWitness{42, 1, 0.5, {10, 20}}, ""},
      {"an editor wall the save gave no id",
       -7,
       {},
       PointWitness{},
       "Не найден записанный элемент стены -7 для размера DORVEK."},
  };
  for (const auto& c : cases) {
    m.face_dims = {dimension(c.wall)};
    const auto out = face_dimensions_for_file(m, c.copies, session);
    if (!c.error.empty()) {
      ASSERT_FALSE(out) << c.what;
      EXPECT_EQ(out.error(), c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(out) << c.what << ": " << out.error();
    EXPECT_EQ(out->front().witnesses[0], c.expected) << c.what;
  }
  FaceDimension broken = dimension(42);
  broken.placement = {std::numeric_limits<double>::quiet_NaN(), 0};
  m.face_dims = {broken};
  const auto refused = face_dimensions_for_file(m, copies, session);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Не удалось сохранить корректные опоры размера DORVEK.");
}

// A tag on a wall the save copies names the id the file gave the wall; one
// whose session element the file holds under no id the save learns is left
// out, as it would name nothing (or another element) after reopening.
TEST(LiveTagsForFile, SessionTargetsAreMappedOrLeftOut) {
  Model m;
  m.elements.emplace(-7, Element(-7, {}));
  m.elements.emplace(kFirstCustomElementId, Element(kFirstCustomElementId, {}));
  const std::map<ElementId, ElementId> copies{{-7, -1}, {-8, -2}};
  const std::vector<std::int64_t> session{900, 901};
  const struct {
    const char* what;
    std::int64_t target;
    std::vector<std::int64_t> session;
    std::optional<std::int64_t> written;
  } cases[] = {
      {"a copied session wall", -7, session, 900},
      {"a document element", 42, session, 42},
      {"a document element the model no longer holds", 43, session, 43},
      {"a copied session wall removed again", -8, session, std::nullopt},
      {"a session element the journal does not copy", kFirstCustomElementId, session, std::nullopt},
      {"a copy the replay reported no id for", -7, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    m.gost.live_tags = {
        LiveTag{1, c.target, {1, 2}, {3, 4}, TagFrame::Circle, AnnotationPoint{5, 6}}};
    const std::vector<LiveTag> out = live_tags_for_file(m, copies, c.session);
    if (!c.written) {
      EXPECT_TRUE(out.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.what;
    LiveTag expected = m.gost.live_tags.front();
    expected.target_id = *c.written;
    EXPECT_EQ(out.front(), expected) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
