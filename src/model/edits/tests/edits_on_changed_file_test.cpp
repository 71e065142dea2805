// Every kind of change of a model read on demand asks for the file's bytes
// whole before it changes anything: a file changed on disk since the open
// refuses the change and leaves the model, its journal and its history as
// they were, so that nothing the user does later is lost to a save that can
// no longer read the document. An unchanged file takes the change.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/base/file_change_test_support.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/project_info/model_group.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/note_texts.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/wall_grid_edits.hpp"

namespace dorvek {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Outcome = std::expected<void, std::string>;

constexpr std::int64_t kFloorHeightAboveLevelParam = -1001951;
constexpr ElementId kWorkingLevel = -5001;
constexpr ElementId kFloor = 30;
constexpr ElementId kPlacedGroup = 60;
constexpr std::int64_t kGrid = 11;

// The small model with one thing of each kind an edit below changes: a
// working level, a note, a placed group of the instance with its type's
// definition (the wall stays free for the grid), a second instance of that
// type to form another, a native floor on level 1, and a grid parallel to
// the wall 2 ft below it.
Model every_kind_model() {
  Model m = test::small_model();
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*m.catalog.geometry);
  geometry->classes[kFloor] = "Floor";
  geometry->classes[11] = "FamilyInstance";
  m.catalog.geometry = geometry;
  m.levels.push_back(Level{kWorkingLevel, "W", 3});
  m.text_notes.push_back(TextNote{0, {0, 0}, "Заметка A"});
  m.groups = {quelmar::ModelGroup{50, "G", 500, 1, {10}, std::nullopt, false, true},
              quelmar::ModelGroup{kPlacedGroup, "G", 500, 1, {10}, std::nullopt, false, false}};
  Element floor(kFloor, {MeshPlacement{0}});
  floor.ifc = "IFCSLAB";
  floor.level = 1;
  floor.params = {{kFloorHeightAboveLevelParam, ParamValue{ParamValue::Double{0}}}};
  auto base = *m.base;
  base.emplace(kFloor, floor);
  m.base = std::make_shared<const std::map<ElementId, Element>>(std::move(base));
  m.elements.emplace(kFloor, floor);
  Element another = m.elements.at(10);
  another.id = 11;
  m.elements.emplace(11, another);
  m.wall_grid.grids = {{kGrid, GridRecord{"A", {0, -2}, {10, -2}, 0, 10}}};
  return m;
}

Outcome done(const auto& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

// What an edit may not touch when it is refused.
struct Held {
  std::string digest;
  std::uint64_t revision = 0;
  std::size_t journal = 0;
  std::size_t undo = 0;
  std::size_t redo = 0;
  explicit Held(const Model& m)
      : digest(test::edit_digest(m)),
        revision(m.revision),
        journal(m.journal.size()),
        undo(m.history->undo.size()),
        redo(m.history->redo.size()) {}
  friend bool operator==(const Held&, const Held&) = default;
};

TEST(EditsOnAChangedFile, EveryKindOfChangeAsksForTheWholeFileFirst) {
  set_current_language(Language::Russian);
  const std::string refusal =
      "Изменение не принято: Файл на диске изменился после открытия. (I/O error: the file "
      "changed since it was opened). Откройте файл снова.";
  struct Case {
    const char* what;
    // Done on the model before it is set over the file: the state the edit
    // needs that only an earlier edit can make.
    std::function<void(Model&)> prepare;
    std::function<Outcome(Model&)> edit;
  };
  const auto nothing = [](Model&) {};
  // What a preparation made, for the edit that follows it.
  ElementId made = 0;
  const auto slab = [&made](Model& m) {
    auto id = m.add_box_element("IFCSLAB", "Плита", 0, {0, 0}, {3000, 2000}, 0, 200,
                                {200, 200, 200, 255});
    ASSERT_TRUE(id) << id.error();
    made = *id;
  };
  const Case cases[] = {
      {"ungroup", nothing, [](Model& m) { return m.ungroup(kPlacedGroup); }},
      {"group instance", nothing,
       [](Model& m) { return done(m.create_group_instance(kPlacedGroup, {11})); }},
      {"note texts", nothing, [](Model& m) { return done(replace_in_note_texts(m, "A", "B")); }},
      {"floor offset", nothing, [](Model& m) { return m.set_floor_level_offset(kFloor, 1.5); }},
      {"opening in a wall drawn since the open",
       [](Model& m) {
         ASSERT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 4, 0}, {10, 4, 0}, std::nullopt}));
       },
       [](Model& m) {
         return done(cut_drafted_opening(m, -1, {5 * 304.8, 4 * 304.8}, 0, {1000, 2000, 500}));
       }},
      {"working level added", nothing, [](Model& m) { return done(m.add_working_level("Н", 7)); }},
      {"working level renamed", nothing,
       [](Model& m) {
         return m.apply_edit(edit::Rename{kWorkingLevel, "W2"});
       }},
      {"authored box", nothing,
       [](Model& m) {
         return done(m.add_box_element("IFCSLAB", "Плита", 0, {0, 0}, {1000, 500}, 100, 300,
                                       {200, 200, 200, 255}));
       }},
      {"railing", nothing,
       [](Model& m) {
         return done(m.add_railing(0, {0, 0}, {3000, 0}));
       }},
      {"column", nothing,
       [](Model& m) {
         return done(m.place_column(0, {1000, 1000}, 0, 400, 400, 3000, 0));
       }},
      {"arc wall", nothing,
       [](Model& m) {
         return done(m.add_arc_wall(0, {0, 0}, {5000, 5000}, {10000, 0}, 3000, 200));
       }},
      {"bolted joint", nothing,
       [](Model& m) {
         return done(m.place_bolted_joint(0, {0, 0}, {300, 0}, 500, 160));
       }},
      {"precast panels", slab,
       [&made](Model& m) { return done(m.segment_into_panels(made, 1000)); }},
      {"panel rebar mesh",
       [&](Model& m) {
         slab(m);
         auto panels = m.segment_into_panels(made, 1000);
         ASSERT_TRUE(panels) << panels.error();
         made = panels->front();
       },
       [&made](Model& m) { return done(m.add_panel_rebar_mesh(made, 200)); }},
      {"IFC import", nothing,
       [](Model& m) {
         IfcImportResult read;
         read.storeys.push_back(IfcImportStorey{});
         read.storeys.back().name = "Этаж IFC";
         read.storeys.back().elevation_feet = 40;
         read.grid_lines.push_back(IfcImportGridLine{"Z", {0, 0}, {10, 0}});
         return done(m.import_ifc(std::move(read), false));
       }},
      {"wall locked to a grid", nothing,
       [](Model& m) { return set_wall_grid_lock(m, 20, "A", 1, 685.8); }},
      {"wall lock cleared",
       [](Model& m) {
         m.wall_grid.locks[20] = WallGridLock{kGrid, "A", 1, 685.8};
       },
       [](Model& m) { return clear_wall_grid_lock(m, 20); }},
  };
  for (const bool changed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (changed ? ", file changed" : ", file unchanged"));
      const quelmar::testing::TempFolder folder("changed-file-edits");
      const auto path = folder.path / "project.rvt";
      quelmar::testing::write_file(path, Bytes(3 * 4096, 0x11));
      Model m = every_kind_model();
      c.prepare(m);
      auto source = quelmar::read_file_on_demand(path.native(), 1 << 20);
      ASSERT_TRUE(source) << source.error().display();
      m.source = std::move(*source);
      if (changed) quelmar::testing::overwrite_in_place(path, 4096, Bytes(16, 0x5A));
      const Held before(m);

      const Outcome edited = c.edit(m);
      if (changed) {
        // Each case on its own: one unguarded entry point does not hide another.
        EXPECT_FALSE(edited);
        if (edited) continue;
        EXPECT_EQ(edited.error(), refusal);
        EXPECT_TRUE(Held(m) == before) << "the refused change left its mark on the model";
        EXPECT_TRUE(m.source.reads_on_demand());
        // A second try meets the same file and the same refusal.
        const Outcome again = c.edit(m);
        EXPECT_EQ(again, Outcome(std::unexpected(refusal)));
      } else {
        EXPECT_TRUE(edited) << edited.error();
        EXPECT_GT(m.revision, before.revision);
        EXPECT_FALSE(m.source.reads_on_demand()) << "the change holds the file whole";
      }
    }
  }
}

}  // namespace
}  // namespace dorvek
