// The native save on copies of the real projects saved from 2019 to 2026:
// a wall's height and comments changed, a level renamed, an element
// deleted; saved through the lock-guarded write into a copy of the file,
// reopened from disk by the full reader: every change reads back, and
// olefile sees no stream changed but the rewritten partitions, the element
// table and the editor's own sections.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model_params.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

bool is_project_2019_to_2026(const std::string& name) {
  return name.ends_with(".rvt") && name.substr(0, 4) >= "2019" && name.substr(0, 4) <= "2026";
}

// Streams a save may rewrite: partitions holding changed records, the
// element table and history of the document, and the editor's sections.
bool may_change(const std::string& stream) {
  return stream.starts_with("Partitions/") || stream.starts_with("Global/") ||
         stream.starts_with("DORVEK.");
}

struct FileResult {
  std::string name;
  std::string outcome;  // "saved", or why not
  std::vector<std::string> faults;
  std::vector<std::string> changed;
  bool saved = false;
  test::SaveSession session;  // what the saved file holds
};

FileResult save_one(const std::string& name) {
  FileResult r;
  r.name = name;
  const std::vector<std::uint8_t> original =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  quelmar::testing::TempFolder folder("save-" + fs::path(name).stem().string());
  const fs::path copy = folder.path / name;
  quelmar::testing::write_file(copy, original);

  auto opened = Model::from_rvt_bytes(original, copy.string());
  if (!opened) {
    r.outcome = "does not open: " + opened.error();
    return r;
  }
  Model& m = opened->first;
  m.path = copy;
  const test::SaveSession session = test::make_save_session(m);
  if (!session.complete()) {
    r.outcome = "not in the session:";
    if (!session.wall) r.outcome += " wall";
    if (!session.commented) r.outcome += " comments";
    if (!session.level) r.outcome += " level";
    if (!session.deleted) r.outcome += " deletion";
    for (const std::string& why : session.refused) r.outcome += "; " + why;
  }
  auto saved = save_native(m);
  if (!saved) {
    r.outcome = "refused: " + saved.error();
    return r;
  }
  if (!saved->unwritable.empty()) {
    r.outcome =
        "unwritable: " + saved->unwritable.front().label + " — " + saved->unwritable.front().reason;
    return r;
  }
  const auto [length, crc] = m.baseline_file_stamp();
  if (auto written = save_file_with_lock(copy, saved->bytes.span(), length, crc); !written) {
    r.faults.push_back("the lock-guarded write failed: " + written.error());
    return r;
  }
  const std::vector<std::uint8_t> on_disk = quelmar::corpus::read_file_bytes(copy);
  if (on_disk != std::vector<std::uint8_t>(saved->bytes.span().begin(), saved->bytes.span().end()))
    r.faults.push_back("the file on disk is not the saved bytes");
  if (!fs::exists(backup_path_for(copy))) r.faults.push_back("no backup was kept");

  auto reopened = Model::from_rvt_bytes(on_disk, copy.string());
  if (!reopened) {
    r.faults.push_back("the saved file does not reopen: " + reopened.error());
    return r;
  }
  for (std::string& fault : test::session_faults(session, reopened->first))
    r.faults.push_back(std::move(fault));

  std::string failure;
  r.changed = quelmar::testing::changed_streams(original, on_disk, "olefile-" + name, failure);
  if (!failure.empty()) r.faults.push_back(failure);
  for (const std::string& stream : r.changed)
    if (!may_change(stream)) r.faults.push_back("stream " + stream + " changed");
  r.outcome = session.complete() ? "saved" : r.outcome + " (saved the rest)";
  r.saved = true;
  r.session = session;
  return r;
}

TEST(SaveNativeCorpus, EveryChangeReadsBackAndNothingElseChanges) {
  std::vector<std::string> names;
  // DORVEK_SAVE_CORPUS_ONLY narrows the sweep to names containing it.
  const char* only = std::getenv("DORVEK_SAVE_CORPUS_ONLY");
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (is_project_2019_to_2026(name) && (only == nullptr || name.find(only) != std::string::npos))
      names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = save_one(names[i]); });
  // Most real walls refuse a new height (hosted openings, joins, sections
  // that are not plain boxes): each kind of change must have been saved
  // and read back somewhere, and every file must be saved or refused whole.
  std::size_t saved = 0, complete = 0, heights = 0, comments = 0, renames = 0, deletions = 0;
  for (const FileResult& r : results) {
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    if (r.saved && r.faults.empty()) {
      ++saved;
      complete += r.session.complete();
      heights += r.session.wall.has_value();
      comments += r.session.commented.has_value();
      renames += r.session.level.has_value();
      deletions += r.session.deleted.has_value();
    }
    std::printf("%s: %s; changed streams: %s\n", r.name.c_str(), r.outcome.c_str(),
                fmt::format("{}", fmt::join(r.changed, ", ")).c_str());
  }
  std::printf(
      "native save: %zu projects, %zu saved (%zu with the whole session); read back: %zu wall "
      "heights, %zu comments, %zu level names, %zu deletions\n",
      names.size(), saved, complete, heights, comments, renames, deletions);
  // Measured on the 63 projects: 58 saved, 6 wall heights, 34 comments, 58
  // level names, 22 deletions (the rest refused by the model or the library
  // with their reason).
  EXPECT_GT(saved, names.size() / 2);
  EXPECT_GE(heights, 1u);
  EXPECT_GT(comments, names.size() / 3);
  EXPECT_GT(renames, names.size() / 2);
  EXPECT_GT(deletions, names.size() / 4);
}

// A type's parameter: the type comments of the type of a placed element,
// saved and read back as the type's parameter (never refused by the
// read-back of a correct save).
constexpr std::int64_t kTypeCommentsParam = -1010105;  // ALL_MODEL_TYPE_COMMENTS

std::string save_type_comment(const std::string& name, bool& read_back) {
  read_back = false;
  auto opened = Model::from_rvt_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)), name);
  if (!opened) return "does not open";
  Model& m = opened->first;
  std::optional<ElementId> type;
  const std::string text = "Тип DORVEK";
  for (const auto& [id, e] : m.elements) {
    if (id < 1 || !e.type_id || *e.type_id < 1 || m.element(*e.type_id) != nullptr) continue;
    if (m.apply_edit(edit::SetParam{*e.type_id, kTypeCommentsParam, text})) {
      type = *e.type_id;
      break;
    }
  }
  if (!type) return "no type took the edit";
  // Renamed in the same save: the name reads back as the type's.
  const std::string type_name = "Тип DORVEK " + std::to_string(*type);
  const bool renamed = m.apply_edit(edit::Rename{*type, type_name}).has_value();
  auto saved = save_native(m);
  if (!saved) return "refused: " + saved.error();
  if (!saved->unwritable.empty()) return "unwritable: " + saved->unwritable.front().reason;
  auto reread = Model::from_rvt_source(saved->bytes, name, false);
  if (!reread) return "FAULT: the saved file does not reopen: " + reread.error();
  for (const auto& [param, value] : type_parameter_list(reread->first, *type, false, 0))
    if (param == kTypeCommentsParam) read_back = value == ParamValue{ParamValue::Text{text}};
  if (!read_back) return "FAULT: saved, but the type comments did not read back";
  if (renamed && reread->first.name_of(*type) != type_name)
    return "FAULT: saved, but the type's new name did not read back";
  return renamed ? "saved, renamed" : "saved";
}

TEST(SaveNativeCorpus, TypeParametersAreVerifiedAndReadBack) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (is_project_2019_to_2026(name)) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  std::vector<std::string> outcomes(names.size());
  std::vector<char> read_back(names.size(), 0);
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    bool back = false;
    outcomes[i] = save_type_comment(names[i], back);
    read_back[i] = back;
  });
  std::size_t saved = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::printf("%s: type comments %s\n", names[i].c_str(), outcomes[i].c_str());
    EXPECT_FALSE(outcomes[i].starts_with("FAULT")) << names[i] << ": " << outcomes[i];
    // The read-back refuses only a save whose type value did not arrive.
    EXPECT_EQ(outcomes[i].find("read back differently"), std::string::npos)
        << names[i] << ": " << outcomes[i];
    saved += read_back[i];
  }
  std::printf("type comments saved and read back in %zu of %zu projects\n", saved, names.size());
  EXPECT_GT(saved, names.size() / 2);
}

}  // namespace
}  // namespace dorvek
