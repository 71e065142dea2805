// The trial save behind a floor-offset edit, on the real 2023 projects that
// have a native floor: an offset the save cannot write is refused at the
// edit with the save's reason and the model unchanged; one it can write is
// accepted and the save then writes it (and a reopened file shows it).

#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/save/floor_offset_trial.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/session_changes.hpp"

namespace dorvek {
namespace {

std::optional<ElementId> first_editable_floor(const Model& m) {
  for (const auto& [id, e] : m.elements)
    if (m.floor_level_offset(id)) return id;
  return std::nullopt;
}

// The save's verdict on the model as it would be with the offset, taken
// through the plain save of a copy that holds it.
std::optional<std::string> unwritable_with(const Model& m, ElementId floor, double offset,
                                           double stored) {
  Model copy = m;
  copy.floor_offsets.erase(floor);
  if (offset != stored) copy.floor_offsets[floor] = offset;
  auto saved = save_native(copy);
  if (!saved) return saved.error();
  if (saved->unwritable.empty()) return std::nullopt;
  return tr_format("Сначала исправьте правки, которые нельзя записать в RVT.\n{0}",
                   unwritable_lines(saved->unwritable));
}

// One edit through the installed trial: refused exactly when the save
// cannot write it, with its text and the model unchanged; else applied, and
// the saved file reads back with the offset.
void check_edit(Model& m, ElementId floor, double offset, double stored,
                std::vector<std::string>& faults, std::atomic<int>& refused,
                std::atomic<int>& saved) {
  const std::optional<std::string> verdict = unwritable_with(m, floor, offset, stored);
  const std::string before = test::edit_digest(m);
  const std::size_t steps = m.history->undo.size();
  const auto done = m.set_floor_level_offset(floor, offset);
  const std::string label = std::to_string(floor) + " to " + std::to_string(offset) + ": ";
  if (verdict) {
    if (done) return faults.push_back(label + "accepted, though the save says: " + *verdict);
    if (done.error() != *verdict) faults.push_back(label + "refused with " + done.error());
    if (test::edit_digest(m) != before || m.history->undo.size() != steps)
      faults.push_back(label + "the refusal changed the model");
    ++refused;
    return;
  }
  if (!done) return faults.push_back(label + "refused: " + done.error());
  auto written = save_native(m);
  if (!written || !written->unwritable.empty())
    return faults.push_back(label + "accepted but does not save");
  auto reread = Model::from_rvt_source(written->bytes, "reread.rvt", false);
  if (!reread) return faults.push_back(label + "saved file does not open: " + reread.error());
  const auto read = reread->first.floor_level_offset(floor);
  if (!read || std::abs(*read - offset) > 1e-9)
    faults.push_back(label + "the saved file does not hold the offset");
  ++saved;
}

TEST(FloorOffsetTrialCorpus, RefusesAtTheEditWhatTheSaveCannotWrite) {
  std::vector<std::string> projects;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.starts_with("2023") && name.ends_with(".rvt")) projects.push_back(name);
  ASSERT_FALSE(projects.empty());
  std::vector<std::vector<std::string>> faults(projects.size());
  std::atomic<int> with_floor = 0, refused = 0, saved = 0;
  tbb::parallel_for(std::size_t{0}, projects.size(), [&](std::size_t i) {
    const auto path = quelmar::corpus::corpus_file(projects[i]);
    auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), path.string());
    if (!opened) return;  // the reader sweeps cover files that do not open
    Model& m = opened->first;
    const std::optional<ElementId> floor = first_editable_floor(m);
    if (!floor) return;
    ++with_floor;
    const double stored = *m.floor_level_offset(*floor);
    std::vector<std::string>& out = faults[i];
    // A floor raised before the save was asked (a session restored from
    // its snapshot): lowering it back writes nothing for it.
    ASSERT_TRUE(m.set_floor_level_offset(*floor, stored + 1.0));
    install_floor_offset_trial_save(m);
    for (const double offset : {stored + 2.0, stored - 0.25, stored})
      check_edit(m, *floor, offset, stored, out, refused, saved);
    for (std::string& fault : out) fault = projects[i] + ": " + fault;
  });
  std::string all;
  for (const auto& list : faults)
    for (const std::string& fault : list) all += fault + "\n";
  EXPECT_TRUE(all.empty()) << all;
  ASSERT_GT(with_floor.load(), 0) << "no 2023 project with an editable floor";
  // Going back to the document value is always writable.
  EXPECT_GE(saved.load(), with_floor.load());
  RecordProperty("projects_with_floor", with_floor.load());
  RecordProperty("refused", refused.load());
}

}  // namespace
}  // namespace dorvek
