// The window's exports: the save dialog and the writing run on the export
// job, the files are read back by readers nobody here wrote (python3's csv
// and json, and a plain OBJ parse), refusals leave nothing behind, and the
// File menu's commands reach the job and report in the status line.

#include "src/app/application/export_job.hpp"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/view_exports.hpp"
#include "src/app/jobs/poll_until_collected.hpp"
#include "src/export/schedules/schedule_csv.hpp"
#include "src/export/schedules/schedule_table.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// Whether an IFC text holds "nan" or "inf" in any case, signed or not, where a
// value starts: after "(" or ",".
bool writes_a_non_finite_value(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '(' && text[at] != ',') continue;
    std::size_t from = at + 1;
    if (from < text.size() && text[from] == '-') ++from;
    std::string word;
    for (std::size_t k = from; k < text.size() && k < from + 3; ++k)
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
    if (word == "nan" || word == "inf") return true;
  }
  return false;
}

namespace fs = std::filesystem;

struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("dorvek_export_job_test_" + std::to_string(::getpid()) + "_" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

// Two elements with one triangle each; a name with the CSV separator, a
// quote and a line break, which must neither open a column nor a row.
void fill_model(Model& model) {
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.indices = {0, 1, 2};
  geometry->meshes = {mesh};
  model.catalog.geometry = geometry;
  Element wall(1234, {MeshPlacement{.mesh_index = 0}});
  wall.ifc = "IFCWALL";
  wall.name = "Стена; \"наружная\"\nсевер";
  Element door(1300,
               {MeshPlacement{.mesh_index = 0, .transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}}});
  door.ifc = "IFCDOOR";
  for (Element* e : {&wall, &door}) model.elements.emplace(e->id, *e);
}

// Reads one exported file with python3's own modules; prints what is wrong
// and exits 1. Expects the element ids 1234 and 1300 and two triangles.
constexpr std::string_view kReader = R"PY(
import csv, io, json, struct, sys
kind, path = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
def fail(why):
    print(why); sys.exit(1)
if kind == 'csv':
    rows = list(csv.reader(io.StringIO(data.decode('utf-8-sig'), newline=''), delimiter=';'))
    if rows[0][:1] != ['Id'] or len(rows[0]) != 7: fail('header %r' % rows[0])
    if sorted(r[0] for r in rows[1:]) != ['1234', '1300']: fail('ids %r' % rows)
    if any(len(r) != 7 for r in rows): fail('ragged rows %r' % rows)
    if len(rows) != 3 or 'Стена, "наружная" север' not in [r[2] for r in rows]: fail('name %r' % rows)
elif kind == 'obj':
    v = f = 0
    for line in data.decode('utf-8').splitlines():
        p = line.split()
        if p[:1] == ['v']: v += 1; [float(x) for x in p[1:4]]
        if p[:1] == ['f']:
            f += 1
            if any(not 1 <= int(i.split('/')[0]) <= v for i in p[1:]): fail('face %r' % line)
    if (v, f) != (6, 2): fail('vertices %d faces %d' % (v, f))
elif kind == 'glb':
    magic, version, length = struct.unpack_from('<4sII', data, 0)
    if magic != b'glTF' or version != 2 or length != len(data): fail('header %r' % ((magic, version, length),))
    chunk, ctype = struct.unpack_from('<I4s', data, 12)
    if ctype != b'JSON': fail('first chunk %r' % ctype)
    doc = json.loads(data[20:20 + chunk])
    if doc['asset']['version'] != '2.0' or not doc['meshes']: fail('json %r' % doc)
)PY";

// Runs the reader; empty when the file passed, else what it said.
std::string read_back(const fs::path& dir, std::string_view kind, const fs::path& file) {
  const fs::path script = dir / "reader.py";
  std::ofstream(script) << kReader;
  const fs::path said = dir / "reader.txt";
  const std::string command = "python3 '" + script.string() + "' " + std::string(kind) + " '" +
                              file.string() + "' > '" + said.string() + "' 2>&1";
  if (std::system(command.c_str()) == 0) return {};
  std::ifstream in(said);
  return std::string(std::istreambuf_iterator<char>(in), {}) + "(exit status non-zero)";
}

struct JobRun {
  ExportJobResult result;
  std::vector<HeadlessFileDialogs::Shown> shown;
};

JobRun run_job(const Model& model, ExportFormat format, std::optional<fs::path> answer) {
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  dialogs->answer_next(std::move(answer));
  auto snapshot = std::make_shared<const Model>(model);
  JobBoard board;
  std::optional<ExportJobResult> collected;
  start_export_job(board, dialogs, snapshot, format, {},
                   [&collected](ExportJobResult result) { collected = std::move(result); });
  EXPECT_TRUE(poll_until_collected(board, [&] { return collected.has_value(); }))
      << "the export job never finished";
  ExportJobResult result =
      collected.value_or(ExportJobResult{ExportJobResult::Outcome::Failed, {}, 0, "timeout", {}});
  return {std::move(result), dialogs->shown()};
}

TEST(ExportJobTest, EachWrittenFormatIsReadBackByAnOutsideReader) {
  set_current_language(Language::Russian);
  if (std::system("python3 -c '' > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  TempDir dir;
  Model model;
  model.name = "house.rvt";
  fill_model(model);
  for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Obj, ExportFormat::Glb}) {
    const std::string extension(commands::export_format_extension(format));
    // A name confirmed without an extension gets the format's.
    const JobRun run = run_job(model, format, dir.path / ("out_" + extension));
    const fs::path expected = dir.path / ("out_" + extension + "." + extension);
    ASSERT_EQ(run.result.outcome, ExportJobResult::Outcome::Written) << run.result.detail;
    EXPECT_EQ(run.result.path, expected);
    EXPECT_EQ(run.result.bytes, fs::file_size(expected));
    ASSERT_EQ(run.shown.size(), 1u);
    EXPECT_TRUE(run.shown[0].save);
    ASSERT_EQ(run.shown[0].request.filters.size(), 1u);
    EXPECT_EQ(run.shown[0].request.filters[0].extensions, std::vector<std::string>{extension});
    EXPECT_EQ(read_back(dir.path, extension, expected), "") << extension;
  }
}

TEST(ExportJobTest, CancelsAndRefusalsLeaveNothingBehind) {
  set_current_language(Language::Russian);
  TempDir dir;
  Model model;
  model.name = "house";
  model.path = dir.path / "house.rvt";
  std::ofstream(*model.path) << "document";
  fill_model(model);

  const JobRun cancelled = run_job(model, ExportFormat::Csv, std::nullopt);
  EXPECT_EQ(cancelled.result.outcome, ExportJobResult::Outcome::Cancelled);
  // A Revit document as the destination, the open model's own file, and a
  // format without a writer are each refused with the reason.
  struct Case {
    ExportFormat format;
    fs::path path;
  } cases[] = {{ExportFormat::Csv, dir.path / "other.rfa"},
               {ExportFormat::Glb, *model.path},
               {ExportFormat::Ifc, dir.path / "other.rvt"},
               {ExportFormat::Ifc, *model.path},
               {ExportFormat::Pdf, dir.path / "sheet.pdf"}};
  // A folder and a link in the way are refused too; the link's file keeps
  // its bytes.
  fs::create_directory(dir.path / "folder.glb");
  fs::create_directory(dir.path / "folder.ifc");
  std::ofstream(dir.path / "kept.stl") << "kept";
  fs::create_symlink(dir.path / "kept.stl", dir.path / "link.stl");
  fs::create_symlink(dir.path / "kept.stl", dir.path / "link.ifc");
  for (const auto& [format, path] : {std::pair{ExportFormat::Glb, dir.path / "folder.glb"},
                                     std::pair{ExportFormat::Stl, dir.path / "link.stl"},
                                     std::pair{ExportFormat::Ifc, dir.path / "folder.ifc"},
                                     std::pair{ExportFormat::Ifc, dir.path / "link.ifc"}}) {
    const ExportJobResult result = export_model_file(model, format, path);
    EXPECT_EQ(result.outcome, ExportJobResult::Outcome::Failed) << path;
    EXPECT_FALSE(result.detail.empty()) << path;
  }
  EXPECT_TRUE(fs::is_directory(dir.path / "folder.glb"));
  EXPECT_TRUE(fs::is_directory(dir.path / "folder.ifc"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.stl"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.ifc"));
  {
    std::ifstream kept(dir.path / "kept.stl");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
  }
  fs::remove(dir.path / "link.stl");
  fs::remove(dir.path / "link.ifc");
  fs::remove(dir.path / "kept.stl");
  fs::remove(dir.path / "folder.glb");
  fs::remove(dir.path / "folder.ifc");
  for (const Case& c : cases) {
    const ExportJobResult result = export_model_file(model, c.format, c.path);
    EXPECT_EQ(result.outcome, ExportJobResult::Outcome::Failed) << c.path;
    EXPECT_FALSE(result.detail.empty()) << c.path;
  }
  EXPECT_EQ(export_model_file(model, ExportFormat::Pdf, dir.path / "sheet.pdf").detail,
            "Экспорт в pdf пока недоступен: в этой сборке DORVEK ещё нет модуля записи этого "
            "формата.");
  std::ifstream in(*model.path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "document");
  // Only the open model's file is in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// An IFC export over an older one keeps it as the backup and writes a
// whole STEP file; every destination the guarded write refuses is refused
// with its own text and leaves what was there as it was.
TEST(ExportJobTest, AnIfcExportKeepsTheOldFileAndIsRefusedWithTheGuardedWritesTexts) {
  set_current_language(Language::English);
  TempDir dir;
  Model model;
  model.name = "house";
  model.path = dir.path / "house.rvt";
  std::ofstream(*model.path) << "document";
  fill_model(model);
  const auto text_of = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  std::ofstream(dir.path / "out.ifc") << "old export";
  const ExportJobResult written = export_model_file(model, ExportFormat::Ifc, dir.path / "out.ifc");
  ASSERT_EQ(written.outcome, ExportJobResult::Outcome::Written) << written.detail;
  const std::string file = text_of(dir.path / "out.ifc");
  EXPECT_TRUE(file.starts_with("ISO-10303-21;")) << file.substr(0, 40);
  EXPECT_TRUE(file.ends_with("END-ISO-10303-21;\n"));
  EXPECT_EQ(text_of(dir.path / "out.backup.ifc"), "old export");

  fs::create_directory(dir.path / "folder.ifc");
  std::ofstream(dir.path / "kept.txt") << "kept";
  fs::create_symlink(dir.path / "kept.txt", dir.path / "link.ifc");
  std::ofstream(dir.path / "other.rvt") << "other document";
  const std::string not_a_file =
      "Choose another destination. The path names a symbolic link or something that is not a "
      "regular file.";
  struct Case {
    fs::path path;
    std::string refusal;
  };
  const Case cases[] = {
      {dir.path / "folder.ifc", not_a_file},
      {dir.path / "link.ifc", not_a_file},
      {dir.path / "other.rvt",
       "Choose an export destination outside the native Revit document formats."},
      {*model.path, "Choose an export destination outside the native Revit document formats."},
      {dir.path / "." / "house.rvt",
       "Choose an export destination outside the native Revit document formats."},
  };
  for (const Case& c : cases) {
    const ExportJobResult result = export_model_file(model, ExportFormat::Ifc, c.path);
    EXPECT_EQ(result.outcome, ExportJobResult::Outcome::Failed) << c.path;
    EXPECT_NE(result.detail.find(c.refusal), std::string::npos) << c.path << ": " << result.detail;
  }
  EXPECT_TRUE(fs::is_directory(dir.path / "folder.ifc"));
  EXPECT_TRUE(fs::is_empty(dir.path / "folder.ifc"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.ifc"));
  EXPECT_EQ(text_of(dir.path / "kept.txt"), "kept");
  EXPECT_EQ(text_of(dir.path / "other.rvt"), "other document");
  EXPECT_EQ(text_of(*model.path), "document");
  EXPECT_EQ(text_of(dir.path / "out.ifc"), file);
  set_current_language(Language::Russian);
}

// What the IFC writer cannot write soundly is left out, and the export says
// so beside its success instead of handing over a file that looks whole.
TEST(ExportJobTest, AnIfcExportNamesWhatItLeftOut) {
  set_current_language(Language::English);
  TempDir dir;
  Model model;
  model.name = "house";
  fill_model(model);
  const ExportJobResult whole = export_model_file(model, ExportFormat::Ifc, dir.path / "a.ifc");
  ASSERT_EQ(whole.outcome, ExportJobResult::Outcome::Written) << whole.detail;
  EXPECT_EQ(whole.left_out, "");

  auto geometry = std::make_shared<quelmar::ModelGeometry>(*model.catalog.geometry);
  quelmar::GeometryMesh broken;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  broken.positions = {0, 0, 0, nan, 0, 0, 0, 1, 0};
  broken.indices = {0, 1, 2};
  geometry->meshes.push_back(broken);
  model.catalog.geometry = geometry;
  Element slab(1400, {MeshPlacement{.mesh_index = 1}});
  slab.ifc = "IFCSLAB";
  model.elements.emplace(slab.id, slab);
  const ExportJobResult part = export_model_file(model, ExportFormat::Ifc, dir.path / "b.ifc");
  ASSERT_EQ(part.outcome, ExportJobResult::Outcome::Written) << part.detail;
  EXPECT_TRUE(part.left_out.starts_with("Left out of the IFC file: ")) << part.left_out;
  EXPECT_NE(part.left_out.find("non-finite coordinates: "), std::string::npos) << part.left_out;
  std::ifstream in(dir.path / "b.ifc", std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  // A GlobalId may spell "nan"; a value may not.
  ASSERT_TRUE(writes_a_non_finite_value("#5=IFCCARTESIANPOINT((0.,-NaN,1.));"));
  ASSERT_FALSE(writes_a_non_finite_value("#6=IFCWALL('2nanX',$,'Infill');"));
  EXPECT_FALSE(writes_a_non_finite_value(text));
  App app = App::create({}, std::nullopt, false, dir.path);
  report_export(app, part);
  EXPECT_TRUE(app.status.starts_with("Export written: ")) << app.status;
  EXPECT_TRUE(app.status.ends_with(" " + part.left_out)) << app.status;
  // The mesh files leave out the same triangle and say so too.
  for (const auto& [format, name] : {std::pair{ExportFormat::Glb, "b.glb"},
                                     {ExportFormat::Gltf, "b.gltf"},
                                     {ExportFormat::Stl, "b.stl"},
                                     {ExportFormat::Obj, "b.obj"}}) {
    const ExportJobResult mesh = export_model_file(model, format, dir.path / name);
    ASSERT_EQ(mesh.outcome, ExportJobResult::Outcome::Written) << name << ": " << mesh.detail;
    EXPECT_EQ(mesh.left_out, "Triangles left out of the file: 1 with non-finite coordinates.")
        << name;
  }
  set_current_language(Language::Russian);
}

TEST(ExportJobTest, TheSnapshotKeepsTheModelAsItWasAndItsHistoryInPlace) {
  Model model;
  fill_model(model);
  model.history->undo.resize(3);
  const std::shared_ptr<const Model> snapshot = export_snapshot(model);
  EXPECT_EQ(model.history->undo.size(), 3u);
  EXPECT_TRUE(snapshot->history->undo.empty());
  // An edit after the snapshot is not in what the job writes.
  model.elements.erase(1300);
  EXPECT_EQ(snapshot->elements.size(), 2u);
}

// The File menu's command through `App::execute_command`: the job runs, the
// status line says where the file went; a format without a writer says why.
TEST(ExportJobTest, TheExportCommandWritesAndReportsInTheStatusLine) {
  set_current_language(Language::Russian);
  TempDir dir;
  App app = App::create({}, std::nullopt, false, dir.path);
  app.execute_command(Command::export_to(ExportFormat::Csv));
  EXPECT_EQ(app.status, "Нет открытой модели.");
  EXPECT_FALSE(app.document.export_job);

  app.adopt_loaded_model(make_loaded_model("house", {}, 0));
  fill_model(*app.model);
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  dialogs->answer_next(dir.path / "list.csv");
  app.file_dialogs = dialogs;
  app.execute_command(Command::export_to(ExportFormat::Csv));
  ASSERT_TRUE(app.document.export_job);
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (app.document.export_job && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(app.document.export_job) << "the export never finished";
  EXPECT_FALSE(app.dialogs.error_notice);
  EXPECT_EQ(app.status,
            tr_format("Экспорт записан: {0} ({1} байт).", (dir.path / "list.csv").string(),
                      fs::file_size(dir.path / "list.csv")));

  app.execute_command(Command::export_to(ExportFormat::Pdf));
  EXPECT_EQ(app.status, "Недоступно в этой версии: экспорт ещё не встроен.");
  EXPECT_FALSE(app.document.export_job);
}

// Runs the app's one export job to its end.
void finish_export(App& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (app.document.export_job && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(app.document.export_job) << "the export never finished";
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The standalone 3D view from the File menu: the dialog suggests the model's
// name and " - 3D", the page holds the scene, the status line names the file;
// a Revit file as the destination is refused under the command's title and
// keeps its bytes.
TEST(ExportJobTest, TheStandaloneViewIsWrittenOrRefusedWithItsTitle) {
  set_current_language(Language::Russian);
  TempDir dir;
  App app = App::create({}, std::nullopt, false, dir.path);
  app.adopt_loaded_model(make_loaded_model("house", {}, 0));
  fill_model(*app.model);
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  app.file_dialogs = dialogs;
  const fs::path page = dir.path / "house - 3D.html";
  dialogs->answer_next(page);
  app.execute_command(Command::of(CommandId::ExportHtml));
  ASSERT_TRUE(app.document.export_job) << app.status;
  finish_export(app);
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_EQ(app.status, tr_format("Создан автономный 3D-вид: {0}", page.string()));
  ASSERT_FALSE(dialogs->shown().empty());
  EXPECT_TRUE(
      dialogs->shown().back().request.suggested_name.value_or("").starts_with("house - 3D"));
  const std::string html = file_text(page);
  EXPECT_NE(html.find("<script type=\"application/json\" id=\"review-data\">"), std::string::npos);
  EXPECT_EQ(html.find("<!--DORVEK_DATA-->"), std::string::npos);

  const fs::path revit = dir.path / "other.rvt";
  std::ofstream(revit) << "document";
  dialogs->answer_next(revit);
  app.execute_command(Command::of(CommandId::ExportHtml));
  finish_export(app);
  ASSERT_TRUE(app.dialogs.error_notice);
  EXPECT_EQ(app.dialogs.error_notice->title, "Не удалось создать 3D-вид");
  EXPECT_EQ(file_text(revit), "document");
}

// DXF and SVG draw the active plan or 3D view and are written like every
// export; from a schedule the command says what to open and asks for no file.
TEST(ExportJobTest, TheVectorFormatsDrawTheActivePlan) {
  set_current_language(Language::Russian);
  TempDir dir;
  App app = App::create({}, std::nullopt, false, dir.path);
  app.adopt_loaded_model(make_loaded_model("house", {{"Уровень 1", 0.0}}, 0));
  fill_model(*app.model);
  app.model->grids.push_back(GridLine{.level = 0, .a = {0, 0}, .b = {0, 6000}, .label = "А"});
  auto dialogs = std::make_shared<HeadlessFileDialogs>();
  app.file_dialogs = dialogs;
  app.open_view(ViewRef{ViewRef::Kind::CategorySchedule, 0, "Стены"});
  app.execute_command(Command::export_to(ExportFormat::Dxf));
  EXPECT_FALSE(app.document.export_job);
  EXPECT_EQ(app.status, "Откройте план, разрез, фасад или 3D-вид для векторного экспорта.");
  EXPECT_TRUE(dialogs->shown().empty());
  // CSV from the same tab writes that schedule, not the element list.
  dialogs->answer_next(dir.path / "walls.csv");
  app.execute_command(Command::export_to(ExportFormat::Csv));
  ASSERT_TRUE(app.document.export_job);
  finish_export(app);
  EXPECT_EQ(file_text(dir.path / "walls.csv"),
            write_schedule_csv(
                build_schedule(*app.model, "Стены", default_schedule_config(),
                               schedule_units_of(app.project_dialogs.project_data.units))));
  const auto elements = export_model_file(*app.model, ExportFormat::Csv, dir.path / "all.csv");
  EXPECT_NE(file_text(dir.path / "walls.csv"), file_text(dir.path / "all.csv"));

  struct Case {
    ViewRef view;
    ExportFormat format;
    const char* name;
    std::string_view starts;
  } cases[] = {{ViewRef::floor_plan(0), ExportFormat::Dxf, "plan.dxf", "0\nSECTION"},
               {ViewRef::floor_plan(0), ExportFormat::Svg, "plan.svg", "<?xml"},
               {ViewRef::default_3d(), ExportFormat::Dxf, "view.dxf", "0\nSECTION"},
               {ViewRef::default_3d(), ExportFormat::Svg, "view.svg", "<?xml"}};
  for (const Case& c : cases) {
    app.open_view(c.view);
    dialogs->answer_next(dir.path / c.name);
    app.execute_command(Command::export_to(c.format));
    ASSERT_TRUE(app.document.export_job) << c.name << ": " << app.status;
    finish_export(app);
    EXPECT_FALSE(app.dialogs.error_notice) << c.name;
    const std::string text = file_text(dir.path / c.name);
    EXPECT_TRUE(text.starts_with(c.starts)) << c.name << ": " << text.substr(0, 40);
    // The plan's grid, the 3D view's projected edges.
    const bool plan = c.view.kind == ViewRef::Kind::FloorPlan;
    EXPECT_NE(text.find(c.format == ExportFormat::Svg ? "<path"
                        : plan                        ? "GRID"
                                                      : "LINE"),
              std::string::npos)
        << c.name;
    EXPECT_TRUE(app.status.ends_with("байт).")) << app.status;
  }
  // A grid axis without finite ends is not drawn, and the status says so.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  app.model->grids.push_back(GridLine{.level = 0, .a = {nan, 0}, .b = {0, 6000}, .label = "Б"});
  app.open_view(ViewRef::floor_plan(0));
  dialogs->answer_next(dir.path / "broken.dxf");
  app.execute_command(Command::export_to(ExportFormat::Dxf));
  ASSERT_TRUE(app.document.export_job) << app.status;
  finish_export(app);
  EXPECT_TRUE(app.status.ends_with(
      "байт). Не вошли в файл элементы чертежа с нечисловыми координатами: 1."))
      << app.status;
  EXPECT_EQ(file_text(dir.path / "broken.dxf").find("nan"), std::string::npos);
}

}  // namespace
}  // namespace dorvek
