// A project of plain walls rebuilt in a template of another release, with
// real files: a wall into a project that holds one sample wall. The
// built-in templates hold none, so only an empty project goes into them: it
// comes out as a Revit 2026 project with the source's name, number and
// client. Everything else is refused with its reason before anything is
// written: a project with more than plain walls,
// a template of the source's own release, a template with other elements,
// walls with no sample to copy, and a family as the template.

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/saved_wall.hpp"
#include "src/model/element_build.hpp"
#include "src/model/model.hpp"
#include "src/model/save/wall_transfer.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kMarkParam = -1001203;      // ALL_MODEL_MARK
constexpr std::int64_t kCommentsParam = -1010106;  // ALL_MODEL_INSTANCE_COMMENTS

std::vector<std::uint8_t> bytes_of(const std::string& name) {
  return quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
}

Model open_model(const std::string& name) {
  auto opened = Model::from_rvt_bytes(bytes_of(name), name);
  EXPECT_TRUE(opened) << name << ": " << (opened ? "" : opened.error());
  return opened ? std::move(opened->first) : Model{};
}

Model empty_project(std::uint32_t year) {
  auto made = Model::new_project("Жилой дом", year);
  EXPECT_TRUE(made) << (made ? "" : made.error());
  return made ? std::move(made->first) : Model{};
}

// The first of these real projects that holds a plain straight wall, kept
// to that wall: what a wall transfer takes.
Model one_plain_wall(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    Model m = open_model(name);
    const auto wall = std::ranges::find_if(m.elements, [&](const auto& entry) {
      return entry.second.wall_line && is_plain_box_wall(entry.second, *m.catalog.geometry);
    });
    if (wall == m.elements.end()) continue;
    const ElementId kept = wall->first;
    std::erase_if(m.elements, [&](const auto& entry) { return entry.first != kept; });
    return m;
  }
  ADD_FAILURE() << "no project with a plain wall";
  return Model{};
}

// The name the transfer gives the new project: the source's, else its
// file's.
std::string project_name_of(const Model& m) {
  if (m.project_info && m.project_info->name && !m.project_info->name->empty())
    return *m.project_info->name;
  return m.name;
}

TEST(WallTransferCorpus, AnEmptyProjectBecomesABuiltIn2026ProjectWithItsTexts) {
  set_current_language(Language::Russian);
  Model source = empty_project(2023);
  ASSERT_TRUE(source.project_info);
  source.project_info->number = "П-17";
  source.project_info->client = "ООО «Заказчик»";
  auto moved = transfer_walls_to_template(source, std::nullopt, 2023);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->wall_type, "пустой проект");
  auto reread = Model::from_rvt_bytes(moved->bytes, "moved.rvt");
  ASSERT_TRUE(reread) << reread.error();
  const Model& m = reread->first;
  EXPECT_EQ(m.rvt_version, 2026u);
  EXPECT_TRUE(m.elements.empty());
  ASSERT_TRUE(m.project_info);
  EXPECT_EQ(m.project_info->name, "Жилой дом");
  EXPECT_EQ(m.project_info->number, "П-17");
  EXPECT_EQ(m.project_info->client, "ООО «Заказчик»");
}

// A Revit 2020 wall rebuilt in a Revit 2019 project holding one sample
// wall: the sample goes, the copy stands on the source's axis at its level's
// elevation with its height, Mark and Comments, named by the template's type.
TEST(WallTransferCorpus, APlainWallGoesIntoATemplateWithASampleWall) {
  set_current_language(Language::Russian);
  Model source = one_plain_wall({"2020_revit-walls_v20.rvt"});
  ASSERT_EQ(source.elements.size(), 1u);
  Element& wall = source.elements.begin()->second;
  set_element_param(wall, kMarkParam, ParamValue{ParamValue::Text{"С-1"}});
  set_element_param(wall, kCommentsParam, ParamValue{ParamValue::Text{"Перенесена в 2019"}});
  auto expected = SavedWall::from_wall(source, wall);
  ASSERT_TRUE(expected) << expected.error();

  auto moved = transfer_walls_to_template(source, bytes_of("2019_walls-tutorial.rvt"), 2019);
  ASSERT_TRUE(moved) << moved.error();
  auto reread = Model::from_rvt_bytes(moved->bytes, "moved.rvt");
  ASSERT_TRUE(reread) << reread.error();
  const Model& m = reread->first;
  EXPECT_EQ(m.rvt_version, 2019u);
  ASSERT_EQ(m.elements.size(), 1u);
  const Model sample = open_model("2019_walls-tutorial.rvt");
  EXPECT_FALSE(m.elements.contains(sample.elements.begin()->first)) << "the sample wall stayed";
  const Element& copy = m.elements.begin()->second;
  ASSERT_TRUE(copy.type_id);
  EXPECT_EQ(m.name_of(*copy.type_id), moved->wall_type);
  EXPECT_FALSE(moved->wall_type.empty());
  auto got = SavedWall::from_wall(m, copy);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->ends_mm, expected->ends_mm);
  EXPECT_EQ(got->mark, "С-1");
  EXPECT_EQ(got->comments, "Перенесена в 2019");
  EXPECT_NEAR(static_cast<double>(got->height_um), static_cast<double>(expected->height_um), 500);
  ASSERT_TRUE(m.project_info);
  EXPECT_EQ(m.project_info->name, project_name_of(source));
}

TEST(WallTransferCorpus, RefusesWhatHasNoSampleToBeCopiedFrom) {
  set_current_language(Language::Russian);
  struct Case {
    const char* what;
    Model source;
    std::optional<std::string> template_file;  // none: the built-in one
    std::uint32_t year;
    std::string text;
  };
  Case cases[] = {
      {"a project with more than plain walls", open_model("2023_02-03_OfficeLayout.rvt"),
       std::nullopt, 2026,
       "Перенос стен требует проекта, содержащего только прямые стены без проёмов и "
       "присоединений."},
      {"a Revit 2026 project into the built-in 2026 template", empty_project(2026), std::nullopt,
       2023, "Требуется шаблон другой версии, Revit 2026."},
      {"a template of the source's own release", empty_project(2023), "2023_empty_doc_2023.rvt",
       2023, "Требуется шаблон другой версии, Revit 2023."},
      {"a template holding more than sample walls", empty_project(2023),
       "2026_02-03_OfficeLayout.rvt", 2026,
       "Для переноса выберите RVT, в котором размещены только стены-образцы."},
      {"walls into a template without a sample wall",
       one_plain_wall({"2020_revit-walls_v20.rvt", "2024_DeleteWalls2024.rvt"}), std::nullopt, 2026,
       "В образце должен быть один размещённый тип стены."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t elements = c.source.elements.size();
    std::optional<std::vector<std::uint8_t>> bytes;
    if (c.template_file) bytes = bytes_of(*c.template_file);
    auto refused = transfer_walls_to_template(c.source, std::move(bytes), c.year);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.text);
    EXPECT_EQ(c.source.elements.size(), elements);
  }
  // A family is no project to build in: refused with the reading's reason.
  auto family =
      transfer_walls_to_template(empty_project(2023), bytes_of("2023_GM_Blank-4dcf3659.rfa"), 2023);
  ASSERT_FALSE(family);
  EXPECT_FALSE(family.error().empty());
}

}  // namespace
}  // namespace dorvek
