// A reference parameter of a real project takes an id of the same kind of
// record as the one it names now, judged by the records' classes in the
// file the model was read from: the open keeps no class per record, and
// the coarse kinds the model alone tells (element, type, level, phase) say
// nothing of a material, so a material reference took a view, a level or a
// wall unjudged.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/damaged_copy_test_support.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/file_record_classes.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/model.hpp"
#include "src/model/snapshot/cache_file.hpp"
#include "src/model/snapshot/model_snapshot_reader.hpp"
#include "src/model/snapshot/model_state.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kStructuralMaterial = -1005500;  // STRUCTURAL_MATERIAL_PARAM
constexpr std::int64_t kPhaseCreated = -1012100;        // PHASE_CREATED

// Records of the project by the classes its file gives them.
constexpr ElementId kWall = 128356;       // SWall, the element edited
constexpr ElementId kOtherWall = 128388;  // SWall
constexpr ElementId kMaterial = 19101;    // MaterialElem
constexpr ElementId kOtherMaterial = 20485;
constexpr ElementId kView = 127481;   // DBView3d
constexpr ElementId kLevel = 15913;   // Level
constexpr ElementId kPhase = 110001;  // ProjectPhase
constexpr ElementId kNoRecord = 9'999'999;

// The project as opened, its wall given a structural material: no element
// of the corpus's projects carries a material reference the model reads,
// so the fixture adds one, naming a real material record of the file.
const Model& project_with_material_reference() {
  static const Model model = [] {
    const char* name = "2019_LittleHouse.rvt";
    auto opened = Model::from_rvt_bytes(
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)), name);
    if (!opened) {
      ADD_FAILURE() << name << ": " << opened.error();
      return Model{};
    }
    Model m = std::move(opened->first);
    if (auto it = m.elements.find(kWall); it != m.elements.end())
      it->second.params.push_back({kStructuralMaterial, ParamValue{ParamValue::Id{kMaterial}}});
    m.base = std::make_shared<const std::map<ElementId, Element>>(m.elements);
    return m;
  }();
  return model;
}

TEST(ReferenceEdits, TakeOnlyARecordOfTheSameClass) {
  set_current_language(Language::English);
  const Model& opened = project_with_material_reference();
  ASSERT_TRUE(opened.source_file) << "the model keeps the file it was read from";
  // What the cases take the ids for.
  ASSERT_TRUE(opened.elements.contains(kWall));
  ASSERT_TRUE(opened.elements.contains(kOtherWall));
  ASSERT_TRUE(std::ranges::any_of(opened.levels, [](const Level& l) { return l.id == kLevel; }));
  ASSERT_TRUE(
      std::ranges::any_of(opened.views_3d, [](const View3DDef& v) { return v.id == kView; }));

  constexpr const char* kKind = "another kind";
  struct Case {
    const char* what;
    std::int64_t param;
    ElementId given;
    const char* refusal;  // a part of the reason; empty when taken
  };
  const Case cases[] = {
      {"another material", kStructuralMaterial, kOtherMaterial, ""},
      {"the material it names", kStructuralMaterial, kMaterial, ""},
      {"a 3D view for a material", kStructuralMaterial, kView, kKind},
      {"a level for a material", kStructuralMaterial, kLevel, kKind},
      {"a wall for a material", kStructuralMaterial, kOtherWall, kKind},
      {"a phase for a material", kStructuralMaterial, kPhase, kKind},
      {"an id the file lacks", kStructuralMaterial, kNoRecord, "is not in"},
      {"the wall itself", kStructuralMaterial, kWall, "refer to itself"},
      // A record the model lists nowhere but the file holds is found, and
      // refused for its class.
      {"a 3D view for a phase", kPhaseCreated, kView, kKind},
      {"a material for a phase", kPhaseCreated, kMaterial, kKind},
  };
  for (const Case& c : cases) {
    Model edited = opened;
    const std::string digest = test::edit_digest(edited);
    const auto done = edited.apply_edit(edit::SetParam{kWall, c.param, std::int64_t{c.given}});
    if (std::string_view(c.refusal).empty()) {
      EXPECT_TRUE(done) << c.what << ": " << done.error();
      const ParamValue* now = find_param(*edited.element(kWall), c.param);
      if (!done || now == nullptr) continue;
      EXPECT_EQ(*now, (ParamValue{ParamValue::Id{c.given}})) << c.what;
      continue;
    }
    EXPECT_FALSE(done) << c.what;
    if (done) continue;
    EXPECT_NE(done.error().find(c.refusal), std::string::npos) << c.what << ": " << done.error();
    EXPECT_EQ(test::edit_digest(edited), digest) << c.what;
    EXPECT_TRUE(edited.journal.empty()) << c.what;
  }
}

// The reference taken names another material, and the next edit is judged
// against that one's class: a view is still refused, a third material taken.
TEST(ReferenceEdits, AreJudgedAgainstTheReferenceTaken) {
  set_current_language(Language::English);
  Model m = project_with_material_reference();
  ASSERT_TRUE(m.apply_edit(edit::SetParam{kWall, kStructuralMaterial, kOtherMaterial}));
  EXPECT_FALSE(m.apply_edit(edit::SetParam{kWall, kStructuralMaterial, kView}));
  EXPECT_TRUE(m.apply_edit(edit::SetParam{kWall, kStructuralMaterial, kMaterial}));
}

// A damaged copy of the file (cut short, a byte flipped in a partition,
// a sector zeroed, a chain looped) answers the lookup with the classes of the
// file as written or with none, which the check then judges by what the
// model tells: never a class of a record it does not hold, never a crash.
TEST(ReferenceEdits, DamagedFilesNeverGiveAnotherClass) {
  const char* name = "2019_LittleHouse.rvt";
  const damage_testing::Bytes whole =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  const std::array<ElementId, 5> named = {kWall, kMaterial, kView, kLevel, kNoRecord};
  Model intact;
  auto opened = quelmar::RvtFile::open_bytes(whole);
  ASSERT_TRUE(opened) << opened.error().display();
  intact.source_file = std::make_shared<const quelmar::RvtFile>(std::move(*opened));
  const auto classes = file_record_classes(intact, named);
  ASSERT_EQ(classes.size(), 4u) << "every record but the missing one has its class";
  const auto copies = damage_testing::damaged_copies(whole);
  ASSERT_FALSE(copies.empty());
  for (const damage_testing::DamagedCopy& copy : copies) {
    auto file = quelmar::RvtFile::open_bytes(copy.bytes);
    if (!file) continue;
    Model damaged;
    damaged.source_file = std::make_shared<const quelmar::RvtFile>(std::move(*file));
    for (const auto& [id, tag] : file_record_classes(damaged, named)) {
      const auto it = classes.find(id);
      EXPECT_TRUE(it != classes.end() && it->second == tag) << copy.what << ": record " << id;
    }
  }
}

// A model reopened from the cache judges as the one opened from the file:
// the cache keeps the file's bytes, and the lookups go to them.
TEST(ReferenceEdits, AReopenedModelJudgesAsTheFileDoes) {
  set_current_language(Language::English);
  const char* name = "2019_LittleHouse.rvt";
  const damage_testing::Bytes bytes =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  auto opened = Model::from_rvt_bytes(bytes, name);
  ASSERT_TRUE(opened) << opened.error();
  std::vector<std::uint8_t> state(snapshot::kCacheModelStateMagic.begin(),
                                  snapshot::kCacheModelStateMagic.end());
  ASSERT_TRUE(snapshot::write_model_state_value(opened->first, opened->second, state));
  const auto engine = quelmar::encode_engine_state(*opened->first.catalog.geometry);
  std::vector<std::uint8_t> source = bytes;
  auto restored = snapshot::read_model_snapshot(state, engine, source, name);
  ASSERT_TRUE(restored) << restored.error();
  Model& m = restored->model;
  ASSERT_TRUE(m.elements.contains(kWall));
  m.elements.at(kWall).params.push_back(
      {kStructuralMaterial, ParamValue{ParamValue::Id{kMaterial}}});
  Model refused = m;
  const auto view = refused.apply_edit(edit::SetParam{kWall, kStructuralMaterial, kView});
  ASSERT_FALSE(view);
  EXPECT_NE(view.error().find("another kind"), std::string::npos) << view.error();
  EXPECT_TRUE(m.apply_edit(edit::SetParam{kWall, kStructuralMaterial, kOtherMaterial}));
}

}  // namespace
}  // namespace dorvek
