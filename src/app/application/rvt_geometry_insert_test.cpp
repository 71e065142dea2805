// Insert → "Геометрия из RVT" as the window runs it: the file picked in the
// dialog is read on the job's thread, and the window either adds one
// element per source element with triangles in one undo step, or refuses
// with its text and leaves the open model exactly as it was. Real files:
// a family and a template go in like projects when they hold triangles,
// the open project itself comes in as copies; a damaged file gives the
// reader's own error.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/file_job.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"
#include "src/model/model_test_support.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kOpen = "2019_walls-tutorial.rvt";

void poll_until(App& app, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done() && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(done()) << "the job never finished";
}

// Source elements with triangles, counted on a model read on its own.
std::size_t elements_with_triangles(const fs::path& path) {
  auto read = Model::from_rvt_source(quelmar::SharedBytes(quelmar::corpus::read_file_bytes(path)),
                                     path.filename().string(), true);
  if (!read) return 0;
  std::size_t n = 0;
  for (const auto& [id, element] : read->first.elements)
    if (!element.parts.empty())
      if (const auto mesh = native_mesh_for_element(read->first, element);
          mesh && !mesh->triangles.empty())
        ++n;
  return n;
}

struct Insert {
  App app = App::create({}, std::nullopt, false, {});
  std::shared_ptr<HeadlessFileDialogs> dialogs = std::make_shared<HeadlessFileDialogs>();
  fs::path scratch = fs::temp_directory_path() / ("dorvek_rvt_insert_" + std::to_string(getpid()));

  Insert() { fs::create_directories(scratch); }
  ~Insert() { fs::remove_all(scratch); }

  void open() {
    set_current_language(Language::Russian);
    app.file_dialogs = dialogs;
    app.start_model_load(quelmar::corpus::corpus_file(std::string(kOpen)));
    poll_until(app, [&] { return !app.document.model_load.active(); });
    ASSERT_TRUE(app.model);
  }
  // The command run with `path` as the dialog's answer, waited for.
  void insert(const fs::path& path) {
    app.dialogs.error_notice.reset();
    app.status.clear();
    dialogs->answer_next(path);
    app.execute_command(Command::of(CommandId::ImportRvtGeometry));
    ASSERT_TRUE(app.document.file_job) << "the command asked for no file: " << app.status;
    poll_until(app, [&] { return !app.document.file_job; });
  }
  fs::path damaged_copy(std::string_view name, std::size_t keep) const {
    const fs::path out = scratch / ("damaged_" + std::string(name));
    std::ifstream in(quelmar::corpus::corpus_file(std::string(name)), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.resize(std::min(bytes.size(), keep));
    std::ofstream(out, std::ios::binary) << bytes;
    return out;
  }
};

TEST(RvtGeometryInsertCorpus, RefusalsSayWhyAndLeaveTheOpenModelAsItWas) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  Insert c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  struct Case {
    const char* what;
    fs::path file;
    std::string detail;  // a text ending in ": " is followed by the reader's own
  };
  const Case cases[] = {
      {"not a compound document", c.damaged_copy(kOpen, 0),
       "Файл «damaged_2019_walls-tutorial.rvt»: "},
      {"a project cut short", c.damaged_copy("2019_LittleHouse.rvt", 200000),
       "Файл «damaged_2019_LittleHouse.rvt»: "},
      {"a template without triangles",
       quelmar::corpus::corpus_file("2023_Generic-Model-fcade222.rft"),
       "Файл «2023_Generic-Model-fcade222.rft»: В выбранном RVT нет треугольной геометрии."},
      {"an empty project", quelmar::corpus::corpus_file("2019_empty.rvt"),
       "Файл «2019_empty.rvt»: В выбранном RVT нет треугольной геометрии."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string digest = test::model_digest(*c.app.model);
    const std::uint64_t revision = c.app.model->revision;
    ASSERT_NO_FATAL_FAILURE(c.insert(k.file));
    ASSERT_TRUE(c.app.dialogs.error_notice) << c.app.status;
    EXPECT_EQ(c.app.dialogs.error_notice->title, "Операция с файлом прервана");
    const std::string& detail = c.app.dialogs.error_notice->detail;
    if (k.detail.ends_with(": "))
      EXPECT_TRUE(detail.starts_with(k.detail) && detail.size() > k.detail.size()) << detail;
    else
      EXPECT_EQ(detail, k.detail);
    EXPECT_EQ(test::model_digest(*c.app.model), digest);
    EXPECT_EQ(c.app.model->revision, revision);
  }
}

// A source whose mesh indexes past its vertices, read from a real file and
// then broken, as a damaged file the reader lets through would be: refused
// by element, nothing added.
TEST(RvtGeometryInsertCorpus, AMeshIndexPastItsVerticesNamesTheElement) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  Insert c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  const fs::path source = quelmar::corpus::corpus_file("2019_LittleHouse.rvt");
  FileJobResult picked;
  picked.outcome = FileJobResult::Outcome::Picked;
  picked.name = source.filename().string();
  picked.bytes = quelmar::SharedBytes(quelmar::corpus::read_file_bytes(source));
  prepare_picked_file(FileJobKind::ImportRvtGeometry, picked);
  ASSERT_TRUE(picked.sample_model) << picked.not_readable;
  Model broken = *picked.sample_model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*broken.catalog.geometry);
  // The element with triangles of the lowest id: its first part's mesh.
  ElementId victim = 0;
  for (const auto& [id, element] : broken.elements)
    if (!element.parts.empty() && element.parts[0].mesh_index < geometry->meshes.size() &&
        !geometry->meshes[element.parts[0].mesh_index].indices.empty()) {
      quelmar::GeometryMesh& mesh = geometry->meshes[element.parts[0].mesh_index];
      mesh.indices.edit().back() = static_cast<std::uint32_t>(mesh.positions.size() / 3 + 7);
      victim = id;
      break;
    }
  ASSERT_NE(victim, 0);
  broken.catalog.geometry = geometry;
  picked.sample_model = std::make_shared<const Model>(std::move(broken));

  const std::string digest = test::model_digest(*c.app.model);
  FileJobSpec spec;
  spec.kind = FileJobKind::ImportRvtGeometry;
  c.app.apply_picked_file(spec, std::move(picked));
  ASSERT_TRUE(c.app.dialogs.error_notice);
  EXPECT_EQ(
      c.app.dialogs.error_notice->detail,
      "Файл «2019_LittleHouse.rvt»: Повреждена сетка элемента " + std::to_string(victim) + ".");
  EXPECT_EQ(test::model_digest(*c.app.model), digest);
}

// A family goes in as a project does, and so does the open file itself:
// one new element per source element with triangles, the open model's own
// elements untouched, one undo taking all of them out again.
TEST(RvtGeometryInsertCorpus, AFamilyAndTheOpenFileItselfComeInAsCopies) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  Insert c;
  ASSERT_NO_FATAL_FAILURE(c.open());
  for (const std::string& name :
       {std::string("2020_familyDocumentTests.rfa"), std::string(kOpen)}) {
    SCOPED_TRACE(name);
    const fs::path path = quelmar::corpus::corpus_file(name);
    const std::size_t want = elements_with_triangles(path);
    ASSERT_GT(want, 0u);
    const std::string digest = test::model_digest(*c.app.model);
    const auto before = c.app.model->elements;
    ASSERT_NO_FATAL_FAILURE(c.insert(path));
    ASSERT_FALSE(c.app.dialogs.error_notice) << c.app.dialogs.error_notice->detail;
    EXPECT_EQ(c.app.status, "Из «" + name + "» добавлено элементов: " + std::to_string(want) +
                                ". Координаты внутренние, тип записи — DirectShape.");
    EXPECT_EQ(c.app.model->elements.size(), before.size() + want);
    for (const auto& [id, element] : before) {
      ASSERT_TRUE(c.app.model->elements.contains(id));
      EXPECT_EQ(c.app.model->elements.at(id).lo, element.lo);
      EXPECT_EQ(c.app.model->elements.at(id).hi, element.hi);
    }
    EXPECT_EQ(c.app.active_view(), ViewRef::default_3d());
    c.app.undo_or_redo(false);
    EXPECT_EQ(c.app.model->elements.size(), before.size());
    EXPECT_EQ(test::model_digest(*c.app.model), digest);
  }
}

}  // namespace
}  // namespace dorvek
