#include "src/model/save/rewritten_records_check.hpp"

#include <algorithm>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/element_index/run_segments.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/element_references.hpp"
#include "quelmar/writeback/record_patch.hpp"
#include "quelmar/writeback/run_layout.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/save/rewritten_framing_check.hpp"

namespace dorvek {
namespace {

using Key = std::pair<std::uint64_t, std::uint32_t>;  // element id, frame kind
using Bytes = std::vector<std::uint8_t>;

// One stored record of a stream. The body is kept only where a rule needs
// it; every other record is compared by its length and digest (a change of
// any one 8-byte word always changes the digest, so a stray byte is never
// missed).
struct Stored {
  std::uint64_t len = 0;
  std::size_t digest = 0;
  std::uint64_t order = 0;  // place in the stream, for the edits' order
  std::optional<Bytes> body;

  bool same(const Stored& other) const { return len == other.len && digest == other.digest; }
};
// A stream's records, and everything else its frames inflate to, in stream
// order: the bytes between and after the records of each run (its end
// record) and a digest of each frame that holds no records. A save changes
// records, never these.
struct StreamRecords : std::map<Key, std::vector<Stored>> {
  std::vector<std::uint8_t> between;
  StreamLayout layout;
};

std::size_t digest_of(std::span<const std::uint8_t> body) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

std::string fault(std::uint64_t id, std::string_view what) {
  return tr_format("Элемент №{0} после записи прочитан иначе: {1}. Файл не записан.", id, what);
}

std::string unreadable(const std::string& stream, std::string_view why) {
  return tr_format("Раздел {0} после записи не читается: {1}. Файл не записан.", stream, why);
}

// What each frame of a run segment holds, as its framing words count it.
void note_frame_facts(const quelmar::RunState& seg, std::span<const quelmar::PartitionFrame> frames,
                      unsigned id_width, std::vector<FrameFacts>& facts) {
  const bool plain = seg.kind == quelmar::kPlainFrameKind;
  const auto counts = quelmar::records_per_frame(seg.records, seg.ends, id_width, plain);
  const auto bodies = quelmar::body_bytes_per_frame(seg.records, seg.ends);
  const auto record_bytes =
      quelmar::record_bytes_per_frame(seg.records, seg.ends, seg.joined, id_width, plain);
  const auto joined = std::span<const std::uint8_t>(seg.joined);
  // Every frame's length word is told in one count of the segment: asked
  // frame by frame it would recount the segment's records for each.
  const std::size_t n = std::min(seg.frames.size(), seg.ends.size());
  std::vector<std::uint64_t> stored;
  stored.reserve(n);
  for (std::size_t k = 0; k < n; ++k) stored.push_back(frames[seg.frames[k]].records_len);
  const auto words =
      quelmar::stored_length_words(seg.records, std::span<const std::uint64_t>(seg.ends).first(n),
                                   seg.joined, stored, id_width, plain);
  const auto crossed = quelmar::ends_inside_records(
      seg.records, std::span<const std::uint64_t>(seg.ends).first(n), id_width, plain);
  const std::uint64_t end_bytes = quelmar::end_record_bytes(id_width, plain);
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint64_t from = k == 0 ? 0 : seg.ends[k - 1];
    FrameFacts& f = facts[seg.frames[k]];
    f.starts_inside = k > 0 && crossed[k - 1];
    f.ends_inside = k < crossed.size() && crossed[k];
    f.holds_end = k + 1 == n && seg.ends[k] == joined.size() && seg.ends[k] >= from + end_bytes &&
                  quelmar::is_end_record(joined, seg.ends[k] - end_bytes, id_width, plain);
    f.inflated_digest = digest_of(joined.subspan(from, seg.ends[k] - from));
    f.records = counts[k];
    f.body_bytes = bodies[k];
    f.record_bytes = record_bytes[k];
    f.length_word = words[k];
  }
}

// A partition stream's payload (checksum blocks taken off) and its frames,
// before anything is inflated.
struct LoadedStream {
  Bytes payload;
  std::vector<quelmar::PartitionFrame> frames;
};

std::expected<LoadedStream, std::string> load_stream(const quelmar::RvtFile& file,
                                                     const std::string& name,
                                                     bool verify_blocks = false) {
  auto stored = file.read_stream(name, file.bytes().size());
  if (!stored) return std::unexpected(unreadable(name, stored.error().display()));
  if (verify_blocks) {
    // Each block is checked on its own (a rewritten partition of a large
    // project holds thousands), and the first that fails is named.
    const std::span<const std::uint8_t> all(*stored);
    const std::size_t blocks =
        (all.size() + quelmar::checksum_block_bytes - 1) / quelmar::checksum_block_bytes;
    std::vector<char> holds(blocks, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 16),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t b = r.begin(); b != r.end(); ++b) {
                          const std::size_t at = b * quelmar::checksum_block_bytes;
                          const std::size_t len =
                              std::min<std::size_t>(quelmar::checksum_block_bytes, all.size() - at);
                          holds[b] = quelmar::verify_checksum_block(all.subspan(at, len)) ? 1 : 0;
                        }
                      });
    if (const auto bad = std::find(holds.begin(), holds.end(), 0); bad != holds.end())
      return std::unexpected(
          unreadable(name, tr_format("контрольный блок со смещения {0} не сходится",
                                     static_cast<std::size_t>(bad - holds.begin()) *
                                         quelmar::checksum_block_bytes)));
  }
  auto split = quelmar::split_checksum_blocks_in_place(std::move(*stored));
  quelmar::PartitionIndex index = quelmar::partition_frames_of(split.payload);
  if (index.frame_limit_reached) return std::unexpected(unreadable(name, "too many frames"));
  return LoadedStream{std::move(split.payload), std::move(index.frames)};
}

// Every element record of a loaded stream, as the commit takes them: the
// tagged kinds only where their check word matches, as a reader takes
// them. `keep(key, stored)` says which bodies are kept. Frames marked in
// `skip` are neither inflated nor walked: they are frames the other file
// holds byte for byte in the same place of the stream, so they give both
// sides the same records and the same bytes between them.
std::expected<StreamRecords, std::string> stream_records(
    LoadedStream loaded, const std::string& name, unsigned id_width,
    const std::function<bool(const Key&, const Stored&)>& keep, const std::vector<bool>& skip) {
  StreamRecords out;
  out.layout.frames = std::move(loaded.frames);
  out.layout.facts.resize(out.layout.frames.size());
  out.layout.payload = std::move(loaded.payload);
  const auto& payload = out.layout.payload;
  std::uint64_t order = 0;
  const auto& frames = out.layout.frames;
  const auto skipped = [&](std::size_t f) { return f < skip.size() && skip[f]; };
  for (std::size_t first = 0; first < frames.size();) {
    const std::size_t last = quelmar::run_end(frames, first);
    if (!quelmar::is_record_frame_kind(frames[first].frame_kind)) {
      for (std::size_t f = first; f < last; ++f) {
        if (skipped(f)) continue;
        auto inflated =
            quelmar::inflate_partition_frame(payload, frames[f], quelmar::max_stream_bytes);
        if (!inflated) return std::unexpected(unreadable(name, inflated.error().display()));
        const std::size_t d = digest_of(*inflated);
        out.layout.facts[f].inflated_digest = d;
        const auto* p = reinterpret_cast<const std::uint8_t*>(&d);
        out.between.insert(out.between.end(), p, p + sizeof d);
      }
      first = last;
      continue;
    }
    // The run is walked in the stretches of frames not skipped: a skipped
    // stretch is whole segments, so each stretch begins on a record.
    for (std::size_t from = first; from < last;) {
      if (skipped(from)) {
        ++from;
        continue;
      }
      std::size_t to = from;
      while (to < last && !skipped(to)) ++to;
      quelmar::RunState segment;
      auto done = quelmar::for_each_run_segment(
          payload, frames, from, to, id_width, quelmar::max_stream_bytes, name, segment,
          [&](quelmar::RunState& seg) -> quelmar::RvtResult<void> {
            const bool plain = seg.kind == quelmar::kPlainFrameKind;
            const std::uint64_t header = quelmar::record_header_bytes(id_width, plain);
            const auto joined = std::span<const std::uint8_t>(seg.joined);
            note_frame_facts(seg, frames, id_width, out.layout.facts);
            std::uint64_t cursor = 0;
            for (const quelmar::RecordSpan& r : seg.records) {
              if (!plain && !quelmar::record_checksum_matches(seg.joined, r)) continue;
              if (r.offset < header + cursor || r.offset + r.len + 4 > joined.size()) continue;
              const auto gap = joined.subspan(cursor, r.offset - header - cursor);
              out.between.insert(out.between.end(), gap.begin(), gap.end());
              cursor = r.offset + r.len + 4;
              const auto body = joined.subspan(r.offset, r.len);
              Stored s{body.size(), digest_of(body), order++, std::nullopt};
              const Key key{r.id, seg.kind};
              if (keep(key, s)) s.body.emplace(body.begin(), body.end());
              out[key].push_back(std::move(s));
            }
            const auto tail = joined.subspan(cursor);
            out.between.insert(out.between.end(), tail.begin(), tail.end());
            return {};
          });
      if (!done) return std::unexpected(unreadable(name, done.error().display()));
      from = to;
    }
    first = last;
  }
  return out;
}

bool same_stored(const LoadedStream& a, std::size_t i, const LoadedStream& b, std::size_t j) {
  const quelmar::PartitionFrame& x = a.frames[i];
  const quelmar::PartitionFrame& y = b.frames[j];
  if (x.stored_len != y.stored_len) return false;
  const auto* p = a.payload.data() + x.member_offset;
  return std::equal(p, p + x.stored_len, b.payload.data() + y.member_offset);
}

// Per frame, of the opened and the written stream: whether it need not be
// walked. The writer rebuilds frames in place, so in a stream that has as
// many frames as before every frame keeps its place. Of those, a segment of
// records (as the opened file's locations list it) is skipped when every
// frame of it is kept byte for byte and it holds no record of an element
// the save edited or deleted (those are compared whole, in every copy); a
// frame of no records is skipped when kept. A stream whose frames the
// writer cut into more, or one the locations do not describe, is walked
// whole, as is every frame the save rebuilt.
struct Skips {
  std::vector<bool> before, written;
  // Per frame: the opened file's frame byte for byte in the same place;
  // empty where the stream is walked whole.
  std::vector<bool> kept;
};
Skips unchanged_frames(const LoadedStream& was, const LoadedStream& now,
                       const quelmar::RecordLocations* locations, const std::string& name,
                       const std::function<bool(std::uint64_t)>& named) {
  Skips out{
      std::vector<bool>(was.frames.size(), false), std::vector<bool>(now.frames.size(), false), {}};
  if (locations == nullptr) return out;
  std::optional<std::uint32_t> stream;
  for (std::size_t s = 0; s < locations->streams.size(); ++s)
    if (locations->streams[s].name == name) stream = static_cast<std::uint32_t>(s);
  if (!stream || locations->streams[*stream].frames != was.frames) return out;
  const std::size_t nb = was.frames.size(), nw = now.frames.size();
  if (nb != nw) return out;
  std::vector<std::optional<std::size_t>> kept(nb);
  out.kept.assign(nb, false);
  for (std::size_t k = 0; k < nb; ++k)
    if (same_stored(was, k, now, k)) {
      kept[k] = k;
      out.kept[k] = true;
    }
  // The segments of the stream's records (by first frame, the frames of the
  // first record listed there), and those the save named: by frame, not in
  // maps, for a grown partition lists a million records.
  constexpr std::uint32_t kNoSegment = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> segments(nb, kNoSegment);  // first frame -> frames
  std::vector<bool> needed(nb, false);
  for (const quelmar::RecordLocation& r : locations->records) {
    if (r.stream != *stream || r.first_frame >= nb) continue;
    if (segments[r.first_frame] == kNoSegment) segments[r.first_frame] = r.frames;
    if (!needed[r.first_frame] && named(r.id)) needed[r.first_frame] = true;
  }
  const auto mark = [&](std::size_t k) {
    out.before[k] = true;
    out.written[*kept[k]] = true;
  };
  for (std::uint32_t first = 0; first < nb; ++first) {
    const std::uint32_t count = segments[first];
    if (count == kNoSegment || needed[first] || count == 0 || first + count > nb) continue;
    bool whole = true;
    for (std::uint32_t i = 0; i < count && whole; ++i)
      whole = kept[first + i] && *kept[first + i] == *kept[first] + i &&
              quelmar::is_record_frame_kind(was.frames[first + i].frame_kind);
    if (whole)
      for (std::uint32_t i = 0; i < count; ++i) mark(first + i);
  }
  for (std::size_t k = 0; k < nb; ++k)
    if (kept[k] && !quelmar::is_record_frame_kind(was.frames[k].frame_kind)) mark(k);
  return out;
}

quelmar::DecodedRecord decode(const quelmar::ClassTable& table, const Bytes& body) {
  const quelmar::OverrideLengths none;
  if (body.size() < quelmar::kMinRecordBodyBytes) {
    quelmar::DecodedRecord bad;
    bad.error = quelmar::DecodeError{0, "record body too short"};
    return bad;
  }
  return quelmar::decode_record(table, none, body, 2, quelmar::load_u16le(body.data()),
                                quelmar::kElementRootIndex);
}

// Whether the body reads to its end into objects. Only the walk is needed,
// not the values: a large new record (a mesh) would otherwise be decoded
// into every one of its values just to be dropped.
bool decodes_whole(const quelmar::ClassTable& table, const Bytes& body) {
  if (body.size() < quelmar::kMinRecordBodyBytes) return false;
  const auto record =
      quelmar::decode_record_layout(table, body, 2, quelmar::load_u16le(body.data()),
                                    quelmar::kElementRootIndex, quelmar::ObjectValues::None);
  return record.complete() && record.end == body.size();
}

bool same_objects(const quelmar::DecodedRecord& a, const quelmar::DecodedRecord& b) {
  if (a.objects.size() != b.objects.size()) return false;
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    const quelmar::Object& x = a.objects[i].object;
    const quelmar::Object& y = b.objects[i].object;
    if (x.tag != y.tag || x.fields.size() != y.fields.size()) return false;
    for (std::size_t f = 0; f < x.fields.size(); ++f)
      if (x.fields[f].name_text() != y.fields[f].name_text() ||
          !(x.fields[f].value == y.fields[f].value))
        return false;
  }
  return true;
}

// Whether `after` is `before` with every reference to the elements of
// `gone` detached, as a delete leaves the records that referred to them.
bool only_references_detached(const quelmar::ClassTable& table, const Bytes& before,
                              const Bytes& after, const std::set<std::uint64_t>& gone) {
  quelmar::DecodedRecord expected = decode(table, before);
  const quelmar::DecodedRecord got = decode(table, after);
  if (!expected.complete() || !got.complete() || got.end != after.size()) return false;
  for (quelmar::ObjectEntry& entry : expected.objects)
    for (quelmar::ObjectField& field : entry.object.fields)
      for (std::uint64_t id : gone)
        quelmar::detach_element_references(table, field.value, static_cast<std::int64_t>(id));
  return same_objects(expected, got);
}

int application_order(std::uint8_t record_kind) {
  // Probes first, then element, graphics and header records, as the commit
  // runs them (a probe's findings feed the edits after it).
  switch (record_kind) {
    case 3:
    case 4: return 0;
    case 1: return 1;
    case 2: return 2;
    default: return 3;
  }
}

struct Checker {
  Checker(const quelmar::RvtFile& written, const quelmar::RvtFile& before,
          const SavedRecordIntent& intent)
      : written(written), before(before), intent(intent) {}

  const quelmar::RvtFile& written;
  const quelmar::RvtFile& before;
  const SavedRecordIntent& intent;
  unsigned id_width = 4;
  std::shared_ptr<const quelmar::ClassTable> table;
  std::shared_ptr<const quelmar::LiveCopies> live;
  std::vector<std::string> names;
  std::vector<StreamRecords> old_records, new_records;
  std::vector<bool> existed;                 // per stream: the opened file had it
  std::vector<std::vector<bool>> old_skips;  // per stream: its frames not walked
  std::vector<RewrittenFrames> frames;       // per stream: its frames as written
  std::shared_ptr<const quelmar::RecordLocations> locations;
  // Elements gone from the file: the deleted ones, and those that went with
  // them because their records only existed for them.
  std::set<std::uint64_t> gone;
  // The record bodies the edits give, by stream and key; none where the
  // edits could not be run again here.
  std::map<std::pair<std::size_t, Key>, Bytes> expected;
  bool edits_replayed = false;
  // Every element with a record in the rewritten streams that is not the
  // opened file's: changed, added or gone.
  std::set<std::uint64_t> changed;

  bool is_edited(std::uint64_t id) const { return intent.edited.contains(id); }
  bool is_deleted(std::uint64_t id) const { return intent.deleted.contains(id); }

  // Whether the commit edits the copy of (id, kind) in `stream`: the one
  // the reader takes.
  bool takes(const Key& key, const std::string& stream) const {
    return live == nullptr || live->takes(key.first, key.second, stream);
  }

  std::expected<void, std::string> read(const std::vector<std::string>& streams) {
    names = streams;
    id_width = quelmar::commit_id_width(before);
    auto t = quelmar::class_table(before);
    if (!t) return std::unexpected(unreadable("Global/Latest", t.error().display()));
    table = *t;
    if (auto copies = quelmar::live_copies(before)) live = *copies;
    const auto keep_old = [&](const Key& key, const Stored&) { return is_edited(key.first); };
    // The opened file's locations are found once per open file (the commit
    // has found them already); without them every frame is walked.
    if (auto found = quelmar::record_locations(before)) locations = *found;
    const auto named = [&](std::uint64_t id) { return is_edited(id) || is_deleted(id); };
    for (const std::string& name : names) {
      // The two files' streams are read side by side: they share nothing.
      auto old_loading = std::async(std::launch::async, [&] { return load_stream(before, name); });
      auto new_loaded = load_stream(written, name, intent.check_framing);
      auto old_loaded = old_loading.get();
      if (!new_loaded) return std::unexpected(new_loaded.error());
      Skips skips;
      if (old_loaded && !intent.walk_every_frame)
        skips = unchanged_frames(*old_loaded, *new_loaded, locations.get(), name, named);
      RewrittenFrames& placed = frames.emplace_back();
      placed.stream = name;
      for (const auto& f : new_loaded->frames) placed.written_offsets.push_back(f.member_offset);
      placed.kept = std::move(skips.kept);
      std::expected<StreamRecords, std::string> old =
          std::unexpected(old_loaded ? std::string() : old_loaded.error());
      if (old_loaded)
        old = stream_records(std::move(*old_loaded), name, id_width, keep_old, skips.before);
      // A stream the save added has no records before it.
      if (!old && before.stream_size(name)) return std::unexpected(old.error());
      existed.push_back(old.has_value());
      old_skips.push_back(std::move(skips.before));
      old_records.push_back(old ? std::move(*old) : StreamRecords{});
      const StreamRecords& was = old_records.back();
      const auto keep_new = [&](const Key& key, const Stored& s) {
        if (is_edited(key.first)) return true;
        const auto found = was.find(key);
        return found == was.end() || std::none_of(found->second.begin(), found->second.end(),
                                                  [&](const Stored& o) { return o.same(s); });
      };
      auto now = stream_records(std::move(*new_loaded), name, id_width, keep_new, skips.written);
      if (!now) return std::unexpected(now.error());
      if (existed.back() && intent.check_framing)
        if (auto framing = check_rewritten_framing(name, now->layout, old_records.back().layout);
            !framing)
          return std::unexpected(framing.error());
      new_records.push_back(std::move(*now));
    }
    return keep_changed_old_bodies();
  }

  // The old bodies of records that changed or went without being named:
  // the rules for deletes read them.
  std::expected<void, std::string> keep_changed_old_bodies() {
    for (std::size_t s = 0; s < names.size(); ++s) {
      std::set<Key> wanted;
      for (const auto& [key, list] : old_records[s]) {
        if (is_edited(key.first) || is_deleted(key.first)) continue;
        const auto now = new_records[s].find(key);
        if (now == new_records[s].end() || now->second.size() != list.size()) {
          wanted.insert(key);
          continue;
        }
        for (std::size_t i = 0; i < list.size(); ++i)
          if (!list[i].same(now->second[i])) wanted.insert(key);
      }
      if (wanted.empty()) continue;
      auto loaded = load_stream(before, names[s]);
      if (!loaded) return std::unexpected(loaded.error());
      auto again = stream_records(
          std::move(*loaded), names[s], id_width,
          [&](const Key& key, const Stored&) {
            return wanted.contains(key) || is_edited(key.first);
          },
          old_skips[s]);
      if (!again) return std::unexpected(again.error());
      old_records[s] = std::move(*again);
    }
    return {};
  }

  // The edits run again on the records as the file was opened, in the
  // commit's order: every edited record the save wrote must be exactly
  // what they give. Where a record an edit needs is not in a rewritten
  // stream, nothing is replayed and the edited records need only decode.
  void replay_edits() {
    if (!intent.edits) return;
    std::map<Key, std::vector<const quelmar::RecordEdit*>> by_record;
    for (const quelmar::RecordEdit& e : *intent.edits) {
      if (e.deletes_record || e.new_record_id || is_deleted(e.element_id)) continue;
      by_record[{e.element_id, quelmar::frame_kind_of(e.record_kind)}].push_back(&e);
    }
    struct Target {
      std::size_t stream;
      Key key;
      int order;
      std::uint64_t place;
    };
    std::vector<Target> targets;
    for (auto& [key, edits] : by_record) {
      std::stable_sort(edits.begin(), edits.end(), [](const auto* a, const auto* b) {
        return application_order(a->record_kind) < application_order(b->record_kind);
      });
      std::optional<std::size_t> at;
      for (std::size_t s = 0; s < names.size(); ++s) {
        const auto found = old_records[s].find(key);
        if (found == old_records[s].end() || !takes(key, names[s])) continue;
        if (found->second.size() != 1 || at) return;  // stored twice in a stream: not replayed
        at = s;
      }
      if (!at) return;
      int order = 4;
      for (const auto* e : edits) order = std::min(order, application_order(e->record_kind));
      targets.push_back({*at, key, order, old_records[*at].at(key).front().order});
    }
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
      return std::tie(a.order, a.stream, a.place) < std::tie(b.order, b.stream, b.place);
    });
    std::map<std::pair<std::size_t, Key>, Bytes> bodies;
    for (const Target& t : targets) {
      const Stored& old = old_records[t.stream].at(t.key).front();
      if (!old.body) return;
      const quelmar::RecordSpan span{t.key.first, 0, old.body->size(), 0};
      auto body = quelmar::apply_object_edits_to_record(
          *table, *old.body, span, by_record.at(t.key), quelmar::RootEdits::ReadWholeRecord);
      if (!body) return;
      bodies[{t.stream, t.key}] = std::move(*body);
    }
    expected = std::move(bodies);
    edits_replayed = true;
  }

  // The elements that went with the deleted ones: a record that vanished
  // without being named must have referred to an element that went.
  std::expected<void, std::string> settle_gone() {
    gone = intent.deleted;
    std::vector<std::pair<std::size_t, Key>> vanished;
    for (std::size_t s = 0; s < names.size(); ++s)
      for (const auto& [key, list] : old_records[s]) {
        if (is_edited(key.first) || is_deleted(key.first)) continue;
        const auto now = new_records[s].find(key);
        if (now == new_records[s].end())
          vanished.emplace_back(s, key);
        else if (now->second.size() != list.size())
          return std::unexpected(fault(key.first, tr_format("запись в {0} пропала", names[s])));
      }
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [s, key] : vanished) {
        if (gone.contains(key.first)) continue;
        for (const Stored& old : old_records[s].at(key)) {
          if (!old.body) continue;
          const auto record = decode(*table, *old.body);
          if (!quelmar::referenced_element_ids(*table, record, gone).empty()) {
            gone.insert(key.first);
            grew = true;
            break;
          }
        }
      }
    }
    for (const auto& [s, key] : vanished)
      if (!gone.contains(key.first))
        return std::unexpected(fault(key.first, tr_format("запись в {0} пропала", names[s])));
    return gone_from_skipped_frames();
  }

  // An element that went with a deleted one was not named to the walk, so
  // a record of it may lie in frames it skipped: those frames are the
  // opened file's bytes, so the record is still there.
  std::expected<void, std::string> gone_from_skipped_frames() const {
    if (!locations) return {};
    for (const quelmar::RecordLocation& r : locations->records) {
      if (!gone.contains(r.id) || is_deleted(r.id) || r.stream >= locations->streams.size())
        continue;
      const auto s = stream_at(locations->streams[r.stream].name);
      if (s && r.first_frame < old_skips[*s].size() && old_skips[*s][r.first_frame])
        return std::unexpected(fault(r.id, tr("не удалён")));
    }
    return {};
  }

  std::expected<void, std::string> check_stream(std::size_t s) {
    const std::string& name = names[s];
    const StreamRecords& was = old_records[s];
    const StreamRecords& now = new_records[s];
    // Only records change: what lies between them is as it was.
    if (existed[s] && now.between != was.between)
      return std::unexpected(unreadable(name, tr("изменены байты вне записей элементов")));
    for (const auto& [key, list] : was)
      if (!gone.contains(key.first) && !now.contains(key))
        return std::unexpected(fault(key.first, tr_format("запись в {0} пропала", name)));
    for (const auto& [key, list] : now) {
      const std::uint64_t id = key.first;
      if (gone.contains(id)) return std::unexpected(fault(id, tr("не удалён")));
      const auto found = was.find(key);
      const bool is_new = found == was.end();
      const bool same = !is_new && found->second.size() == list.size() &&
                        std::equal(list.begin(), list.end(), found->second.begin(),
                                   [](const Stored& a, const Stored& b) { return a.same(b); });
      if (same) continue;
      changed.insert(id);
      const auto whole = [&](const Stored& st) {
        // The save never rewrites the class table (the commit checks that
        // every stream it did not rewrite kept its bytes).
        return st.body && decodes_whole(*table, *st.body);
      };
      if (is_edited(id)) {
        if (live != nullptr) {
          const quelmar::StoredCopies* copies = live->find(key.first, key.second);
          if (copies != nullptr && !copies->settled)
            return std::unexpected(
                fault(id, tr("хранится в нескольких разделах, и неясно, какая копия текущая")));
        }
        if (!is_new && !takes(key, name)) {
          // Copies of the same bytes are all written, alike (`check_copies`).
          if (same_copies(key)) continue;
          return std::unexpected(fault(
              id, tr_format("правка записана в копию в {0}, которую программа не читает", name)));
        }
        // A delete may also have detached this record's references to the
        // elements that went.
        const auto detached_from = [&](const Bytes& meant) {
          return list.size() == 1 && list.front().body &&
                 (list.front().body == meant ||
                  (!gone.empty() &&
                   only_references_detached(*table, meant, *list.front().body, gone)));
        };
        if (const auto e = expected.find({s, key}); e != expected.end()) {
          if (!detached_from(e->second))
            return std::unexpected(
                fault(id, tr_format("запись в {0} не та, что дала правка", name)));
          continue;
        }
        if (edits_replayed && !is_new) {
          // The edits were run again and gave this record nothing: it is as
          // it was, but for references a delete detached.
          const Stored& old = found->second.front();
          if (found->second.size() != 1 || !old.body || !detached_from(*old.body))
            return std::unexpected(fault(id, tr_format("запись в {0} изменена без правки", name)));
          continue;
        }
        for (const Stored& st : list)
          if (!whole(st))
            return std::unexpected(fault(id, tr_format("запись в {0} не читается целиком", name)));
        continue;
      }
      if (is_new) {
        if (!intent.adds_records)
          return std::unexpected(fault(id, tr_format("лишняя запись в {0}", name)));
        for (const Stored& st : list)
          if (!whole(st))
            return std::unexpected(fault(id, tr_format("запись в {0} не читается целиком", name)));
        continue;
      }
      if (found->second.size() != list.size())
        return std::unexpected(fault(id, tr_format("запись в {0} пропала", name)));
      for (std::size_t i = 0; i < list.size(); ++i) {
        const Stored& a = found->second[i];
        const Stored& b = list[i];
        if (a.same(b)) continue;
        const bool explained = (intent.changes_unnamed && whole(b)) ||
                               (!gone.empty() && a.body && b.body &&
                                only_references_detached(*table, *a.body, *b.body, gone));
        if (!explained)
          return std::unexpected(fault(id, tr_format("запись в {0} изменена без правки", name)));
      }
    }
    return {};
  }

  bool same_copies(const Key& key) const {
    const quelmar::StoredCopies* copies = live ? live->find(key.first, key.second) : nullptr;
    return copies != nullptr && copies->settled && copies->same_copies;
  }

  std::optional<std::size_t> stream_at(std::string_view name) const {
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? std::nullopt : std::optional(std::size_t(at - names.begin()));
  }

  // Whether the record of `key` in rewritten stream `s` is not the one the
  // opened file had there.
  bool record_changed(std::size_t s, const Key& key) const {
    const auto now = new_records[s].find(key);
    const auto was = old_records[s].find(key);
    if (now == new_records[s].end() || was == old_records[s].end()) return true;
    return now->second.size() != was->second.size() ||
           !std::equal(now->second.begin(), now->second.end(), was->second.begin(),
                       [](const Stored& a, const Stored& b) { return a.same(b); });
  }

  // Elements stored in more than one partition: a deleted one leaves no
  // copy in any partition (the rewritten ones were walked for it), and an
  // edit of copies of the same bytes gives every copy the body the chosen
  // one got, or leaves them all as they were, so that the file settles the
  // element by them again. Which partitions held a copy the opened file's
  // record locations tell, as they told where the copies were.
  std::expected<void, std::string> check_copies() {
    if (live == nullptr || live->records.empty()) return {};
    for (const quelmar::StoredCopies& copies : live->records) {
      const Key key{copies.id, copies.frame_kind};
      const bool deleted = gone.contains(copies.id);
      if (!deleted && !(is_edited(copies.id) && same_copies(key))) continue;
      // The chosen copy's new body; none when the edit left it as it was.
      const Bytes* body = nullptr;
      if (!deleted) {
        const auto chosen = stream_at(live->streams[copies.live_stream]);
        if (chosen && record_changed(*chosen, key)) {
          const auto now = new_records[*chosen].find(key);
          if (now == new_records[*chosen].end() || now->second.size() != 1 ||
              !now->second.front().body)
            return std::unexpected(
                fault(copies.id, tr_format("запись в {0} пропала", names[*chosen])));
          body = &*now->second.front().body;
        }
      }
      if (!locations) {
        auto found = quelmar::record_locations(before);
        if (!found) return std::unexpected(unreadable("Partitions", found.error().display()));
        locations = *found;
      }
      for (const quelmar::RecordLocation& at : locations->find(copies.id, copies.frame_kind)) {
        const std::string& name = locations->streams[at.stream].name;
        const auto s = stream_at(name);
        if (deleted) {
          if (!s)
            return std::unexpected(fault(copies.id, tr_format("копия в {0} не удалена", name)));
          continue;
        }
        const auto written_as_chosen = [&] {
          const auto now = new_records[*s].find(key);
          return now != new_records[*s].end() && now->second.size() == 1 &&
                 now->second.front().body && *now->second.front().body == *body;
        };
        const bool alike =
            body == nullptr ? !s || !record_changed(*s, key) : s && written_as_chosen();
        if (!alike)
          return std::unexpected(
              fault(copies.id, tr_format("копия в {0} отличается от текущей", name)));
      }
    }
    return {};
  }

  std::expected<void, std::string> run(const std::vector<std::string>& streams) {
    if (auto r = read(streams); !r) return r;
    replay_edits();
    if (auto r = settle_gone(); !r) return r;
    for (std::size_t s = 0; s < names.size(); ++s)
      if (auto r = check_stream(s); !r) return r;
    return check_copies();
  }
};

}  // namespace

std::expected<void, std::string> check_rewritten_records(
    const quelmar::RvtFile& written, const quelmar::RvtFile& before,
    const std::vector<std::string>& streams, const SavedRecordIntent& intent, bool* replayed,
    std::set<std::uint64_t>* changed, std::vector<RewrittenFrames>* frames) {
  Checker checker{written, before, intent};
  auto checked = checker.run(streams);
  if (checked && replayed != nullptr)
    *replayed = checker.edits_replayed && !intent.adds_records && !intent.changes_unnamed;
  if (checked && changed != nullptr) {
    *changed = std::move(checker.changed);
    changed->insert(checker.gone.begin(), checker.gone.end());
  }
  if (checked && frames != nullptr) *frames = std::move(checker.frames);
  return checked;
}

}  // namespace dorvek
