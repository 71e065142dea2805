#include "src/model/save/saved_file_read_back.hpp"

#include <algorithm>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/note_texts.hpp"
#include "src/model/model_build.hpp"
#include "src/model/save/frames_to_read.hpp"
#include "src/model/save/rewritten_partitions.hpp"
#include "src/model/save/rewritten_records_check.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/saved_records_check.hpp"
#include "src/model/save/session_changes.hpp"

namespace dorvek {
namespace {

using Op = quelmar::EditCommand::Op;
using BuiltModel = std::expected<std::pair<Model, ReadStats>, std::string>;

// The ids the written file's element table lists, which the deletions are
// checked against; none when neither file has a table that reads (a file
// whose table read before the save must have one after it).
std::expected<std::shared_ptr<const quelmar::ElementIdSet>, std::string> written_element_table(
    const quelmar::RvtFile& written, const quelmar::RvtFile& before) {
  // A table the save kept byte for byte lists what it listed: the opened
  // file has read it already.
  auto table = quelmar::element_id_set_kept_from(written, before);
  if (table) return std::move(*table);
  if (quelmar::element_id_set(before)) return std::unexpected(table.error().display());
  return nullptr;
}

std::string reread_name(const Model& model) {
  if (model.path) return std::filesystem::path(*model.path).filename().string();
  return model.name + "." + model.document_kind.value_or("rvt");
}

std::expected<void, std::string> same_release(const Model& model, const Model& file) {
  if (model.rvt_version && file.rvt_version != model.rvt_version)
    return std::unexpected(tr_format("Ожидался Revit {0}, прочитана версия {1}", *model.rvt_version,
                                     file.rvt_version.value_or(0)));
  return {};
}

bool is_level(const Model& model, std::int64_t id) {
  for (const Level& level : model.levels)
    if (level.id == id) return true;
  return false;
}

// The session's edits may be read back from the partitions they rewrote
// when they change only records the open file already had: no copies or
// additions (whose ids the file chooses), and nothing done to a level but
// a new name (a level's height reaches every element hosted on it,
// wherever that is stored). The open model must still hold the elements
// as the baseline gave them, for everything outside those partitions is
// compared with them.
bool edits_stay_in_their_partitions(const Model& model, const quelmar::EditJournal& written,
                                    const std::map<ElementId, ElementId>& copy_ids,
                                    const std::vector<std::int64_t>& session_ids,
                                    const quelmar::SharedBytes& baseline) {
  if (!copy_ids.empty() || !session_ids.empty() || !model.base) return false;
  if (!quelmar::same_holding(baseline, model.source)) return false;
  // Authored ids are the smallest: the first element tells.
  if (!model.elements.empty() && is_authored_element_id(model.elements.begin()->first))
    return false;
  for (const quelmar::EditCommand& command : written.commands) {
    const Op& op = command.op;
    if (std::holds_alternative<quelmar::edit_op::Copy>(op) ||
        std::holds_alternative<quelmar::edit_op::CopyWall>(op))
      return false;
    const std::int64_t id = std::visit([](const auto& c) { return c.element; }, op);
    if (id < 0) return false;
    if (is_level(model, id) && !std::holds_alternative<quelmar::edit_op::Rename>(op)) return false;
  }
  return true;
}

// The partition streams holding a record of an element the journal names
// other than the one the save rewrote, when it is stored in more than one;
// none when the file's record locations cannot be found.
std::optional<std::vector<std::string>> partitions_with_copies(
    const quelmar::RvtFile& before, const quelmar::EditJournal& written) {
  auto live = quelmar::live_copies(before);
  if (!live) return std::nullopt;
  std::vector<std::string> out;
  if ((*live)->records.empty()) return out;
  auto locations = quelmar::record_locations(before);
  if (!locations) return std::nullopt;
  for (const quelmar::EditCommand& command : written.commands) {
    if (command.element() < 0) continue;
    const auto id = static_cast<std::uint64_t>(command.element());
    for (std::uint32_t kind :
         {quelmar::kPlainFrameKind, quelmar::kElementFrameKind, quelmar::kGraphicsFrameKind}) {
      if ((*live)->find(id, kind) == nullptr) continue;
      for (const quelmar::RecordLocation& at : (*locations)->find(id, kind)) {
        const std::string& stream = (*locations)->streams[at.stream].name;
        if (std::find(out.begin(), out.end(), stream) == out.end()) out.push_back(stream);
      }
    }
  }
  return out;
}

// What a read of the rewritten partitions alone reads: those partitions
// (and the others holding a copy of an edited element), where the opened
// file found its records, and how the written file is read.
struct PartitionReread {
  std::vector<std::string> rewritten;
  std::shared_ptr<const quelmar::RecordLocations> locations;
  std::shared_ptr<const quelmar::LiveCopies> live;
  BuildControl only_rewritten;
  std::string name;
};

// None when the partitions cannot be read alone: every one was rewritten
// (the whole read-back reads no more), or the opened file's record
// locations are not known.
std::unique_ptr<PartitionReread> plan_partition_reread(const Model& model,
                                                       const quelmar::EditJournal& written,
                                                       const quelmar::RvtFile& after_file,
                                                       const quelmar::RvtFile& before_file,
                                                       std::vector<std::string> rewritten) {
  if (rewritten.empty() || rewritten.size() == quelmar::partition_stream_names(after_file).size())
    return nullptr;
  // An edited element stored in more than one partition is read from all
  // of them, so that the reader picks the copy it shows as it does on
  // opening: the save must have written that one.
  auto copies = partitions_with_copies(before_file, written);
  if (!copies) return nullptr;
  for (std::string& stream : *copies)
    if (std::find(rewritten.begin(), rewritten.end(), stream) == rewritten.end())
      rewritten.push_back(std::move(stream));
  // Where the opened file found its records: which partitions hold the
  // current copy of each.
  auto locations = quelmar::record_locations(before_file);
  auto live = quelmar::live_copies(before_file);
  if (!locations || !live) return nullptr;
  auto plan = std::make_unique<PartitionReread>();
  plan->rewritten = std::move(rewritten);
  plan->locations = *locations;
  plan->live = *live;
  plan->only_rewritten.only_partitions = &plan->rewritten;
  // Types whose records lie in the other partitions are as the session
  // read them: both reads type their elements with them.
  plan->only_rewritten.types_elsewhere = model.catalog.geometry.get();
  // The save edited records in place and made no copies (the journal only
  // changes records the file had), so the written file stores the same
  // records more than once as the opened one.
  plan->only_rewritten.known_copies = *live;
  plan->name = reread_name(model);
  return plan;
}

// The ids whose element the session holds otherwise than the opened file
// gave it (changed, added or gone), in id order: every one must be in the
// scope of a read-back of some partitions, for every other element is
// compared with the opened file alone. Found beside the record check and the
// read of the written partitions: a large project holds a hundred thousand
// elements.
std::vector<ElementId> differing_from_opened(const Model& model) {
  std::vector<ElementId> out;
  if (!model.base) return out;
  const auto& now = model.elements;
  const auto& base = *model.base;
  if (now.empty() && base.empty()) return out;
  // The id range cut into stretches of about equal width, each walked in
  // both maps at once on the pool: ids are handed out nearly in order, and
  // a map is walked no faster than node by node.
  const ElementId lo = std::min(now.empty() ? base.begin()->first : now.begin()->first,
                                base.empty() ? now.begin()->first : base.begin()->first);
  const ElementId hi = std::max(now.empty() ? base.rbegin()->first : now.rbegin()->first,
                                base.empty() ? now.rbegin()->first : base.rbegin()->first);
  constexpr std::size_t kStretches = 256;
  // In unsigned arithmetic: the ids may span most of their type.
  const std::uint64_t width =
      (static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo)) / kStretches + 1;
  const auto bound = [&](std::size_t k) {
    return static_cast<ElementId>(static_cast<std::uint64_t>(lo) + width * k);
  };
  std::vector<std::vector<ElementId>> found(kStretches);
  tbb::parallel_for(std::size_t{0}, kStretches, [&](std::size_t k) {
    const ElementId from = bound(k);
    if (k > 0 && static_cast<std::uint64_t>(from) - static_cast<std::uint64_t>(lo) >
                     static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo))
      return;
    // The last stretch runs to the end.
    const auto before_end = [&](ElementId id) { return k + 1 == kStretches || id < bound(k + 1); };
    auto is = now.lower_bound(from);
    auto was = base.lower_bound(from);
    std::vector<ElementId>& differs = found[k];
    while (true) {
      const bool more_now = is != now.end() && before_end(is->first);
      const bool more_was = was != base.end() && before_end(was->first);
      if (!more_now && !more_was) break;
      if (!more_was || (more_now && is->first < was->first)) {
        differs.push_back((is++)->first);
      } else if (!more_now || was->first < is->first) {
        differs.push_back((was++)->first);
      } else {
        if (!(is->second == was->second)) differs.push_back(is->first);
        ++is;
        ++was;
      }
    }
  });
  for (const auto& part : found) out.insert(out.end(), part.begin(), part.end());
  return out;
}

using LaterDifferences = std::shared_future<std::vector<ElementId>>;

// Whether `reread`, a read of some partitions of the written file, agrees
// with the session: `scope` the elements and `levels_before` the levels it
// must show as the session does; every other element of the session must be
// as the baseline gave it (`differing` names those that are not), for the
// file keeps its records as they were.
bool agrees_in_scope(const Model& model, const quelmar::EditJournal& written, Model& reread,
                     const quelmar::ElementIdSet* table, const std::set<ElementId>& scope,
                     const std::set<ElementId>& levels_before,
                     const std::vector<ElementId>& differing) {
  // Every record the journal names lay in those partitions.
  std::set<ElementId> named;
  for (const quelmar::EditCommand& command : written.commands) {
    const std::int64_t id = std::visit([](const auto& c) { return c.element; }, command.op);
    if (!scope.contains(id) && !levels_before.contains(id)) return false;
    named.insert(id);
  }
  // Everything else is as the file was opened.
  if (!model.base) return false;
  const bool kept = std::all_of(differing.begin(), differing.end(),
                                [&](ElementId id) { return scope.contains(id); });
  if (!kept) return false;
  // The levels whose records lie outside those partitions are as the
  // baseline gave them: the file holds them as it did, and so does
  // the session, which has done nothing to a level but rename it. A level
  // the rewritten partitions held, or the journal names, must be read from
  // the written file, never taken from the session.
  const std::size_t read_levels = reread.levels.size();
  for (const Level& level : model.levels)
    if (level.id >= 0 && !levels_before.contains(level.id) && !named.contains(level.id) &&
        !is_level(reread, level.id))
      reread.levels.push_back(level);
  const bool agreed =
      check_saved_records(model, written, {}, {}, reread, table, &scope).has_value();
  reread.levels.resize(read_levels);
  return agreed;
}

const Element* base_element(const Model& model, ElementId id) {
  const auto found = model.base->find(id);
  return found == model.base->end() ? nullptr : &found->second;
}

// The elements the save changed, read alone from the written partitions,
// once the record check has shown that every other record there kept its
// bytes and every changed one is exactly what the edits give (or, for a
// record that referred to a deleted element, differs only in those
// references): an element reads as its own records say, so only those with
// a changed record (`changed`, with every one the journal names) can read
// differently. Their types and the levels are read beside them (an
// instance places its type's shapes, every element stands on a level), but
// only the changed elements are kept. None when the read fails.
struct ChangedRead {
  Model file;                         // the changed elements, and the levels the partitions hold
  std::set<ElementId> scope;          // the changed elements
  std::set<ElementId> levels_before;  // the levels read from the file
};
std::optional<ChangedRead> read_changed_records(
    const Model& model, const quelmar::EditJournal& written, const quelmar::SharedBytes& out,
    const quelmar::RvtFile& after_file, const quelmar::RvtFile& before_file,
    const PartitionReread& plan, const std::set<std::uint64_t>& changed,
    const std::vector<RewrittenFrames>& frames) {
  std::unordered_set<std::int64_t> elements;
  for (std::uint64_t id : changed) elements.insert(static_cast<std::int64_t>(id));
  for (const quelmar::EditCommand& command : written.commands) elements.insert(command.element());
  std::unordered_set<std::int64_t> only = elements;
  for (const Level& level : model.levels)
    if (level.id >= 0) only.insert(level.id);
  for (const std::int64_t id : elements)
    for (const Element* e : {model.element(id), base_element(model, id)})
      if (e != nullptr && e->type_id) only.insert(*e->type_id);
  BuildControl control = plan.only_rewritten;
  control.only_elements = &only;
  // Of those partitions, the frames that hold what is read, or that the
  // save rebuilt: every other one is the opened file's, byte for byte.
  std::set<std::uint64_t> mentioned;
  for (const std::int64_t id : elements)
    if (id >= 0) mentioned.insert(static_cast<std::uint64_t>(id));
  const quelmar::FramesWalked walked =
      frames_to_read(plan.rewritten, frames, *plan.locations, only, mentioned);
  control.frames_walked = &walked;
  // The written file as the read-back opened it, with the opened file's
  // element table where the save kept it.
  (void)quelmar::element_id_set_kept_from(after_file, before_file);
  control.opened = &after_file;
  auto reread = build_model_from_rvt(out, plan.name, false, control);
  if (!reread || !same_release(model, reread->first)) return std::nullopt;
  ChangedRead read{std::move(reread->first), {}, {}};
  // Elements found by their boxes alone, and the types, are not the save's.
  std::erase_if(read.file.elements,
                [&](const auto& entry) { return !elements.contains(entry.first); });
  for (std::int64_t id : elements)
    (is_level(model, id) ? read.levels_before : read.scope).insert(id);
  for (const Level& level : read.file.levels) read.levels_before.insert(level.id);
  return read;
}

// The read-back of the changed records alone (read_changed_records). False
// hands the decision to the read of whole partitions.
bool changed_records_read_back(const Model& model, const quelmar::EditJournal& written,
                               const quelmar::SharedBytes& out, const quelmar::RvtFile& after_file,
                               const quelmar::RvtFile& before_file, const PartitionReread& plan,
                               const std::set<std::uint64_t>& changed,
                               const std::vector<RewrittenFrames>& frames,
                               const LaterDifferences& differing) {
  auto read =
      read_changed_records(model, written, out, after_file, before_file, plan, changed, frames);
  if (!read) return false;
  auto table = written_element_table(after_file, before_file);
  if (!table) return false;
  return agrees_in_scope(model, written, read->file, table->get(), read->scope, read->levels_before,
                         differing.get());
}

// The read-back of the rewritten partitions alone: they are read from the
// written bytes (`after`, read by `plan` while the records were checked)
// and, where needed, from the baseline; the elements they held before
// (those whose current record the opened file keeps there) are compared
// with the session as the whole read-back compares them, and every element
// outside them must be as the baseline gave it (the commit engine has
// checked that the streams it did not rewrite kept their bytes). True when
// all of that holds; false hands the decision to the whole read-back,
// which also gives the message.
bool rewritten_partitions_read_back(const Model& model, const quelmar::EditJournal& written,
                                    const quelmar::SharedBytes& baseline,
                                    const quelmar::RvtFile& after_file,
                                    const quelmar::RvtFile& before_file,
                                    const PartitionReread& plan, std::optional<BuiltModel> after,
                                    bool replayed, const LaterDifferences& differing) {
  const std::vector<std::string>& rewritten = plan.rewritten;
  const quelmar::RecordLocations& locations = *plan.locations;
  const quelmar::LiveCopies& live = *plan.live;
  const auto walked = [&](std::uint32_t stream) {
    const std::string& name = locations.streams[stream].name;
    return std::find(rewritten.begin(), rewritten.end(), name) != rewritten.end();
  };
  // Only the copy every reader shows counts.
  const auto stored_there = [&](std::int64_t id) {
    if (id < 0) return false;
    const auto u = static_cast<std::uint64_t>(id);
    for (std::uint32_t kind :
         {quelmar::kPlainFrameKind, quelmar::kElementFrameKind, quelmar::kGraphicsFrameKind})
      for (const quelmar::RecordLocation& at : locations.find(u, kind))
        if (walked(at.stream) && !live.older_copy(u, kind, locations.streams[at.stream].name))
          return true;
    return false;
  };
  const BuildControl& only_rewritten = plan.only_rewritten;
  const std::string& name = plan.name;
  // Without a delete, and with every rewritten record as it was or exactly
  // what the edits give (the record check above), only an edited element
  // can read differently: the elements the partitions held are those the
  // read of the written file shows, and the edited ones, each of which must
  // read back. A delete also changes the records that referred to what
  // went: every element the open model and its baseline keep there must
  // then read back, and when one does not, what the partitions held is read
  // from the baseline too, as a read of them alone shows it (an instance
  // whose shape lies in another partition is placed by neither read);
  // reading every stored copy spares it the search for the current ones,
  // which the opened file has found.
  const bool deletes = std::any_of(
      written.commands.begin(), written.commands.end(),
      [](const auto& c) { return std::holds_alternative<quelmar::edit_op::Delete>(c.op); });
  auto table = written_element_table(after_file, before_file);
  if (!table) return false;
  // Whether the read of the written partitions agrees with the session,
  // the elements those partitions held taken from `held` (a read of the
  // baseline's partitions alone), or, without it, from the open model and
  // its baseline: every element whose current record lies there, and every
  // one the journal names.
  const auto agrees = [&](const Model* held, Model& reread) {
    std::set<ElementId> scope;
    std::set<ElementId> levels_before;
    if (held != nullptr) {
      for (const auto& [id, e] : held->elements)
        if (stored_there(id)) scope.insert(id);
      for (const Level& level : held->levels)
        if (stored_there(level.id)) levels_before.insert(level.id);
    } else {
      for (const auto& [id, e] : reread.elements)
        if (stored_there(id)) scope.insert(id);
      for (const Level& level : reread.levels)
        if (stored_there(level.id)) levels_before.insert(level.id);
      if (deletes) {
        for (const auto& [id, e] : model.elements)
          if (stored_there(id)) scope.insert(id);
        for (const auto& [id, e] : *model.base)
          if (stored_there(id)) scope.insert(id);
        for (const Level& level : model.levels)
          if (stored_there(level.id)) levels_before.insert(level.id);
      }
      for (const quelmar::EditCommand& command : written.commands)
        if (stored_there(command.element())) {
          if (is_level(model, command.element()))
            levels_before.insert(command.element());
          else
            scope.insert(command.element());
        }
    }
    return agrees_in_scope(model, written, reread, table->get(), scope, levels_before,
                           differing.get());
  };
  if (!after || !*after || !same_release(model, (*after)->first)) return false;
  // Every rewritten record is exactly what the edits give: when every
  // element the open model keeps there still reads back, the baseline's
  // partitions need no read of their own. One that does not may be one
  // that a read of those partitions alone never showed: the read of the
  // baseline then tells.
  if (replayed) {
    if (agrees(nullptr, (*after)->first)) return true;
    if (!deletes) return false;
  }
  BuildControl held_before = only_rewritten;
  held_before.every_stored_copy = true;
  const BuiltModel before = build_model_from_rvt(baseline, name, false, held_before);
  if (!before) return false;
  return agrees(&before->first, (*after)->first);
}

// Whether the save wrote native additions besides the journal: they add
// records and rewrite records of elements the journal does not name.
bool writes_native_additions(const Model& model) {
  if (!changed_wall_layouts(model).empty() || !model.custom_elements.empty()) return true;
  for (ElementId id : model.suppressed)
    if (!(model.blank_prototype && id == *model.blank_prototype)) return true;
  if (model.detail_lines.size() != model.native_detail_line_count ||
      model.text_notes.size() != model.native_note_count ||
      model.grids.size() != model.native_grid_count || !retyped_document_notes(model).empty())
    return true;
  for (const NativePlanDimension& dim : model.native_dims)
    if (native_dimension_changed(dim)) return true;
  return false;
}

// What the save meant to do to the records, from the journal it wrote:
// its edits are translated again on the baseline (open as `before`), as the
// commit translated them, where the journal is committed in one pass over
// the baseline (no copies, no session ids).
SavedRecordIntent record_intent(const Model& model, const quelmar::EditJournal& written,
                                const std::vector<std::int64_t>& session_ids,
                                const quelmar::RvtFile& before,
                                const std::map<ElementId, double>& floor_offsets) {
  SavedRecordIntent intent;
  intent.changes_unnamed = writes_native_additions(model);
  intent.adds_records = intent.changes_unnamed;
  bool replayable = !intent.changes_unnamed;
  quelmar::EditJournal journal{written.name, {}};
  for (const quelmar::EditCommand& command : written.commands) {
    std::int64_t id = command.element();
    if (id < 0) {
      replayable = false;
      const auto k = static_cast<std::size_t>(-(id + 1));
      if (k >= session_ids.size()) continue;
      id = session_ids[k];
    }
    const auto u = static_cast<std::uint64_t>(id);
    if (std::holds_alternative<quelmar::edit_op::Delete>(command.op)) {
      intent.deleted.insert(u);
    } else if (command.creates_element()) {
      intent.adds_records = true;
      replayable = false;
    } else {
      intent.edited.insert(u);
    }
    journal.commands.push_back(command);
  }
  // Moved grids: their planes are rewritten in place by the grid writer,
  // whose edits the journal does not hold, so their records need only
  // decode whole.
  for (const auto& [grid, shift] : model.wall_grid.shifts_mm) {
    if (shift == 0) continue;
    intent.edited.insert(static_cast<std::uint64_t>(grid));
    replayable = false;
  }
  // Moved floors: their three parts are rewritten by the floor writer,
  // which read them back itself.
  for (const auto& [floor, offset] : floor_offsets) {
    intent.edited.insert(static_cast<std::uint64_t>(floor));
    replayable = false;
  }
  // Dissolved groups: the ungrouping detached their members and type from
  // the placement, which is gone, and read the groups back itself.
  for (const ElementId id : model.ungrouped_ids) {
    intent.deleted.insert(static_cast<std::uint64_t>(id));
    for (const quelmar::ModelGroup& group : model.groups) {
      if (group.id != id) continue;
      for (const ElementId member : group.members)
        intent.edited.insert(static_cast<std::uint64_t>(member));
      intent.edited.insert(static_cast<std::uint64_t>(group.type_id));
    }
    replayable = false;
  }
  // Placed groups: the placement added the new group's records, made each
  // selected instance a member, listed the group with its type, and read
  // the groups back itself.
  for (const auto& [id, created] : model.group_index) {
    intent.adds_records = true;
    for (const ElementId member : created.group.members)
      intent.edited.insert(static_cast<std::uint64_t>(member));
    intent.edited.insert(static_cast<std::uint64_t>(created.group.type_id));
    replayable = false;
  }
  if (replayable) {
    auto edits = quelmar::EditCommand::record_edits(journal, before);
    if (edits) intent.edits = std::move(*edits);
  }
  return intent;
}

}  // namespace

std::expected<void, std::string> read_back_saved_file(
    const Model& model, const quelmar::EditJournal& written,
    const std::map<ElementId, ElementId>& copy_ids, const std::vector<std::int64_t>& session_ids,
    const quelmar::SharedBytes& out, const quelmar::SharedBytes& baseline, bool whole_file,
    const quelmar::RvtFile* baseline_file, bool changed_alone,
    std::shared_ptr<const quelmar::ElementTable> written_table,
    const std::map<ElementId, double>* floor_offsets) {
  auto after_file = quelmar::RvtFile::open(out);
  if (!after_file) return std::unexpected(after_file.error().display());
  // The table the commit wrote and parsed back, where the file holds its
  // stream byte for byte: the same parse of the same bytes, which on a large
  // project is a long single-threaded inflation.
  (void)quelmar::share_written_element_table(*after_file, std::move(written_table));
  std::optional<quelmar::RvtFile> opened_here;
  if (baseline_file == nullptr) {
    auto opened = quelmar::RvtFile::open(baseline);
    if (!opened) return std::unexpected(opened.error().display());
    baseline_file = &opened_here.emplace(std::move(*opened));
  }
  const quelmar::RvtFile* before_file = baseline_file;
  // Every record of every partition the save rewrote, against the
  // baseline's, told from the bytes themselves.
  const auto rewritten = rewritten_partition_streams(*after_file, *before_file);
  if (!rewritten)
    return std::unexpected(
        std::string(tr("Раздел записанного файла не читается до конца. Файл не записан.")));
  // Where the rewritten partitions can be read alone, the written file's
  // read of them runs while the records are checked: the two share nothing
  // but the bytes, and the check keeps one thread busy.
  std::unique_ptr<PartitionReread> plan;
  if (!whole_file &&
      edits_stay_in_their_partitions(model, written, copy_ids, session_ids, baseline))
    plan = plan_partition_reread(model, written, *after_file, *before_file, *rewritten);
  // What the session changed, found while the records are checked and
  // the written partitions read.
  LaterDifferences differing;
  if (plan)
    differing =
        std::async(std::launch::async, [&model] { return differing_from_opened(model); }).share();
  // The written element table's ids, read while the records are checked
  // and kept in the written file for every later use: a table the save
  // rewrote (a delete, a copy) is inflated and indexed again, which on a
  // large project costs as much as the check.
  std::future<void> table_read;
  if (plan)
    table_read = std::async(std::launch::async, [&after_file, before_file] {
      (void)quelmar::element_id_set_kept_from(*after_file, *before_file);
    });
  bool replayed = false;
  std::set<std::uint64_t> changed;
  std::vector<RewrittenFrames> frames;
  std::expected<void, std::string> records;
  if (!rewritten->empty())
    records =
        check_rewritten_records(*after_file, *before_file, *rewritten,
                                record_intent(model, written, session_ids, *before_file,
                                              floor_offsets ? *floor_offsets : model.floor_offsets),
                                &replayed, &changed, &frames);
  if (!records) return records;
  // Where every rewritten record is accounted for exactly, the changed ones
  // are read alone, from the frames that hold them: on a project whose
  // partitions hold tens of megabytes the read of a whole partition is
  // most of the save.
  if (plan && replayed && changed_alone &&
      changed_records_read_back(model, written, out, *after_file, *before_file, *plan, changed,
                                frames, differing))
    return {};
  if (plan) {
    std::optional<BuiltModel> after;
    after.emplace(build_model_from_rvt(out, plan->name, false, plan->only_rewritten));
    if (rewritten_partitions_read_back(model, written, baseline, *after_file, *before_file, *plan,
                                       std::move(after), replayed, differing))
      return {};
  }
  // The re-read shares the buffer and is dropped before the caller hands
  // the buffer on.
  auto reread = Model::from_rvt_source(out, reread_name(model), false);
  if (!reread) return std::unexpected(reread.error());
  const Model& file = reread->first;
  if (auto release = same_release(model, file); !release) return release;
  auto table = written_element_table(*after_file, *before_file);
  if (!table) return std::unexpected(table.error());
  return check_saved_records(model, written, copy_ids, session_ids, file, table->get());
}

std::optional<ChangedRecordsRead> changed_records_read(const Model& model,
                                                       const quelmar::EditJournal& written,
                                                       const quelmar::SharedBytes& out) {
  if (!model.source_file || !model.base ||
      !edits_stay_in_their_partitions(model, written, {}, {}, model.source))
    return std::nullopt;
  const quelmar::RvtFile& before_file = *model.source_file;
  auto after_file = quelmar::RvtFile::open(out);
  if (!after_file) return std::nullopt;
  const auto rewritten = rewritten_partition_streams(*after_file, before_file);
  if (!rewritten || rewritten->empty()) return std::nullopt;
  auto plan = plan_partition_reread(model, written, *after_file, before_file, *rewritten);
  if (!plan) return std::nullopt;
  bool replayed = false;
  std::set<std::uint64_t> changed;
  std::vector<RewrittenFrames> frames;
  if (!check_rewritten_records(*after_file, before_file, *rewritten,
                               record_intent(model, written, {}, before_file, model.floor_offsets),
                               &replayed, &changed, &frames) ||
      !replayed)
    return std::nullopt;
  auto read =
      read_changed_records(model, written, out, *after_file, before_file, *plan, changed, frames);
  auto table = written_element_table(*after_file, before_file);
  if (!read || !table ||
      !agrees_in_scope(model, written, read->file, table->get(), read->scope, read->levels_before,
                       differing_from_opened(model)))
    return std::nullopt;
  return ChangedRecordsRead{std::move(read->file), std::move(read->scope)};
}

}  // namespace dorvek
