#pragma once

// Records a project holds in more than one partition stream, and which copy
// is the current one. A save writes the elements it changed into a new
// partition numbered above the earlier ones, and the earlier partitions may
// keep the copies they had: so the copy in the partition with the greatest
// number is the current one. This is the one rule for which copy counts:
// every reader shows that copy and no other (settled or not), and every
// edit writes that copy, or is refused.
//
// An edit is written only where the file shows the rule holds for the
// element (it is settled), in one of three ways:
// - by time: the element table records when each element was last
//   modified, and a partition that holds no element of its own modified as
//   late as the element was written before the element's last change, so
//   its copy is an old one. Settled when every partition with a copy other
//   than the chosen one is shown old that way. Where the partitions are
//   numbered by the saves that wrote them (every element stored alone was
//   last modified in the save of its partition's number, in two or more
//   partitions), a partition without elements of its own is dated by its
//   number.
// - by the partitions' order, dated the same way: the chosen partition
//   holds an element of its own modified later than every element of their
//   own in each other partition with a copy, so it was written by a later
//   save than they were and its copy is the one written last (an element
//   unchanged since both were written may still differ in bytes its owner's
//   later change rewrote, as the panels of a curtain wall changed after
//   them do).
// - by contents: every kind's copies are byte for byte the same record, so
//   no reader of any program can show another element than the chosen copy.
// Edits of an unsettled element are refused: its copies differ and nothing
// shows which one a reader of another program takes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

class RvtFile;
struct ElementTable;
struct RecordLocations;

struct StoredCopies {
  std::uint64_t id = 0;
  std::uint32_t frame_kind = 0;
  std::uint32_t live_stream = 0;  // index in RecordLocations::streams
  bool settled = false;           // for the whole element, every kind alike
  // Settled by its copies' contents (all the same), not by time.
  bool same_copies = false;

  friend bool operator==(const StoredCopies&, const StoredCopies&) = default;
};

struct LiveCopies {
  // Every (element, frame kind) with records in two or more streams, sorted.
  // The current copies a reader asks for (current_copies) may also list an
  // (element, kind) a later partition stores once, as its own current copy,
  // where the copies of the first partition are known to be older without
  // reading it: a reader takes the same records either way.
  std::vector<StoredCopies> records;
  // The stream names of the record locations, to compare with by name.
  std::vector<std::string> streams;
  // Whether `settled` and `same_copies` were judged (live_copies). The
  // current copies a reader asks for (current_copies) may leave them
  // unjudged, false, since a reader never writes a copy.
  bool settledness_judged = true;
  // What answers a walk's questions without a search (see index_lookups):
  // a filter of the ids the records list, a bit per hashed id (eight to
  // sixteen bits per record, so that at most about one id in eight the
  // list lacks passes for listed), empty when not made; and the stream
  // that holds every record's current copy, where one does.
  std::vector<std::uint64_t> id_filter;
  unsigned id_filter_shift = 0;
  std::optional<std::uint32_t> sole_current_stream;

  const StoredCopies* find(std::uint64_t id, std::uint32_t frame_kind) const;
  // The same answer as `find`, searched from where the last search of
  // `hint` ended (0 to start): a walk asks for every record of a run in
  // turn, and the ids of a run rise, so that most answers lie a step or two
  // past the last one, where a search of the whole list takes some twenty.
  const StoredCopies* find(std::uint64_t id, std::uint32_t frame_kind, std::size_t& hint) const;
  // Whether a record of (id, kind) in `stream` is one to edit: true for a
  // record stored once, and for the chosen copy of a settled one. Only for
  // copies whose settledness was judged.
  bool takes(std::uint64_t id, std::uint32_t frame_kind, std::string_view stream) const;
  // Whether `stream` holds a copy of (id, kind) other than the chosen one,
  // which every reader leaves out, whether the element is settled or not.
  bool older_copy(std::uint64_t id, std::uint32_t frame_kind, std::string_view stream) const;
  // The same, searched from `hint` as `find` is. The id filter is asked
  // here, where the walk's test of each record inlines it: most records a
  // walk meets pass no further.
  bool older_copy(std::uint64_t id, std::uint32_t frame_kind, std::string_view stream,
                  std::size_t& hint) const {
    if (!id_filter.empty()) {
      const std::uint64_t bit = (id * kIdFilterFactor) >> id_filter_shift;
      if ((id_filter[bit >> 6] >> (bit & 63) & 1) == 0) return false;
    }
    return older_copy_past_filter(id, frame_kind, stream, hint);
  }
  // Makes `id_filter` and `sole_current_stream` from the records, which
  // the search from a hint then takes: the walk asks of every record it
  // meets, most of which the list lacks (the oldest partition's own) or
  // which lie in the stream of every current copy (the newest partition's),
  // and the searches from the hints took some fifty instructions a record
  // on a project stored in two partitions. Made again whenever the records
  // or their streams change.
  void index_lookups();

  // The id filter's hash: the odd word nearest 2^64 over the golden ratio,
  // whose top bits spread ids that rise by small steps over every bit.
  static constexpr std::uint64_t kIdFilterFactor = 0x9E37'79B9'7F4A'7C15ull;

 private:
  bool older_copy_past_filter(std::uint64_t id, std::uint32_t frame_kind, std::string_view stream,
                              std::size_t& hint) const;
};

// The element table's last-modification value of every element it lists
// (the second of the three words behind an entry's ids); empty for a table
// laid out in a way this does not know.
std::unordered_map<std::int64_t, std::int64_t> element_last_modified(const ElementTable& table);

// The copies of `locations`, settled by time with `last_modified` (element
// id → its last modification; an element it does not list is not),
// otherwise by contents when `same_copies` lists the element (ids whose
// every kind's copies are equal, as `elements_with_identical_copies` finds),
// and otherwise, with `by_order`, by the partitions' order.
LiveCopies find_live_copies(const RecordLocations& locations,
                            const std::unordered_map<std::int64_t, std::int64_t>& last_modified,
                            const std::unordered_set<std::uint64_t>& same_copies = {},
                            bool by_order = true);

// The file's copies, from its record locations and, only when some record
// is stored twice, its element table and the contents of the copies the
// table does not settle: what an edit asks. Cached per open file. The
// locations are `known`, the whole locations of the file's bytes
// (RecordLocations::whole) which the caller found already, or the file's
// own (record_locations), which a commit of the file takes as well.
RvtResult<std::shared_ptr<const LiveCopies>> live_copies(const RvtFile& file,
                                                         const RecordLocations* known = nullptr);

// The current copy of every element the file stores more than once, which
// a reader takes and every other copy of which it leaves out: the answer of
// live_copies when that was asked of the file first, and otherwise the
// same copies with their settledness left unjudged. An open reads only
// these, and judging the settledness (the element table's times and the
// copies' contents) is left to the first edit. Cached per open file; where
// the copies are not known yet, they are found by a scan of the partitions
// that leaves out the index of ids a delete needs, and leaves out the first
// partition where every other is numbered above it (its copies are then
// the older ones).
RvtResult<std::shared_ptr<const LiveCopies>> current_copies(const RvtFile& file);

// What an edit of an unsettled element is refused with.
std::string unsettled_copies_text(std::uint64_t id);

}  // namespace quelmar
