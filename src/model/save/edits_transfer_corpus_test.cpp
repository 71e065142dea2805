// The session's edits of a real project written into its copies that later
// releases saved: reread, each copy shows the parameter value, the type's
// new name, the comment, the move and the sheet's new number and name, in
// its own year, and holds the
// elements it held. A session with anything the transfer does not carry,
// no edits, or a copy of another history or of the project's own release
// is refused with its reason, the open model unchanged.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/model.hpp"
#include "src/model/save/edits_transfer.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kComments = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS
// Elements both copies of the office project hold alike: a placed
// element's stored length, a type, a free instance.
constexpr ElementId kMeasured = 305347, kType = 234, kInstance = 312290;
constexpr std::int64_t kLength = -1012829;
const std::string kTypeName = "Тип перенесён";
const std::string kComment = "Перенесено DORVEK";
constexpr ElementId kSheet = 179432;  // the project's one sheet, A100 in both copies
const std::string kSheetName = "Перенесённый лист";

std::vector<std::uint8_t> bytes_of(const std::string& name) {
  return quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
}

Model open_model(const std::string& name) {
  auto opened = Model::from_rvt_bytes(bytes_of(name), name);
  EXPECT_TRUE(opened) << name << ": " << (opened ? "" : opened.error());
  return opened ? std::move(opened->first) : Model{};
}

// The 2023 project with its session: a length, a type name, a comment and
// a move of one foot along x.
const Model& edited_source() {
  static const Model model = [] {
    Model m = open_model("2023_02-03_OfficeLayout.rvt");
    for (const EditCommand& command :
         {EditCommand{edit::SetParam{kMeasured, kLength, 0.25}},
          EditCommand{edit::Rename{kType, kTypeName}},
          EditCommand{edit::SetParam{kInstance, kComments, kComment}},
          EditCommand{edit::Move{kInstance, 1.0, 0.0, 0.0}},
          EditCommand{edit::SetSheetProperties{kSheet, "M-101", kSheetName, "DORVEK"}}})
      if (auto done = m.apply_edit(command); !done) ADD_FAILURE() << done.error();
    return m;
  }();
  return model;
}

double number_of(const Model& m, ElementId id, std::int64_t param) {
  const Element* e = m.element(id);
  const ParamValue* v = e ? find_param(*e, param) : nullptr;
  const auto* d = v ? std::get_if<quelmar::ParamValue::Double>(&v->value) : nullptr;
  return d ? d->value : std::nan("");
}

std::string text_of(const Model& m, ElementId id, std::int64_t param) {
  const Element* e = m.element(id);
  const ParamValue* v = e ? find_param(*e, param) : nullptr;
  const auto* s = v ? std::get_if<quelmar::ParamValue::Text>(&v->value) : nullptr;
  return s ? s->value : std::string();
}

TEST(EditsTransferCorpus, EachLaterCopyShowsTheSessionsEditsInItsOwnYear) {
  const Model& source = edited_source();
  ASSERT_EQ(source.journal.size(), 5u);
  for (const std::uint32_t year : {2024u, 2025u, 2026u}) {
    SCOPED_TRACE(year);
    const std::string name = std::to_string(year) + "_02-03_OfficeLayout.rvt";
    const std::vector<std::uint8_t> copy = bytes_of(name);
    const Model before = open_model(name);
    auto written = transfer_edits_to_copy(source, copy, year);
    ASSERT_TRUE(written) << written.error();
    auto reread = Model::from_rvt_bytes(*written, name);
    ASSERT_TRUE(reread) << reread.error();
    const Model& after = reread->first;
    EXPECT_EQ(after.rvt_version, year);
    EXPECT_EQ(after.elements.size(), before.elements.size());
    EXPECT_NEAR(number_of(after, kMeasured, kLength), 0.25, 1e-9);
    EXPECT_EQ(after.name_of(kType), kTypeName);
    EXPECT_EQ(text_of(after, kInstance, kComments), kComment);
    const Element* was = before.element(kInstance);
    const Element* now = after.element(kInstance);
    ASSERT_TRUE(was && now && was->insert && now->insert);
    EXPECT_NEAR((*now->insert)[0] - (*was->insert)[0], 1.0, 1e-6);
    EXPECT_NEAR((*now->insert)[1], (*was->insert)[1], 1e-6);
    ASSERT_TRUE(after.native_sheets.contains(kSheet));
    EXPECT_EQ(after.native_sheets.at(kSheet).number, "M-101");
    EXPECT_EQ(after.native_sheets.at(kSheet).name, kSheetName);
  }
}

TEST(EditsTransferCorpus, RefusesWhatItCannotCarryAndCopiesItMayNotTake) {
  set_current_language(Language::Russian);
  const Model& source = edited_source();
  const std::vector<std::uint8_t> copy_2026 = bytes_of("2026_02-03_OfficeLayout.rvt");
  struct Case {
    const char* what;
    void (*change)(Model&);
    std::string copy;
    std::uint32_t year;
    const char* text;
  };
  const Case cases[] = {
      {"a working level",
       [](Model& m) {
         m.levels.push_back(Level{-7, "Рабочий", 30.0});
       },
       "2026_02-03_OfficeLayout.rvt", 2026, "Рабочие уровни DOR.VEK"},
      {"a wall locked to a grid", [](Model& m) { m.wall_grid.locks[1] = {}; },
       "2026_02-03_OfficeLayout.rvt", 2026, "Привязка DORVEK к оси"},
      {"a floor offset", [](Model& m) { m.floor_offsets[1] = 0.5; }, "2026_02-03_OfficeLayout.rvt",
       2026, "смещение перекрытий"},
      {"a grid drawn in the session", [](Model& m) { m.grids.push_back(GridLine{}); },
       "2026_02-03_OfficeLayout.rvt", 2026, "(оси)"},
      // No copy the corpus holds has grids with dimensions to carry: a
      // dimension between grids is kept in the source release, whether the
      // session drew it or removed one the document held.
      {"a grid dimension drawn in the session",
       [](Model& m) {
         m.native_dims.push_back(
             NativePlanDimension{.element = -5, .owner_view = {}, .linear_format = {}});
       },
       "2026_02-03_OfficeLayout.rvt", 2026, "(размеры Revit)"},
      {"a grid dimension of the document removed",
       [](Model& m) {
         m.native_dims.push_back(NativePlanDimension{
             .element = 991'001, .deleted = true, .owner_view = {}, .linear_format = {}});
       },
       "2026_02-03_OfficeLayout.rvt", 2026, "Сохраните удаление размеров в исходной версии RVT."},
      {"no edits",
       [](Model& m) {
         m.journal.clear();
         m.inert_journal.clear();
       },
       "2026_02-03_OfficeLayout.rvt", 2026, "В сеансе нет правок для переноса."},
      {"a copy of the project's own release", [](Model&) {}, "2023_02-03_OfficeLayout.rvt", 2023,
       "Требуется копия этого проекта другого выпуска Revit 2023."},
      {"a copy of another year than asked", [](Model&) {}, "2026_02-03_OfficeLayout.rvt", 2025,
       "Требуется копия этого проекта другого выпуска Revit 2025."},
      {"a project of another history", [](Model&) {}, "2026_empty_doc_2026.rvt", 2026,
       "Файлы имеют разную историю проекта."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model m = source;
    c.change(m);
    const std::uint64_t revision = m.revision;
    const std::size_t journal = m.journal.size();
    const std::vector<std::uint8_t> copy = bytes_of(c.copy);
    auto refused = transfer_edits_to_copy(m, copy, c.year);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(c.text), std::string::npos) << refused.error();
    EXPECT_EQ(m.revision, revision);
    EXPECT_EQ(m.journal.size(), journal);
  }
  // A model not read from a Revit project has no file to carry edits from.
  Model blank;
  auto refused = transfer_edits_to_copy(blank, copy_2026, 2026);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Перенос правок возможен только из проекта Revit.");
}

}  // namespace
}  // namespace dorvek
