#include "src/model/load_job.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/container/progress.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model_build.hpp"
#include "src/model/model_record_codecs.hpp"
#include "src/model/project_data/editor_state_fingerprint.hpp"
#include "src/model/sections/section_stream.hpp"
#include "src/model/sections/working_levels_section.hpp"

namespace dorvek {
namespace {

using namespace std::chrono_literals;

// A folder of its own per test program run, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("dorvek_load_job_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path file(const std::string& name,
                             const std::vector<std::uint8_t>& bytes) const {
    const auto p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

LoadResult load_now(const std::filesystem::path& path) {
  LoadProgress progress;
  return load_model_file(progress, path, load_display_name(path));
}

TEST(LoadBuilderChoice, FollowsTheDisplayNamesExtension) {
  struct Case {
    std::string_view name;
    LoadBuilder builder;
  };
  const Case cases[] = {
      {"MODEL.IFC", LoadBuilder::Ifc},
      {"model.ifc", LoadBuilder::Ifc},
      {"model.GLTF", LoadBuilder::Mesh},
      {"a.gltf", LoadBuilder::Mesh},
      {"b.obj", LoadBuilder::Mesh},
      {"c.StL", LoadBuilder::Mesh},
      {"d.glb", LoadBuilder::Mesh},
      {"x.rv", LoadBuilder::Revit},
      {"ab", LoadBuilder::Revit},
      {"", LoadBuilder::Revit},
      {".ifc", LoadBuilder::Ifc},
      {"house.rvt", LoadBuilder::Revit},
      {"family.RFA", LoadBuilder::Revit},
      // Non-ASCII capitals are not folded: "ＩＦＣ" stays the Revit path.
      {"план.ＩＦＣ", LoadBuilder::Revit},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_load_builder(c.name), c.builder) << c.name;
}

TEST(LoadDisplayName, IsTheLastComponentAsValidText) {
  EXPECT_EQ(load_display_name("/a/b/дом.rvt"), "дом.rvt");
  EXPECT_EQ(load_display_name("/a/b/"), "");
  EXPECT_EQ(load_display_name(std::string("/x/bad\xff.rvt")), "bad\xef\xbf\xbd.rvt");
}

TEST(DocumentKind, ComesFromTheExtensionWithoutCase) {
  EXPECT_EQ(document_kind_of("a/B.RFT"), "rft");
  EXPECT_EQ(document_kind_of("x.rvt"), "rvt");
  EXPECT_EQ(document_kind_of("x.rte"), "rte");
  EXPECT_EQ(document_kind_of("x.ifc"), std::nullopt);
  EXPECT_EQ(document_kind_of(".rvt"), std::nullopt);
  EXPECT_EQ(document_kind_of("rvt"), std::nullopt);
}

// Bad input gives one clear error text, never a crash or a model.
TEST(LoadModelFile, RefusesWhatIsNotARevitFileWithAClearText) {
  set_current_language(Language::Russian);
  const ScratchDir dir;
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  struct Case {
    std::filesystem::path path;
    std::string expected;
  };
  const Case cases[] = {
      {dir.path() / "missing.rvt", "No such file or directory"},
      {dir.path(), "Is a directory"},
      {dir.file("empty.rvt", {}), ""},
      {dir.file("picture.png", png), ""},
      {dir.file("picture.rvt", png), ""},
  };
  for (const Case& c : cases) {
    const LoadResult result = load_now(c.path);
    ASSERT_FALSE(result) << c.path;
    EXPECT_FALSE(result.error().empty()) << c.path;
    std::printf("%s: %s\n", c.path.filename().c_str(), result.error().c_str());
    if (!c.expected.empty()) {
      EXPECT_EQ(result.error(), c.expected) << c.path;
    }
  }
}

TEST(LoadModelFile, RefusesAFileBeyondTwoGibibytesBeforeReadingIt) {
  set_current_language(Language::Russian);
  const ScratchDir dir;
  const auto path = dir.path() / "huge.rvt";
  { std::ofstream touch(path, std::ios::binary); }
  // Sparse: no disk space and nothing read.
  std::filesystem::resize_file(path, kMaxModelFileBytes + 1);
  LoadProgress progress;
  const auto start = std::chrono::steady_clock::now();
  const LoadResult result = load_model_file(progress, path, "huge.rvt");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Превышен допустимый размер RVT.");
  EXPECT_EQ(progress.get(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(LoadModelFile, ReportsTruncatedAndDamagedRevitFilesAsErrors) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  const auto bytes =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt"));
  ASSERT_FALSE(bytes.empty());
  const ScratchDir dir;
  std::vector<std::uint8_t> half(bytes.begin(), bytes.begin() + bytes.size() / 2);
  std::vector<std::uint8_t> header_only(bytes.begin(), bytes.begin() + 512);
  std::vector<std::uint8_t> scrambled = bytes;
  for (std::size_t i = 512; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5a;
  for (const auto& [name, content] :
       {std::pair{"half.rvt", half}, std::pair{"header.rvt", header_only},
        std::pair{"scrambled.rvt", scrambled}}) {
    const LoadResult result = load_now(dir.file(name, content));
    if (result) continue;  // a damage the readers can step over still gives a model
    EXPECT_FALSE(result.error().empty()) << name;
  }
}

TEST(LoadModelFile, ReadingReportsProgressUpToTenAndBuildingOnwards) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::uint8_t> seen;
  // The job's own sink goes in front of this one and this one comes back.
  const auto previous = quelmar::swap_progress_sink([&seen](std::uint8_t p) { seen.push_back(p); });
  LoadProgress progress;
  const auto path = quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt");
  const LoadResult result = load_model_file(progress, path, "2026_empty_doc_2026.rvt");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(progress.get(), 96);
  EXPECT_TRUE(seen.empty()) << "the outer sink saw the job's reports";
  quelmar::report_progress(5);
  EXPECT_EQ(seen, std::vector<std::uint8_t>{5});
  quelmar::set_progress_sink(quelmar::ProgressState{});
  (void)previous;
}

// The finish a window gives the load (its plan lines and scene, seconds on a
// large project) runs with the bar at its last stage, not where the read
// left it.
TEST(LoadModelFile, TheFinishRunsWithTheBarAtTheLastStage) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  const auto path = quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt");
  LoadProgress progress;
  int woken = 0;
  std::optional<std::uint8_t> during;
  const LoadResult result = run_model_load(
      progress, path, "2026_empty_doc_2026.rvt", {}, [&woken] { ++woken; },
      [&](LoadedModel&) {
        during = progress.get();
        EXPECT_GT(woken, 0);
      });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(during, kFinishingPercent);
  LoadProgress unfinished;
  ASSERT_TRUE(run_model_load(unfinished, path, "2026_empty_doc_2026.rvt", {}, {}, {}));
  EXPECT_EQ(unfinished.get(), 96) << "without a finish the bar stays where the build left it";
}

TEST(ModelLoadJob, SendsOneMessageWithTheModelAndItsPath) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  const auto path = quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt");
  ModelLoader loader;
  loader.start(path);
  EXPECT_TRUE(loader.busy());
  EXPECT_EQ(loader.display_name(), "2026_empty_doc_2026.rvt");
  auto message = loader.wait_for(60s);
  ASSERT_TRUE(message);
  ASSERT_TRUE(*message) << message->error();
  EXPECT_EQ((*message)->model.path, path);
  EXPECT_EQ((*message)->model.document_kind, "rvt");
  EXPECT_FALSE(loader.busy());
  EXPECT_FALSE(loader.poll());
}

// An IFC or mesh file opened as a project: a new model of its storeys and
// elements, with no path of its own (a save asks where to write instead of
// writing Revit bytes over the file it came from); a bad one is refused
// with the file's name and the reason.
TEST(ModelLoadJob, IfcAndMeshFilesOpenAsNewProjects) {
  set_current_language(Language::Russian);
  const ScratchDir dir;
  const std::string obj =
      "v 0 0 0\nv 1000 0 0\nv 0 1000 0\nv 0 0 1000\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
  const auto mesh_path = dir.file("Part.OBJ", {obj.begin(), obj.end()});
  ModelLoader loader;
  loader.start(mesh_path);
  auto mesh = loader.wait_for(60s);
  ASSERT_TRUE(mesh && *mesh) << (mesh ? mesh->error() : "no message");
  EXPECT_FALSE((*mesh)->model.path);
  EXPECT_EQ((*mesh)->model.name, "Part");
  ASSERT_EQ((*mesh)->model.levels.size(), 1u);
  EXPECT_EQ((*mesh)->model.custom_elements.size(), 1u);
  // A new project keeps its name through an edit and its undo: the title
  // bar and the save dialog show it.
  Model& part = (*mesh)->model;
  ASSERT_TRUE(part.apply_edit(edit::Move{part.custom_elements.front().element.id, 1, 0, 0}));
  part.undo();
  EXPECT_EQ(part.name, "Part");

  const std::string junk = "ISO-10303-21;\nnot a step file";
  const auto bad = load_now(dir.file("broken.ifc", {junk.begin(), junk.end()}));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Файл «broken.ifc»: ")) << bad.error();
  const auto bad_mesh = load_now(dir.file("empty.stl", {}));
  ASSERT_FALSE(bad_mesh);
  EXPECT_EQ(bad_mesh.error(), "Файл «empty.stl»: Файл не похож на STL.");

  const auto ifc = quelmar::corpus::ifc_paths();
  const auto house = std::find_if(ifc.begin(), ifc.end(), [](const std::filesystem::path& p) {
    return p.filename() == "AC20-FZK-Haus.ifc";
  });
  if (house == ifc.end()) GTEST_SKIP() << "no IFC corpus";
  const auto opened = load_now(*house);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_FALSE(opened->model.path);
  EXPECT_EQ(opened->model.name, "AC20-FZK-Haus");
  // Its two storeys, and an element for each product with geometry.
  EXPECT_EQ(opened->model.levels.size(), 2u);
  EXPECT_GT(opened->model.custom_elements.size(), 80u);
}

TEST(ModelLoadJob, AFailureArrivesAsTheOneMessage) {
  ModelLoader loader;
  loader.start("/nonexistent/folder/model.rvt");
  auto message = loader.wait_for(10s);
  ASSERT_TRUE(message);
  ASSERT_FALSE(*message);
  EXPECT_EQ(message->error(), "No such file or directory");
}

// What is no Revit document reaches the window as the job's one message, a
// clear error, and the job is over: a missing file, a folder, an empty file,
// a picture under a Revit name, and sparse files of 2 GiB and more (neither
// read through nor held: the reading stops before its first tenth).
TEST(ModelLoadJob, BadInputArrivesAsOneClearError) {
  set_current_language(Language::English);
  const ScratchDir dir;
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  const auto sparse = [&](const char* name, std::uint64_t size) {
    const auto path = dir.path() / name;
    { std::ofstream touch(path, std::ios::binary); }
    std::filesystem::resize_file(path, size);
    return path;
  };
  const std::string not_revit = "Not a Revit file (magic bytes did not match CFB/OLE)";
  struct Case {
    std::filesystem::path path;
    std::string expected;
  };
  const Case cases[] = {
      {dir.path() / "missing.rvt", "No such file or directory"},
      {dir.path(), "Is a directory"},
      {dir.file("empty.rvt", {}), ""},
      {dir.file("picture.rvt", png), not_revit},
      {sparse("zeros.rvt", kMaxModelFileBytes), not_revit},
      {sparse("huge.rvt", kMaxModelFileBytes + 1), "The RVT file exceeds the allowed size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    ModelLoader loader;
    loader.start(c.path);
    auto message = loader.wait_for(60s);
    ASSERT_TRUE(message) << "no message";
    ASSERT_FALSE(*message);
    EXPECT_FALSE(message->error().empty());
    if (!c.expected.empty()) {
      EXPECT_EQ(message->error(), c.expected);
    }
    EXPECT_FALSE(loader.busy());
    EXPECT_FALSE(loader.wait_for(50ms)) << "a second message";
  }
  // Read directly, the sparse file at the limit shows how far the reading got.
  LoadProgress progress;
  const LoadResult zeros = load_model_file(progress, dir.path() / "zeros.rvt", "zeros.rvt");
  ASSERT_FALSE(zeros);
  EXPECT_EQ(progress.get(), 0) << "the reading went past its first chunk";
}

// A superseded job stops and its message never arrives; only the newest
// request's message does.
TEST(ModelLoadJob, ANewRequestStopsTheOneBefore) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  const auto first = quelmar::corpus::corpus_file("2022_RoomsAndExits.rvt");
  const auto second = quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt");
  ModelLoader loader;
  loader.start(first);
  loader.start(second);
  auto message = loader.wait_for(60s);
  ASSERT_TRUE(message);
  ASSERT_TRUE(*message) << message->error();
  EXPECT_EQ((*message)->model.path, second);

  // A stopped job gives up with the cancelled text when asked directly.
  std::stop_source stop;
  stop.request_stop();
  LoadProgress progress;
  const LoadResult stopped = load_model_file(progress, first, "x.rvt", stop.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), cancelled_load_text());
}

// A window that draws only when woken still sees the load through: the job
// wakes it as its percentage moves and once more after its message is ready.
TEST(ModelLoadJob, WakesTheWindowAsItProgressesAndWhenItsMessageIsReady) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  // Shared with the job's thread, which may still be waking after the test
  // took the message.
  struct Wakes {
    std::mutex mutex;
    std::condition_variable woken;
    int count = 0;
  };
  const auto wakes = std::make_shared<Wakes>();
  ModelLoader loader;
  LoadHooks hooks;
  hooks.wake = [wakes] {
    const std::lock_guard lock(wakes->mutex);
    ++wakes->count;
    wakes->woken.notify_all();
  };
  loader.start(quelmar::corpus::corpus_file("2022_RoomsAndExits.rvt"), std::move(hooks));
  int seen = 0;
  std::optional<LoadResult> message;
  while (!message) {
    std::unique_lock lock(wakes->mutex);
    ASSERT_TRUE(wakes->woken.wait_for(lock, 120s, [&] { return wakes->count > seen; }))
        << "no wake-up after " << seen << " (the message was never announced)";
    seen = wakes->count;
    lock.unlock();
    message = loader.poll();
  }
  ASSERT_TRUE(*message) << message->error();
  // Reading, the build stages and the message: several frames, never one
  // per progress report (readers repeat a percentage many times).
  EXPECT_GE(seen, 4);
  EXPECT_LE(seen, 102);
}

// The stop request is looked at while the file is read (between chunks) and
// while the model is built (between stages): a load stopped in either gives
// up with the cancelled text and never reaches the end.
TEST(LoadModelFile, AStopRequestEndsTheLoadAtTheNextChunkOrStage) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::Russian);
  const ScratchDir dir;
  // Five chunks of bytes that begin as a compound file (so the reading goes
  // on past the first chunk) but are no Revit file: a load that went on
  // would end in the format error instead.
  std::vector<std::uint8_t> junk_bytes(5 * kLoadChunkBytes, 0x5a);
  const std::uint8_t compound_signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(compound_signature), std::end(compound_signature), junk_bytes.begin());
  const auto junk = dir.file("junk.rvt", junk_bytes);
  struct Case {
    std::filesystem::path path;
    std::uint8_t stop_at;  // the first percentage that asks to stop
  };
  for (const Case& c :
       {Case{junk, 2}, Case{quelmar::corpus::corpus_file("2022_RoomsAndExits.rvt"), 12}}) {
    SCOPED_TRACE(c.path.filename().string());
    LoadProgress progress;
    std::stop_source stop;
    const std::function<void()> on_progress = [&] {
      if (progress.get() >= c.stop_at) stop.request_stop();
    };
    const LoadResult result =
        load_model_file(progress, c.path, load_display_name(c.path), stop.get_token(), on_progress);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), cancelled_load_text());
    EXPECT_LT(progress.get(), 100);
  }
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// A file that gives more bytes than its length said (a /proc file says 0)
// is refused as a file that changed while it was read.
TEST(LoadModelFile, RefusesAFileThatGrowsWhileItIsRead) {
  set_current_language(Language::Russian);
  const LoadResult result = load_now("/proc/self/status");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Размер файла изменился во время чтения.");
}

TEST(LoadModelFile, ReportsTheBuildStagesInRisingOrder) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::uint8_t> seen;
  const auto previous = quelmar::swap_progress_sink([&seen](std::uint8_t p) { seen.push_back(p); });
  const auto built = Model::from_rvt_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt")),
      "2026_empty_doc_2026.rvt");
  quelmar::set_progress_sink(quelmar::ProgressState{});
  (void)previous;
  ASSERT_TRUE(built) << built.error();
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a value reported twice";
  // 82 ends the stages after the walk, 90 and 93 stand on either side of
  // the elements' build: on a large project each is seconds of work.
  for (std::uint8_t stage : {12, 82, 84, 89, 90, 93, 94, 96})
    EXPECT_NE(std::find(seen.begin(), seen.end(), stage), seen.end()) << int(stage);
  const Model& m = built->first;
  EXPECT_EQ(m.revision, 1u);
  EXPECT_EQ(m.saved_revision, 1u);
  EXPECT_EQ(m.next_temp, -1);
  EXPECT_EQ(m.next_custom, -1'000'000'000'000);
  EXPECT_TRUE(m.journal.empty() && m.undone.empty());
  EXPECT_EQ(m.rvt_version, 2026u);
  EXPECT_EQ(m.unit, LengthUnit::Mm);
  EXPECT_FALSE(m.source.empty());
  EXPECT_FALSE(m.path) << "the job, not the build, sets the path";
  // The editor-state fingerprint takes the model as it is.
  const auto fingerprint = fingerprint_editor_state(m);
  ASSERT_TRUE(fingerprint) << fingerprint.error();
  const auto again = Model::from_rvt_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt")),
      "2026_empty_doc_2026.rvt");
  ASSERT_TRUE(again);
  EXPECT_EQ(*fingerprint_editor_state(again->first), *fingerprint);
  EXPECT_FALSE(again->first.document_identity == m.document_identity);
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// A damaged working-level section does not make the file unopenable: the
// model opens without the working levels and says why; a valid one adds
// its levels after the native ones.
TEST(ModelBuild, OpensWithoutADamagedWorkingLevelSectionAndSaysWhy) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::Russian);
  const quelmar::SharedBytes original(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2026_empty_doc_2026.rvt")));
  auto with_section = [&](std::string text) {
    const auto written =
        write_section(original, SectionChange{kWorkingLevelsStream, std::move(text),
                                              kMaxWorkingLevelsSectionBytes,
                                              [](std::span<const std::uint8_t>) { return true; }});
    EXPECT_TRUE(written) << written.error();
    return written->bytes;
  };
  const auto damaged =
      Model::from_rvt_source(with_section(R"({"version":2,"levels":[]})"), "damaged.rvt", true);
  ASSERT_TRUE(damaged) << damaged.error();
  EXPECT_TRUE(std::none_of(damaged->first.levels.begin(), damaged->first.levels.end(),
                           [](const Level& l) { return l.id < 0; }));
  ASSERT_FALSE(damaged->first.read_problems.empty());
  EXPECT_EQ(damaged->first.read_problems.back(),
            "Повреждён или не поддерживается раздел уровней DOR.VEK.");

  const auto good = Model::from_rvt_source(
      with_section(R"({"version":1,"levels":[{"id":-80000001,"name":"Этаж 2","elevation":9.84}]})"),
      "good.rvt", true);
  ASSERT_TRUE(good) << good.error();
  ASSERT_FALSE(good->first.levels.empty());
  EXPECT_EQ(good->first.levels.back(), (Level{-80000001, "Этаж 2", 9.84}));
  EXPECT_EQ(good->first.source_editor_levels, (std::vector<Level>{{-80000001, "Этаж 2", 9.84}}));
  EXPECT_GE(good->first.levels.size(), 2u) << "native levels come first";
}

}  // namespace
}  // namespace dorvek
