#include "quelmar/element_index/live_copies.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>
#include <span>
#include <tuple>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/answers_without_table.hpp"
#include "quelmar/element_index/copy_contents.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/partition_element_count.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/partition_number.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Where the last-modification word sits in an entry of each format: behind
// [slot][id][id] and the creation word (32-bit), behind [slot][u32][id] and
// the creation word (64-bit).
constexpr std::size_t kModified32 = 16;
constexpr std::size_t kModified64 = 24;

using Key = std::pair<std::uint64_t, std::uint32_t>;

// The id filter's least bits per record (rounded up to a power of two):
// with eight to sixteen, six to twelve in a hundred ids the list lacks
// pass the filter and are searched for.
constexpr std::uint64_t kIdFilterBitsPerRecord = 8;

// How many records past a hint are looked at in turn before the search
// from it takes steps of growing length.
constexpr std::size_t kNearRecords = 4;

// Whether some element has records of one kind in two streams.
bool stored_twice(const RecordLocations& locations) {
  const auto& records = locations.records;
  for (std::size_t i = 1; i < records.size(); ++i)
    if (records[i].id == records[i - 1].id && records[i].frame_kind == records[i - 1].frame_kind &&
        records[i].stream != records[i - 1].stream)
      return true;
  return false;
}

}  // namespace

const StoredCopies* LiveCopies::find(std::uint64_t id, std::uint32_t frame_kind) const {
  const auto at = std::lower_bound(records.begin(), records.end(), Key{id, frame_kind},
                                   [](const StoredCopies& c, const Key& k) {
                                     return Key{c.id, c.frame_kind} < k;
                                   });
  return at != records.end() && at->id == id && at->frame_kind == frame_kind ? &*at : nullptr;
}

const StoredCopies* LiveCopies::find(std::uint64_t id, std::uint32_t frame_kind,
                                     std::size_t& hint) const {
  const Key key{id, frame_kind};
  const auto below = [](const StoredCopies& c, const Key& k) {
    return Key{c.id, c.frame_kind} < k;
  };
  const std::size_t size = records.size();
  // The record at `at`, the first not below the key, where it is the key's.
  const auto matching = [&](std::size_t at) -> const StoredCopies* {
    return at < size && records[at].id == id && records[at].frame_kind == frame_kind ? &records[at]
                                                                                     : nullptr;
  };
  // Most answers lie where the last search ended (a walk asks mostly for
  // ids the list lacks): the key is past the record before the hint and
  // not past the one at it.
  if (hint <= size && (hint == 0 || below(records[hint - 1], key)) &&
      (hint == size || !below(records[hint], key)))
    return matching(hint);
  std::size_t lo = 0;
  std::size_t hi = std::min(hint, size);
  if (hi == 0 || below(records[hi - 1], key)) {
    // The answer lies at or past the hint, mostly a record or two on: the
    // next few are stepped over one by one. Past them steps of growing
    // length find a record at or past the key, and the search runs between
    // the last two.
    lo = hi;
    const std::size_t near = std::min(size, lo + kNearRecords);
    while (lo < near && below(records[lo], key)) ++lo;
    if (lo < near || lo == size) {
      hint = lo;
      return matching(lo);
    }
    hi = lo;
    std::size_t step = 1;
    while (hi < size && below(records[hi], key)) {
      lo = hi + 1;
      hi = std::min(size, hi + step);
      step *= 2;
    }
  }
  const auto at = std::lower_bound(records.begin() + static_cast<std::ptrdiff_t>(lo),
                                   records.begin() + static_cast<std::ptrdiff_t>(hi), key, below);
  hint = static_cast<std::size_t>(at - records.begin());
  return matching(hint);
}

bool LiveCopies::takes(std::uint64_t id, std::uint32_t frame_kind, std::string_view stream) const {
  QUELMAR_CHECK(settledness_judged, "an edit asked copies whose settledness was not judged");
  const StoredCopies* copies = find(id, frame_kind);
  return copies == nullptr || (copies->settled && streams[copies->live_stream] == stream);
}

bool LiveCopies::older_copy(std::uint64_t id, std::uint32_t frame_kind,
                            std::string_view stream) const {
  const StoredCopies* copies = find(id, frame_kind);
  return copies != nullptr && streams[copies->live_stream] != stream;
}

bool LiveCopies::older_copy_past_filter(std::uint64_t id, std::uint32_t frame_kind,
                                        std::string_view stream, std::size_t& hint) const {
  if (sole_current_stream && streams[*sole_current_stream] == stream) return false;
  const StoredCopies* copies = find(id, frame_kind, hint);
  return copies != nullptr && streams[copies->live_stream] != stream;
}

void LiveCopies::index_lookups() {
  id_filter.clear();
  id_filter_shift = 0;
  sole_current_stream.reset();
  if (records.empty()) return;
  const bool one_stream = std::ranges::all_of(
      records, [&](const StoredCopies& c) { return c.live_stream == records.front().live_stream; });
  if (one_stream && records.front().live_stream < streams.size())
    sole_current_stream = records.front().live_stream;
  const std::uint64_t bits =
      std::bit_ceil(std::max<std::uint64_t>(64, records.size() * kIdFilterBitsPerRecord));
  id_filter_shift = static_cast<unsigned>(64 - std::countr_zero(bits));
  id_filter.assign(static_cast<std::size_t>(bits / 64), 0);
  for (const StoredCopies& c : records) {
    const std::uint64_t bit = (c.id * kIdFilterFactor) >> id_filter_shift;
    id_filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
}

std::unordered_map<std::int64_t, std::int64_t> element_last_modified(const ElementTable& table) {
  std::unordered_map<std::int64_t, std::int64_t> out;
  const std::span<const std::uint8_t> d = table.data;
  out.reserve(table.ids.size());
  // Only the layout whose entries start behind the 30-byte head with the
  // two ids at 4 and 8 (every project's 32-bit table) or the 64-bit one.
  const std::size_t first = table.ids_32bit ? kTable32FirstEntry : kTable64FirstEntry;
  const std::size_t size = table.ids_32bit ? kTable32EntryBytes : kTable64EntryBytes;
  const std::size_t modified = table.ids_32bit ? kModified32 : kModified64;
  for (std::size_t e = first; e + size <= d.size(); e += size) {
    std::int64_t id = 0, again = 0;
    if (table.ids_32bit) {
      id = static_cast<std::int32_t>(load_u32le(d.data() + e + 4));
      again = static_cast<std::int32_t>(load_u32le(d.data() + e + 8));
    } else {
      id = static_cast<std::int64_t>(load_u64le(d.data() + e + 12));
      again = static_cast<std::int64_t>(load_u64le(d.data() + e + 32));
    }
    if (id <= 0 || id != again) continue;
    out.emplace(id, static_cast<std::int32_t>(load_u32le(d.data() + e + modified)));
  }
  return out;
}

LiveCopies find_live_copies(const RecordLocations& locations,
                            const std::unordered_map<std::int64_t, std::int64_t>& last_modified,
                            const std::unordered_set<std::uint64_t>& same_copies, bool by_order) {
  LiveCopies out;
  for (const LocatedStream& s : locations.streams) out.streams.push_back(s.name);
  // Nothing stored twice has no copies, whatever the times say: the open's
  // scan beside the oldest partition mostly finds nothing twice, and each
  // element's streams were gathered there for nothing.
  if (!stored_twice(locations)) return out;
  const auto& records = locations.records;  // sorted by (id, kind, stream)

  // Each element's records and its streams over all its kinds, ascending:
  // the records of one element lie side by side. (A map of sets took most
  // of the search's time on a project's hundred thousand records.)
  struct Element {
    std::size_t first = 0;  // its records [first, last)
    std::size_t last = 0;
    std::size_t streams_at = 0;  // its streams in `element_streams`
    std::size_t streams_count = 0;
  };
  std::vector<Element> elements;
  std::vector<std::uint32_t> element_streams;
  for (std::size_t i = 0; i < records.size();) {
    std::size_t j = i;
    const std::size_t at = element_streams.size();
    for (; j < records.size() && records[j].id == records[i].id; ++j)
      element_streams.push_back(records[j].stream);
    std::sort(element_streams.begin() + static_cast<std::ptrdiff_t>(at), element_streams.end());
    element_streams.erase(std::unique(element_streams.begin() + static_cast<std::ptrdiff_t>(at),
                                      element_streams.end()),
                          element_streams.end());
    elements.push_back({i, j, at, element_streams.size() - at});
    i = j;
  }
  const auto streams_of = [&](const Element& e) {
    return std::span<const std::uint32_t>(element_streams).subspan(e.streams_at, e.streams_count);
  };

  // How late each stream was written, as far as its own elements show: the
  // latest modification among the elements stored in it alone.
  std::vector<std::optional<std::int64_t>> newest(locations.streams.size());
  for (const Element& e : elements) {
    if (e.streams_count != 1) continue;
    const auto modified = last_modified.find(static_cast<std::int64_t>(records[e.first].id));
    if (modified == last_modified.end()) continue;
    auto& n = newest[streams_of(e).front()];
    n = std::max(n.value_or(modified->second), modified->second);
  }

  const auto number = [&](std::uint32_t stream) {
    return partition_number_of(locations.streams[stream].name);
  };
  // Many projects number their partitions by the save that wrote them: every
  // element stored in one partition alone was last modified in the save of
  // that partition's number. Where two or more partitions show that and none
  // shows otherwise, a partition that holds no element of its own is dated
  // by its number too (it was written by that save).
  {
    bool by_number = true;
    std::size_t dated = 0;
    for (std::size_t s = 0; s < newest.size() && by_number; ++s) {
      if (!newest[s]) continue;
      ++dated;
      by_number = number(static_cast<std::uint32_t>(s)) == newest[s];
    }
    for (const Element& e : elements) {
      if (!by_number || dated < 2) break;
      if (e.streams_count != 1) continue;
      const auto modified = last_modified.find(static_cast<std::int64_t>(records[e.first].id));
      if (modified != last_modified.end() && number(streams_of(e).front()) != modified->second)
        by_number = false;
    }
    if (by_number && dated >= 2)
      for (std::size_t s = 0; s < newest.size(); ++s)
        if (!newest[s]) newest[s] = number(static_cast<std::uint32_t>(s));
  }
  // The chosen stream of a set, whether every other one is shown older
  // than the element's last change, and whether the chosen one is shown
  // written later than every other one.
  const auto choose = [&](std::uint64_t id, std::span<const std::uint32_t> streams) {
    std::optional<std::uint32_t> live;
    bool numbered = true;
    for (std::uint32_t s : streams) {
      if (!number(s)) numbered = false;
      if (!live || number(s).value_or(INT64_MIN) > number(*live).value_or(INT64_MIN)) live = s;
    }
    const auto modified = last_modified.find(static_cast<std::int64_t>(id));
    if (!numbered || modified == last_modified.end()) return std::tuple(*live, false, false);
    bool settled = true;
    for (std::uint32_t s : streams)
      if (s != *live && !(newest[s] && *newest[s] < modified->second)) settled = false;
    // By the partitions' order: the chosen one holds an element of its own
    // changed later than every element of their own in each other one, so
    // it was written by a later save and its copy is the one written last.
    // As the times did not settle it, some other one was written no earlier
    // than the element's last change: the chosen one was written after it.
    bool later = !settled && by_order && newest[*live];
    for (std::uint32_t s : streams)
      if (later && s != *live && !(newest[s] && *newest[s] < *newest[*live])) later = false;
    return std::tuple(*live, settled, later);
  };

  for (const Element& e : elements) {
    // An element in one stream has no copies of any kind.
    if (e.streams_count < 2) continue;
    const std::uint64_t id = records[e.first].id;
    // Settled for the element as a whole: all of its streams, so that its
    // records of every kind come from one partition.
    // Copies of the same bytes are settled by contents before the order:
    // every copy is then written, so that they stay the same.
    const auto [live, by_time, later] = choose(id, streams_of(e));
    const bool by_contents = !by_time && same_copies.contains(id);
    const bool settled = by_time || by_contents || later;
    for (std::size_t i = e.first; i < e.last;) {
      std::size_t j = i;
      bool many = false;
      bool here = false;
      for (; j < e.last && records[j].frame_kind == records[i].frame_kind; ++j) {
        many = many || records[j].stream != records[i].stream;
        here = here || records[j].stream == live;
      }
      // The kind's streams ascend: its last record lies in the greatest.
      if (many)
        out.records.push_back({id, records[i].frame_kind, here ? live : records[j - 1].stream,
                               settled && here, by_contents && here});
      i = j;
    }
  }
  // One kind without a copy in the chosen partition unsettles the element.
  for (std::size_t i = 0; i < out.records.size();) {
    std::size_t j = i;
    bool settled = true;
    for (; j < out.records.size() && out.records[j].id == out.records[i].id; ++j)
      settled = settled && out.records[j].settled;
    for (std::size_t k = i; k < j; ++k) {
      out.records[k].settled = settled;
      out.records[k].same_copies = settled && out.records[k].same_copies;
    }
    i = j;
  }
  out.index_lookups();
  return out;
}

namespace {

// The copies readers take, cached beside the judged answer: filled by
// current_copies, or with the answer of live_copies when that came first.
struct CurrentCopies {
  std::shared_ptr<const LiveCopies> copies;
};

// Whether some element of the file may be stored in more than one
// partition: most files cannot hold a copy, and their partitions' element
// counts say so without a scan.
std::vector<std::string> partition_streams(const RvtFile& file) {
  std::vector<std::string> partitions;
  for (const std::string& name : file.list_streams())
    if (name.starts_with("Partitions/") && name.size() > 11) partitions.push_back(name);
  return partitions;
}

// `listed_ids`: the number of ids the file's element table lists, none
// when the table did not read.
bool may_hold_copies(const RvtFile& file, std::optional<std::size_t> listed_ids) {
  const std::vector<std::string> partitions = partition_streams(file);
  if (partitions.size() < 2) return false;
  auto classes = class_table(file);
  return !classes || partitions_may_share_elements(file, **classes, partitions, listed_ids);
}

std::optional<std::size_t> listed_ids_of(const ElementTable* table) {
  return table ? std::optional<std::size_t>(table->ids.size()) : std::nullopt;
}

// The file's element table, the copy the open reads as well: the cheap
// test and the copies' times both take it.
std::shared_ptr<const ElementTable> element_table_of(const RvtFile& file) {
  auto shared = shared_element_table(file);
  return shared ? *shared : nullptr;
}

// The partition listed first, where its number is below every other
// partition's: the rule takes the copy in the greatest number, so each copy
// it holds of an element another partition stores too is an older one, and
// its records need not be found to tell which copies are current (it is
// often most of the file: the save that made the project). None where a
// partition is not numbered or another is numbered as low, and where the
// first is stored in fewer bytes than the others together: the current
// copies then list every record the others store once (see
// copies_beside_oldest_first), which would outweigh what is saved.
std::optional<std::string> oldest_first_partition(const RvtFile& file,
                                                  std::span<const std::string> partitions) {
  if (partitions.empty()) return std::nullopt;
  const auto first = partition_number_of(partitions.front());
  if (!first) return std::nullopt;
  std::uint64_t others = 0;
  for (const std::string& name : partitions.subspan(1)) {
    const auto number = partition_number_of(name);
    if (!number || *number <= *first) return std::nullopt;
    others += file.stream_size(name).value_or(0);
  }
  const auto size = file.stream_size(partitions.front());
  if (!size || *size < others) return std::nullopt;
  return partitions.front();
}

// The current copies where `locations` leave out the oldest first partition
// (oldest_first_partition): the copies among the other partitions, as the
// whole locations give them, and every (element, kind) the others store
// once, as its own current copy, since a copy the first partition holds of
// it is an older one. A reader then takes the same records as from the
// whole locations' copies.
LiveCopies copies_beside_oldest_first(const RecordLocations& locations) {
  LiveCopies out = find_live_copies(locations, {});
  const auto& records = locations.records;  // sorted by (id, kind, stream)
  std::vector<StoredCopies> once;
  for (std::size_t i = 0; i < records.size();) {
    std::size_t j = i;
    bool many = false;
    for (; j < records.size() && records[j].id == records[i].id &&
           records[j].frame_kind == records[i].frame_kind;
         ++j)
      many = many || records[j].stream != records[i].stream;
    if (!many) once.push_back({records[i].id, records[i].frame_kind, records[i].stream});
    i = j;
  }
  std::vector<StoredCopies> merged;
  merged.reserve(out.records.size() + once.size());
  std::ranges::merge(out.records, once, std::back_inserter(merged),
                     [](const StoredCopies& a, const StoredCopies& b) {
                       return Key{a.id, a.frame_kind} < Key{b.id, b.frame_kind};
                     });
  out.records = std::move(merged);
  out.index_lookups();
  return out;
}

RvtResult<LiveCopies> judged_copies(const RvtFile& file, const RecordLocations* known) {
  const std::shared_ptr<const ElementTable> table = element_table_of(file);
  if (!may_hold_copies(file, listed_ids_of(table.get()))) return LiveCopies{};
  // The partitions' records are found on the pool, or were found by the
  // caller; the elements' times are read from the table beside them. A
  // table that does not read settles nothing: every copy is refused.
  // Isolated: this runs under the file's cache lock, and a thread waiting
  // here must not take up another task that asks for the same copies. The
  // locations are the file's own, with the index of the ids each segment
  // mentions: an edit asks for the copies, and the commit that writes it
  // asks for those very locations.
  RvtResult<std::shared_ptr<const RecordLocations>> own = fail(RvtError::malformed("not searched"));
  std::unordered_map<std::int64_t, std::int64_t> modified;
  if (known && known->whole) {
    if (table) modified = element_last_modified(*table);
  } else {
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_invoke([&] { own = record_locations(file); },
                           [&] {
                             if (table) modified = element_last_modified(*table);
                           });
    });
    if (!own) return fail(own.error());
  }
  const RecordLocations& locations = known && known->whole ? *known : **own;
  // Nothing stored twice comes back with no copies (`find_live_copies`
  // tells so itself) and leaves nothing unsettled. The contents are read
  // only for the elements the times alone leave unsettled; the partitions'
  // order settles those whose copies differ.
  LiveCopies by_time = find_live_copies(locations, modified, {}, false);
  std::vector<std::uint64_t> unsettled;
  for (const StoredCopies& c : by_time.records)
    if (!c.settled && (unsettled.empty() || unsettled.back() != c.id)) unsettled.push_back(c.id);
  if (unsettled.empty()) return by_time;
  return find_live_copies(locations, modified,
                          elements_with_identical_copies(file, locations, unsettled));
}

}  // namespace

RvtResult<std::shared_ptr<const LiveCopies>> live_copies(const RvtFile& file,
                                                         const RecordLocations* known) {
  return file.cached_shared<LiveCopies>(
      [&file, known]() -> RvtResult<std::shared_ptr<const LiveCopies>> {
        auto judged = judged_copies(file, known);
        if (!judged) return fail(std::move(judged.error()));
        auto shared = std::make_shared<const LiveCopies>(std::move(*judged));
        // Readers asking later take these, rather than search again.
        (void)file.cached<CurrentCopies>(
            [&]() -> RvtResult<CurrentCopies> { return CurrentCopies{shared}; });
        return shared;
      });
}

namespace {

// The current copies, found once `may` has told whether the file may hold
// any: the table it takes is not held through the search.
template <class MayHoldCopies>
RvtResult<std::shared_ptr<const LiveCopies>> current_copies_after(const RvtFile& file,
                                                                  MayHoldCopies may,
                                                                  HeldFrames* held = nullptr) {
  auto current = file.cached<CurrentCopies>([&file, &may, held]() -> RvtResult<CurrentCopies> {
    if (!may()) return CurrentCopies{std::make_shared<const LiveCopies>()};
    // Isolated, as the judged answer's search is. The current copies follow
    // from where the records lie alone, and the locations go once they are
    // read: the index of mentioned ids is left out, which only a delete
    // needs (a commit finds the file's locations with it).
    const std::vector<std::string> partitions = partition_streams(file);
    const std::optional<std::string> oldest_first = oldest_first_partition(file, partitions);
    RvtResult<RecordLocations> scanned = fail(RvtError::malformed("not searched"));
    tbb::this_task_arena::isolate([&] {
      scanned = find_record_locations(file, commit_id_width(file), MentionIndex::LeftOut,
                                      kept_segments(), oldest_first.value_or(std::string()), held);
    });
    if (held) held->seal();
    if (!scanned) return fail(scanned.error());
    LiveCopies copies =
        oldest_first ? copies_beside_oldest_first(*scanned) : find_live_copies(*scanned, {});
    copies.settledness_judged = copies.records.empty();
    return CurrentCopies{std::make_shared<const LiveCopies>(std::move(copies))};
  });
  if (!current) return fail(std::move(current.error()));
  return (*current)->copies;
}

}  // namespace

RvtResult<std::shared_ptr<const LiveCopies>> current_copies(const RvtFile& file) {
  return current_copies_after(
      file, [&file] { return may_hold_copies(file, listed_ids_of(element_table_of(file).get())); });
}

RvtResult<std::shared_ptr<const LiveCopies>> current_copies_leaving_table(const RvtFile& file,
                                                                          HeldFrames* held) {
  // The count the open's read of the element id set noted, where that came
  // first: the table is then not read a second time for it.
  return current_copies_after(
      file,
      [&file] {
        const auto listed = listed_id_count_leaving_table(file);
        return may_hold_copies(file, listed ? std::optional<std::size_t>(*listed) : std::nullopt);
      },
      held);
}

std::string unsettled_copies_text(std::uint64_t id) {
  return fmt::format(
      "element {} is stored in more than one partition and the file does not show which copy is "
      "current",
      id);
}

}  // namespace quelmar
