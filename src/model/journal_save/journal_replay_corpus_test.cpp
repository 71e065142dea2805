// A session of edits on each real project from 2019 on, one of every kind
// the library writes, journalled by the editor model, written by the
// library onto a copy of the file and reopened: the reopened model must
// equal the edited one (elements, levels, pins), copies under the ids the
// file gave them.

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_edit_services.hpp"
#include "src/model/journal_save/saved_journal.hpp"

namespace dorvek {
namespace {

// Compares text, not numbers, which works because years have four digits: "2022 house.rvt" passes,
// "2018 house.rvt" does not.
bool is_project_2019_to_2026(const std::string& name) {
  return name.ends_with(".rvt") && name.size() > 4 && name.substr(0, 4) >= "2019" &&
         name.substr(0, 4) <= "2026";
}

// Written as a negated "within tolerance" so that a NaN coordinate counts as different; a plain
// "greater than" would let it pass.
bool near(const Point3d& a, const Point3d& b, double tolerance) {
  for (int k = 0; k < 3; ++k)
    if (!(std::abs(a[k] - b[k]) <= tolerance)) return false;
  return true;
}

// Elements stored in more than one partition whose current copy the file
// does not settle: the library refuses their edits, so the reopened model
// may differ on them and those differences are listed, not failed. A
// settled element is edited and read in its current copy like any other.
std::set<ElementId> stored_more_than_once(const std::vector<std::uint8_t>& bytes) {
  // A file that does not open here, or whose copies cannot be listed, gives an empty set, and then
  // every difference counts as a fault.
  std::set<ElementId> out;
  auto file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  if (!file) return out;
  auto copies = quelmar::live_copies(*file);
  if (!copies) return out;
  for (const quelmar::StoredCopies& c : (*copies)->records)
    if (!c.settled) out.insert(static_cast<ElementId>(c.id));
  return out;
}

// The session: every kind the library writes, on elements that take it.
std::vector<EditCommand> session_for(const Model& m) {
  // The whole list is built before any edit is applied, so its coordinates are those of the model
  // as opened. The pointers collected here stay inside this function; the commands carry ids and
  // values.
  std::vector<EditCommand> out;
  std::vector<const Element*> instances, walls;
  for (const auto& [id, e] : m.elements) {
    // Leaves out ids below 1, since the edits are meant for elements that come from the file.
    if (id < 1) continue;
    if (e.insert && e.parts.size() > 0) instances.push_back(&e);
    if (e.wall_line && straight_wall_for_edit(m, id)) walls.push_back(&e);
  }
  if (!instances.empty()) {
    const Element& a = *instances.front();
    out.push_back(edit::SetParam{a.id, -1010106, std::string("journal replay")});
    out.push_back(edit::Move{a.id, 1.5, -2.0, 0});
    // Rotate, Delete and Place each take an instance of their own, and are left out when the
    // project has too few.
    if (instances.size() > 1) out.push_back(edit::Rotate{instances[1]->id, 0.5});
    out.push_back(edit::Copy{a.id, 3, 3, 0});
    // -1 is the first element the session creates, here the copy made just above, so this must
    // come after the Copy.
    out.push_back(edit::Move{-1, 1, 0, 0});
    if (instances.size() > 2) out.push_back(edit::Delete{instances[2]->id});
    if (instances.size() > 3) out.push_back(edit::Place{instances[3]->id, -0.25, 0.5, 0.5, 0});
    // Another type of the same family.
    if (m.base && m.catalog.geometry) {
      const auto& family = m.catalog.geometry->type_family;
      for (const Element* e : instances) {
        if (!e->type_id || !family.contains(*e->type_id)) continue;
        // Looks for a type of the same family other than the element's own; the first one found is
        // used.
        for (const auto& [type, fam] : family)
          if (fam == family.at(*e->type_id) && type != *e->type_id) {
            out.push_back(edit::ChangeType{e->id, type});
            break;
          }
        // The break above leaves just the inner loop. This one stops the search once a type change
        // has been added; out is never empty here, as the edits above come first.
        if (std::holds_alternative<edit::ChangeType>(out.back())) break;
      }
    }
  }
  for (const Level& level : m.levels)
    if (level.id >= 1) {
      out.push_back(edit::Rename{level.id, level.name + " (replayed)"});
      break;
    }
  if (!walls.empty()) {
    const WallLine& line = *walls.front()->wall_line;
    // Keeps three quarters of the wall from its start: x from 2 to 10 becomes 2 to 8. The end
    // takes its z from the start, so the line stays level.
    const Point3d end{line.start[0] + (line.end[0] - line.start[0]) * 0.75,
                      line.start[1] + (line.end[1] - line.start[1]) * 0.75, line.start[2]};
    out.push_back(edit::ModifyWall{walls.front()->id, line.start, end, std::nullopt});
    // Uses the line read before the change above, so the copy is asked for at full length, moved
    // by 30 along x.
    out.push_back(edit::CopyWall{walls.front()->id,
                                 {line.start[0] + 30, line.start[1], line.start[2]},
                                 {line.end[0] + 30, line.end[1], line.end[2]},
                                 std::nullopt});
  }
  return out;
}

// A text in skipped means the file was not replayed, and its counts are left out of the totals.
// Entries in faults fail the test, while those in stored_twice are printed.
struct FileResult {
  std::string name;
  std::string skipped;
  std::vector<std::string> faults;
  // Differences on elements stored in more than one partition.
  std::vector<std::string> stored_twice;
  std::size_t commands = 0, rejected = 0;
};

// Each fault is paired with an id of the edited model, negative for elements made in the session,
// so that the caller can sort the faults; 0 marks one that concerns the whole model.
std::vector<std::pair<ElementId, std::string>> compare(
    const Model& edited, const Model& reopened, const std::map<ElementId, ElementId>& copies) {
  std::vector<std::pair<ElementId, std::string>> faults;
  // Turns a session id into the id the file gave it; other ids stay the same.
  auto file_id = [&](ElementId id) {
    const auto it = copies.find(id);
    return it == copies.end() ? id : it->second;
  };
  for (const auto& [id, e] : edited.elements) {
    // A negative id without an entry in copies has no counterpart to look up in the reopened file.
    if (id < 0 && !copies.contains(id)) continue;
    const Element* r = reopened.element(file_id(id));
    if (r == nullptr) {
      faults.emplace_back(id, fmt::format("element {} is missing after the replay", id));
      continue;
    }
    if (!near(e.lo, r->lo, 1e-3) || !near(e.hi, r->hi, 1e-3))
      faults.emplace_back(
          id, fmt::format("element {}: box ({},{},{})-({},{},{}) reopened as "
                          "({},{},{})-({},{},{})",
                          id, e.lo[0], e.lo[1], e.lo[2], e.hi[0], e.hi[1], e.hi[2], r->lo[0],
                          r->lo[1], r->lo[2], r->hi[0], r->hi[1], r->hi[2]));
    // The first test must stay in front: once it finds both sides alike, the point of the reopened
    // element can be read whenever the edited one has a point.
    if (e.insert.has_value() != r->insert.has_value() ||
        (e.insert && !near({(*e.insert)[0], (*e.insert)[1], (*e.insert)[2]},
                           {(*r->insert)[0], (*r->insert)[1], (*r->insert)[2]}, 1e-6)))
      faults.emplace_back(id, fmt::format("element {}: insertion point differs", id));
    if (e.type_id != r->type_id)
      faults.emplace_back(id, fmt::format("element {}: type differs", id));
    if (e.wall_line.has_value() != r->wall_line.has_value() ||
        (e.wall_line && (!near(e.wall_line->start, r->wall_line->start, 1e-4) ||
                         !near(e.wall_line->end, r->wall_line->end, 1e-4) ||
                         std::abs(e.wall_line->height - r->wall_line->height) > 1e-4)))
      faults.emplace_back(id, fmt::format("element {}: wall line differs", id));
    // Compares just the comments text, the one parameter the session sets.
    for (const auto& [param, value] : e.params)
      if (param == -1010106 && std::holds_alternative<ParamValue::Text>(value.value)) {
        const auto found = std::find_if(r->params.begin(), r->params.end(),
                                        [&](const auto& p) { return p.first == param; });
        if (found == r->params.end() || !(found->second == value))
          faults.emplace_back(id, fmt::format("element {}: comments differ", id));
      }
  }
  // An element of the base that is gone from the edited model but present in the reopened one was
  // not deleted in the file. Copies carry new ids that the base does not hold, so they are not
  // reported.
  for (const auto& [id, e] : reopened.elements)
    if (id >= 0 && !edited.elements.contains(id) && edited.base && edited.base->contains(id))
      faults.emplace_back(id, fmt::format("element {} is still there after its deletion", id));
  // Keyed by id, so a different order of levels in the reopened file is no fault.
  std::map<ElementId, std::string> names, reopened_names;
  for (const Level& l : edited.levels) names[l.id] = l.name;
  for (const Level& l : reopened.levels) reopened_names[l.id] = l.name;
  if (names != reopened_names) faults.emplace_back(0, "level names differ");
  std::set<ElementId> pins(edited.pinned.begin(), edited.pinned.end());
  std::set<ElementId> reopened_pins(reopened.pinned.begin(), reopened.pinned.end());
  if (pins != reopened_pins) faults.emplace_back(0, "pins differ");
  return faults;
}

// Takes one project through the round trip: open, edit, journal, write, reopen, compare. A file
// that does not open, or takes no edit, is skipped; a failure after the journal is made is a
// fault.
FileResult replay_one(const std::string& name) {
  FileResult r;
  r.name = name;
  const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  auto opened = Model::from_rvt_bytes(bytes, name);
  if (!opened) {
    r.skipped = "does not open: " + opened.error();
    return r;
  }
  Model& m = opened->first;
  // The result is dropped on purpose: a refused edit is no fault, and what is checked is the
  // journal taken afterwards.
  for (EditCommand& command : session_for(m)) (void)m.apply_edit(std::move(command));
  const quelmar::EditJournal journal = saved_edit_journal(m);
  r.commands = journal.commands.size();
  if (journal.commands.empty()) {
    r.skipped = "no element takes the session's edits";
    return r;
  }
  auto written = quelmar::resolve_session_elements(journal, bytes);
  if (!written) {
    r.faults.push_back("the library refused the journal: " + written.error().display());
    return r;
  }
  r.rejected = written->report.rejected.size();
  // A rejected command is a fault, yet the written file is still reopened and compared, so one run
  // shows the other differences too.
  for (const auto& [label, why] : written->report.rejected)
    r.faults.push_back(fmt::format("the library rejected \"{}\": {}", label, why));
  std::map<ElementId, ElementId> copies;
  // The first element created has id -1, the next -2: session_ids[0] belongs to -1 and
  // session_ids[1] to -2.
  for (std::size_t k = 0; k < written->session_ids.size(); ++k)
    copies[-static_cast<ElementId>(k) - 1] = written->session_ids[k];
  auto reopened = Model::from_rvt_bytes(written->report.bytes, name);
  if (!reopened) {
    r.faults.push_back("the written file does not reopen: " + reopened.error());
    return r;
  }
  // A copy of such an element counts as one too.
  std::set<ElementId> stored_twice = stored_more_than_once(bytes);
  // Counts down at each creating command, in journal order, to arrive at the same ids as the map
  // above. If the first such command copies element 700 and 700 is in the set, -1 joins it; a
  // later copy of -1 is then caught as well.
  ElementId session = 0;
  for (const quelmar::EditCommand& command : journal.commands) {
    if (!command.creates_element()) continue;
    --session;
    if (stored_twice.contains(command.element())) stored_twice.insert(session);
  }
  for (auto& [id, fault] : compare(m, reopened->first, copies))
    (stored_twice.contains(id) ? r.stored_twice : r.faults).push_back(std::move(fault));
  return r;
}

TEST(JournalReplayCorpus, TheLibraryWritesWhatTheEditorShows) {
  std::vector<std::string> names;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (is_project_2019_to_2026(name)) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  set_current_language(Language::English);
  // Sized before the parallel loop so that each task writes to its own slot and needs no lock.
  // Printing and failures wait until the loop is done and follow the order of names.
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = replay_one(names[i]); });
  std::size_t replayed = 0, commands = 0, stored_twice = 0;
  for (const FileResult& r : results) {
    if (!r.skipped.empty()) {
      std::printf("%s: skipped: %s\n", r.name.c_str(), r.skipped.c_str());
      continue;
    }
    ++replayed;
    commands += r.commands;
    stored_twice += r.stored_twice.size();
    for (const std::string& fault : r.stored_twice)
      std::printf("%s: stored in more than one partition: %s\n", r.name.c_str(), fault.c_str());
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    std::printf("%s: %zu commands, %zu rejected, %zu faults\n", r.name.c_str(), r.commands,
                r.rejected, r.faults.size());
  }
  std::printf(
      "journal replay: %zu files, %zu replayed, %zu commands, %zu differences on unsettled "
      "elements stored "
      "in more than one partition\n",
      names.size(), replayed, commands, stored_twice);
  // Guards against a run that passes because most files were skipped: of 10 projects at least 6
  // must be replayed, and of 11 also 6.
  EXPECT_GT(replayed, names.size() / 2);
}

}  // namespace
}  // namespace dorvek
