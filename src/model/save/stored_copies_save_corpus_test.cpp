// Elements the real projects store in more than one partition, edited in
// the editor and saved: the edit goes into the current copy (and into every
// copy, where they were the same bytes) and, reopened, the new value shows
// and the file still settles the element, so that a later session may edit
// it again. A delete of a settled element takes every copy: reopened, the
// element is gone from the model and from every partition, and olefile sees
// only the partitions and the element table change. Each project's
// elements settled by time and by contents are tried, a few of each;
// elements the file does not settle must be refused with the reason.

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model_params.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/rewritten_records_check.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/save_session_test_support.hpp"

namespace dorvek {
namespace {

constexpr int kTriesPerWay = 3;  // elements tried per way of settling, per file

struct Tried {
  std::uint64_t id = 0;
  enum class Way { Time, Contents, Unsettled } way = Way::Time;
};

struct FileResult {
  std::string name;
  std::size_t read_back = 0, refused = 0;
  std::size_t deleted = 0, delete_refused = 0;
  std::size_t forgotten_refused = 0;  // saves with a copy put back, refused by the read-back
  std::vector<std::string> faults;
};

// The partitions holding a record of element `id`, any kind, any copy.
std::set<std::string> partitions_holding(const quelmar::RvtFile& file, std::uint64_t id) {
  std::set<std::string> out;
  auto locations = quelmar::record_locations(file);
  if (!locations) return out;
  for (std::uint32_t kind :
       {quelmar::kPlainFrameKind, quelmar::kElementFrameKind, quelmar::kGraphicsFrameKind})
    for (const quelmar::RecordLocation& at : (*locations)->find(id, kind))
      out.insert((*locations)->streams[at.stream].name);
  return out;
}

// The saved file with each partition that held a copy of `id` put back as
// the original held it, one at a time, as a save that left a copy there
// unwritten would give: the record read-back must refuse every one, naming
// a copy. Faults go into `r`.
void expect_forgotten_copies_refused(const Model& m, const std::vector<std::uint8_t>& original,
                                     const std::vector<std::uint8_t>& saved, std::uint64_t id,
                                     bool deleted, FileResult& r) {
  auto before = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(original));
  auto after = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(saved));
  if (!before || !after) return;
  SavedRecordIntent intent;
  (deleted ? intent.deleted : intent.edited).insert(id);
  if (auto edits = quelmar::EditCommand::record_edits(snapshot_pending_edits(m), original))
    intent.edits = std::move(*edits);
  const auto live = quelmar::live_copies(*before);
  for (const std::string& stream : partitions_holding(*before, id)) {
    // The chosen copy put back beside older copies left alike is the file
    // before the edit, which is sound.
    if (!deleted && live && (*live)->takes(id, quelmar::kElementFrameKind, stream)) continue;
    auto stored = before->read_stream(stream, original.size());
    if (!stored) continue;
    std::vector<quelmar::ContainerEntry> entries;
    entries.push_back({stream, std::move(*stored), {}, false, {}});
    auto forged = quelmar::write_compound_file(after->compound(), entries);
    if (!forged) continue;
    auto forged_file = quelmar::RvtFile::open_bytes(std::move(*forged));
    if (!forged_file) continue;
    const auto streams = rewritten_partition_streams(*forged_file, *before);
    if (!streams || streams->empty()) continue;
    auto checked = check_rewritten_records(*forged_file, *before, *streams, intent);
    if (checked)
      r.faults.push_back(fmt::format("{} of {}: {} left as it was, and the read-back took it",
                                     deleted ? "delete" : "edit", id, stream));
    else if (checked.error().find("copy in") == std::string::npos)
      r.faults.push_back(fmt::format("{} of {}: {} left as it was, refused for another reason: {}",
                                     deleted ? "delete" : "edit", id, stream, checked.error()));
    else
      ++r.forgotten_refused;
  }
}

// The delete of settled element `id`, saved and reopened: gone from the
// model and from every partition; the partitions that held it rewritten,
// nothing but partitions and the element table changed.
void try_delete(const std::vector<std::uint8_t>& original, const std::string& name,
                std::uint64_t id, FileResult& r) {
  auto edited = Model::from_rvt_bytes(original, name);
  if (!edited) return;
  Model& m = edited->first;
  if (auto done = m.apply_edit(edit::Delete{static_cast<ElementId>(id)}); !done) {
    // Refused when asked for (a dependant, say), never later at the save.
    ++r.delete_refused;
    std::printf("%s: delete of %llu refused: %s\n", name.c_str(),
                static_cast<unsigned long long>(id), done.error().c_str());
    return;
  }
  auto saved = save_native(m);
  if (!saved || !saved->unwritable.empty()) {
    r.faults.push_back(fmt::format("delete of {}: accepted, then refused at save: {}", id,
                                   !saved ? saved.error() : saved->unwritable.front().reason));
    return;
  }
  const std::vector<std::uint8_t> bytes(saved->bytes.span().begin(), saved->bytes.span().end());
  auto reopened = Model::from_rvt_bytes(bytes, name);
  if (!reopened) {
    r.faults.push_back(fmt::format("delete of {}: does not reopen: {}", id, reopened.error()));
    return;
  }
  if (reopened->first.element(static_cast<ElementId>(id)) != nullptr)
    r.faults.push_back(fmt::format("delete of {}: reopened, the element is still there", id));
  auto before = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(original));
  auto after = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  if (!before || !after) return;
  const std::set<std::string> held = partitions_holding(*before, id);
  if (held.size() < 2) r.faults.push_back(fmt::format("delete of {}: not stored twice", id));
  auto found = quelmar::find_record_locations(*after, quelmar::commit_id_width(*after));
  if (!found)
    r.faults.push_back(fmt::format("delete of {}: saved partitions do not read", id));
  else
    for (std::uint32_t kind :
         {quelmar::kPlainFrameKind, quelmar::kElementFrameKind, quelmar::kGraphicsFrameKind})
      if (!found->find(id, kind).empty())
        r.faults.push_back(fmt::format("delete of {}: a record of kind {} is left", id, kind));
  std::string failure;
  const std::vector<std::string> changed = quelmar::testing::changed_streams(
      original, bytes, fmt::format("copies-{}-{}", name, id), failure);
  if (!failure.empty()) r.faults.push_back(failure);
  const std::set<std::string> changed_set(changed.begin(), changed.end());
  for (const std::string& stream : held)
    if (!changed_set.contains(stream))
      r.faults.push_back(
          fmt::format("delete of {}: {} held a copy and did not change", id, stream));
  for (const std::string& stream : changed)
    if (stream != "Global/ElemTable" && !stream.starts_with("Partitions/"))
      r.faults.push_back(fmt::format("delete of {}: stream {} changed", id, stream));
  expect_forgotten_copies_refused(m, original, bytes, id, true, r);
  ++r.deleted;
}

FileResult try_file(const std::string& name) {
  FileResult r;
  r.name = name;
  const std::vector<std::uint8_t> original =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  auto file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(original));
  if (!file) return r;
  auto copies = quelmar::live_copies(*file);
  if (!copies || (*copies)->records.empty()) return r;
  auto opened = Model::from_rvt_bytes(original, name);
  if (!opened) return r;
  // Model elements among the elements stored more than once.
  std::vector<Tried> tried;
  int count[3] = {0, 0, 0};
  for (const quelmar::StoredCopies& c : (*copies)->records) {
    if (!tried.empty() && tried.back().id == c.id) continue;
    if (opened->first.element(static_cast<ElementId>(c.id)) == nullptr) continue;
    const Tried t{c.id, !c.settled      ? Tried::Way::Unsettled
                        : c.same_copies ? Tried::Way::Contents
                                        : Tried::Way::Time};
    if (count[static_cast<int>(t.way)]++ < kTriesPerWay) tried.push_back(t);
  }
  for (const Tried& t : tried) {
    auto edited = Model::from_rvt_bytes(original, name);
    if (!edited) continue;
    Model& m = edited->first;
    const auto id = static_cast<ElementId>(t.id);
    const std::string value = fmt::format("copy {}", t.id);
    if (!m.apply_edit(edit::SetParam{id, test::kCommentsParam, value})) continue;
    auto saved = save_native(m);
    if (t.way == Tried::Way::Unsettled) {
      // Refused before anything is written, naming the reason.
      const std::string why = !saved                      ? saved.error()
                              : saved->unwritable.empty() ? std::string()
                                                          : saved->unwritable.front().reason;
      if (why.find("more than one partition") == std::string::npos)
        r.faults.push_back(fmt::format("element {}: unsettled, yet not refused for it: {}", t.id,
                                       why.empty() ? "saved" : why));
      ++r.refused;
      continue;
    }
    if (!saved) {
      r.faults.push_back(fmt::format("element {}: {}", t.id, saved.error()));
      continue;
    }
    if (!saved->unwritable.empty()) {
      r.faults.push_back(fmt::format("element {}: {}", t.id, saved->unwritable.front().reason));
      continue;
    }
    const std::vector<std::uint8_t> bytes(saved->bytes.span().begin(), saved->bytes.span().end());
    auto reopened = Model::from_rvt_bytes(bytes, name);
    if (!reopened) {
      r.faults.push_back(fmt::format("element {}: does not reopen: {}", t.id, reopened.error()));
      continue;
    }
    const Element* e = reopened->first.element(id);
    const ParamValue* shown = e ? find_param(*e, test::kCommentsParam) : nullptr;
    if (shown == nullptr || !(*shown == ParamValue{ParamValue::Text{value}}))
      r.faults.push_back(fmt::format("element {}: reopened, the old value shows", t.id));
    else
      ++r.read_back;
    if (t.way == Tried::Way::Contents)
      expect_forgotten_copies_refused(m, original, bytes, t.id, false, r);
    // A second session may edit it again: the reopened file settles it.
    auto saved_file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
    auto again = saved_file ? quelmar::live_copies(*saved_file)
                            : quelmar::RvtResult<std::shared_ptr<const quelmar::LiveCopies>>(
                                  std::unexpected(saved_file.error()));
    if (!again) {
      r.faults.push_back(fmt::format("element {}: saved copies do not read", t.id));
    } else if (const quelmar::StoredCopies* c = (*again)->find(t.id, quelmar::kElementFrameKind);
               c != nullptr && !c->settled) {
      r.faults.push_back(
          fmt::format("element {}: reopened, the file no longer settles its copies", t.id));
    }
  }
  for (const Tried& t : tried)
    if (t.way != Tried::Way::Unsettled) try_delete(original, name, t.id, r);
  return r;
}

TEST(StoredCopiesSaveCorpus, EditsAndDeletesOfElementsStoredTwiceReadBackAfterReopening) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt") && name.substr(0, 4) >= "2019") names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = try_file(names[i]); });
  std::size_t read_back = 0, deleted = 0, forgotten_refused = 0;
  for (const FileResult& r : results) {
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    if (r.read_back + r.refused + r.deleted + r.delete_refused == 0) continue;
    read_back += r.read_back;
    deleted += r.deleted;
    forgotten_refused += r.forgotten_refused;
    std::printf(
        "%s: %zu edits of elements stored twice read back, %zu refused; %zu deletes saved, %zu "
        "refused when asked; %zu saves with a copy left unwritten refused by the read-back\n",
        r.name.c_str(), r.read_back, r.refused, r.deleted, r.delete_refused, r.forgotten_refused);
  }
  // Some project must have had such an edit and delete, or the test showed nothing.
  EXPECT_GT(read_back, 0u);
  EXPECT_GT(deleted, 0u);
  EXPECT_GT(forgotten_refused, 0u);
}

}  // namespace
}  // namespace dorvek
