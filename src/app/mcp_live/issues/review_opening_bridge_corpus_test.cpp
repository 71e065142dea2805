// The review edit's native opening on a Revit 2023 project of the corpus,
// against a scripted bridge: Revit's returned document is checked before the
// model takes it, and every refusal (of the bridge, of the returned opening,
// of the wall) leaves the model as it was and no working copy behind. No
// real file holds a rectangular opening cut in Revit 2023, so the cut that
// goes through is not among them.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "quelmar/base/units.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/journal/stored_element_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/copy_edit.hpp"
#include "src/app/mcp_live/issues/issue_edit_apply.hpp"
#include "src/app/mcp_live/issues/review_edit.hpp"
#include "src/app/mcp_live/issues/review_opening.hpp"
#include "src/app/mcp_live/k7v/k7v_fake_bridge_test_support.hpp"
#include "src/app/mcp_live/k7v/k7v_scripted_bridge_test_support.hpp"
#include "src/app/mcp_live/k7v/native_wall_cut.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/model_history.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::FakeK7vBridge;
using testing::FakeK7vReply;
using testing::FakeK7vRequest;
using testing::K7vPortLock;
using testing::Script;

// When the corpus yields no bytes for this project, fixture() returns none and the tests skip
// instead of failing.
constexpr const char* kProject = "2023_unwrapElement.rvt";
using quelmar::kMetresPerFoot;

// Owns one private folder for the length of a test and removes it with its contents at the end.
// `path` is set only when the folder was made; to cut_review_opening an empty path means the
// system's temporary folder.
struct TempRoot {
  fs::path path;
  TempRoot() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string and not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "dorvek-review-cut-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempRoot() {
    // With the error_code overload a failed removal is reported here rather than thrown; an
    // exception leaving a destructor would end the whole test run.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  bool empty_now() const { return fs::is_empty(path); }
};

// The model in here stays untouched: each test edits its own copy and compares it with this one.
// Opening and script describe the same wall in metres, while the model keeps feet.
struct Fixture {
  Bytes source;
  std::optional<Model> model;
  ElementId wall = 0;
  ReviewOpening opening;  // centred on the wall, 0.9 x 2.1 m on its base
  Script script;          // the bridge's view of that wall
};

// The first wall the native path takes: a saved straight wall that hosts
// nothing.
std::optional<Fixture> fixture() {
  Fixture f;
  f.source = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kProject));
  if (f.source.empty()) return std::nullopt;
  auto opened = Model::from_rvt_bytes(f.source, kProject);
  if (!opened) return std::nullopt;
  f.model = std::move(opened->first);
  const Model& model = *f.model;
  for (const auto& [id, element] : model.elements) {
    // Without the takes_drafted_path test the chosen wall could be cut inside the editor, and the
    // scripted bridge would never be asked.
    if (id < 1 || !element.wall_line || takes_drafted_path(model, id)) continue;
    const auto frame = wall_frame(model, id);
    // The opening made below is 2.1 m high from the wall's base. A wall of at least 2.5 m leaves
    // room for it, so the height check cannot refuse before the bridge is reached.
    if (!frame || element.wall_line->height * kMetresPerFoot < 2.5) continue;
    // A wall whose record is missing or already has a cutout is refused on its own account, as the
    // second test shows, so such walls are passed over here.
    const auto info = model.catalog.geometry->infos.find(id);
    if (info == model.catalog.geometry->infos.end() || !info->second.wall_axis ||
        info->second.native_wall_has_cutout)
      continue;
    f.wall = id;
    const double base = frame->start[2] * kMetresPerFoot;
    const double height = element.wall_line->height * kMetresPerFoot;
    const double half = frame->thickness * kMetresPerFoot / 2;
    f.script.wall = id;
    // Both ends take the height of the start point, which makes the scripted axis level.
    f.script.start = {frame->start[0] * kMetresPerFoot, frame->start[1] * kMetresPerFoot, base};
    f.script.end = {frame->end[0] * kMetresPerFoot, frame->end[1] * kMetresPerFoot, base};
    // The box widens the axis by half the thickness in x and in y, whatever way the wall runs. A
    // 0.2 m wall from (0,0) to (6,0) gives x from -0.1 to 6.1 and y from -0.1 to 0.1.
    f.script.min = {std::min(f.script.start[0], f.script.end[0]) - half,
                    std::min(f.script.start[1], f.script.end[1]) - half, base};
    f.script.max = {std::max(f.script.start[0], f.script.end[0]) + half,
                    std::max(f.script.start[1], f.script.end[1]) + half, base + height};
    f.opening = ReviewOpening{
        id,
        {(f.script.start[0] + f.script.end[0]) / 2, (f.script.start[1] + f.script.end[1]) / 2},
        0.9,
        2.1,
        0.0};
    return f;
  }
  return std::nullopt;
}

// `bytes` with a copy of some wall under a new id
// (the file's next free id), as Revit's changes to a
// returned document could add one: the id and the bytes, or none when no
// element's records can be written so.
std::optional<std::pair<std::int64_t, Bytes>> with_a_new_element(const Model& model,
                                                                 const Bytes& bytes,
                                                                 ElementId skip) {
  auto file = quelmar::RvtFile::open_bytes(bytes);
  // The free id is looked up only in a file that opened; otherwise an empty result stands in, and
  // the next line returns on `file` before looking at it.
  auto next = file ? quelmar::next_free_element_id(*file) : quelmar::RvtResult<std::int64_t>();
  if (!file || !next) return std::nullopt;
  const std::int64_t new_id = *next;
  for (const auto& [id, element] : model.elements) {
    if (id < 1 || id == skip || !element.wall_line) continue;
    // Not every wall's records can be copied, so walls are tried in turn until one commit goes
    // through whole.
    auto records = quelmar::stored_element_records(*file, id);
    if (!records || records->empty()) continue;
    quelmar::CommitRequest commit;
    for (const auto& [kind, record] : *records) {
      quelmar::RecordEdit copy;
      // The edit names two ids: element_id is the wall the record is taken from, new_record_id the
      // one it is to be stored under.
      copy.new_record_id = static_cast<std::uint64_t>(new_id);
      copy.label = "copy";
      copy.element_id = static_cast<std::uint64_t>(id);
      // Stored kinds are counted from kPlainFrameKind, while the edit takes the offset from it, so
      // the base is subtracted.
      copy.record_kind = static_cast<std::uint8_t>(kind - quelmar::kPlainFrameKind);
      copy.edit_fn = quelmar::copy_edit_wrapper(quelmar::no_change_edit, id, new_id);
      commit.edits.push_back(std::move(copy));
    }
    // The commit is given its own copy of the bytes, which leaves the input whole for the next
    // candidate.
    auto report = quelmar::commit_record_edits(Bytes(bytes), std::move(commit));
    // One rejected record would leave a partly copied element, so the whole result is dropped and
    // the next wall is tried.
    if (!report || !report->rejected.empty()) continue;
    return std::pair{new_id, std::move(report->bytes)};
  }
  return std::nullopt;
}

// The model's catalogue as `change` leaves a copy of it.
void with_geometry(Model& model, const std::function<void(quelmar::ModelGeometry&)>& change) {
  // Copies of a model share the geometry through its pointer. Changing it in place would alter the
  // fixture's model too, so the change goes to a fresh copy that only this model then holds.
  auto copy = std::make_shared<quelmar::ModelGeometry>(*model.catalog.geometry);
  change(*copy);
  model.catalog.geometry = std::move(copy);
}

// Truncating matters: if the new document is shorter than the one on disk, the old tail would
// otherwise stay behind it.
void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// One way for the bridge to go wrong: `change` is applied to a fresh copy of the fixture's script,
// and `expected` has to occur somewhere in the refusal.
struct FlowCase {
  const char* name;
  std::function<void(Script&)> change;
  std::string expected;
};

TEST(ReviewOpeningBridgeCorpus, EveryRefusalLeavesTheModelAndNoWorkingCopy) {
  auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  // This trial run on the source bytes only finds out which id the copy will get, because the
  // expected text is built from that id before the bridge runs.
  const auto fresh = with_a_new_element(*f->model, f->source, f->wall);
  ASSERT_TRUE(fresh) << "no element of " << kProject << " copies";
  const std::string new_id = std::to_string(fresh->first);
  // An id that is certainly taken: that of the last element in the model.
  const std::string known_id = std::to_string(f->model->elements.rbegin()->first);
  const std::vector<FlowCase> cases = {
      {"an opening id the document already holds", [&](Script& s) { s.opening_id = known_id; },
       "The native backend did not return a new opening ID."},
      {"the wall's own id as the opening",
       [&](Script& s) { s.opening_id = std::to_string(s.wall); },
       "Не получен ID нативного проёма."},
      // Revit reports an opening that its document holds, but it is no
      // rectangular opening of this wall.
      {"a new element that is no opening of the wall",
       [&](Script& s) {
         s.opening_id = new_id;
         // The hook puts the extra element into the detached copy on disk. The reported id then
         // exists in the returned document, and the refusal must come from what the element is.
         s.after_detach = [&](const fs::path& compact) {
           auto copied =
               with_a_new_element(*f->model, quelmar::corpus::read_file_bytes(compact), f->wall);
           // A failed ASSERT leaves only this hook, not the test. The id must match the trial run,
           // or the expected text would name another element.
           ASSERT_TRUE(copied && copied->first == fresh->first);
           write_bytes(compact, copied->second);
         };
       },
       "opening " + new_id + " on wall " + std::to_string(f->wall) +
           ": expected a native straight-wall rectangular opening with this host"},
      {"a new id the returned document lacks", [&](Script& s) { s.opening_id = new_id; },
       R"(Не удалось подготовить параметр стены: [("Restore native comments", "record not found")])"},
      {"two walls with the key", [](Script& s) { s.twin_row = true; },
       "Неоднозначная привязка к стене."},
      {"one more warning", [](Script& s) { s.warnings_after = 4; },
       "Вырез добавляет предупреждения Revit."},
      {"workshared", [](Script& s) { s.workshared = true; },
       "Операция доступна для автономного RVT без совместного доступа."},
      {"detached copy elsewhere", [](Script& s) { s.detach_elsewhere = true; },
       "Revit не подтвердил автономную копию проекта."},
  };
  // Taken before the bridge is made and therefore released after the bridge is gone, since locals
  // are destroyed in reverse order.
  K7vPortLock lock;
  Script script;
  // One bridge serves all cases. Its handler holds `script` by reference, so assigning a new
  // script between two cuts is enough to change its answers.
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) { return testing::answer(script, r); });
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    script = f->script;
    c.change(script);
    Model model = *f->model;
    const std::size_t steps = model.history->undo.size();
    TempRoot root;
    auto result = cut_review_opening(model, f->opening, {}, root.path);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(c.expected), std::string::npos) << result.error();
    EXPECT_EQ(model.elements, f->model->elements);
    EXPECT_EQ(model.history->undo.size(), steps);
    // Equal elements and undo steps would not reveal a change to the document bytes the model
    // keeps, so those are compared as well.
    EXPECT_TRUE(model.source.copy().value() == f->source);
    EXPECT_TRUE(root.empty_now());
  }
}

// The checks of the wall itself come before any bridge call.
TEST(ReviewOpeningBridgeCorpus, AWallTheNativePathCannotTakeIsRefusedBeforeTheBridge) {
  auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  K7vPortLock lock;
  Script script = f->script;
  // This bridge would answer properly, so the empty request list at the end shows that the
  // refusals came from the checks and not from a failed connection.
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) { return testing::answer(script, r); });

  Model edited = *f->model;
  // An ordinary parameter edit that has not been saved is enough to hold back the native cut. The
  // models after this one start again from the fixture, so each has a single reason to be refused.
  auto renamed = edited.apply_edit(edit::SetParam{f->wall, -1010106, std::string("A")});
  ASSERT_TRUE(renamed) << renamed.error();
  auto pending = cut_review_opening(edited, f->opening);
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error(),
            "Save and reopen the wall's current edits before making its native opening.");

  Model locked = *f->model;
  // Written straight into the map, so no edit is applied to the wall and the lock alone is the
  // cause of the refusal.
  locked.wall_grid.locks[f->wall] = WallGridLock{1, "A", 1, 0.0};
  EXPECT_EQ(cut_review_opening(locked, f->opening).error(),
            "Release the wall's grid lock before cutting the opening.");

  Model other_release = *f->model;
  other_release.rvt_version = 2022;
  EXPECT_EQ(cut_review_opening(other_release, f->opening).error(),
            "Native empty wall openings require an RVT 2023 project and the local Revit adapter.");

  Model no_record = *f->model;
  with_geometry(no_record, [&](quelmar::ModelGeometry& g) { g.infos.erase(f->wall); });
  EXPECT_EQ(cut_review_opening(no_record, f->opening).error(), "Missing native wall record.");

  Model hosting = *f->model;
  with_geometry(hosting, [&](quelmar::ModelGeometry& g) {
    g.infos.at(f->wall).native_wall_has_cutout = true;
  });
  EXPECT_EQ(cut_review_opening(hosting, f->opening).error(),
            "Choose a straight native wall without existing openings or hosted inserts.");

  EXPECT_TRUE(bridge.requests().empty());
}

// No bridge listening: the user is told to start Revit with it, at once.
TEST(ReviewOpeningBridgeCorpus, WithoutABridgeTheUserIsToldWhatToStart) {
  auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  // Holding the lock without making a bridge means that nothing listens on the port during the
  // test.
  K7vPortLock lock;
  Model model = *f->model;
  TempRoot root;
  const auto started = std::chrono::steady_clock::now();
  auto result = cut_review_opening(model, f->opening, {}, root.path);
  // A closed loopback port refuses a connection at once, so the three seconds are slack for a busy
  // machine and not a time-out being waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), std::string(kK7vUnreachable));
  EXPECT_EQ(model.elements, f->model->elements);
  EXPECT_TRUE(root.empty_now());
}

// A bridge that never answers: the batch's cancel flag ends the cut within
// the slice of a second, through the edit batch as the worker runs it.
TEST(ReviewOpeningBridgeCorpus, ACancelledBatchEndsAHangingCut) {
  auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  K7vPortLock lock;
  Script script = f->script;
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) {
    // The other methods are answered from the script, so the cut gets as far as this survey and
    // then waits for a reply that does not come.
    if (r.method == "walls/survey-voids") return FakeK7vReply{"", true};
    return testing::answer(script, r);
  });
  // to_string writes six decimals, so a centre of 12.3456789 m goes out as 12.345679. That error
  // is below a micrometre and cannot move the centre off the wall.
  const auto edit = read_review_edit(
      json::parse_json_text(R"({"op":"create_opening","wall_id":)" + std::to_string(f->wall) +
                            R"(,"center_m":[)" + std::to_string(f->opening.centre_m[0]) + "," +
                            std::to_string(f->opening.centre_m[1]) +
                            R"(],"width_m":0.9,"height_m":2.1,"sill_m":0})")
          .value());
  ASSERT_TRUE(edit) << edit.error();
  Model model = *f->model;
  std::atomic<bool> cancel{false};
  // Declared after `cancel`, so the thread is joined before the flag it writes to is destroyed.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  const auto started = std::chrono::steady_clock::now();
  auto result = apply_issue_edit_batch(model, std::vector<ReviewEdit>{*edit}, &cancel);
  // The flag rises after 0.3 s and is looked at no later than one second after that, so the call
  // ends by about 1.3 s. The remainder is left for cleaning up.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Edit 1: Operation canceled");
  EXPECT_EQ(model.elements, f->model->elements);

  // The batch's deadline does the same without a cancel.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // The null flag leaves the deadline as the only thing that can end this second run early.
  auto late = apply_issue_edit_batch(model, std::vector<ReviewEdit>{*edit}, nullptr, deadline);
  EXPECT_LT(std::chrono::steady_clock::now() - deadline, std::chrono::seconds(2));
  ASSERT_FALSE(late);
  EXPECT_EQ(model.elements, f->model->elements);
  std::size_t opens = 0, closes = 0;
  for (const auto& r : bridge.requests()) {
    // Both runs are counted together: a cut that ends early must still close the document it
    // opened. k7v_call sends nothing under a flag already raised, so the closing call cannot
    // depend on the cancelled control.
    opens += r.method == "doc/open";
    closes += r.method == "doc/close";
  }
  EXPECT_EQ(opens, closes);
}

}  // namespace
}  // namespace dorvek
