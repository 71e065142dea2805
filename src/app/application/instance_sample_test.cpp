// A sample file for a native type that has no instance on the plan's level:
// the placement click asks for the file, the job reads it as a model, and
// the window keeps it when it is a revision of the same release holding a
// free-standing instance of the type on that level. Every refusal leaves
// the placement as it was; a click then writes the project with the
// sample's instance as a file of its own, or says what it could not carry.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "src/app/application/app.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kProject = "2024_02-03_OfficeLayout.rvt";
constexpr std::string_view kOlderRelease = "2023_02-03_OfficeLayout.rvt";

void poll_until(App& app, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done() && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(done()) << "the job never finished";
}

struct SampleCase {
  App app = App::create({}, std::nullopt, false, {});
  std::shared_ptr<HeadlessFileDialogs> dialogs = std::make_shared<HeadlessFileDialogs>();
  ElementId type = 0;
  std::size_t level = 0;

  // The project open on the plan of a level that has a free-standing
  // instance of a type; the placement is then set as for a type without
  // one there, which asks for a sample.
  void open() {
    set_current_language(Language::Russian);
    app.file_dialogs = dialogs;
    app.start_model_load(quelmar::corpus::corpus_file(kProject));
    poll_until(app, [&] { return !app.document.model_load.active(); });
    ASSERT_TRUE(app.model);
    const quelmar::ModelGeometry& geometry = *app.model->catalog.geometry;
    for (const auto& [id, placed] : geometry.movable) {
      const Element* element = app.model->element(id);
      if (!element || !element->level || element->type_id != geometry.type_id_of(id)) continue;
      for (std::size_t i = 0; i < app.model->levels.size(); ++i)
        if (app.model->levels[i].id == *element->level) {
          type = *element->type_id;
          level = i;
        }
      if (type != 0) break;
    }
    ASSERT_NE(type, 0) << "no free-standing typed instance in " << kProject;
    app.open_view(ViewRef::floor_plan(level));
    app.activate_tool(Tool::initial(ToolKind::PlaceInstance));
    app.command_state.placement.native_type = type;
    app.command_state.placement.sample_instance.reset();
    app.command_state.placement.needs_sample = true;
    app.command_state.placement.sample_level = level;
    app.command_state.placement.active_kind = kNativePlacementKind;
  }

  // A click on the plan with `path` as the answer to the file dialog.
  void click_picking(const fs::path& path) {
    dialogs->answer_next(path);
    app.dialogs.error_notice.reset();
    app.place_component_click(level, {1000, 1000});
    ASSERT_TRUE(app.document.file_job) << "the click asked for no sample file: " << app.status;
    poll_until(app, [&] { return !app.document.file_job; });
  }

  // A click that places from the adopted sample, waited for to the end.
  void click_placing() {
    app.place_component_click(level, {1000, 1000});
    ASSERT_TRUE(app.document.sample_instance_job) << app.status;
    EXPECT_NE(app.status.find("переносится в проект"), std::string::npos) << app.status;
    poll_until(app, [&] { return !app.document.sample_instance_job; });
  }
};

TEST(InstanceSampleTest, ARevisionOfTheProjectBecomesTheSample) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  SampleCase c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  const std::uint64_t revision = c.app.model->revision;

  // Another release of the same project: refused with the reason.
  ASSERT_NO_FATAL_FAILURE(c.click_picking(quelmar::corpus::corpus_file(kOlderRelease)));
  ASSERT_TRUE(c.app.dialogs.error_notice);
  EXPECT_EQ(c.app.dialogs.error_notice->detail,
            "В образце нужен тот же загруженный тип из ревизии проекта того же выпуска Revit.");
  EXPECT_FALSE(c.app.command_state.placement.instance_sample);

  // A file that is no Revit document: the reader's own text.
  const fs::path damaged = fs::temp_directory_path() / "dorvek_sample_damaged.rvt";
  std::ofstream(damaged, std::ios::binary) << "not a compound document";
  ASSERT_NO_FATAL_FAILURE(c.click_picking(damaged));
  fs::remove(damaged);
  ASSERT_TRUE(c.app.dialogs.error_notice);
  EXPECT_FALSE(c.app.dialogs.error_notice->detail.empty());
  EXPECT_FALSE(c.app.command_state.placement.instance_sample);
  EXPECT_EQ(c.app.command_state.placement.native_type, c.type);
  EXPECT_TRUE(c.app.command_state.placement.needs_sample);

  // The project itself is a revision with the type on the level.
  ASSERT_NO_FATAL_FAILURE(c.click_picking(quelmar::corpus::corpus_file(kProject)));
  EXPECT_FALSE(c.app.dialogs.error_notice) << c.app.dialogs.error_notice->detail;
  EXPECT_EQ(c.app.status,
            "Укажите точку на плане и сохраните отдельный RVT с нативным экземпляром.");
  ASSERT_TRUE(c.app.command_state.placement.instance_sample);
  const InstanceSample& sample = *c.app.command_state.placement.instance_sample;
  EXPECT_EQ(sample.type_id, c.type);
  EXPECT_EQ(sample.name, std::string(kProject));
  EXPECT_FALSE(sample.bytes.span().empty());
  EXPECT_TRUE(sample.by_level.contains(c.app.model->levels[c.level].id));

  // A click writes the project with the sample's instance at the point as a
  // file of its own, under the next free id; the open model is as it was.
  auto project = quelmar::RvtFile::open_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kProject)));
  ASSERT_TRUE(project);
  const auto next = quelmar::next_free_element_id(*project);
  ASSERT_TRUE(next);
  const fs::path out = fs::temp_directory_path() / "dorvek_sample_instance_placed.rvt";
  fs::remove(out);
  // Not while the window holds changes that no save writes (a sheet's layout).
  const std::vector<SheetDef> sheets = c.app.sheets;
  c.app.sheets.emplace_back();
  c.app.place_component_click(c.level, {1000, 1000});
  EXPECT_FALSE(c.app.document.sample_instance_job);
  EXPECT_TRUE(c.app.status.starts_with("Для полной записи в Revit требуется обработать"))
      << c.app.status;
  c.app.sheets = sheets;
  c.dialogs->answer_next(out);
  ASSERT_NO_FATAL_FAILURE(c.click_placing());
  EXPECT_FALSE(c.app.document.file_job) << "a second pick with a sample kept";
  EXPECT_EQ(c.app.model->revision, revision);
  ASSERT_TRUE(fs::exists(out)) << c.app.status;
  EXPECT_TRUE(
      c.app.status.starts_with("Нативный экземпляр " + std::to_string(*next) + " записан в "))
      << c.app.status;
  EXPECT_NE(c.app.status.find(out.filename().string()), std::string::npos) << c.app.status;
  auto written = quelmar::RvtFile::open_bytes(quelmar::corpus::read_file_bytes(out));
  ASSERT_TRUE(written) << written.error().display();
  auto geometry = quelmar::extract_file_geometry(*written);
  ASSERT_TRUE(geometry) << geometry.error().display();
  const quelmar::ModelGeometry& placed = geometry->model;
  EXPECT_EQ(placed.type_id_of(*next), c.type);
  ASSERT_TRUE(placed.infos.contains(*next));
  EXPECT_EQ(placed.infos.at(*next).level, c.app.model->levels[c.level].id);
  // The clicked point, in feet, is where the instance stands.
  ASSERT_TRUE(placed.movable.contains(*next));
  EXPECT_NEAR(placed.movable.at(*next)[0], 1000 / 304.8, 1e-9);
  EXPECT_NEAR(placed.movable.at(*next)[1], 1000 / 304.8, 1e-9);
  fs::remove(out);

  // The open model's own file is never the output; a cancel writes nothing.
  const auto own = c.app.model->path;
  ASSERT_TRUE(own);
  c.dialogs->answer_next(*own);
  ASSERT_NO_FATAL_FAILURE(c.click_placing());
  EXPECT_EQ(c.app.status, "Для экземпляра выберите отдельный выходной файл.");
  c.dialogs->answer_next(std::nullopt);
  ASSERT_NO_FATAL_FAILURE(c.click_placing());
  EXPECT_NE(c.app.status.find("переносится в проект"), std::string::npos)
      << "a cancelled dialog says nothing more: " << c.app.status;
  EXPECT_FALSE(fs::exists(out));
}

// A sample from another project whose instance refers to elements this
// project does not hold: refused with the element named, nothing written.
TEST(InstanceSampleTest, ASampleFromAnotherProjectIsRefusedNamingWhatItLacks) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  SampleCase c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  constexpr std::string_view kOther = "2024_DeleteWalls2024.rvt";
  const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kOther));
  auto other = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  ASSERT_TRUE(other);
  auto geometry = quelmar::extract_file_geometry(*other);
  ASSERT_TRUE(geometry);
  ASSERT_FALSE(geometry->model.movable.empty());
  const auto& [instance, where] = *geometry->model.movable.begin();
  c.app.command_state.placement.instance_sample =
      InstanceSample{quelmar::SharedBytes(bytes),
                     std::string(kOther),
                     c.type,
                     {{c.app.model->levels[c.level].id, SampleInstance{instance, where}}}};
  ASSERT_NO_FATAL_FAILURE(c.click_placing());
  EXPECT_TRUE(c.app.status.starts_with("Экземпляр из образца «" + std::string(kOther) +
                                       "» не размещён: sample element "))
      << c.app.status;
  EXPECT_TRUE(c.dialogs->shown().empty() || !c.dialogs->shown().back().save)
      << "a refused placement asked where to write";
}

// The checks before the file is looked at, in their order, each leaving the
// placement as it was.
TEST(InstanceSampleTest, TheWindowMustBeWaitingForASample) {
  set_current_language(Language::Russian);
  App bare = App::create({}, std::nullopt, false, {});
  const std::expected<std::shared_ptr<const Model>, std::string> unreadable =
      std::unexpected(std::string("повреждён"));
  EXPECT_EQ(bare.adopt_instance_sample({}, "a.rvt", 70, unreadable), "Нет открытого проекта.");

  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}}, 1));
  const std::string waiting =
      "Выберите загруженный тип без размещённого экземпляра на этом уровне.";
  EXPECT_EQ(app.adopt_instance_sample({}, "a.rvt", 70, unreadable), waiting) << "no placement";
  app.activate_tool(Tool::initial(ToolKind::PlaceInstance));
  app.command_state.placement.native_type = 70;
  app.command_state.placement.needs_sample = true;
  EXPECT_EQ(app.adopt_instance_sample({}, "a.rvt", 71, unreadable), waiting) << "another type";
  app.command_state.placement.needs_sample = false;
  EXPECT_EQ(app.adopt_instance_sample({}, "a.rvt", 70, unreadable), waiting) << "needs none";
  app.command_state.placement.needs_sample = true;
  EXPECT_EQ(app.adopt_instance_sample({}, "a.rvt", 70, unreadable), "повреждён");
  EXPECT_FALSE(app.command_state.placement.instance_sample);
  EXPECT_EQ(app.command_state.placement.native_type, 70);
  EXPECT_TRUE(app.command_state.placement.needs_sample);
}

// A readable revision with the type: the sample needs a floor plan whose
// level it has an instance on, and is then kept with the file's bytes.
TEST(InstanceSampleTest, TheSampleMustStandOnTheActivePlansLevel) {
  set_current_language(Language::Russian);
  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}, {"Этаж 2", 10.0}}, 1));
  const ElementId first = app.model->levels[0].id, second = app.model->levels[1].id;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->types = {70};
  geometry->names[70] = "Колонна 300";
  app.model->catalog.geometry = geometry;
  auto sample = std::make_shared<Model>();
  sample->levels = app.model->levels;
  auto sample_geometry = std::make_shared<quelmar::ModelGeometry>(*geometry);
  Element column(500, {});
  column.level = second;
  column.type_id = 70;
  sample->elements.emplace(500, column);
  sample_geometry->infos[500].refs = {{"m_symbolId", 70}};
  sample_geometry->movable[500] = {3, 4, 0, 0};
  sample->catalog.geometry = sample_geometry;
  const std::expected<std::shared_ptr<const Model>, std::string> read = sample;

  app.activate_tool(Tool::initial(ToolKind::PlaceInstance));
  app.command_state.placement.native_type = 70;
  app.command_state.placement.needs_sample = true;
  app.open_view(ViewRef::default_3d());
  EXPECT_EQ(app.adopt_instance_sample({}, "b.rvt", 70, read), "Нет уровня плана.");
  app.open_view(ViewRef::floor_plan(0));
  EXPECT_EQ(app.adopt_instance_sample({}, "b.rvt", 70, read),
            "В образце нет свободно размещённого экземпляра выбранного типа на этом уровне.");
  EXPECT_FALSE(app.command_state.placement.instance_sample);
  app.open_view(ViewRef::floor_plan(1));
  const quelmar::SharedBytes bytes(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(app.adopt_instance_sample(bytes, "b.rvt", 70, read), std::nullopt);
  ASSERT_TRUE(app.command_state.placement.instance_sample);
  EXPECT_EQ(app.command_state.placement.instance_sample->by_level.at(second),
            (SampleInstance{500, {3, 4, 0, 0}}));
  EXPECT_FALSE(app.command_state.placement.instance_sample->by_level.contains(first));
  EXPECT_EQ(app.command_state.placement.instance_sample->bytes.span().size(), 3u);
  EXPECT_EQ(app.status, "Укажите точку на плане и сохраните отдельный RVT с нативным экземпляром.");
}

}  // namespace
}  // namespace dorvek
