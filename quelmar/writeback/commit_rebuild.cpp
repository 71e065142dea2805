#include "quelmar/writeback/commit_rebuild.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/raw_deflate.hpp"
#include "quelmar/writeback/checksum_reblock.hpp"
#include "quelmar/writeback/frame_rebuild.hpp"
#include "quelmar/writeback/frame_split.hpp"

namespace quelmar::commit_detail {
namespace {

// The offset of the partition's element count in the stream payload: the
// header records of its first group of runs.
constexpr std::uint64_t kElementCountOffset = 14;
// Every later group of runs opens with its own count of header records,
// 30 bytes before the header of its first header frame, in a block that
// starts with four FF bytes 36 bytes before it (FF FF FF FF, u16, the u32
// count, 16 bytes, u16, then the frame's count pair).
constexpr std::uint64_t kGroupCountBefore = 30;
constexpr std::uint64_t kGroupMarkBefore = 36;

// Header records gained (+) or lost (−) per group of runs, keyed by the
// first header frame of the group.
using HeaderRecordChanges = std::map<std::size_t, std::int64_t>;

RvtError count_not_found() { return RvtError::malformed("frame record count not found"); }

// The new count word before a frame whose record count moves by `delta`,
// after the rules the stored words follow (4 to 8 in files from 2018, 400 to
// 8,192 before; larger words only when the count word matches the records).
RvtResult<std::uint32_t> moved_count(std::span<const std::uint8_t> payload, std::uint64_t header,
                                     std::uint64_t located, std::int64_t delta) {
  if (header < 8) return fail(count_not_found());
  const std::uint32_t a = load_u32le(payload.data() + header - 8);
  const std::uint32_t count = load_u32le(payload.data() + header - 4);
  const bool known = (a >= 4 && a <= 8) || (a >= 400 && a <= 8192) ||
                     (a >= 8193 && (count == located || count == located + 1));
  if (!known) return fail(count_not_found());
  const std::int64_t now = static_cast<std::int64_t>(count) + delta;
  if (now < 0 || now > std::numeric_limits<std::uint32_t>::max())
    return fail(RvtError::malformed("frame record count overflow"));
  return static_cast<std::uint32_t>(now);
}

struct NewRun {
  std::vector<std::uint8_t> joined;
  std::vector<RecordSpan> records;
  std::vector<RecordReplacement> reps;
  std::int64_t header_records = 0;  // records gained (+) or lost (−)
};

// The run with every change written: unchanged records and the gaps between
// them are copied as whole ranges, only changed records are framed again.
NewRun write_run(const Commit& c, const RunState& run, std::size_t stream_at, std::size_t run_at) {
  const bool plain = run.kind == kPlainFrameKind;
  const std::uint64_t header = record_header_bytes(c.id_width, plain);
  NewRun out;
  // Room for every record the commit writes anew or adds, so that the run
  // is copied into its new buffer once.
  out.joined.reserve(run.joined.size() + 1024 + c.written_bytes);
  std::uint64_t cursor = 0;
  std::int64_t shift = 0;
  const auto copy = [&](std::uint64_t from, std::uint64_t to) {
    out.joined.insert(out.joined.end(), run.joined.begin() + static_cast<std::ptrdiff_t>(from),
                      run.joined.begin() + static_cast<std::ptrdiff_t>(to));
  };
  for (const RecordSpan& rec : run.records) {
    const std::uint64_t start = rec.offset - header;
    if (start < cursor) continue;  // inside a record written again
    const Key key{rec.id, run.kind};
    const auto ch = c.changes.find(key);
    const auto here = [&](const Target& t) {
      return t.stream == stream_at && t.run == run_at && t.span.offset == rec.offset;
    };
    const auto t = c.located.find(key);
    const bool chosen = ch != c.changes.end() && t != c.located.end() && here(t->second);
    // An older copy written with the chosen one takes its change but not
    // the records added behind it.
    std::optional<RecordChange> copied;
    if (!chosen && ch != c.changes.end())
      if (const auto copies = c.copies.find(key); copies != c.copies.end()) {
        const auto at = std::find_if(copies->second.begin(), copies->second.end(), here);
        if (at != copies->second.end())
          copied = copy_change(ch->second, static_cast<std::size_t>(at - copies->second.begin()));
      }
    if (!chosen && !copied) {
      RecordSpan moved = rec;
      moved.offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(rec.offset) + shift);
      out.records.push_back(moved);
      continue;
    }
    const RecordChange& change = copied ? *copied : ch->second;
    const std::uint64_t end = rec.offset + rec.len + 4;
    copy(cursor, start);
    const std::uint64_t written_from = out.joined.size();
    if (!change.deleted) {
      RecordSpan moved = rec;
      moved.offset = out.joined.size() + header;
      if (change.new_body) {
        append_record(out.joined, rec.id, *change.new_body, c.id_width, plain);
        moved.len = change.new_body->size();
      } else {
        copy(start, end);
      }
      out.records.push_back(moved);
    } else {
      --out.header_records;
    }
    for (const auto& [id, body] : change.inserts) {
      RecordSpan added{id, out.joined.size() + header, body.size(), 0};
      append_record(out.joined, id, body, c.id_width, plain);
      out.records.push_back(added);
      ++out.header_records;
    }
    const std::uint64_t new_len = out.joined.size() - written_from;
    out.reps.push_back({start, end, new_len});
    shift += static_cast<std::int64_t>(new_len) - static_cast<std::int64_t>(end - start);
    cursor = end;
  }
  copy(cursor, run.joined.size());
  if (!plain) out.header_records = 0;
  return out;
}

// The inflated bytes of every rebuilt frame by (stored frame, piece).
using WrittenFrames = std::map<std::pair<std::size_t, std::size_t>, std::vector<std::uint8_t>>;

// A rewritten run by its first and last stored frame.
struct WrittenRun {
  std::uint32_t kind = 0;
  std::size_t first = 0;
  std::size_t last = 0;
};

// A frame of the run as the commit writes it: a stored frame, or a piece
// cut off the end of one (`piece` > 0) that becomes a new frame after it.
struct WrittenFrame {
  std::size_t stored = 0;  // in the run's frames
  std::size_t piece = 0;
};

// The frames the rewritten run is written into: every stored frame, and
// after each touched one that grew past what a frame holds the pieces it is
// cut into, when its two words before follow the rule new frames are given
// (the frames of older releases, which Revit itself wrote larger, grow as
// they are).
struct RunFrames {
  std::vector<std::uint64_t> ends;  // of every written frame
  std::vector<WrittenFrame> frames;
};

RunFrames cut_grown_frames(const Commit& c, const StreamState& s, const RunState& run,
                           const NewRun& now, std::span<const std::uint64_t> ends,
                           const std::vector<bool>& touched) {
  const bool plain = run.kind == kPlainFrameKind;
  const auto crossed = ends_inside_records(run.records, run.ends, c.id_width, plain);
  const auto counts = records_per_frame(run.records, run.ends, c.id_width, plain);
  const std::uint64_t end_bytes = end_record_bytes(c.id_width, plain);
  RunFrames out;
  std::uint64_t old_start = 0;
  std::uint64_t new_start = 0;
  for (std::size_t k = 0; k < ends.size(); ++k) {
    std::vector<std::uint64_t> pieces{ends[k]};
    const std::uint64_t header = s.index.frames[run.frames[k]].header_offset;
    if (touched[k] && ends[k] - new_start > run.ends[k] - old_start && header >= 8) {
      const std::uint32_t word = load_u32le(s.split.payload.data() + header - 8);
      const std::uint32_t count = load_u32le(s.split.payload.data() + header - 4);
      const bool from_before = k > 0 && crossed[k - 1];
      const bool after = k < crossed.size() && crossed[k];
      const bool holds_end = k + 1 == run.ends.size() && run.ends[k] >= old_start + end_bytes &&
                             is_end_record(run.joined, run.ends[k] - end_bytes, c.id_width, plain);
      if (word == continuation_word(from_before, after) && count == counts[k] + (holds_end ? 1 : 0))
        pieces = frame_piece_ends(now.records, now.joined, new_start, ends[k], c.id_width, plain);
    }
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      out.ends.push_back(pieces[p]);
      out.frames.push_back({k, p});
    }
    old_start = run.ends[k];
    new_start = ends[k];
  }
  return out;
}

// The two words before a frame cut off a grown one, by the rule above.
std::vector<std::uint8_t> frame_words(std::uint32_t continuation, std::uint64_t count) {
  std::vector<std::uint8_t> words(8);
  store_u32le(words.data(), continuation);
  store_u32le(words.data() + 4, static_cast<std::uint32_t>(count));
  return words;
}

// Rebuilds every frame of the run that a change touches; the others stay as
// stored. Counts the records the run's header frames gained or lost. Frames
// written after a cut one are noted by (stored frame, piece) in `written`, as
// their indexes in the new stream are known only once every run is written.
RvtResult<void> rewrite_run(const Commit& c, const StreamState& s, std::size_t stream_at,
                            std::size_t run_at, std::vector<StoredReplacement>& replacements,
                            StreamRewrite& rewrite, WrittenFrames& written,
                            std::vector<WrittenRun>& runs, HeaderRecordChanges& header_records,
                            std::uint64_t& frames_rewritten) {
  const RunState& run = s.runs[run_at];
  NewRun now = write_run(c, run, stream_at, run_at);
  if (now.reps.empty()) return {};
  const bool plain = run.kind == kPlainFrameKind;
  auto ends = relayout_run(run.ends, now.reps);
  if (!ends)
    return fail(RvtError::malformed(
        fmt::format("{}: changed records do not fit their frames: {}", s.name, ends.error())));

  std::vector<bool> touched(run.frames.size(), false);
  for (const RecordReplacement& rep : now.reps) {
    const auto [first, last] = frames_touched(run.ends, rep.start, rep.end);
    for (std::size_t k = first; k <= last; ++k) touched[k] = true;
  }
  const RunFrames out = cut_grown_frames(c, s, run, now, *ends, touched);
  const auto new_bodies = body_bytes_per_frame(now.records, out.ends);
  const auto new_record_bytes =
      record_bytes_per_frame(now.records, out.ends, now.joined, c.id_width, plain);
  const auto old_counts = records_per_frame(run.records, run.ends, c.id_width, plain);
  const auto new_counts = records_per_frame(now.records, out.ends, c.id_width, plain);
  const auto new_crossed = ends_inside_records(now.records, out.ends, c.id_width, plain);
  const auto forms = stored_length_words(run.records, run.ends, run.joined,
                                         stored_length_words_of(s, run), c.id_width, plain);

  std::uint64_t old_start = 0;
  std::uint64_t new_start = 0;
  for (std::size_t j = 0; j < out.frames.size();) {
    const std::size_t k = out.frames[j].stored;
    std::size_t pieces = 1;
    while (j + pieces < out.frames.size() && out.frames[j + pieces].stored == k) ++pieces;
    const PartitionFrame& frame = s.index.frames[run.frames[k]];
    const auto was =
        std::span<const std::uint8_t>(run.joined).subspan(old_start, run.ends[k] - old_start);
    if (!touched[k]) {
      const auto bytes =
          std::span<const std::uint8_t>(now.joined).subspan(new_start, out.ends[j] - new_start);
      QUELMAR_CHECK(std::equal(bytes.begin(), bytes.end(), was.begin(), was.end()),
                    "an untouched frame keeps its bytes");
    } else {
      // The word by the definition the stored frame follows (checked per
      // record before its change was taken).
      const auto form = forms[k];
      std::vector<std::uint8_t> frames_bytes;
      std::uint64_t piece_start = new_start;
      for (std::size_t p = 0; p < pieces; ++p) {
        const std::size_t at = j + p;
        const auto bytes = std::span<const std::uint8_t>(now.joined)
                               .subspan(piece_start, out.ends[at] - piece_start);
        std::uint64_t words = frame.records_len;
        if (form == LengthWord::BodyBytes) words = new_bodies[at];
        if (form == LengthWord::RecordBytes) words = new_record_bytes[at];
        if (!form && bytes.size() != was.size())
          return fail(RvtError::malformed(
              fmt::format("{}: a frame without a known length word changed length", s.name)));
        if (words > std::numeric_limits<std::uint32_t>::max())
          return fail(RvtError::malformed(fmt::format(
              "{}: changed records do not fit their frames: a frame would hold {} body bytes",
              s.name, words)));
        // A frame whose records were only added to at its end keeps its
        // stored deflate data before them.
        const std::size_t kept =
            p == 0 && bytes.size() > was.size() && std::equal(was.begin(), was.end(), bytes.begin())
                ? was.size()
                : 0;
        // Inflated once, by the commit's read-back of the new document, which
        // compares every frame noted in `rewrite.frames` with its bytes; a
        // new frame is the stored one's kind, header and trailer around
        // other records.
        // A frame whose records all moved on into the frames cut off it
        // keeps its stored bytes.
        if (p == 0 && pieces > 1 && words == frame.records_len &&
            std::equal(bytes.begin(), bytes.end(), was.begin(), was.end())) {
          const auto stored =
              std::span<const std::uint8_t>(s.split.payload)
                  .subspan(frame.header_offset,
                           frame.member_offset + frame.stored_len - frame.header_offset);
          frames_bytes.insert(frames_bytes.end(), stored.begin(), stored.end());
          piece_start = out.ends[at];
          continue;
        }
        auto rebuilt = rebuild_partition_frame(
            s.split.payload, frame, bytes, static_cast<std::uint32_t>(words),
            kWritebackDeflateLevel, FrameInflateCheck::ByCaller, kept);
        if (!rebuilt) return fail(rebuilt.error());
        if (p > 0) {
          // Counted as the stored words count: the records whose header
          // starts here, and the end record with the run's last records.
          const bool holds_end =
              at + 1 == out.ends.size() && out.ends[at] == now.joined.size() &&
              out.ends[at] >= piece_start + end_record_bytes(c.id_width, plain) &&
              is_end_record(now.joined, out.ends[at] - end_record_bytes(c.id_width, plain),
                            c.id_width, plain);
          const auto words_before = frame_words(
              continuation_word(new_crossed[at - 1], at < new_crossed.size() && new_crossed[at]),
              new_counts[at] + (holds_end ? 1 : 0));
          frames_bytes.insert(frames_bytes.end(), words_before.begin(), words_before.end());
        }
        frames_bytes.insert(frames_bytes.end(), rebuilt->begin(), rebuilt->end());
        written[{run.frames[k], p}].assign(bytes.begin(), bytes.end());
        ++frames_rewritten;
        piece_start = out.ends[at];
      }
      if (pieces > 1) {
        // The stored frame keeps its first piece: its words say so anew (the
        // end record and a record going on into the next frame moved to its
        // last piece).
        const bool from_before = j > 0 && new_crossed[j - 1];
        auto words = frame_words(continuation_word(from_before, new_crossed[j]), new_counts[j]);
        const auto stored =
            std::span<const std::uint8_t>(s.split.payload).subspan(frame.header_offset - 8, 8);
        if (!std::equal(words.begin(), words.end(), stored.begin(), stored.end()))
          replacements.push_back({frame.header_offset - 8, frame.header_offset, std::move(words)});
      } else if (old_counts[k] != new_counts[j]) {
        auto count = moved_count(
            s.split.payload, frame.header_offset, old_counts[k],
            static_cast<std::int64_t>(new_counts[j]) - static_cast<std::int64_t>(old_counts[k]));
        if (!count) return fail(count.error());
        std::vector<std::uint8_t> word(4);
        store_u32le(word.data(), *count);
        replacements.push_back({frame.header_offset - 4, frame.header_offset, std::move(word)});
      }
      replacements.push_back(
          {frame.header_offset, frame.member_offset + frame.stored_len, std::move(frames_bytes)});
    }
    old_start = run.ends[k];
    new_start = out.ends[j + pieces - 1];
    j += pieces;
  }
  runs.push_back({run.kind, run.frames.front(), run.frames.back()});
  std::vector<std::uint64_t> ids;
  for (const RecordSpan& r : now.records) ids.push_back(r.id);
  rewrite.run_ids.push_back(std::move(ids));
  if (now.header_records != 0) {
    // Counted per run of header frames: each group of runs in a partition
    // keeps the count of its own header records.
    std::size_t first = run.frames.front();
    while (first > 0 && s.index.frames[first - 1].frame_kind == kPlainFrameKind) --first;
    header_records[first] += now.header_records;
  }
  return {};
}

// The blocks of a large stream from the first one that changes: the
// stored layout is kept where the final padding absorbs the change, the
// leading blocks inside the unchanged prefix stay as stored, and the rest is
// encoded afresh, but only into a stream whose own final block our encoder
// writes (a stream of an unknown framing variant is refused, not mixed).
RvtResult<StreamTail> reblock_tail(const StreamState& s, std::span<const std::uint8_t> payload,
                                   std::uint64_t unchanged_prefix) {
  auto layout = reblock_payload(s.split.blocks, s.payload_base + payload.size());
  if (!layout) return fail(layout.error());
  const std::size_t kept =
      count_unchanged_leading_blocks(s.split.blocks, *layout, s.payload_base + unchanged_prefix);
  // Blocks before the ones held are not at hand to be written again.
  if (kept < s.base_block)
    return fail(RvtError::malformed(
        fmt::format("{}: the block layout changes before the rewritten frames", s.name)));
  if (kept < layout->size())
    if (auto r = check_final_block_framing(s.split.blocks, *layout, s.final_reproduced); !r)
      return fail(r.error());
  StreamTail tail;
  for (std::size_t j = 0; j < layout->size(); ++j) {
    if (j < kept) {
      tail.offset += (*layout)[j].block_len;
      tail.payload_offset += (*layout)[j].payload_len;
    }
    tail.length += (*layout)[j].block_len;
  }
  // Encoded where they are written: into the document's sectors by an
  // in-place patch, or by `encode_tail_blocks` before a new layout.
  tail.layout = std::move(*layout);
  tail.payload_block = s.base_block;
  tail.first_block = kept;
  tail.payload_base = s.payload_base;
  if (!s.index.frames.empty() && (s.payload_base != 0 || s.frame_base != 0))
    tail.first_frame_offset = s.index.frames.front().header_offset;
  return tail;
}

}  // namespace

RvtResult<void> encode_tail_blocks(ContainerEntry& entry) {
  QUELMAR_CHECK(entry.tail.has_value(), "a tail entry");
  StreamTail& tail = *entry.tail;
  if (tail.encoded()) return {};
  auto blocks =
      encode_blocks_from(tail.layout, entry.payload, tail.payload_block, tail.first_block);
  if (!blocks) return fail(blocks.error());
  tail.blocks = std::move(*blocks);
  // The encoder read every block back against the payload it was given (the
  // entry's, from the first written block on); a reader splits the stream
  // in full blocks, so the same proof holds for it only when the written
  // blocks are full ones but the last.
  const auto written = std::span<const BlockLayout>(tail.layout).subspan(tail.first_block);
  tail.read_back_when_encoded =
      !written.empty() && written.back().block_len <= checksum_block_bytes &&
      std::all_of(written.begin(), written.end() - 1,
                  [](const BlockLayout& b) { return b.block_len == checksum_block_bytes; });
  tail.layout.clear();
  return {};
}

RvtResult<std::vector<std::uint8_t>> apply_replacements(
    std::vector<std::uint8_t> payload, const std::vector<StoredReplacement>& replacements) {
  std::uint64_t new_len = payload.size();
  bool same_lengths = true;
  std::uint64_t cursor = 0;
  for (const StoredReplacement& r : replacements) {
    if (r.start < cursor || r.end < r.start || r.end > payload.size())
      return fail(RvtError::malformed("rebuilt frames overlap in the stream"));
    cursor = r.end;
    new_len = new_len - (r.end - r.start) + r.bytes.size();
    same_lengths = same_lengths && r.bytes.size() == r.end - r.start;
  }
  if (same_lengths) {
    for (const StoredReplacement& r : replacements)
      std::copy(r.bytes.begin(), r.bytes.end(),
                payload.begin() + static_cast<std::ptrdiff_t>(r.start));
    return payload;
  }
  // A payload whose replacements all shrink (or keep) their ranges is
  // assembled in place from the front, one whose replacements all grow them
  // from the back when its buffer has the room: the bytes after the first
  // change move once, and no second buffer of the whole stream is filled.
  const bool none_grows = std::all_of(replacements.begin(), replacements.end(), [](const auto& r) {
    return r.bytes.size() <= r.end - r.start;
  });
  const bool none_shrinks =
      std::all_of(replacements.begin(), replacements.end(),
                  [](const auto& r) { return r.bytes.size() >= r.end - r.start; });
  if (none_grows) {
    std::uint8_t* const data = payload.data();
    std::uint64_t write = replacements.front().start;
    std::uint64_t read = write;
    for (const StoredReplacement& r : replacements) {
      std::memmove(data + write, data + read, r.start - read);
      write += r.start - read;
      if (!r.bytes.empty()) std::memcpy(data + write, r.bytes.data(), r.bytes.size());
      write += r.bytes.size();
      read = r.end;
    }
    std::memmove(data + write, data + read, payload.size() - read);
    payload.resize(write + (payload.size() - read));
    QUELMAR_CHECK(payload.size() == new_len, "an in-place payload has its new length");
    return payload;
  }
  if (none_shrinks && new_len <= payload.capacity()) {
    std::uint64_t read_end = payload.size();
    payload.resize(new_len);
    std::uint8_t* const grown = payload.data();  // the same buffer: it had the room
    std::uint64_t write_end = new_len;
    for (auto r = replacements.rbegin(); r != replacements.rend(); ++r) {
      const std::uint64_t gap = read_end - r->end;
      std::memmove(grown + write_end - gap, grown + r->end, gap);
      write_end -= gap + r->bytes.size();
      if (!r->bytes.empty()) std::memcpy(grown + write_end, r->bytes.data(), r->bytes.size());
      read_end = r->start;
    }
    QUELMAR_CHECK(write_end == read_end, "the bytes before the first change stay in place");
    return payload;
  }
  std::vector<std::uint8_t> out;
  out.reserve(new_len);
  cursor = 0;
  for (const StoredReplacement& r : replacements) {
    out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(cursor),
               payload.begin() + static_cast<std::ptrdiff_t>(r.start));
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    cursor = r.end;
  }
  out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(cursor), payload.end());
  return out;
}

std::size_t written_record_bytes(const Commit& c) {
  // Room, not a length: the larger header of either frame kind will do.
  const std::uint64_t header =
      std::max(record_header_bytes(c.id_width, false), record_header_bytes(c.id_width, true));
  std::size_t written = 0;
  for (const auto& [key, change] : c.changes) {
    const auto copies = c.copies.find(key);
    const std::size_t bodies = 1 + (copies == c.copies.end() ? 0 : copies->second.size());
    if (change.new_body) written += bodies * (change.new_body->size() + header + 4);
    for (const auto& [id, body] : change.inserts) written += body.size() + header + 4;
  }
  return written;
}

RvtResult<std::optional<StreamRewrite>> rewrite_stream(Commit& c, std::size_t stream_at,
                                                       CommitReport& report, StageClock& clock) {
  StreamState& s = c.streams[stream_at];
  std::vector<StoredReplacement> replacements;
  StreamRewrite rewrite;
  HeaderRecordChanges header_records;
  WrittenFrames written;
  std::vector<WrittenRun> runs;
  // Each run is written from the stored stream and the changes alone: the
  // runs are written on the pool (a large new record's frame is deflated
  // beside the others' instead of after them) and their results joined in
  // run order, so that the stream, and the first refusal, are those of one
  // pass.
  struct RunResult {
    RvtResult<void> done;
    std::vector<StoredReplacement> replacements;
    StreamRewrite rewrite;
    HeaderRecordChanges header_records;
    WrittenFrames written;
    std::vector<WrittenRun> runs;
    std::uint64_t frames_rewritten = 0;
  };
  std::vector<RunResult> results(s.runs.size());
  tbb::parallel_for(std::size_t{0}, s.runs.size(), [&](std::size_t r) {
    RunResult& out = results[r];
    out.done = rewrite_run(c, s, stream_at, r, out.replacements, out.rewrite, out.written, out.runs,
                           out.header_records, out.frames_rewritten);
  });
  for (RunResult& result : results) {
    if (!result.done) return fail(result.done.error());
    std::move(result.replacements.begin(), result.replacements.end(),
              std::back_inserter(replacements));
    std::move(result.rewrite.run_ids.begin(), result.rewrite.run_ids.end(),
              std::back_inserter(rewrite.run_ids));
    written.merge(result.written);
    runs.insert(runs.end(), result.runs.begin(), result.runs.end());
    for (const auto& [first, delta] : result.header_records) header_records[first] += delta;
    report.frames_rewritten += result.frames_rewritten;
  }
  results.clear();
  if (replacements.empty()) return std::optional<StreamRewrite>{};
  // Each stored frame moves behind the frames cut off the frames before it.
  std::map<std::size_t, std::size_t> added;  // stored frame → frames cut off it
  for (const auto& [at, bytes] : written)
    if (at.second > 0) added[at.first] = std::max(added[at.first], at.second);
  const auto new_index = [&](std::size_t stored, std::size_t piece) {
    std::size_t before = 0;
    for (auto it = added.begin(); it != added.end() && it->first < stored; ++it)
      before += it->second;
    return stored + before + piece;
  };
  for (auto& [at, bytes] : written)
    rewrite.frames.emplace(new_index(at.first, at.second), std::move(bytes));
  for (const WrittenRun& run : runs) {
    const std::size_t first = new_index(run.first, 0);
    const auto cut = added.find(run.last);
    const std::size_t last = new_index(run.last, cut == added.end() ? 0 : cut->second);
    report.runs.push_back({s.name, run.kind, s.frame_base + first, last - first + 1});
  }
  std::sort(replacements.begin(), replacements.end(),
            [](const auto& a, const auto& b) { return a.start < b.start; });

  // Every frame is rebuilt by now, so the stored payload is taken over
  // rather than copied; nothing reads it after this stream is rewritten.
  const std::uint64_t stored_payload_len = s.split.payload.size();
  std::vector<std::uint8_t> payload = std::move(s.split.payload);
  s.split.payload.clear();
  std::uint64_t unchanged_prefix = replacements.front().start;
  std::size_t first_header_frame = 0;
  while (first_header_frame < s.index.frames.size() &&
         s.index.frames[first_header_frame].frame_kind != kPlainFrameKind)
    ++first_header_frame;
  for (const auto& [group, delta] : header_records) {
    if (delta == 0) continue;
    // A stream read only from a later frame on lacks the counts at its
    // start: the commit is refused rather than written with stale counts.
    if (s.payload_base != 0 || s.frame_base != 0)
      return fail(RvtError::not_supported(
          "a changed element count in a partition read from a later frame"));
    // The counts' places come from the file: a payload too short for them is
    // a damaged file, refused, not read past.
    if (payload.size() < kElementCountOffset + 4)
      return fail(RvtError::malformed("partition payload shorter than its header"));
    std::uint64_t at = kElementCountOffset;
    if (group != first_header_frame) {
      const std::uint64_t header = s.index.frames[group].header_offset;
      if (header < kGroupMarkBefore || header < kGroupCountBefore ||
          header - kGroupMarkBefore + 4 > payload.size() ||
          header - kGroupCountBefore + 4 > payload.size() ||
          load_u32le(payload.data() + header - kGroupMarkBefore) != 0xFFFF'FFFFu)
        return fail(RvtError::malformed("partition group record count not found"));
      at = header - kGroupCountBefore;
    }
    const std::int64_t count = static_cast<std::int64_t>(load_u32le(payload.data() + at)) + delta;
    if (count < 0 || count > std::numeric_limits<std::uint32_t>::max())
      return fail(RvtError::malformed("partition element count overflow"));
    store_u32le(payload.data() + at, static_cast<std::uint32_t>(count));
    unchanged_prefix = std::min(unchanged_prefix, at);
  }
  auto rebuilt = apply_replacements(std::move(payload), replacements);
  if (!rebuilt) return fail(rebuilt.error());
  payload = std::move(*rebuilt);
  report.payload_growth +=
      static_cast<std::int64_t>(payload.size()) - static_cast<std::int64_t>(stored_payload_len);
  clock.mark(report, "frames");
  if (s.large) {
    auto tail = reblock_tail(s, payload, unchanged_prefix);
    if (!tail) return fail(tail.error());
    rewrite.entry = ContainerEntry{s.name, {}, std::move(payload), true, std::move(*tail)};
  } else {
    auto stream = reblock_stream(std::move(s.stored), s.split.blocks, payload, unchanged_prefix);
    if (!stream) return fail(stream.error());
    rewrite.entry = ContainerEntry{s.name, std::move(*stream), std::move(payload), true, {}};
  }
  clock.mark(report, "blocks");
  report.streams.push_back(s.name);
  return std::optional<StreamRewrite>(std::move(rewrite));
}

}  // namespace quelmar::commit_detail
