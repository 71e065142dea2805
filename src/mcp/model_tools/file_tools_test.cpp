// The file-writing side of the MCP tools on real temporary folders: path
// identity, the guarded write in both modes, and the export and save tools
// with stand-in writers.

#include "src/mcp/model_tools/file_tools.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/container/crc32.hpp"
#include "src/files/save_lock_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/mcp/model_tools/guarded_output.hpp"
#include "src/mcp/model_tools/path_checks.hpp"

namespace dorvek::mcp {
namespace {

namespace fs = std::filesystem;
using json::JsonValue;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A file that cannot be opened reads as an empty text, so a match with a non-empty text also
// proves that the file exists.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, std::string_view text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // next line of a test can read the file.
  std::ofstream(path, std::ios::binary) << text;
}

// value() throws on malformed JSON, so a mistyped argument fails the test and cannot pass for a
// refusal by the tool.
JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

// Gives each test a folder of its own and a model whose record of its file agrees with the bytes
// on disk, so a save in place starts from an unchanged file. The process id and test name in the
// folder's name keep parallel runs apart.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Many expected messages are compared in Russian, so the language is set here and not left to
    // the surroundings.
    set_current_language(Language::Russian);
    dir = fs::temp_directory_path() /
          ("dorvek_file_tools_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name, since TearDown would not
    // have run then.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // An open model read from dir/house.rvt: its baseline is the file's bytes.
    write_text(dir / "house.rvt", "baseline bytes");
    model.path = dir / "house.rvt";
    model.baseline_rvt_bytes = bytes_of("baseline bytes");
    // 14 is the length of the text "baseline bytes". The size and the checksum must both follow if
    // that text changes.
    model.saved_file = SavedFile{14, quelmar::crc32(bytes_of("baseline bytes"))};
  }
  // Runs after a failed ASSERT as well, so the folder does not outlive its test.
  void TearDown() override { fs::remove_all(dir); }
  // The result is pasted into JSON literals without escaping, so the temporary folder's path must
  // hold no quote or backslash.
  std::string at(std::string_view name) const { return (dir / name).native(); }

  fs::path dir;
  Model model;
};

TEST_F(Folder, OpenModelPathIsFoundBySpellingAndThroughLinks) {
  fs::create_symlink(dir / "house.rvt", dir / "link.rvt");
  EXPECT_TRUE(is_open_model_path(model, dir / "." / "house.rvt"));
  EXPECT_TRUE(is_open_model_path(model, dir / "link.rvt"));
  EXPECT_FALSE(is_open_model_path(model, dir / "other.rvt"));
  // A model without a path has no file of its own, so nothing matches it, not even an existing
  // file.
  EXPECT_FALSE(is_open_model_path(Model{}, dir / "house.rvt"));
  // The expected path is built from the canonical folder because the temporary folder may itself
  // be reached through a link, and new.txt does not exist yet.
  EXPECT_EQ(normalize_target_path(dir / "new.txt"), fs::canonical(dir) / "new.txt");
  // When the parent folder is missing, the path comes back as it was given.
  EXPECT_EQ(normalize_target_path(dir / "missing" / "new.txt"), dir / "missing" / "new.txt");
  EXPECT_TRUE(same_target_path(dir / "house.rvt", dir / "link.rvt"));
}

TEST_F(Folder, RvtCopiesAreNewRvtFilesOnly) {
  struct Case {
    std::string_view name;
    bool written;
  };
  // The extension is compared without regard to case and only the last one counts, so copy.RVT is
  // written and copy.rvt.bak is not. house.rvt has the right extension but is the model's own
  // file.
  const Case cases[] = {
      {"copy.RVT", true}, {"copy.rvt.bak", false}, {"copy", false}, {"house.rvt", false}};
  for (const Case& c : cases) {
    auto written = write_rvt_copy(model.path, dir / c.name, bytes_of("copy"));
    EXPECT_EQ(written.has_value(), c.written) << c.name;
  }
  EXPECT_EQ(write_rvt_copy(model.path, dir / "copy", bytes_of("x")).error(),
            "Выберите имя с расширением .rvt.");
  EXPECT_EQ(write_rvt_copy(model.path, dir / "house.rvt", bytes_of("x")).error(),
            "Выберите новое имя для копии RVT.");
  EXPECT_EQ(read_text(dir / "house.rvt"), "baseline bytes");
  EXPECT_EQ(display_file_name("/Links/site.rvt"), "site.rvt");
  // A path without a file name is shown whole, not as an empty text.
  EXPECT_EQ(display_file_name("/"), "/");
}

TEST_F(Folder, ExportsNeverLandOnRevitDocumentsOrTheOpenModel) {
  struct Case {
    std::string_view name;
    std::string_view refusal;  // empty: written
  };
  // The whole extension is compared, so rvtx is not taken for rvt. The folders of the last case do
  // not exist beforehand, so the write has to create them.
  const Case cases[] = {
      {"out.RVT", "Choose an export destination outside the native Revit document formats."},
      {"out.rfa", "Choose an export destination outside the native Revit document formats."},
      {"out.rvtx", ""},
      {".rvt", ""},  // a dot file has no extension
      {"sub/deeper/out.ifc", ""},
  };
  for (const Case& c : cases) {
    auto written = write_guarded_output(model, at(c.name), bytes_of("export"), false);
    if (c.refusal.empty()) {
      EXPECT_TRUE(written) << c.name << ": " << (written ? "" : written.error());
      EXPECT_EQ(read_text(dir / c.name), "export") << c.name;
    } else {
      // ASSERT and not EXPECT, because error() may be read only when the write has failed.
      ASSERT_FALSE(written) << c.name;
      EXPECT_EQ(written.error(), c.refusal) << c.name;
      EXPECT_FALSE(fs::exists(dir / c.name)) << c.name;
    }
  }
  // The open model's file under another spelling, and through a link with
  // an export's extension.
  fs::create_symlink(dir / "house.rvt", dir / "house-link.glb");
  EXPECT_EQ(write_guarded_output(model, at("./house-link.glb"), bytes_of("x"), false).error(),
            "Choose a different output path. The destination is the open model.");
  // The write was refused before anything went through the link into the model's file.
  EXPECT_EQ(read_text(dir / "house.rvt"), "baseline bytes");
  EXPECT_EQ(write_guarded_output(model, "", bytes_of("x"), false).error(),
            "cannot make an empty path absolute");
}

// An export used to replace an existing file silently and to write through a
// link; now the old content is kept as a backup and links, folders and
// devices are refused.
TEST_F(Folder, ExportsKeepABackupAndRefuseLinksAndNonFiles) {
  write_text(dir / "model.glb", "old export");
  ASSERT_TRUE(write_guarded_output(model, at("model.glb"), bytes_of("new export"), false));
  EXPECT_EQ(read_text(dir / "model.glb"), "new export");
  // The backup's marker goes before the extension, so the old model.glb becomes model.backup.glb
  // and keeps its type.
  EXPECT_EQ(read_text(dir / "model.backup.glb"), "old export");
  write_text(dir / "elsewhere.txt", "not ours");
  fs::create_symlink(dir / "elsewhere.txt", dir / "pointer.csv");
  fs::create_directory(dir / "folder.csv");
  for (std::string_view name : {"pointer.csv", "folder.csv"}) {
    auto written = write_guarded_output(model, at(name), bytes_of("x"), false);
    ASSERT_FALSE(written) << name;
    EXPECT_EQ(written.error(),
              "Choose another destination. The path names a symbolic link or something that is "
              "not a regular file.");
  }
  // Both ends of the link are checked: its target keeps its text, and the link has not been
  // replaced by a regular file.
  EXPECT_EQ(read_text(dir / "elsewhere.txt"), "not ours");
  EXPECT_TRUE(fs::is_symlink(dir / "pointer.csv"));
}

TEST_F(Folder, NativeSaveInPlaceChecksTheFileOnDiskAndItsLock) {
  // Unchanged on disk: saved in place, with the previous content as backup.
  ASSERT_TRUE(write_guarded_output(model, at("house.rvt"), bytes_of("saved once"), true));
  EXPECT_EQ(read_text(dir / "house.rvt"), "saved once");
  EXPECT_EQ(read_text(dir / "house.backup.rvt"), "baseline bytes");
  // Changed by someone else since: refused, the file stays as they left it.
  write_text(dir / "house.rvt", "someone else's");
  // The guarded write leaves saved_file alone, as updating it is the save tool's part. The file
  // must therefore still match the baseline here, which is also why the next step writes the
  // baseline text back.
  auto changed = write_guarded_output(model, at("house.rvt"), bytes_of("mine"), true);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error(),
            "Файл на диске был изменён. Используйте «Сохранить как…» для отдельной копии.");
  EXPECT_EQ(read_text(dir / "house.rvt"), "someone else's");
  // Another editor holds the lock.
  write_text(dir / "house.rvt", "baseline bytes");
  // The file matches the baseline again, so only the held lock can be the cause of the refusal.
  test::HeldSaveLock lock(dir / "house.rvt");
  // Without the lock in hand the write below would go through, and the test would say nothing
  // about locking.
  ASSERT_TRUE(lock.held());
  auto locked = write_guarded_output(model, at("house.rvt"), bytes_of("mine"), true);
  lock.release();
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), "Другой редактор записывает этот файл. Повторите сохранение.");
}

TEST_F(Folder, ExportToolChecksItsArgumentsThenWritesThroughTheGuard) {
  // csv is left without a writer on purpose, so that a known format can reach the message about a
  // missing one.
  ExportWriters writers;
  writers["glb"] = [](const Model&) -> std::expected<ExportedBytes, std::string> {
    return ExportedBytes{bytes_of("glTF-bytes"), {}};
  };
  // A writer that refuses the model: the agent hears why, and no file is left.
  writers["stl"] = [](const Model&) -> std::expected<ExportedBytes, std::string> {
    return std::unexpected(std::string("too large for STL"));
  };
  // One that leaves something out says so beside the written file.
  writers["ifc"] = [](const Model&) -> std::expected<ExportedBytes, std::string> {
    return ExportedBytes{bytes_of("ISO-10303-21;"), "two walls left out"};
  };
  struct Case {
    std::string arguments;
    std::string_view refusal;
  };
  // The cases follow the order of checks in mcp_tool_export. The first four end before a writer is
  // called, so /x is never touched. STEP comes back as step because the message uses the lowered
  // name.
  const Case cases[] = {
      {R"({"output_path":"/x"})",
       "Укажите format (glb, gltf, ifc, obj, stl, csv, json, dxf, svg)."},
      {R"({"format":"glb"})", "Укажите output_path."},
      {R"({"format":"STEP","output_path":"/x"})", "Неподдерживаемый формат экспорта: step"},
      {R"({"format":"csv","output_path":"/x"})",
       "Экспорт в csv пока недоступен: в этой сборке DORVEK ещё нет модуля записи этого формата."},
      {R"({"format":"glb","output_path":")" + at("a.rvt") + R"("})",
       "Choose an export destination outside the native Revit document formats."},
  };
  for (const Case& c : cases) {
    const ToolOutcome outcome = mcp_tool_export(model, parse(c.arguments), writers);
    ASSERT_FALSE(outcome) << c.arguments;
    EXPECT_EQ(outcome.error(), c.refusal) << c.arguments;
  }
  // The format argument picks the writer and the file's extension does not, so m.obj receives the
  // glb writer's bytes. GLB in capitals is accepted and reported as glb.
  const ToolOutcome done = mcp_tool_export(
      model, parse(R"({"format":"GLB","output_path":")" + at("m.obj") + R"("})"), writers);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done->find("format"), JsonValue("glb"));
  EXPECT_EQ(*done->find("bytes"),
            JsonValue(static_cast<std::uint64_t>(fs::file_size(dir / "m.obj"))));
  EXPECT_EQ(*done->find("path"), JsonValue(at("m.obj")));
  // An export that holds everything has no left_out key at all, not an empty one.
  EXPECT_EQ(done->find("left_out"), nullptr);
  const ToolOutcome refused = mcp_tool_export(
      model, parse(R"({"format":"stl","output_path":")" + at("m.stl") + R"("})"), writers);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too large for STL");
  EXPECT_FALSE(fs::exists(dir / "m.stl"));
  const ToolOutcome partial = mcp_tool_export(
      model, parse(R"({"format":"ifc","output_path":")" + at("m.ifc") + R"("})"), writers);
  ASSERT_TRUE(partial) << partial.error();
  EXPECT_EQ(*partial->find("left_out"), JsonValue("two walls left out"));
}

// A destination no save may take is refused before the save is made: the
// saver is never asked, and nothing beside the model changes.
TEST_F(Folder, SaveToolRefusesADestinationBeforeItSaves) {
  // Counts calls to the saver, so the test can tell a refusal before the save from one after it.
  int saves = 0;
  NativeSaver saver = [&saves](const Model&) -> std::expected<NativeSaveResult, std::string> {
    ++saves;
    return NativeSaveResult{bytes_of("new bytes"), {}, std::nullopt};
  };
  write_text(dir / "house.backup.rvt", "last good copy");
  fs::create_directory(dir / "folder.rvt");
  write_text(dir / "locked.rvt", "kept");
  fs::permissions(dir / "locked.rvt", fs::perms::owner_read | fs::perms::group_read);
  struct Case {
    const char* name;
    const char* refusal;  // a part of it
  };
  // All three names end in .rvt and pass the check on the document's kind, so each refusal comes
  // from the state of the destination itself.
  const Case cases[] = {{"house.backup.rvt", "резервная копия открытой модели"},
                        {"folder.rvt", "папка, а не файл"},
                        {"locked.rvt", "доступен только для чтения"}};
  for (const Case& c : cases) {
    const ToolOutcome refused =
        mcp_tool_save_model(model, parse(R"({"output_path":")" + at(c.name) + R"("})"), saver);
    ASSERT_FALSE(refused) << c.name;
    // Only a telling part of each message is looked for, so the rest of its wording may change.
    EXPECT_NE(refused.error().find(c.refusal), std::string::npos)
        << c.name << ": " << refused.error();
  }
  // The guarded write could refuse these destinations too, but only after the saver had run, so
  // the zero shows that the earlier check did its work.
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(read_text(dir / "house.backup.rvt"), "last good copy");
  EXPECT_EQ(read_text(dir / "locked.rvt"), "kept");
  EXPECT_EQ(read_text(dir / "house.rvt"), "baseline bytes");
  fs::permissions(dir / "locked.rvt", fs::perms::owner_all);
}

TEST_F(Folder, SaveToolKeepsTheDocumentKindAndMarksTheSave) {
  NativeSaver saver = [](const Model& m) -> std::expected<NativeSaveResult, std::string> {
    // The text carries the revision, so the file on disk shows which state of the model was saved.
    return NativeSaveResult{bytes_of("revision " + std::to_string(m.revision)), {}, std::nullopt};
  };
  // The model starts two revisions ahead of its last save, so a save that forgets to move
  // saved_revision is noticed.
  model.revision = 3;
  model.saved_revision = 1;
  // The destination must be of the open document's own kind.
  for (std::string_view name : {"copy.ifc", "copy.rfa", "copy"}) {
    const ToolOutcome refused =
        mcp_tool_save_model(model, parse(R"({"output_path":")" + at(name) + R"("})"), saver);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error(), "Сохраните модель в файл с расширением .rvt.") << name;
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  // In place, twice: the second save expects what the first wrote.
  ASSERT_TRUE(mcp_tool_save_model(model, parse("{}"), saver));
  EXPECT_EQ(model.saved_revision, 3u);
  EXPECT_EQ(read_text(dir / "house.rvt"), "revision 3");
  // The file now holds the text of revision 3 and not the baseline, so the next save passes only
  // if the first one updated saved_file.
  model.revision = 4;
  const ToolOutcome again = mcp_tool_save_model(model, parse("{}"), saver);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(read_text(dir / "house.rvt"), "revision 4");
  // Elsewhere, in capitals: the path follows, the replaced file keeps one backup.
  write_text(dir / "copy.RVT", "older copy");
  ASSERT_TRUE(
      mcp_tool_save_model(model, parse(R"({"output_path":")" + at("copy.RVT") + R"("})"), saver));
  EXPECT_EQ(model.path, dir / "copy.RVT");
  // The backup keeps the extension's capitals, as its name is built from the destination as given.
  EXPECT_EQ(read_text(dir / "copy.backup.RVT"), "older copy");
}

TEST_F(Folder, SaveToolIntoAnotherFileTakesThatFilesLock) {
  NativeSaver saver = [](const Model&) -> std::expected<NativeSaveResult, std::string> {
    return NativeSaveResult{bytes_of("saved"), {}, std::nullopt};
  };
  write_text(dir / "other.rvt", "another editor's model");
  test::HeldSaveLock lock(dir / "other.rvt");
  ASSERT_TRUE(lock.held());
  // Both calls below use the same arguments, so the lock is the only thing that differs between
  // them.
  const std::string arguments = R"({"output_path":")" + at("other.rvt") + R"("})";
  const ToolOutcome refused = mcp_tool_save_model(model, parse(arguments), saver);
  lock.release();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Другой редактор записывает этот файл. Повторите сохранение.");
  EXPECT_EQ(read_text(dir / "other.rvt"), "another editor's model");
  // The lock is tested before the old content is set aside, so a refused save leaves no backup
  // behind.
  EXPECT_FALSE(fs::exists(dir / "other.backup.rvt"));
  EXPECT_EQ(model.path, dir / "house.rvt");  // the model stays the file's
  // Once the other editor is done, the file is replaced and keeps a backup.
  ASSERT_TRUE(mcp_tool_save_model(model, parse(arguments), saver));
  EXPECT_EQ(read_text(dir / "other.rvt"), "saved");
  EXPECT_EQ(read_text(dir / "other.backup.rvt"), "another editor's model");
  // The model follows the file it was saved to, so a later save without output_path would go there
  // and not to house.rvt.
  EXPECT_EQ(model.path, dir / "other.rvt");
}

TEST_F(Folder, SaveToolRefusesUnwrittenEditsAndAMissingPath) {
  NativeSaver partial = [](const Model&) -> std::expected<NativeSaveResult, std::string> {
    // Two entries are needed to show the separator between them, and the non-empty bytes show that
    // a finished file is still thrown away.
    return NativeSaveResult{
        bytes_of("x"), {{"Стена 5", "нет прототипа"}, {"Дверь 7", "хост"}}, std::nullopt};
  };
  const ToolOutcome refused = mcp_tool_save_model(model, parse("{}"), partial);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Часть правок не записана в RVT: Стена 5: нет прототипа; Дверь 7: хост");
  EXPECT_EQ(read_text(dir / "house.rvt"), "baseline bytes");
  // With neither a path nor an output_path there is no destination, so the call ends before the
  // saver is asked and its unwritten edits do not show up in the message.
  Model unsaved;
  EXPECT_EQ(mcp_tool_save_model(unsaved, parse("{}"), partial).error(),
            "Укажите output_path (модель ещё не сохранена на диск).");
  // nullptr becomes an empty NativeSaver, which stands for a build without native saving. The
  // destination is valid here, as its check comes first and would otherwise answer instead.
  EXPECT_EQ(mcp_tool_save_model(model, parse("{}"), nullptr).error(),
            "Нативное сохранение RVT пока недоступно в этой сборке DORVEK.");
}

}  // namespace
}  // namespace dorvek::mcp
