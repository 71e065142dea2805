#include "quelmar/writeback/commit.hpp"

#include <algorithm>
#include <future>
#include <set>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit_apply.hpp"
#include "quelmar/writeback/commit_locate.hpp"
#include "quelmar/writeback/commit_rebuild.hpp"
#include "quelmar/writeback/commit_state.hpp"
#include "quelmar/writeback/container_patch.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/element_references.hpp"
#include "quelmar/writeback/element_table_rewrite.hpp"
#include "quelmar/writeback/plan_cache.hpp"

namespace quelmar {

CommitReport::CommitReport(const CommitReport& other) = default;
CommitReport::CommitReport(CommitReport&& other) noexcept = default;
CommitReport& CommitReport::operator=(const CommitReport& other) = default;
CommitReport& CommitReport::operator=(CommitReport&& other) noexcept = default;
CommitReport::~CommitReport() = default;
namespace {

using namespace commit_detail;

// Room left behind a copied document for the sectors its rewritten streams
// may gain, so that writing them does not move the whole document.
constexpr std::size_t kPatchHeadroomBytes = std::size_t{4} << 20;

// A delete takes at most this many elements with it, found in at most this
// many passes over the partitions; beyond that it is refused.
constexpr std::size_t kMaxDeletedElements = 512;
constexpr int kMaxDeletePasses = 6;

NumbersOrRefusal no_change(const ClassTable&, DecodedRecord&) {
  return std::vector<std::uint64_t>{};
}

std::uint8_t record_kind_of(std::uint32_t frame_kind) {
  return frame_kind == kPlainFrameKind ? 0 : frame_kind == kElementFrameKind ? 1 : 2;
}

void regroup(Commit& c) {
  c.groups.clear();
  for (std::size_t i = 0; i < c.edits.size(); ++i)
    c.groups[{c.edits[i].element_id, frame_kind_of(c.edits[i].record_kind)}].push_back(i);
}

// The new file through the reading side: it opens, every rewritten stream
// splits back to the payload it was built from, every rebuilt frame is
// indexed where it was and inflates to the bytes it was built from, and the
// element table lists what it should.
RvtResult<void> verify_output(const SharedBytes& bytes, std::optional<cfb::CompoundFile> opened,
                              const std::vector<ContainerEntry>& entries,
                              const std::vector<StreamRewrite>& rewrites,
                              const std::optional<std::vector<std::int64_t>>& table_ids,
                              const std::optional<std::vector<std::int64_t>>& table_read_back_ids) {
  const auto bad = [](const std::string& what) {
    return fail(
        RvtError::verification_failed(fmt::format("rewritten file does not read back: {}", what)));
  };
  // The writer's own check opened the new document over these bytes as
  // every reader opens it; opening it again would repeat that check.
  auto file = opened ? RvtFile::open_compound(std::move(*opened), ReadLimits{})
                     : RvtFile::open_shared(bytes, ReadLimits{});
  if (!file) return bad(file.error().display());
  for (std::size_t i = 0; i < rewrites.size(); ++i) {
    const StreamRewrite& r = rewrites[i];
    const ContainerEntry& entry = entries[i];
    std::span<const std::uint8_t> payload;
    // Frames are indexed from here on: the whole payload, or from the first
    // frame held of a stream read from a block on (less the stream header's
    // length, behind which an index walk starts).
    std::uint64_t index_from = 0;
    if (entry.tail) {
      // The document holds the written blocks byte for byte from the tail's
      // offset on and the stored blocks before it (both proven when it was
      // written), so the written blocks are split as they were meant. Blocks
      // the encoder read back against this payload as a reader splits them,
      // and blocks encoded into the document's sectors (which the patch's
      // check split back to this payload through the patched document), are
      // not split and compared a second time.
      const auto expected = std::span<const std::uint8_t>(entry.payload)
                                .subspan(entry.tail->payload_offset - entry.tail->payload_base);
      const bool proven = entry.tail->read_back_when_encoded || !entry.tail->encoded();
      if (!proven && !checksum_blocks_carry(entry.tail->blocks, expected)) return bad(entry.name);
      payload = entry.payload;
      if (entry.tail->first_frame_offset != 0)
        index_from = entry.tail->first_frame_offset - kPartitionHeaderBytes;
    } else {
      // The writer's check read the document's stream back and found it
      // byte for byte `entry.stream`, so the blocks are split from those
      // bytes rather than read out of the document a second time.
      if (!checksum_blocks_carry(entry.stream, entry.payload)) return bad(entry.name);
      payload = entry.payload;
    }
    const auto indexed = payload.subspan(index_from);
    const PartitionIndex index = partition_frames_of(indexed);
    for (const auto& [fi, inflated] : r.frames) {
      if (fi >= index.frames.size()) return bad(entry.name);
      auto back = inflate_partition_frame(indexed, index.frames[fi], kCommitLimit);
      if (!back || *back != inflated) return bad(entry.name);
    }
  }
  // The new table's stream is byte for byte the one its rewrite read back
  // (the writer's check compared it in the document), so the ids that
  // read-back listed are the ones every reader of the new file lists.
  if (table_ids && (!table_read_back_ids || *table_read_back_ids != *table_ids))
    return bad(kElementTableStream);
  return {};
}

struct Pipeline {
  Pipeline(const RvtFile& file, const AuthoredBodies& authored, const DirectoryIds& directory_ids,
           const std::optional<std::string>& partition_name, const CommitOptions& options)
      : file(file),
        authored(authored),
        directory_ids(directory_ids),
        partition_name(partition_name),
        use_record_locations(options.use_record_locations),
        early_table_rewrite_bytes(options.early_table_rewrite_bytes) {
    c.large_stream_bytes = options.large_stream_bytes;
    c.root_edits = options.root_edits;
  }

  const RvtFile& file;
  const AuthoredBodies& authored;
  const DirectoryIds& directory_ids;
  const std::optional<std::string>& partition_name;
  const bool use_record_locations;
  const std::size_t early_table_rewrite_bytes;
  Commit c;
  CommitReport report;
  StageClock clock;
  std::set<Key> optional_keys;                 // records of a deleted element that it may lack
  std::map<Key, std::string> dependant_names;  // records detached for a delete: "{class} {id}"
  // With strict deletes: every record found referring to each deleted id,
  // in the order found, judged once the commit's own edits have run.
  struct StrictReference {
    Key key;
    std::string name;  // "{class} {id}"
  };
  std::map<std::uint64_t, std::vector<StrictReference>> strict_references;

  RvtResult<void> open(std::vector<RecordEdit> edits, bool strict_deletes) {
    const auto framed = file.checksum_blocks();
    if (!framed) return fail(framed.error());
    if (!*framed)
      return fail(RvtError::not_supported("editing requires a Revit file with CRCFile blocks"));
    const auto info = quelmar::basic_file_info(file);
    // A file that can no longer be read says so, not that its release is unknown.
    if (auto failure = info ? std::nullopt : file.bytes().read_failure())
      return fail(std::move(*failure));
    const std::uint32_t version = info ? info->version : 0;
    if (version < first_editable_release || version > last_editable_release) {
      return fail(RvtError::not_supported(fmt::format(
          "editing Revit {} files is not supported yet (viewing, measuring, clash detection and "
          "export are)",
          version)));
    }
    c.id_width = commit_id_width(file);
    c.strict_deletes = strict_deletes;
    c.authored = &authored;
    c.edits = std::move(edits);
    c.input_edits = c.edits.size();
    // A journal of copies gives each copy its own label: tens of thousands.
    std::unordered_set<std::string_view> seen;
    for (const RecordEdit& e : c.edits) {
      if (seen.insert(e.label).second) c.labels.push_back(e.label);
      if (e.record_kind > 4)
        c.reject(e.label, "unknown record kind");
      else if (!e.edit_fn)
        c.reject(e.label, "edit without an edit function");
      else if (e.deletes_record && (e.new_record_id || is_probe(e.record_kind)))
        c.reject(e.label, "a delete neither writes a new record nor probes");
    }
    const bool any_live = std::any_of(c.edits.begin(), c.edits.end(),
                                      [&](const RecordEdit& e) { return !c.is_rejected(e.label); });
    // The class table is read once some edit can still apply: a commit whose
    // labels are all refused up front changes nothing and needs no schema.
    if (any_live) {
      auto read = quelmar::class_table(file);
      if (!read) return fail(read.error());
      table_ = *read;
      c.table = table_.get();
    }
    if (any_live) refuse_unsettled_copies();
    for (const RecordEdit& e : c.edits) {
      if (c.is_rejected(e.label)) continue;
      if (e.deletes_record) {
        c.deleting.insert(e.element_id);
        c.delete_labels.emplace(e.element_id, e.label);
      }
      c.writes_new_records = c.writes_new_records || e.new_record_id.has_value();
    }
    const bool listed_only = std::any_of(c.edits.begin(), c.edits.end(), [&](const RecordEdit& e) {
      return e.listed_element_only && !e.new_record_id && !c.is_rejected(e.label);
    });
    if (!c.deleting.empty() || c.writes_new_records || listed_only) {
      auto table = shared_element_table(file);
      if (!table) return fail(table.error());
      c.element_table = std::move(*table);
      // A sorted copy, not a node per id: a project lists tens of thousands,
      // and the edit-time rules plan a commit for every edit.
      listed_ids_ = c.element_table->ids;
      if (!std::is_sorted(listed_ids_.begin(), listed_ids_.end()))
        std::sort(listed_ids_.begin(), listed_ids_.end());
    }
    if (listed_only) refuse_unlisted_elements();
    // An element the table does not list is no model element: its delete
    // is refused before any partition is searched for it.
    if (!c.deleting.empty()) {
      for (auto it = c.deleting.begin(); it != c.deleting.end();) {
        if (listed(static_cast<std::int64_t>(*it))) {
          ++it;
          continue;
        }
        c.reject(c.delete_labels.at(*it), "not a model element (not in the element table)");
        it = c.deleting.erase(it);
      }
    }
    check_new_records();
    // Edits need only where their records are, and deletes also the
    // segments that mention the deleted ids (without that index they search
    // every record). Locations that cannot be found leave the scan to find
    // (and report) what is wrong.
    if (given_locations && any_live && given_locations->id_width == c.id_width) {
      locations_ = given_locations;
      c.locations = locations_.get();
    } else if (use_record_locations && any_live) {
      auto found = quelmar::record_locations(file);
      if (found && (*found)->id_width == c.id_width &&
          (c.deleting.empty() || (*found)->mentions_indexed)) {
        locations_ = *found;
        c.locations = locations_.get();
      }
    }
    clock.mark(report, "open");
    return {};
  }

  // An element stored in more than one partition is edited in its current
  // copy (the one every reader takes), and not at all while the file does
  // not show which copy that is. A delete takes every copy, and an edit of
  // copies that are all the same bytes writes each of them
  // (`writes_every_copy`). Locations that cannot be found leave the scan to
  // report what is wrong.
  void refuse_unsettled_copies() {
    // Whole locations the caller found are where the copies are told from.
    const bool whole =
        given_locations && given_locations->whole && given_locations->id_width == c.id_width;
    auto found = quelmar::live_copies(file, whole ? given_locations.get() : nullptr);
    if (!found) return;
    live_ = *found;
    c.live = live_.get();
    if (c.live->records.empty()) return;
    for (const RecordEdit& e : c.edits) {
      if (c.is_rejected(e.label) || e.new_record_id) continue;
      if (auto refused = stored_copies_refusal(static_cast<std::uint64_t>(e.element_id)))
        c.reject(e.label, std::move(*refused));
    }
  }

  // Why element `id` cannot be written for its copies in more than one
  // partition: the file does not settle which copy is current. None for an
  // element stored once or settled.
  std::optional<std::string> stored_copies_refusal(std::uint64_t id) const {
    if (c.live == nullptr) return std::nullopt;
    for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      const StoredCopies* copies = c.live->find(id, kind);
      if (copies != nullptr)
        return copies->settled ? std::nullopt : std::optional(unsettled_copies_text(id));
    }
    return std::nullopt;
  }

  // An edit that only a model element takes is refused for an element the
  // table does not list. A copy's source is checked with the copy.
  void refuse_unlisted_elements() {
    for (const RecordEdit& e : c.edits) {
      if (!e.listed_element_only || e.new_record_id || c.is_rejected(e.label)) continue;
      if (!listed(static_cast<std::int64_t>(e.element_id)))
        c.reject(e.label, fmt::format("element {} is not a model element (not in the element "
                                      "table)",
                                      e.element_id));
    }
  }

  // New ids come above the table's greatest id, fit the file's ids, and
  // every new element gets its header, element and graphics record.
  void check_new_records() {
    if (!c.writes_new_records) return;
    const auto greatest = element_table_greatest_id(*c.element_table);
    std::map<std::uint64_t, std::set<std::uint32_t>> kinds;
    for (const RecordEdit& e : c.edits)
      if (e.new_record_id && !c.is_rejected(e.label))
        kinds[*e.new_record_id].insert(frame_kind_of(e.record_kind));
    const std::uint64_t id_limit =
        c.element_table->ids_32bit || c.id_width == 4 ? 0x7FFF'FFFFull : 0x7FFF'FFFF'FFFF'FFFFull;
    // A new element's table entry is made from its source's: a source the
    // table cannot give one (a family's own wall, which the table does not
    // list, or one its secondary table is keyed by) has its copy refused
    // like its delete, not the whole commit.
    std::vector<std::int64_t> sources;
    for (const RecordEdit& e : c.edits)
      if (e.new_record_id && !c.is_rejected(e.label))
        sources.push_back(static_cast<std::int64_t>(e.entry_source()));
    const auto refused = element_table_copy_refusals(*c.element_table, sources);
    for (const RecordEdit& e : c.edits) {
      if (!e.new_record_id || c.is_rejected(e.label)) continue;
      const std::uint64_t id = *e.new_record_id;
      if (const auto r = refused.find(static_cast<std::int64_t>(e.entry_source()));
          r != refused.end()) {
        c.reject(e.label, r->second);
      } else if (!greatest) {
        c.reject(e.label, "element table trailer");
      } else if (id > id_limit) {
        c.reject(e.label, fmt::format("element id {} does not fit the file's element ids", id));
      } else if (static_cast<std::int64_t>(id) <= *greatest) {
        c.reject(e.label, fmt::format("element id {} is not above the table's greatest id {}", id,
                                      *greatest));
      } else if (kinds[id].size() != 3) {
        c.reject(e.label, fmt::format("new element {} needs its header, element and graphics "
                                      "records",
                                      id));
      }
    }
  }

  // The records of every element being deleted, in each kind of frame; a
  // kind the element has no record in is not missed.
  void add_delete_edits() {
    c.edits.resize(c.input_edits);
    optional_keys.clear();
    std::set<Key> listed;
    for (const RecordEdit& e : c.edits)
      if (e.deletes_record) listed.insert({e.element_id, frame_kind_of(e.record_kind)});
    for (std::uint64_t id : c.deleting) {
      for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
        if (listed.contains({id, kind})) continue;
        RecordEdit e;
        e.label = c.delete_labels.at(id);
        e.edit_fn = no_change;
        e.element_id = id;
        e.deletes_record = true;
        e.record_kind = record_kind_of(kind);
        c.edits.push_back(std::move(e));
        optional_keys.insert({id, kind});
      }
    }
    regroup(c);
  }

  // Locates the records; while deletes take further elements with them
  // (records that only exist for the deleted element), the partitions are
  // searched again for what refers to those.
  RvtResult<std::vector<Dependant>> locate() {
    for (int pass = 0;; ++pass) {
      add_delete_edits();
      c.streams.clear();
      c.located.clear();
      c.copies.clear();
      c.duplicated.clear();
      auto found = locate_records(c, file, partition_name, report, clock);
      if (!found) return fail(found.error());
      if (c.strict_deletes) return found;
      bool grew = false;
      for (const Dependant& d : *found) {
        if (!d.deleted_with_it || !d.decoded || c.deleting.contains(d.key.first)) continue;
        const std::string& label = c.delete_labels.at(d.deleted_id);
        if (c.is_rejected(label)) continue;
        if (pass + 1 >= kMaxDeletePasses || c.deleting.size() >= kMaxDeletedElements) {
          c.reject(label, fmt::format("{} {} depends on it (delete or detach that first)",
                                      d.class_name, d.key.first));
          continue;
        }
        // A dependant that cannot go stops the delete with its own reason,
        // named by its id: not as a record the cascade then fails to find.
        if (auto refused = stored_copies_refusal(d.key.first)) {
          c.reject(label, fmt::format("{} {} depends on it and cannot be deleted with it: {}",
                                      d.class_name, d.key.first, *refused));
          continue;
        }
        c.deleting.insert(d.key.first);
        c.delete_labels.emplace(d.key.first, label);
        grew = true;
      }
      if (!grew) return found;
    }
  }

  void record_dependants(const std::vector<Dependant>& dependants) {
    std::map<std::uint64_t, std::set<std::string>> parts;  // deleted id → its divided parts
    // A dependant stored in more than one partition is met in each copy
    // that refers to the element, and detached once, in all of them.
    std::set<std::pair<Key, std::uint64_t>> met;
    for (const Dependant& d : dependants) {
      if (!met.emplace(d.key, d.deleted_id).second) continue;
      c.dependencies[d.deleted_id].push_back(fmt::format("{} {}", d.class_name, d.key.first));
      if (d.divided_part)
        parts[d.deleted_id].insert(fmt::format("{} {}", d.class_name, d.key.first));
      if (c.strict_deletes) {
        strict_references[d.deleted_id].push_back({d.key, c.dependencies[d.deleted_id].back()});
        continue;
      }
      // A dependant whose copies the file does not settle is refused with
      // its own reason, by its id; a settled one is detached in every copy
      // that refers to the element.
      if (auto refused = stored_copies_refusal(d.key.first)) {
        c.reject(c.delete_labels.at(d.deleted_id),
                 fmt::format("{} {} depends on it: {}", d.class_name, d.key.first, *refused));
        continue;
      }
      dependant_names.emplace(d.key, fmt::format("{} {}", d.class_name, d.key.first));
      RecordEdit e;
      e.label = c.delete_labels.at(d.deleted_id);
      e.edit_fn = reference_cleanup_edit(d.class_name, d.deleted_id, d.key.first, false);
      e.element_id = d.key.first;
      e.record_kind = record_kind_of(d.key.second);
      c.groups[d.key].push_back(c.edits.size());
      c.edits.push_back(std::move(e));
    }
    // Parts divided from an element would be left divided from nothing:
    // whether Revit takes such parts is not known, so the delete is refused
    // and names every part, which the user deletes first.
    for (const auto& [id, names] : parts) {
      std::string list;
      for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
      c.reject(c.delete_labels.at(id),
               fmt::format("divided parts are made from element {}: {} (delete the parts first)",
                           id, list));
    }
  }

  void reject_missing() {
    for (const auto& [key, group] : c.groups) {
      const bool missing = !c.located.contains(key);
      const bool twice = c.duplicated.contains(key);
      if ((!missing && !twice) || (missing && optional_keys.contains(key))) continue;
      // A record the commit added for a dependant is named as that
      // dependant: the label is the deleted element's, which was found.
      const auto dependant = dependant_names.find(key);
      const std::string missing_text =
          dependant == dependant_names.end()
              ? std::string("record not found")
              : fmt::format("{} depends on it and its record was not found", dependant->second);
      for (std::size_t e : group) {
        c.reject(c.edits[e].label,
                 missing ? missing_text
                         : fmt::format("element {} has more than one record in frames of kind {}",
                                       key.first, key.second));
      }
    }
    // Older copies found without the copy a reader takes: the record
    // locations the copies were settled by do not match the partitions.
    for (const auto& [key, copies] : c.copies) {
      const auto group = c.groups.find(key);
      if (c.located.contains(key) || c.duplicated.contains(key) || group == c.groups.end())
        continue;
      for (std::size_t e : group->second)
        c.reject(c.edits[e].label,
                 fmt::format("element {} has older copies but its current record was not found",
                             key.first));
    }
    for (const Key& key : c.duplicated) {
      c.located.erase(key);
      c.copies.erase(key);
    }
    for (auto it = c.located.begin(); it != c.located.end();) {
      // Records located only as possible dependants that nothing edits.
      it = c.groups.contains(it->first) ? std::next(it) : c.located.erase(it);
    }
    for (auto it = c.copies.begin(); it != c.copies.end();)
      it = c.located.contains(it->first) ? std::next(it) : c.copies.erase(it);
  }

  void check_deletes() {
    if (c.deleting.empty()) return;
    // A table this code cannot rewrite refuses the delete, not the commit:
    // every element the deletes take is asked about in one pass.
    std::vector<std::int64_t> asked;
    for (std::uint64_t id : c.deleting)
      if (listed(static_cast<std::int64_t>(id))) asked.push_back(static_cast<std::int64_t>(id));
    const auto table_refusals = element_table_removal_refusals(*c.element_table, asked);
    for (std::uint64_t id : c.deleting) {
      const std::string& label = c.delete_labels.at(id);
      if (!listed(static_cast<std::int64_t>(id))) {
        c.reject(label, "not a model element (not in the element table)");
        continue;
      }
      if (const auto r = table_refusals.find(static_cast<std::int64_t>(id));
          r != table_refusals.end()) {
        c.reject(label, r->second);
        continue;
      }
    }
  }

  // Whether the record `key` still refers to `id` as the commit writes it:
  // its stored bytes did, so it does unless the commit writes it (and every
  // copy it writes with it) without the reference. A record another label
  // deletes still counts: each delete is judged as if it were committed
  // alone.
  bool still_refers(const Key& key, std::uint64_t id) const {
    const auto ch = c.changes.find(key);
    if (ch == c.changes.end() || ch->second.deleted || !ch->second.new_body) return true;
    const auto copies = c.copies.find(key);
    if (copies != c.copies.end() && ch->second.copy_bodies.size() != copies->second.size())
      return true;
    const auto refers = [&](std::span<const std::uint8_t> body) {
      if (body.size() < 2) return true;
      const DecodedRecord d =
          decode_record(*c.table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      // What the decoder did not reach may hold the reference.
      if (!d.complete()) return true;
      return !referenced_element_ids(*c.table, d, {id}).empty();
    };
    if (refers(*ch->second.new_body)) return true;
    return std::any_of(ch->second.copy_bodies.begin(), ch->second.copy_bodies.end(), refers);
  }

  // A strict delete is refused while anything still refers to the element
  // once the commit's edits are applied: an edit of the same commit that
  // takes the reference out of a record lets the delete go, one that is
  // refused or leaves it in does not. False when a label was refused (the
  // edits are then applied again without it).
  bool strict_references_cleared() {
    bool cleared = true;
    for (const auto& [id, references] : strict_references) {
      const std::string& label = c.delete_labels.at(id);
      if (c.is_rejected(label)) continue;
      std::vector<std::string> remaining;
      for (const StrictReference& r : references)
        if (still_refers(r.key, id)) remaining.push_back(r.name);
      if (remaining.empty()) continue;
      std::string list;
      for (std::size_t i = 0; i < remaining.size() && i < 6; ++i)
        list += (i ? ", " : "") + remaining[i];
      c.reject(label, "remaining dependencies: " + list);
      cleared = false;
    }
    return cleared;
  }

  // Every located record of a deleted element goes, or its label is refused.
  bool deletes_complete() {
    bool complete = true;
    for (std::uint64_t id : c.deleting) {
      const std::string& label = c.delete_labels.at(id);
      if (c.is_rejected(label)) continue;
      for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
        if (!c.located.contains({id, kind})) continue;
        const auto ch = c.changes.find({id, kind});
        if (ch == c.changes.end() || !ch->second.deleted) {
          c.reject(label, fmt::format("a record of element {} would stay", id));
          complete = false;
        }
      }
    }
    return complete;
  }

  // What the commit applies and what it refuses, with the reasons: the
  // records are located and every edit runs on them, nothing is written.
  RvtResult<void> decide() {
    auto dependants = locate();
    if (!dependants) return fail(dependants.error());
    record_dependants(*dependants);
    reject_missing();
    check_deletes();
    clock.mark(report, "scan");

    do apply_edits(c);
    while (!deletes_complete() || !strict_references_cleared());
    for (const std::string& label : c.labels)
      if (!c.is_rejected(label)) report.applied.push_back(label);
    for (const auto& [label, reason] : c.rejected) report.rejected.emplace_back(label, reason);
    clock.mark(report, "records");
    return {};
  }

  // The decided changes as new streams and a new element table.
  RvtResult<void> write() {
    c.written_bytes = written_record_bytes(c);
    for (std::size_t s = 0; s < c.streams.size(); ++s) {
      auto r = rewrite_stream(c, s, report, clock);
      if (!r) return fail(r.error());
      if (*r) rewrites.push_back(std::move(**r));
    }

    std::vector<std::int64_t> removed;
    std::vector<AppendedElement> appended;
    std::map<std::uint64_t, std::uint64_t> entry_sources;  // new id → source
    for (const RecordEdit& e : c.edits)
      if (e.new_record_id && e.table_entry_source)
        entry_sources.emplace(*e.new_record_id, *e.table_entry_source);
    for (const auto& [key, change] : c.changes) {
      if (key.second != kPlainFrameKind) continue;
      if (change.deleted) removed.push_back(static_cast<std::int64_t>(key.first));
      for (const auto& [id, body] : change.inserts) {
        const auto source = entry_sources.find(id);
        appended.push_back(
            {static_cast<std::int64_t>(source != entry_sources.end() ? source->second : key.first),
             static_cast<std::int64_t>(id)});
      }
    }
    if (!removed.empty() || !appended.empty()) {
      auto rewritten =
          early_table_removed_ && appended.empty() && directory_ids.empty() &&
                  removed == *early_table_removed_
              ? early_table_.get()
              : rewrite_element_table_read_back(*c.element_table, removed, appended, directory_ids);
      if (!rewritten) return fail(rewritten.error());
      std::vector<std::int64_t> ids;
      const std::set<std::int64_t> gone(removed.begin(), removed.end());
      for (std::int64_t id : c.element_table->ids)
        if (!gone.contains(id)) ids.push_back(id);
      for (const AppendedElement& a : appended) ids.push_back(a.new_id);
      table_ids = std::move(ids);
      table_read_back_ids = std::move(rewritten->ids);
      written_table = std::move(rewritten->table);
      table_entry =
          ContainerEntry{kElementTableStream, std::move(rewritten->stream), {}, false, {}};
    }
    clock.mark(report, "elemtable");
    return {};
  }

  bool changes_something() const { return !rewrites.empty() || table_entry.has_value(); }

  // The new element table of the deletes asked for, built on a thread of
  // its own while the commit goes on: it depends only on the table and the
  // removed ids, so the table `write` builds is this one (the same bytes)
  // wherever the commit ends up removing exactly these ids. Not started
  // for a commit that also adds elements, or for a small table.
  void start_table_rewrite() {
    if (c.deleting.empty() || c.writes_new_records || !directory_ids.empty() || !c.element_table ||
        c.element_table->data.size() < early_table_rewrite_bytes)
      return;
    std::vector<std::int64_t> removed(c.deleting.begin(), c.deleting.end());
    early_table_ = std::async(std::launch::async, [table = c.element_table, removed] {
      return rewrite_element_table_read_back(*table, removed, {}, {});
    });
    early_table_removed_ = std::move(removed);
  }

  // The container entries: the rewritten streams (their frames stay in
  // `rewrites` for the read-back), then the element table.
  std::vector<ContainerEntry> take_entries() {
    std::vector<ContainerEntry> entries;
    entries.reserve(rewrites.size() + 1);
    for (StreamRewrite& r : rewrites) {
      entries.push_back(std::move(r.entry));
      entries.back().framed = false;
    }
    if (table_entry) entries.push_back(std::move(*table_entry));
    return entries;
  }

  // The checked new document becomes the report's bytes. The rewritten
  // entries' payloads are checked once, by the reading side in
  // `verify_output`, over the same buffer the writer's own check ran on
  // (and through the document that check opened, when it opened one).
  RvtResult<void> finish(SharedBytes written, std::optional<cfb::CompoundFile> opened,
                         std::vector<ContainerEntry>& entries) {
    if (auto v = verify_output(written, std::move(opened), entries, rewrites, table_ids,
                               table_read_back_ids);
        !v)
      return fail(v.error());
    if (keep_read_back) keep_what_was_read_back(entries);
    report.read_back.element_table = std::move(written_table);
    entries.clear();
    if (auto taken = written.try_take())
      report.bytes = std::move(*taken);
    else
      report.bytes.assign(written.span().begin(), written.span().end());
    clock.mark(report, "container");
    return {};
  }

  // What `verify_output` proved, handed to the report: the table's ids and
  // the payloads and rebuilt frames it compared, where they are the whole
  // stream's (so that its frames are indexed as the whole stream's).
  void keep_what_was_read_back(std::vector<ContainerEntry>& entries) {
    report.read_back.element_table_ids = std::move(table_ids);
    for (std::size_t i = 0; i < rewrites.size(); ++i) {
      ContainerEntry& entry = entries[i];
      if (entry.tail && (entry.tail->payload_base != 0 || entry.tail->first_frame_offset != 0))
        continue;
      report.read_back.payloads.emplace(entry.name, std::move(entry.payload));
      report.read_back.frames.emplace(entry.name, std::move(rewrites[i].frames));
    }
  }

  // The entries written in place into `bytes` (the document `patch` was
  // prepared from, or a copy of it).
  RvtResult<void> write_in_place(InPlacePatch patch, std::vector<std::uint8_t> bytes,
                                 std::vector<ContainerEntry>& entries) {
    auto written = patch_checked_compound_file(std::move(patch), std::move(bytes), entries);
    if (!written) return fail(written.error());
    SharedBytes shared = written->bytes();
    return finish(std::move(shared), std::move(*written), entries);
  }

  // The new document laid out afresh from `source`, every stream compared.
  RvtResult<void> write_new_document(const cfb::CompoundFile& source,
                                     std::vector<ContainerEntry>& entries) {
    for (ContainerEntry& e : entries)
      if (e.tail)
        if (auto r = encode_tail_blocks(e); !r) return fail(r.error());
    auto written = write_checked_compound_file(source, entries);
    if (!written) return fail(written.error());
    return finish(std::move(*written), std::nullopt, entries);
  }

  // Whether the element table lists `id` (once the table is read).
  bool listed(std::int64_t id) const {
    return std::binary_search(listed_ids_.begin(), listed_ids_.end(), id);
  }

  std::vector<std::int64_t> listed_ids_;
  // The caller's record locations (CommitRequest::record_locations).
  std::shared_ptr<const RecordLocations> given_locations;
  std::shared_ptr<const ClassTable> table_;
  std::shared_ptr<const LiveCopies> live_;
  std::shared_ptr<const RecordLocations> locations_;
  bool keep_read_back = false;
  std::vector<StreamRewrite> rewrites;
  std::optional<ContainerEntry> table_entry;
  std::optional<std::vector<std::int64_t>> table_ids;
  std::optional<std::vector<std::int64_t>> table_read_back_ids;  // as the rewrite read them back
  std::shared_ptr<const ElementTable> written_table;             // as the rewrite parsed it
  // The table built early for these removed ids (start_table_rewrite).
  // Last, so that the thread building it is joined before anything it
  // reads goes.
  std::optional<std::vector<std::int64_t>> early_table_removed_;
  std::future<RvtResult<RewrittenElementTable>> early_table_;
};

RvtResult<void> check_directory_ids(const DirectoryIds& directory_ids,
                                    const std::vector<RecordEdit>& edits) {
  if (directory_ids.empty()) return {};
  for (const RecordEdit& e : edits)
    if (e.deletes_record)
      return fail(RvtError::not_supported("unexpected native project directory slots"));
  return {};
}

// The commit's stages up to the new streams, on an open file.
// Where a commit's new bytes come from: the input bytes themselves when the
// commit may take them over, or a copy of them when the caller keeps them.
class OutputBytes {
 public:
  virtual ~OutputBytes() = default;
  // The file the commit reads, open over the input bytes until `writable`.
  virtual const RvtFile& file() const = 0;
  // The document the streams are laid out afresh from.
  const cfb::CompoundFile& compound() const { return file().compound(); }
  // The report's bytes when nothing changed at the byte level.
  virtual RvtResult<std::vector<std::uint8_t>> unchanged() = 0;
  // Bytes to write the streams into in place, or none when they cannot be
  // had (the document is then laid out afresh from `compound()`).
  virtual RvtResult<std::optional<std::vector<std::uint8_t>>> writable() = 0;
};

// A file whose bytes the commit may take over once the file is closed:
// nothing else holds them but `shared` and the file over them.
class OwnedOutput final : public OutputBytes {
 public:
  OwnedOutput(std::optional<RvtFile> file, SharedBytes shared)
      : file_(std::move(file)), shared_(std::move(shared)) {}
  const RvtFile& file() const override { return *file_; }
  RvtResult<std::vector<std::uint8_t>> unchanged() override {
    // The input bytes as they were, and without a copy once the file over
    // them is closed.
    file_.reset();
    return shared_.take_or_copy();
  }
  RvtResult<std::optional<std::vector<std::uint8_t>>> writable() override {
    file_.reset();  // the file and everything read from it let go of the bytes
    auto owned = shared_.try_take();
    if (!owned && shared_.reads_on_demand() && shared_.is_unique()) {
      // A file read from its path is read whole now, into bytes the commit
      // owns: the patch never writes over a file still being read.
      auto copy = shared_.take_or_copy(kPatchHeadroomBytes);
      if (!copy) return fail(copy.error());
      owned = std::move(*copy);
    }
    if (owned) return owned;
    if (auto r = reopen(); !r) return fail(r.error());
    return std::nullopt;
  }

 private:
  RvtResult<void> reopen() {
    auto opened =
        RvtFile::open_shared(shared_, ReadLimits{max_file_bytes, kCommitLimit, kCommitLimit});
    if (!opened) return fail(opened.error());
    file_.emplace(std::move(*opened));
    return {};
  }

  std::optional<RvtFile> file_;
  SharedBytes shared_;
};

// A file whose bytes stay the caller's: the report gets a copy, and a copy
// of them (with room for the sectors a stream may gain) takes the new
// streams in place, which costs a copy instead of laying out and comparing
// the whole document again.
class KeptOutput final : public OutputBytes {
 public:
  explicit KeptOutput(const RvtFile& file) : file_(file) {}
  const RvtFile& file() const override { return file_; }
  RvtResult<std::vector<std::uint8_t>> unchanged() override { return file_.bytes().copy(); }
  RvtResult<std::optional<std::vector<std::uint8_t>>> writable() override {
    auto copy = file_.bytes().copy(kPatchHeadroomBytes);
    if (!copy) return fail(copy.error());
    return std::move(*copy);
  }

 private:
  const RvtFile& file_;
};

RvtResult<CommitReport> run_commit(OutputBytes& output, CommitRequest request,
                                   const CommitOptions& options) {
  Pipeline p{output.file(), request.authored_bodies, request.directory_ids, request.partition_name,
             options};
  p.keep_read_back = request.keep_read_back;
  p.given_locations = std::move(request.record_locations);
  if (auto r = check_directory_ids(request.directory_ids, request.edits); !r)
    return fail(r.error());
  if (auto r = p.open(std::move(request.edits), request.strict_deletes); !r) return fail(r.error());
  p.start_table_rewrite();
  if (auto r = p.decide(); !r) return fail(r.error());
  if (auto r = p.write(); !r) return fail(r.error());
  if (!p.changes_something()) {
    auto unchanged = output.unchanged();
    if (!unchanged) return fail(unchanged.error());
    p.report.bytes = std::move(*unchanged);
    return std::move(p.report);
  }
  std::vector<ContainerEntry> entries = p.take_entries();
  // The streams are written into the bytes in place when the document
  // allows it (and, for bytes the commit owns, nobody else looks at them),
  // so a commit costs what it writes; otherwise the document is laid out
  // afresh.
  if (options.write_in_place && patchable_in_place(output.compound(), entries)) {
    // Prepared while the document is open: a document the patcher will not
    // take is laid out afresh with its bytes never handed over.
    if (auto patch = prepare_in_place_patch(output.compound())) {
      auto bytes = output.writable();
      if (!bytes) return fail(bytes.error());
      if (*bytes) {
        if (auto r = p.write_in_place(std::move(*patch), std::move(**bytes), entries); !r)
          return fail(r.error());
        return std::move(p.report);
      }
    }
  }
  if (auto r = p.write_new_document(output.compound(), entries); !r) return fail(r.error());
  return std::move(p.report);
}

}  // namespace

RvtResult<CommitPlan> plan_record_edits(const RvtFile& file, CommitRequest request) {
  return commit_detail::plan_record_edits_with(file, std::move(request), {});
}

RvtResult<CommitPlan> commit_detail::plan_record_edits_with(const RvtFile& file,
                                                            CommitRequest request,
                                                            const CommitOptions& options) {
  Pipeline p{file, request.authored_bodies, request.directory_ids, request.partition_name, options};
  // An editor plans every edit on the same file: what one plan reads and
  // inflates serves the next.
  const std::shared_ptr<const PlanCache> cache = plan_cache(file);
  p.c.plan_cache = cache.get();
  p.given_locations = std::move(request.record_locations);
  if (auto r = check_directory_ids(request.directory_ids, request.edits); !r)
    return fail(r.error());
  if (auto r = p.open(std::move(request.edits), request.strict_deletes); !r) return fail(r.error());
  if (auto r = p.decide(); !r) return fail(r.error());
  return CommitPlan{std::move(p.report.applied), std::move(p.report.rejected)};
}

RvtResult<CommitReport> commit_record_edits(std::vector<std::uint8_t> bytes,
                                            CommitRequest request) {
  SharedBytes shared(std::move(bytes));
  auto file = RvtFile::open_shared(shared, ReadLimits{max_file_bytes, kCommitLimit, kCommitLimit});
  if (!file) return fail(file.error());
  OwnedOutput output(std::move(*file), std::move(shared));
  // A file opened for one commit has no record locations to use.
  return run_commit(output, std::move(request), CommitOptions{.use_record_locations = false});
}

RvtResult<CommitReport> commit_record_edits(RvtFile&& file, CommitRequest request) {
  return commit_detail::commit_record_edits_with(std::move(file), std::move(request), {});
}

RvtResult<CommitReport> commit_detail::commit_record_edits_with(RvtFile&& file,
                                                                CommitRequest request,
                                                                const CommitOptions& options) {
  SharedBytes shared = file.bytes();
  OwnedOutput output(std::move(file), std::move(shared));
  return run_commit(output, std::move(request), options);
}

RvtResult<CommitReport> commit_record_edits(const RvtFile& file, CommitRequest request) {
  return commit_detail::commit_record_edits_with(file, std::move(request), {});
}

RvtResult<CommitReport> commit_detail::commit_record_edits_with(const RvtFile& file,
                                                                CommitRequest request,
                                                                const CommitOptions& options) {
  KeptOutput output(file);
  return run_commit(output, std::move(request), options);
}

RvtResult<CommitReport> apply_record_edits_with_ids(std::vector<std::uint8_t> bytes,
                                                    std::vector<RecordEdit> edits,
                                                    const AuthoredBodies& authored_bodies) {
  return commit_record_edits(std::move(bytes),
                             {.edits = std::move(edits), .authored_bodies = authored_bodies});
}

RvtResult<CommitReport> apply_partition_record_edits(std::vector<std::uint8_t> bytes,
                                                     std::vector<RecordEdit> edits,
                                                     const std::string& partition_name) {
  for (const RecordEdit& e : edits) {
    if (e.new_record_id || e.deletes_record)
      return fail(RvtError::refused("partition-specific edits must retain their record IDs"));
  }
  return commit_record_edits(std::move(bytes),
                             {.edits = std::move(edits), .partition_name = partition_name});
}

RvtResult<CommitReport> apply_record_edits_flagged(std::vector<std::uint8_t> bytes,
                                                   std::vector<RecordEdit> edits) {
  return commit_record_edits(std::move(bytes), {.edits = std::move(edits), .strict_deletes = true});
}

}  // namespace quelmar
