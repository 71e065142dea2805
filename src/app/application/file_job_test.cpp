// Files picked for imports and transfers: the dialog and the reading happen
// on the job's thread, the interface thread only applies the result.

#include "src/app/application/file_job.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/ifc_column_fixture.hpp"
#include "src/app/jobs/poll_until_collected.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"
#include "src/view3d/scene_input.hpp"

namespace dorvek {
namespace {

// A job of one kind with every other field at its default.
FileJobSpec job_spec(FileJobKind kind) {
  FileJobSpec spec;
  spec.kind = kind;
  return spec;
}

namespace fs = std::filesystem;

struct Scratch {
  fs::path path = fs::temp_directory_path() / ("dorvek_file_job_" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(path); }
  ~Scratch() { fs::remove_all(path); }
  fs::path file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
    return path / name;
  }
};

// Reads `path` as a job of a board of its own and collects its one result
// (none if it never came within a minute, or came twice).
std::optional<FileJobResult> read_as_job(const fs::path& path, FileJobSpec spec,
                                         std::function<void()> wake) {
  JobBoard board;
  std::vector<FileJobResult> collected;
  start_file_read_job(
      board, path, std::move(spec), std::move(wake),
      [&collected](FileJobResult result) { collected.push_back(std::move(result)); });
  if (!poll_until_collected(
          board, [&] { return !collected.empty(); }, std::chrono::minutes(1)))
    return std::nullopt;
  board.poll();
  EXPECT_EQ(collected.size(), 1u) << "one message only";
  return std::move(collected.front());
}

// Polls as the window does until the job slot is empty (or a minute passed).
void settle(App& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (app.document.file_job && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(app.document.file_job) << "the job never ended";
}

TEST(FileJobTest, MeshFormatsGoByTheExtensionInLowerCase) {
  std::string extension;
  EXPECT_EQ(mesh_format_of("Chair.OBJ", &extension), "obj");
  EXPECT_EQ(extension, "obj");
  EXPECT_EQ(mesh_format_of("a.b.GlTf"), "gltf");
  EXPECT_EQ(mesh_format_of("model.stl"), "stl");
  EXPECT_FALSE(mesh_format_of("model.fbx", &extension));
  EXPECT_EQ(extension, "fbx");
  EXPECT_FALSE(mesh_format_of("no_extension", &extension));
  EXPECT_EQ(extension, "");
}

// The thread reads the whole file and names it; a path that cannot be read
// gives the system's reason.
TEST(FileJobTest, TheJobReadsTheWholeFileOnItsThread) {
  const Scratch dir;
  const std::string content(3 * 1024 * 1024 + 17, 'x');
  const fs::path file = dir.file("big.dxf", content);
  // Shared with the job's thread, which wakes after the message is in place.
  const auto wakes = std::make_shared<std::atomic<int>>(0);
  std::optional<FileJobResult> result =
      read_as_job(file, job_spec(FileJobKind::ImportDxf), [wakes] { ++*wakes; });
  ASSERT_TRUE(result);
  ASSERT_EQ(result->outcome, FileJobResult::Outcome::Picked) << result->detail;
  EXPECT_EQ(result->name, "big.dxf");
  ASSERT_EQ(result->bytes.size(), content.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(result->bytes.data()), content.size()),
            content);
  for (int i = 0; i < 1000 && *wakes == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(*wakes, 1);

  std::optional<FileJobResult> failed = read_as_job(dir.path / "gone.ifc", {}, {});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->outcome, FileJobResult::Outcome::Failed);
  EXPECT_NE(failed->detail.find("No such file"), std::string::npos) << failed->detail;
}

// What the window shows for each outcome: a cancel nothing, a read failure
// and a refused follow-up their notices.
// A picked file is looked at before it is read: a sparse 2 GiB file of
// every import format is refused by its length, a FIFO and a device as no
// file, a name with a control character by its name; each at once, and
// the process's peak memory does not grow by the file.
TEST(FileJobTest, PickedFilesNoImporterTakesAreRefusedBeforeTheyAreRead) {
  set_current_language(Language::English);
  const Scratch dir;
  const auto sparse = [&](const std::string& name) {
    const fs::path path = dir.path / name;
    { std::ofstream touch(path, std::ios::binary); }
    fs::resize_file(path, std::uint64_t{2} << 30);
    return path;
  };
  const fs::path fifo = dir.path / "pipe.dxf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string reason;
  };
  std::vector<Case> cases;
  for (const char* name :
       {"zeros.ifc", "zeros.obj", "zeros.stl", "zeros.glb", "zeros.GLTF", "zeros.dxf"})
    cases.push_back({sparse(name), "The file “" + std::string(name) + "” is too large to import"});
  cases.push_back({fifo, "“pipe.dxf” is not a regular file."});
  cases.push_back({"/dev/zero", "“zero” is not a regular file."});
  cases.push_back({fs::path(dir.file("plan.dxf", "0\nEOF\n").native() + std::string("\0.ifc", 5)),
                   "The path contains the control character U+0000 (byte "});
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const long peak_before_kib = usage.ru_maxrss;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto started = std::chrono::steady_clock::now();
    const FileJobResult result = read_picked_file(c.path);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_EQ(result.outcome, FileJobResult::Outcome::Failed);
    EXPECT_TRUE(result.detail.starts_with(c.reason)) << result.detail;
  }
  ::getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss - peak_before_kib, 64 * 1024) << "KiB more at the peak";
}

TEST(FileJobTest, OutcomesOfAPickedFileInTheWindow) {
  set_current_language(Language::Russian);
  const Scratch dir;
  App app = App::create({}, std::nullopt, false, {});
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  app.file_dialogs = dialogs;

  dialogs->answer_next(std::nullopt);
  app.import_file(job_spec(FileJobKind::ImportIfc));
  settle(app);
  EXPECT_FALSE(app.dialogs.error_notice);
  EXPECT_TRUE(app.status.empty()) << app.status;
  ASSERT_EQ(dialogs->shown().size(), 1u);
  EXPECT_EQ(dialogs->shown()[0].request.filters[0].extensions, std::vector<std::string>{"ifc"});

  dialogs->answer_next(dir.path / "gone.dxf");
  app.import_file(job_spec(FileJobKind::ImportDxf));
  settle(app);
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Не удалось прочитать файл");
  app.dialogs.error_notice.reset();

  struct Case {
    FileJobKind kind;
    std::string file;
    bool with_model;
    std::string detail;
  };
  const Case cases[] = {
      {FileJobKind::ImportIfc, "a.ifc", false, "Нет открытого проекта"},
      {FileJobKind::ImportMesh, "a.obj", false, "Нет открытого проекта"},
      {FileJobKind::ImportIfc, "b.ifc", true, "Файл «b.ifc»: "},
      {FileJobKind::ImportMesh, "chair.fbx", true, "Неподдерживаемый 3D-формат: .fbx"},
      {FileJobKind::ImportMesh, "CHAIR.OBJ", true, "Файл «CHAIR.OBJ»: Файл не похож на OBJ."},
      {FileJobKind::ImportMesh, "cut.stl", true, "Файл «cut.stl»: Файл не похож на STL."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.with_model && !app.model) app.adopt_loaded_model(make_loaded_model("m", {}, 1));
    dialogs->answer_next(dir.file(c.file, "data"));
    app.import_file(job_spec(c.kind));
    settle(app);
    ASSERT_TRUE(app.dialogs.error_notice);
    EXPECT_EQ(app.dialogs.error_notice->title, "Операция с файлом прервана");
    // An IFC file that does not read says why after the file's name.
    if (c.detail.ends_with(": "))
      EXPECT_TRUE(app.dialogs.error_notice->detail.starts_with(c.detail) &&
                  app.dialogs.error_notice->detail.size() > c.detail.size())
          << app.dialogs.error_notice->detail;
    else
      EXPECT_EQ(app.dialogs.error_notice->detail, c.detail);
    app.dialogs.error_notice.reset();
  }
}

// An IFC file picked for import is read and parsed on the job's thread; the
// window only puts its storey, its element and its report into the open
// model, shows the 3D view, and one undo takes the element back out.
TEST(FileJobTest, AnIfcFileIsReadOnTheJobsThreadAndImportedIntoTheOpenModel) {
  set_current_language(Language::Russian);
  const Scratch dir;
  const std::string ifc(test::kIfcColumnFile);
  std::optional<FileJobResult> read =
      read_as_job(dir.file("column.ifc", ifc), job_spec(FileJobKind::ImportIfc), {});
  ASSERT_TRUE(read);
  ASSERT_EQ(read->outcome, FileJobResult::Outcome::Picked) << read->detail;
  ASSERT_TRUE(read->ifc) << read->not_readable;
  EXPECT_EQ(read->bytes.size(), 0u) << "the parsed file's bytes are not kept";

  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Уровень 1", 0.0}}, 1));
  app.open_view(ViewRef::floor_plan(0));
  const std::size_t elements = model_element_count(*app.model);
  app.apply_picked_file(job_spec(FileJobKind::ImportIfc), std::move(*read));
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_EQ(model_element_count(*app.model), elements + 1);
  ASSERT_EQ(app.scene->levels.size(), 2u);
  EXPECT_EQ(app.scene->levels[1].name, "Этаж 7");
  EXPECT_EQ(app.active_view(), ViewRef::default_3d());
  EXPECT_NE(app.status.find("column.ifc"), std::string::npos) << app.status;
  app.undo_or_redo(false);
  EXPECT_EQ(model_element_count(*app.model), elements);
}

// A mesh file picked for import is read on the job's thread into one
// element, which the window puts into the open model with its report; one
// undo takes it back out.
TEST(FileJobTest, AMeshFileIsReadOnTheJobsThreadAndImportedIntoTheOpenModel) {
  set_current_language(Language::Russian);
  const Scratch dir;
  const std::string obj =
      "v 0 0 0\nv 1000 0 0\nv 1000 1000 0\nv 0 1000 0\nv 0 0 1000\nv 1000 0 1000\n"
      "v 1000 1000 1000\nv 0 1000 1000\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\n"
      "f 3 4 8 7\nf 4 1 5 8\nf 1 2 99\n";
  std::optional<FileJobResult> read =
      read_as_job(dir.file("cube.obj", obj), job_spec(FileJobKind::ImportMesh), {});
  ASSERT_TRUE(read);
  ASSERT_EQ(read->outcome, FileJobResult::Outcome::Picked) << read->detail;
  ASSERT_TRUE(read->ifc) << read->not_readable;
  EXPECT_EQ(read->bytes.size(), 0u) << "the read file's bytes are not kept";

  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Уровень 1", 0.0}}, 1));
  const std::size_t elements = model_element_count(*app.model);
  app.apply_picked_file(job_spec(FileJobKind::ImportMesh), std::move(*read));
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_EQ(model_element_count(*app.model), elements + 1);
  EXPECT_EQ(app.active_view(), ViewRef::default_3d());
  EXPECT_EQ(app.status, "Импорт 3D-модели «cube.obj»: треугольников 12 · пропущено граней: 1");
  app.undo_or_redo(false);
  EXPECT_EQ(model_element_count(*app.model), elements);
}

// A DXF drawing picked for the open plan is read on the job's thread; its
// linework becomes detail lines and its texts text notes of that plan's
// level in one undo step. The command asks for a floor plan first.
TEST(FileJobTest, ADxfDrawingBecomesDetailLinesOfTheOpenPlan) {
  set_current_language(Language::Russian);
  const Scratch dir;
  const std::string dxf =
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n3000\n21\n0\n0\nLWPOLYLINE\n70\n1\n"
      "10\n0\n20\n0\n10\n1000\n20\n0\n10\n1000\n20\n1000\n0\nTEXT\n10\n500\n20\n250\n1\nA-1\n"
      "0\nPOINT\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n";
  FileJobSpec spec = job_spec(FileJobKind::ImportDxf);
  spec.level_index = 1;
  std::optional<FileJobResult> read = read_as_job(dir.file("plan.dxf", dxf), spec, {});
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->dxf) << read->not_readable;

  App app = App::create({}, std::nullopt, false, {});
  app.adopt_loaded_model(make_loaded_model("m", {{"Уровень 1", 0.0}, {"Уровень 2", 10.0}}, 1));
  app.open_view(ViewRef::default_3d());
  app.execute_command(Command::of(CommandId::ImportDxf));
  EXPECT_EQ(app.status, "Откройте план этажа, на который поместить чертёж DXF.");
  const std::size_t lines = app.model->detail_lines.size();
  const std::size_t notes = app.model->text_notes.size();
  app.apply_picked_file(spec, std::move(*read));
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  ASSERT_EQ(app.model->detail_lines.size(), lines + 4);
  EXPECT_EQ(app.model->detail_lines.back().level, 1u);
  // The plan's own detail lines, for the save to write as the file's.
  EXPECT_TRUE(app.model->session_detail_line_indices.empty());
  ASSERT_EQ(app.model->text_notes.size(), notes + 1);
  EXPECT_EQ(app.model->text_notes.back(), (TextNote{1, {500, 250}, "A-1"}));
  EXPECT_EQ(app.active_view(), ViewRef::floor_plan(1));
  EXPECT_EQ(app.status,
            "Чертёж «plan.dxf» на плане уровня «Уровень 2»: линий 4 · текстов: 1 · пропущено "
            "объектов: 1");
  app.undo_or_redo(false);
  EXPECT_EQ(app.model->detail_lines.size(), lines);
  EXPECT_EQ(app.model->text_notes.size(), notes);
}

}  // namespace
}  // namespace dorvek
