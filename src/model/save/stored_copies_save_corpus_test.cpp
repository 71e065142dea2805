// Elements the real projects store in more than one partition, edited in
// the editor and saved: the edit goes into the current copy and, reopened,
// the new value shows. The saved file then holds copies that differ (the
// edited one and the older ones), so this holds only when every reader takes
// the copy the writer wrote whether or not the file still settles it. Each
// project's elements settled by time and by contents are tried, a few of
// each; elements the file does not settle must be refused with the reason.

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model_params.hpp"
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
  std::size_t still_settled = 0;  // of those read back: editable again after reopening
  std::vector<std::string> faults;
};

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
    // Whether a second session may edit it again (not asserted: a save
    // writes one copy, and the reopened file may no longer settle them).
    if (auto saved_file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(bytes)))
      if (auto again = quelmar::live_copies(*saved_file)) {
        const quelmar::StoredCopies* c = (*again)->find(t.id, quelmar::kElementFrameKind);
        if (c == nullptr || c->settled) ++r.still_settled;
      }
  }
  return r;
}

TEST(StoredCopiesSaveCorpus, AnEditOfAnElementStoredTwiceShowsAfterReopening) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt") && name.substr(0, 4) >= "2019") names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = try_file(names[i]); });
  std::size_t read_back = 0;
  for (const FileResult& r : results) {
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    if (r.read_back + r.refused == 0) continue;
    read_back += r.read_back;
    std::printf(
        "%s: %zu edits of elements stored twice read back (%zu still editable after "
        "reopening), %zu refused\n",
        r.name.c_str(), r.read_back, r.still_settled, r.refused);
  }
  // Some project must have had such an edit, or the test showed nothing.
  EXPECT_GT(read_back, 0u);
}

}  // namespace
}  // namespace dorvek
