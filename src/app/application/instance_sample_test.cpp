// A sample file for a native type that has no instance on the plan's level:
// the placement click asks for the file, the job reads it as a model, and
// the window keeps it when it is a revision of the same release holding a
// free-standing instance of the type on that level. Every refusal leaves
// the placement as it was; placing from the sample is refused plainly.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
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
    poll_until(app, [&] { return !app.model_load.busy(); });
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
    app.placement.native_type = type;
    app.placement.sample_instance.reset();
    app.placement.needs_sample = true;
    app.placement.sample_level = level;
    app.placement.active_kind = kNativePlacementKind;
  }

  // A click on the plan with `path` as the answer to the file dialog.
  void click_picking(const fs::path& path) {
    dialogs->answer_next(path);
    app.error_notice.reset();
    app.place_component_click(level, {1000, 1000});
    ASSERT_TRUE(app.file_job) << "the click asked for no sample file: " << app.status;
    poll_until(app, [&] { return !app.file_job; });
  }
};

TEST(InstanceSampleTest, ARevisionOfTheProjectBecomesTheSample) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  SampleCase c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  const std::uint64_t revision = c.app.model->revision;

  // Another release of the same project: refused with the reason.
  ASSERT_NO_FATAL_FAILURE(c.click_picking(quelmar::corpus::corpus_file(kOlderRelease)));
  ASSERT_TRUE(c.app.error_notice);
  EXPECT_EQ(c.app.error_notice->detail,
            "В образце нужен тот же загруженный тип из ревизии проекта того же выпуска Revit.");
  EXPECT_FALSE(c.app.placement.instance_sample);

  // A file that is no Revit document: the reader's own text.
  const fs::path damaged = fs::temp_directory_path() / "dorvek_sample_damaged.rvt";
  std::ofstream(damaged, std::ios::binary) << "not a compound document";
  ASSERT_NO_FATAL_FAILURE(c.click_picking(damaged));
  fs::remove(damaged);
  ASSERT_TRUE(c.app.error_notice);
  EXPECT_FALSE(c.app.error_notice->detail.empty());
  EXPECT_FALSE(c.app.placement.instance_sample);
  EXPECT_EQ(c.app.placement.native_type, c.type);
  EXPECT_TRUE(c.app.placement.needs_sample);

  // The project itself is a revision with the type on the level.
  ASSERT_NO_FATAL_FAILURE(c.click_picking(quelmar::corpus::corpus_file(kProject)));
  EXPECT_FALSE(c.app.error_notice) << c.app.error_notice->detail;
  EXPECT_EQ(c.app.status,
            "Укажите точку на плане и сохраните отдельный RVT с нативным экземпляром.");
  ASSERT_TRUE(c.app.placement.instance_sample);
  const InstanceSample& sample = *c.app.placement.instance_sample;
  EXPECT_EQ(sample.type_id, c.type);
  EXPECT_EQ(sample.name, std::string(kProject));
  EXPECT_FALSE(sample.bytes.span().empty());
  EXPECT_TRUE(sample.by_level.contains(c.app.model->levels[c.level].id));

  // Placing it would write another file's records into this one: refused,
  // and the model is as it was.
  c.app.place_component_click(c.level, {1000, 1000});
  EXPECT_FALSE(c.app.file_job) << "a second pick with a sample kept";
  EXPECT_EQ(c.app.status, "Экземпляр из образца «" + std::string(kProject) +
                              "» не размещён: запись экземпляра из другого файла в этот проект в "
                              "этой сборке недоступна.");
  EXPECT_EQ(c.app.model->revision, revision);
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
  app.placement.native_type = 70;
  app.placement.needs_sample = true;
  EXPECT_EQ(app.adopt_instance_sample({}, "a.rvt", 71, unreadable), waiting) << "another type";
  app.placement.needs_sample = false;
  EXPECT_EQ(app.adopt_instance_sample({}, "a.rvt", 70, unreadable), waiting) << "needs none";
  app.placement.needs_sample = true;
  EXPECT_EQ(app.adopt_instance_sample({}, "a.rvt", 70, unreadable), "повреждён");
  EXPECT_FALSE(app.placement.instance_sample);
  EXPECT_EQ(app.placement.native_type, 70);
  EXPECT_TRUE(app.placement.needs_sample);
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
  app.placement.native_type = 70;
  app.placement.needs_sample = true;
  app.open_view(ViewRef::default_3d());
  EXPECT_EQ(app.adopt_instance_sample({}, "b.rvt", 70, read), "Нет уровня плана.");
  app.open_view(ViewRef::floor_plan(0));
  EXPECT_EQ(app.adopt_instance_sample({}, "b.rvt", 70, read),
            "В образце нет свободно размещённого экземпляра выбранного типа на этом уровне.");
  EXPECT_FALSE(app.placement.instance_sample);
  app.open_view(ViewRef::floor_plan(1));
  const quelmar::SharedBytes bytes(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(app.adopt_instance_sample(bytes, "b.rvt", 70, read), std::nullopt);
  ASSERT_TRUE(app.placement.instance_sample);
  EXPECT_EQ(app.placement.instance_sample->by_level.at(second),
            (SampleInstance{500, {3, 4, 0, 0}}));
  EXPECT_FALSE(app.placement.instance_sample->by_level.contains(first));
  EXPECT_EQ(app.placement.instance_sample->bytes.span().size(), 3u);
  EXPECT_EQ(app.status, "Укажите точку на плане и сохраните отдельный RVT с нативным экземпляром.");
}

}  // namespace
}  // namespace dorvek
