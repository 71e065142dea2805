// The editor's side of the native copy of a wall with its door or window,
// on a small hand-made model: which selections name a source, the checks
// of a written copy against its donors, and the library's refusals in the
// editor's words, the model unchanged.

#include "src/model/native_hosted_wall_copy/hosted_wall_copy.hpp"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

// The wall and its door form the valid source; the third id is an existing element that is not a
// wall.
constexpr ElementId kWall = 20, kDoor = 30, kOther = 10;

// The small model's wall with a door it hosts on the wall's level.
Model door_model() {
  Model m = test::small_model();
  // The geometry is cloned, edited and put back, so the catalogue that the small model came with
  // is not changed.
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->classes[kDoor] = "FamilyInstance";
  // The host reference ties the door to the wall. The symbol and master symbol give the door the
  // two fields that the opening check requires.
  geometry->infos[kDoor].refs = {
      {"m_hostId", kWall}, {"m_symbolId", 200}, {"m_masterSymbolId", 201}};
  // Without this flag the source check refuses the wall even though a door names it as host.
  geometry->infos[kWall].native_wall_has_cutout = true;
  m.catalog.geometry = geometry;
  Element door(kDoor, {});
  door.ifc = "IFCDOOR";
  door.level = 1;
  door.lo = {2, -0.25, 0};
  door.hi = {5, 0.25, 7};
  // The door goes into both maps because they serve different checks: the source check walks the
  // elements, while the copy checks compare the base.
  auto base = *m.base;
  base.emplace(kDoor, door);
  m.base = std::make_shared<const std::map<ElementId, Element>>(base);
  m.elements.emplace(kDoor, door);
  return m;
}

std::string ru(std::string_view text) { return std::string(tr(text)); }

TEST(HostedWallCopySource, TheWallItsDoorOrBothNameTheSameSource) {
  const Model m = door_model();
  // The last value is an index into the levels vector, not a level id: level 1 sits at position 0.
  const HostedWallCopySource expected{kWall, kDoor, 0};
  for (const std::set<ElementId>& selection :
       {std::set<ElementId>{kWall}, std::set<ElementId>{kDoor},
        std::set<ElementId>{kWall, kDoor}}) {
    auto source = hosted_wall_copy_source(m, selection);
    ASSERT_TRUE(source.has_value()) << source.error();
    EXPECT_EQ(*source, expected);
  }
}

TEST(HostedWallCopySource, RefusalsNameWhatIsWrong) {
  const std::string select = ru("Выберите одну прямую стену с одиночной дверью или окном.");
  const std::string one =
      ru("Копирование доступно для стены с одной дверью или окном на её уровне.");
  const std::string nested =
      ru("У проёма есть вложенные экземпляры или дополнительные связи, для которых копирование "
         "пока недоступно.");
  // Each case breaks one thing in a fresh valid model, or picks a bad selection, and names the
  // exact text expected.
  struct Case {
    const char* what;
    std::function<void(Model&)> change;
    std::set<ElementId> selection;
    std::string refusal;
  };
  // Edits a clone of the geometry and swaps it in, as the model builder does.
  const auto with_info = [](Model& m, auto edit) {
    auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
    edit(*geometry);
    m.catalog.geometry = geometry;
  };
  // Adds only the element; a case that wants the window hosted must also give id 31 a host
  // reference.
  const auto second_opening = [](Model& m, std::optional<ElementId> level) {
    Element window(31, {});
    window.ifc = "IFCWINDOW";
    window.level = level;
    m.elements.emplace(31, window);
  };
  const Case cases[] = {
      {"a Revit 2022 project",
       [](Model& m) { m.rvt_version = 2022; },
       {kWall},
       ru("Копирование стены с проёмом доступно в проекте RVT 2023.")},
      {"a family document",
       [](Model& m) { m.document_kind = "rfa"; },
       {kWall},
       ru("Копирование стены с проёмом доступно в проекте RVT 2023.")},
      {"nothing selected", [](Model&) {}, {}, select},
      {"an element that is no wall", [](Model&) {}, {kOther}, select},
      {"the door and another element", [](Model&) {}, {kDoor, kOther}, select},
      {"three elements", [](Model&) {}, {kWall, kDoor, kOther}, select},
      {"a wall hosting nothing",
       [&](Model& m) { with_info(m, [](auto& g) { g.infos[kDoor].refs.clear(); }); },
       {kWall},
       select},
      {"a wall not marked as cut",
       [&](Model& m) {
         // The door still names the wall as host, so the missing cut mark alone causes this
         // refusal.
         with_info(m, [](auto& g) { g.infos[kWall].native_wall_has_cutout = false; });
       },
       {kWall},
       select},
      {"a wall of another class",
       [&](Model& m) { with_info(m, [](auto& g) { g.classes[kWall] = "CurtainWall"; }); },
       {kWall},
       select},
      {"a second opening",
       [&](Model& m) {
         // The window shares the wall's level, so it is the count of openings, not the level, that
         // refuses.
         second_opening(m, 1);
         with_info(m, [](auto& g) { g.infos[31].refs = {{"m_hostId", kWall}}; });
       },
       {kWall},
       one},
      {"an opening on another level",
       [&](Model& m) { m.elements.at(kDoor).level = 2; },
       {kWall},
       one},
      {"one nested instance",
       [&](Model& m) {
         // Id 40 exists only in the catalogue, which is where nested instances are searched for.
         // One is refused because only none or two are accepted.
         with_info(m, [](auto& g) { g.infos[40].refs = {{"m_superInstanceId", kDoor}}; });
       },
       {kWall},
       nested},
      {"a wall edited since opening",
       [](Model& m) {
         // The edit is on the wall while the selection is the door, which shows that the journal
         // is checked for the whole donor set and not just the selected id.
         m.journal.push_back(edit::SetPinned{kWall, true});
       },
       {kDoor},
       ru("Сохраните правки выбранной стены и проёма и откройте RVT заново перед копированием.")},
  };
  for (const Case& c : cases) {
    // A new model for each case keeps one case's change from reaching the next.
    Model m = door_model();
    c.change(m);
    auto source = hosted_wall_copy_source(m, c.selection);
    ASSERT_FALSE(source.has_value()) << c.what;
    EXPECT_EQ(source.error(), c.refusal) << c.what;
  }
  // A window's two nested components stand for the window.
  Model m = door_model();
  // Two nested components are an accepted number. Selecting 40 leads to door 30 through its parent
  // reference, although 40 has no element in the model.
  with_info(m, [](auto& g) {
    g.infos[40].refs = {{"m_superInstanceId", kDoor}};
    g.infos[41].refs = {{"m_superInstanceId", kDoor}};
  });
  auto source = hosted_wall_copy_source(m, {40});
  ASSERT_TRUE(source.has_value()) << source.error();
  EXPECT_EQ(source->opening, kDoor);
}

TEST(HostedWallCopy, ACopyMustBeNewOfTheSameKindAndMovedByTheOffsetWithinOneMillimetre) {
  const Model m = door_model();
  const auto& before = *m.base;
  // One millimetre in feet, the unit of the offsets and boxes: about 0.00328.
  const double mm = 1 / 304.8;
  struct Case {
    const char* what;
    // Error added to the x shift only. The cases at 0.999 mm and 1.1 mm stand on either side of
    // the tolerance; staying just below 1 mm avoids depending on rounding at the limit.
    double extra_dx;
    std::optional<ElementId> level;
    // Normally the unused id 500. Using an id already in the project must fail as not new, even
    // though its box and level would match.
    ElementId copy;
    std::optional<std::string> refusal;
  };
  const std::string moved =
      ru("После записи изменился тип, уровень или положение стены с проёмом.");
  const Case cases[] = {
      {"exactly moved", 0, 1, 500, std::nullopt},
      {"1 mm further", 0.999 * mm, 1, 500, std::nullopt},
      {"1.1 mm further", 1.1 * mm, 1, 500, moved},
      {"on another level", 0, 2, 500, moved},
      {"an id the project had", 0, 1, kOther,
       ru("Не найден новый нативный элемент стены или проёма.")},
  };
  for (const Case& c : cases) {
    // Starts from the old elements, so the copy is the one difference between the two maps.
    auto after = before;
    Element copy = before.at(kDoor);
    copy.id = c.copy;
    copy.level = c.level;
    // Both corners move by 12 and 3 feet in plan and keep their height, as the check expects a
    // vertical shift of zero.
    for (auto* corner : {&copy.lo, &copy.hi}) {
      (*corner)[0] += 12 + c.extra_dx;
      (*corner)[1] += 3;
    }
    // Overwrites where the id is taken; a plain insert would leave the old element in place for
    // the case that reuses an id.
    after.insert_or_assign(c.copy, copy);
    EXPECT_EQ(verify_copied_element({12, 3}, before, after, kDoor, c.copy), c.refusal) << c.what;
  }
}

TEST(HostedWallCopy, LibraryRefusalsInTheEditorsWords) {
  struct Case {
    const char* library;
    std::string shown;
  };
  // The first text contains both the nested-window and the overlap phrases and must get the nested
  // wording, which pins the order of the tests. The last matches no known phrase and keeps the
  // library's text.
  const Case cases[] = {
      // In the interface's language like the others (it was shown untranslated).
      {"unsupported nested hosted window: native hosted-wall copy would overlap its donor",
       ru("У проёма есть вложенные экземпляры или дополнительные связи, для которых копирование "
          "пока недоступно.")},
      {"expected an independent wall-hosted instance on its wall's level",
       ru("Копирование доступно для независимой стены и проёма на одном уровне без дополнительных "
          "связей.")},
      {"native hosted-wall copy would overlap its donor",
       ru("Укажите положение дальше от исходной стены: стены перекрываются.")},
      {"invalid copy id",
       tr_format("Не удалось скопировать стену с проёмом: {0}", "invalid copy id")},
  };
  for (const Case& c : cases) EXPECT_EQ(hosted_wall_copy_refusal(c.library), c.shown) << c.library;
}

// The whole road through the commit on a model whose bytes are no Revit
// file: the library's refusal comes back in the editor's words and the
// model is left as it was.
TEST(HostedWallCopy, ARefusedWriteLeavesTheModelAsItWas) {
  Model m = door_model();
  // Taken before the attempt, so that the comparisons below would notice a partial change.
  const std::uint64_t revision = m.revision;
  const auto elements = m.elements;
  // The selection and the 20 foot offset both pass the checks made before the commit, so the
  // refusal comes from the write.
  auto copied = copy_hosted_wall(m, {kDoor}, {20, 0});
  ASSERT_FALSE(copied.has_value());
  EXPECT_TRUE(
      copied.error().starts_with(tr_format("Не удалось скопировать стену с проёмом: {0}", "")))
      << copied.error();
  EXPECT_EQ(m.revision, revision);
  EXPECT_EQ(m.elements, elements);
  EXPECT_TRUE(m.native_additions_empty());
  EXPECT_TRUE(m.history->undo.empty());

  // No shift, a shift below the 1e-6 foot limit, and a non-number are all refused before the
  // source is looked at.
  for (const CopyOffset offset : {CopyOffset{0, 0}, CopyOffset{1e-7, 0}, CopyOffset{NAN, 1}}) {
    auto refused = copy_hosted_wall(m, {kDoor}, offset);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), ru("Укажите конечную точку копирования, отличную от исходной."));
  }
  // One id is too few for a wall and an opening. The check returns before it uses either model, so
  // the same model can serve as both.
  EXPECT_EQ(verify_native_hosted_wall_copy({{20, 0}, kWall, kDoor}, m, m, {900}),
            ru("Нативная копия не вернула идентификаторы стены и проёма."));
}

}  // namespace
}  // namespace dorvek
