#include "quelmar/ifc/partition_conversion.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_invoke.h>

#include "quelmar/arc_wall_record/arc_wall_record.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/container/progress.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_props/element_props.hpp"
#include "quelmar/grep_mesh/deferred_record_passes.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/ifc/bbox_proxies.hpp"
#include "quelmar/ifc/bounded_jobs.hpp"
#include "quelmar/ifc/element_boxes.hpp"
#include "quelmar/ifc/ordered_jobs.hpp"
#include "quelmar/partitions/flight_budget.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/record_capture.hpp"
#include "quelmar/partitions/records_on_demand.hpp"
#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

// Graphics, element, then plain records: the order the geometry scan needs.
constexpr std::uint32_t kPassOrder[] = {kGraphicsFrameKind, kElementFrameKind, kPlainFrameKind};

template <class T>
void append(std::vector<T>& to, std::vector<T>&& more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The conversion's own jobs on one run of one kind (the geometry is fed
// separately, because the whole-stream path hands it the partition at once).
// The arc-wall records of a Revit 2023 project in a run, or in the part of
// it handed over `consumed` bytes after its start; records that do not
// decode are passed over.
void find_arc_walls(PartitionConversion& state, std::span<const std::uint8_t> run,
                    std::uint64_t origin, std::uint64_t consumed) {
  std::uint64_t& length = state.run_lengths[origin];
  length = std::max(length, consumed + run.size());
  if (!state.arc_wall_tag || run.size() < kArcWallRecordBytes) return;
  for (const std::uint64_t offset : find_arc_wall_record_offsets(run, *state.arc_wall_tag)) {
    const auto record = decode_arc_wall_record(run, offset, *state.arc_wall_tag);
    if (record) state.arc_wall_finds.push_back({origin, consumed + offset, {record->ends}});
  }
}

// The stream's arc walls become chord walls, named by the records' positions
// in the stream's inflated data: the runs' lengths, in stream order, give
// where each run starts. Both paths hand over the same runs, so both name a
// record alike.
void finish_arc_walls(PartitionConversion& state, const std::string& stream) {
  std::map<std::uint64_t, std::uint64_t> starts;
  std::uint64_t at = 0;
  for (const auto& [origin, length] : state.run_lengths) {
    starts[origin] = at;
    at += length;
  }
  std::ranges::stable_sort(state.arc_wall_finds, [](const auto& a, const auto& b) {
    return std::pair(a.run_origin, a.in_run) < std::pair(b.run_origin, b.in_run);
  });
  for (const auto& find : state.arc_wall_finds)
    state.chord_walls.push_back(
        make_arc_wall_chord_element(stream, starts[find.run_origin] + find.in_run, find.chord));
  state.arc_wall_finds.clear();
  state.run_lengths.clear();
}

// The header boxes of the run's elements that have none yet: not seen, no
// graphics of their own (the geometry scan reads an element's graphics
// before its header), listed in the element table (when the model keeps
// only those), and not decoded from an earlier copy.
std::vector<RecordBox> record_boxes_of_run(PartitionConversion& state, const std::string& stream,
                                           std::span<const std::uint8_t> run,
                                           std::span<const RecordSpan> records) {
  std::vector<RecordSpan> headers(records.begin(), records.end());
  if (headers.empty() && !run.empty()) headers = scan_plain_records(run, state.id_width);
  drop_filtered_records(headers, state.record_filter, stream, kPlainFrameKind);
  std::erase_if(headers, [&](const RecordSpan& span) {
    const auto id = static_cast<std::int64_t>(span.id);
    if (state.seen.contains(id) || (state.geometry && state.geometry->graphics.contains(id)) ||
        (state.listed && !state.listed->contains(id)))
      return true;
    return !state.record_box_ids.insert(id);
  });
  return decode_record_boxes(*state.classes, run, headers);
}

// The conversion's jobs on a run of graphics records: the boxes of the
// elements they draw, and the unit identifiers they name, both found in one
// sweep of the run (its counts' job leaves them out).
void convert_run_kind103(PartitionConversion& state, std::span<const std::uint8_t> run) {
  std::vector<std::size_t> unit_prefixes;
  append(state.elements, partition_bbox_proxies(run, state.seen, &unit_prefixes));
  count_utf16_unit_ids_at(run, unit_prefixes, state.graphics_units);
}

// On a run of plain records: the marked boxes, the property headers'
// categories and the header boxes of elements without graphics.
void convert_run_kind101(PartitionConversion& state, const std::string& stream,
                         std::span<const std::uint8_t> run, std::span<const RecordSpan> records) {
  auto marked = scan_marked_boxes(run, kPlainFrameKind, state.seen);
  state.marked_boxes += marked.size();
  append(state.elements, std::move(marked));
  add_element_categories(run, state.header_categories);
  if (state.classes) append(state.record_boxes, record_boxes_of_run(state, stream, run, records));
}

// The roots the reader wants of the run's records, each decoded alone.
void read_element_roots(ElementRootReader& reader, const ClassTable& classes,
                        std::span<const std::uint8_t> run, std::span<const RecordSpan> records) {
  for (const RecordSpan& span : records) {
    const auto tag = span_class_of(classes, run, span);
    if (!tag || !reader.wants_root(*tag)) continue;
    const auto root = decode_span_root_object(classes, run, span, *tag);
    if (!root) continue;
    const std::int64_t id = span_element_id(span);
    if (auto facts = reader.take_root(id, *root)) reader.read_root_facts(id, *facts);
  }
}

// On a run of element records: the caller's visitor, the root reader no
// geometry scan serves and the record capture.
void convert_run_kind102(PartitionConversion& state, const std::string& stream,
                         std::span<const std::uint8_t> run, std::span<const RecordSpan> records) {
  const bool visited = state.visitor && *state.visitor;
  if (visited || state.root_reader) {
    // They read the current copy of an element stored more than once, as
    // the geometry does; the capture keeps each stream's records as stored.
    std::vector<RecordSpan> kept;
    std::span<const RecordSpan> current = records;
    if (state.record_filter) {
      kept.assign(records.begin(), records.end());
      drop_filtered_records(kept, state.record_filter, stream, kElementFrameKind);
      current = kept;
    }
    if (visited) (*state.visitor)(run, current);
    if (state.root_reader) read_element_roots(*state.root_reader, *state.classes, run, current);
  }
  if (state.capture) state.capture->capture(stream, run, records, state.id_width);
}

// The conversion's jobs on one run that must see the runs before it (the
// ids seen, the first header of an id, the caller's visitor): one run at a
// time, in stream order.
void convert_run_in_order(PartitionConversion& state, const std::string& stream, std::uint32_t kind,
                          std::span<const std::uint8_t> run, std::span<const RecordSpan> records,
                          std::uint64_t origin, std::uint64_t consumed) {
  find_arc_walls(state, run, origin, consumed);
  if (kind == kGraphicsFrameKind)
    convert_run_kind103(state, run);
  else if (kind == kPlainFrameKind)
    convert_run_kind101(state, stream, run, records);
  else if (kind == kElementFrameKind)
    convert_run_kind102(state, stream, run, records);
}

// What a run gives that depends on no other run: the unit identifiers it
// names (but for graphics runs: convert_run_kind103) and, in element runs,
// the directions after the ids of the box elements. Both are counts, added
// up after, so runs are counted on the pool at the same time and in any
// order: this is most of the conversion's own work, and counted one run
// after another it held the walk back.
struct RunCounts {
  UnitCounts units;
  DirectionMap directions;
};

// Reads nothing a job in order writes: the element runs' candidates are
// taken before their pass (`take_box_candidates`) and stay as they are
// through it.
void count_run(const PartitionConversion& state, std::uint32_t kind,
               std::span<const std::uint8_t> run, std::span<const RecordSpan> records,
               RunCounts& counts) {
  if (kind != kGraphicsFrameKind) scan_utf16_unit_ids(run, counts.units);
  if (kind != kElementFrameKind || !state.footprint_candidates.filter()) return;
  if (records.empty() && !run.empty()) {
    const auto found = scan_tagged_records(run, state.id_width);
    collect_run_directions(run, found, state.footprint_candidates, counts.directions);
  } else {
    collect_run_directions(run, records, state.footprint_candidates, counts.directions);
  }
}

void add_run_counts(PartitionConversion& state, const RunCounts& counts) {
  for (const auto& [id, count] : counts.units) state.units[id] += count;
  merge_direction_maps(state.directions, counts.directions);
}

// Before a pass over element runs: the boxes found so far, in earlier
// partitions and in this one's graphics runs, which are read before its
// element runs (no element run adds a box).
void take_box_candidates(PartitionConversion& state, std::uint32_t kind) {
  if (kind == kElementFrameKind) state.footprint_candidates.take_new(state.elements);
}

// `records` are the run's records when the caller found them already (the
// plain ones before any filter), else empty.
void convert_run(PartitionConversion& state, const std::string& stream, std::uint32_t kind,
                 std::span<const std::uint8_t> run, std::span<const RecordSpan> records,
                 std::uint64_t origin, std::uint64_t consumed) {
  RunCounts counts;
  tbb::parallel_invoke(
      [&] { count_run(state, kind, run, records, counts); },
      [&] { convert_run_in_order(state, stream, kind, run, records, origin, consumed); });
  add_run_counts(state, counts);
}

// Whether the element runs need their records found for the conversion's
// own jobs (the geometry scan finds them for itself).
bool wants_element_records(const PartitionConversion& state) {
  return (state.visitor && *state.visitor) || state.root_reader || state.capture;
}

struct JoinedRun {
  std::uint32_t kind = 0;
  std::uint64_t offset = 0, length = 0;
};

// Frames of one kind that follow each other without a gap are one run:
// records cross frame borders.
std::vector<JoinedRun> joined_runs(std::span<const FrameSpan> frames) {
  std::vector<JoinedRun> runs;
  for (const FrameSpan& f : frames) {
    if (!runs.empty() && runs.back().kind == f.frame_kind &&
        runs.back().offset + runs.back().length == f.offset)
      runs.back().length += f.length;
    else
      runs.push_back({f.frame_kind, f.offset, f.length});
  }
  return runs;
}

void convert_whole(const RvtFile& file, const std::string& stream, PartitionConversion& state) {
  auto payload = file.read_stream_payload(stream, file.limits().max_stream_bytes);
  if (!payload) {
    state.report.push_back(fmt::format("{}: {}", stream, payload.error().display()));
    return;
  }
  const bool stored_something = !payload->empty();
  const InflatedPartition inflated = inflate_partition(*payload, file.limits().max_buffer_bytes);
  payload->clear();
  payload->shrink_to_fit();
  if (inflated.skipped_frames) {
    state.report.push_back(
        fmt::format("{}: {} frames did not inflate", stream, inflated.skipped_frames));
    // Frames left out at the total limit are the file's size, not damage.
    if (!inflated.total_limit_reached)
      count_damaged_frames(state.damage, stream, inflated.skipped_frames);
  }
  if (inflated.total_limit_reached)
    state.report.push_back(
        fmt::format("{}: inflated size passes the file limit; later frames left out", stream));
  if (inflated.payload.empty()) {
    // Even an empty partition holds its end records; bytes that inflate to
    // nothing at all are damage.
    if (stored_something) state.report.push_back(fmt::format("{}: no frame inflates", stream));
    return;
  }
  count_damaged_frames(
      state.damage, stream,
      static_cast<std::uint64_t>(std::ranges::count_if(inflated.spans, [](const FrameSpan& span) {
        return !is_known_frame_kind(span.frame_kind);
      })));
  const std::span<const std::uint8_t> bytes(inflated.payload);

  if (state.geometry) {
    if (state.record_filter)
      scan_partition_payload_filtered(*state.geometry, bytes, inflated.spans, *state.record_filter,
                                      stream);
    else
      scan_partition_payload(*state.geometry, bytes, inflated.spans);
  }
  if (inflated.spans.empty()) {
    // Stored without frames: only the classified box entries tell elements apart.
    scan_utf16_unit_ids(bytes, state.units);
    append(state.elements, partition_classified_proxies(bytes, nullptr, state.seen));
    return;
  }
  // Kind by kind in the order of the batched passes, so that both paths find
  // the same elements in the same order.
  const std::vector<JoinedRun> runs = joined_runs(inflated.spans);
  for (const std::uint32_t kind : kPassOrder) {
    take_box_candidates(state, kind);
    for (const JoinedRun& run : runs) {
      if (run.kind != kind) continue;
      const auto run_bytes = bytes.subspan(run.offset, run.length);
      std::vector<RecordSpan> records;
      if (run.kind == kElementFrameKind && wants_element_records(state))
        records = scan_tagged_records(run_bytes, state.id_width);
      // A run's origin on this path is where it starts in the inflated data.
      convert_run(state, stream, run.kind, run_bytes, records, run.offset, 0);
    }
  }
}

// Records of a handed-over piece of a run; the piece always ends on a record border.
std::vector<RecordSpan> records_of(std::span<const std::uint8_t> bytes, std::uint32_t kind,
                                   unsigned width) {
  return kind == kPlainFrameKind ? scan_plain_records(bytes, width)
                                 : scan_tagged_records(bytes, width);
}

// The frames of `frames` at the offsets `walked` names, in order, with a
// frame of no kind the passes read in place of each stretch left out: it
// ends the run before it, as a frame of another kind does.
std::vector<StreamedFrameEntry> frames_walked(std::span<const StreamedFrameEntry> frames,
                                              std::span<const std::uint64_t> walked) {
  constexpr std::uint32_t kLeftOut = std::numeric_limits<std::uint32_t>::max();
  std::vector<StreamedFrameEntry> out;
  for (const StreamedFrameEntry& f : frames) {
    if (std::ranges::binary_search(walked, f.member_offset))
      out.push_back(f);
    else if (out.empty() || out.back().frame_kind != kLeftOut)
      out.push_back({f.member_offset, 0, 0, kLeftOut});
  }
  return out;
}

// The pieces a partition's runs are handed on in: of the size the caller
// asks for, but of no more than a sixteenth of the partition's stored size
// (4 KiB at least). The record passes and the conversion's jobs each hold
// a piece until they are done with it, a few pieces at a time, whatever the
// partition's size: at the caller's size those of a small project's
// partition held nearly twice its file. A piece's records decode and mesh
// on the pool side by side, so on eight threads a piece of 16 KiB of a
// small project's partition still held several decoded records and their
// meshes at once beside the class table; a partition of 256 KB or more
// keeps its sixteenth.
constexpr std::uint64_t kSmallestPieceBytes = 4 << 10;

std::uint64_t piece_bytes_for(const PartitionConversion& state, std::uint64_t stored_bytes) {
  return std::min(state.piece_bytes, std::max(stored_bytes / 16, kSmallestPieceBytes));
}

// The inflated bytes of the pieces a pass holds in flight, and of the
// frames inflated ahead of them: an eighth of the file each, or one piece
// where that is more. The open's peak is the scan grown near its end beside
// what is in flight; on eight threads a walk bounded by the pool's threads
// alone held up to a file's size more than one thread does.
// Below kFullFlightFileBytes the eighth shrinks with the file. The same
// bytes bound the pieces that wait for their decoding and merge, and a
// waiting piece holds its decoded records too, several times its bytes,
// beside the frames the scan inflates meanwhile; a small project's open
// already holds what any file needs (its class table alone is more than
// the file). With an eighth of a 400 KB file, 18 of the corpus's 70
// projects went past four times their file on eight threads, against 8 on
// one. Their pieces now mostly decode and merge before the scan reads on,
// each still on many threads; a file of 16 MB or more keeps its eighth.
constexpr std::uint64_t kFullFlightFileBytes = std::uint64_t{16} << 20;

std::uint64_t flight_limit_for(const PartitionConversion& state, std::uint64_t file_bytes,
                               std::uint64_t piece) {
  if (state.in_flight_limit) return *state.in_flight_limit;
  const std::uint64_t eighth = file_bytes / 8;
  // Below the full size both factors are under 16 MiB: no overflow.
  const std::uint64_t share =
      file_bytes >= kFullFlightFileBytes ? eighth : eighth * file_bytes / kFullFlightFileBytes;
  return std::max(share, piece);
}

// A pass over one kind of frame, the bytes of records it reads, and its
// share of the partition's progress at its start and end.
struct Pass {
  std::uint32_t kind;
  std::uint64_t expected = 0;
  double from = 0, to = 0;
};

// The passes' shares in the order they run, up to 0.96 of the partition:
// each pass's bytes of records weighed by what a byte of its kind takes to
// read, so that the bar moves at one pace through them. A byte of element
// records took 1.6 times a graphics byte on a project of 300 MB, a plain
// one 1.8 times. Fixed shares had the bar move nearly half again as slowly
// through the element records, its longest stall on one thread near a
// second. A partition without records keeps the fixed shares.
std::array<Pass, 3> pass_bands(std::span<const StreamedFrameEntry> frames) {
  std::array<Pass, 3> passes{{{kGraphicsFrameKind, 0, 0.0, 0.6},
                              {kElementFrameKind, 0, 0.6, 0.87},
                              {kPlainFrameKind, 0, 0.87, 0.96}}};
  static constexpr std::array<double, 3> kCostPerByte{1.0, 1.6, 1.8};
  for (const StreamedFrameEntry& f : frames)
    for (Pass& pass : passes)
      if (f.frame_kind == pass.kind) pass.expected += f.records_len;
  double total = 0;
  for (std::size_t k = 0; k < passes.size(); ++k)
    total += static_cast<double>(passes[k].expected) * kCostPerByte[k];
  if (!(total > 0)) return passes;
  double at = 0;
  for (std::size_t k = 0; k < passes.size(); ++k) {
    passes[k].from = at;
    at += 0.96 * static_cast<double>(passes[k].expected) * kCostPerByte[k] / total;
    passes[k].to = k + 1 == passes.size() ? 0.96 : std::min(at, 0.96);
  }
  return passes;
}

void convert_batched(StreamedPartition& partition_index, const std::string& stream,
                     PartitionConversion& state, PartitionProgress& progress, std::uint64_t size,
                     std::uint64_t file_bytes) {
  ++state.batched_partitions;
  StreamedPartition* partition = &partition_index;
  if (state.frames_walked)
    if (const auto walked = state.frames_walked->find(stream); walked != state.frames_walked->end())
      partition->frames = frames_walked(partition->frames, walked->second);
  // What the element pass inflates, so that a record it leaves undecoded
  // can be read again from its own frames (the index's, moved in once the
  // walk is over); not in a walk over some frames, whose runs are not the
  // file's.
  std::shared_ptr<WalkedStream> walked_stream;
  if (!state.frames_walked) {
    walked_stream = std::make_shared<WalkedStream>();
    walked_stream->name = stream;
    walked_stream->max_inflated_bytes = partition->max_inflated_bytes;
  }
  HeldStreamFrames* held = state.held_frames ? state.held_frames->stream_frames(stream) : nullptr;
  const std::array<Pass, 3> passes = pass_bands(partition->frames);
  const std::uint64_t weight = size;
  const StageProgress report_progress = stage_progress(progress.done, weight, progress.total);
  for (const Pass& pass : passes) {
    const std::uint64_t expected = pass.expected;
    std::uint64_t handed = 0;
    // The records of a run decode on the pool while the scan reads on; the
    // merges keep their order. Merged before the next kind is read: its
    // selection needs this kind's results.
    // The pieces waiting hold no more than 2 MiB per two threads of the
    // pool and one more, nor than half the partition's stored size, nor
    // than the walk's share of the file (flight_limit_for): each waiting
    // piece's decoded records count there too, and on eight threads the
    // pieces and frames in flight beside the growing scan took the open of
    // a small project past four times its file, where one thread stayed
    // under. Within those bytes a piece per two threads of the pool and two
    // more wait, or on a partition large enough for pieces of the full
    // size, two pieces per thread and two more: each piece decodes on one
    // thread and merges only after every piece before it, so there a window
    // of fewer pieces than threads kept a quarter of the pool idle, and a
    // slow piece at the front emptied the rest, for memory a large project
    // does not notice.
    // One thread runs nothing beside the scan: no room in flight, so each
    // frame is inflated and each piece decoded and merged before the next
    // (every piece goes alone). Frames inflated ahead and pieces waiting
    // held their bytes and their decoded records for no time gained.
    const bool alone = pool_threads() == 1;
    const std::uint64_t piece = piece_bytes_for(state, size);
    const bool full_pieces = piece == state.piece_bytes;
    const std::size_t window = alone         ? 1
                               : full_pieces ? pool_threads() * 2 + 2
                                             : pool_threads() / 2 + 2;
    const std::uint64_t budget =
        alone ? 0
              : std::min<std::uint64_t>((pool_threads() / 2 + 1) * kVisitThresholdBytes,
                                        std::max<std::uint64_t>(size / 2, kVisitThresholdBytes));
    FlightBudget flight(std::min(budget, flight_limit_for(state, file_bytes, piece)));
    std::optional<DeferredRecordPasses> deferred;
    if (state.geometry) deferred.emplace(*state.geometry, window, flight.limit_bytes());
    // The conversion's own jobs on each piece beside the walk, those in
    // order one at a time and the counts all at once: they share the
    // piece's buffer with the record passes.
    take_box_candidates(state, pass.kind);
    // Guards the counts the pieces add to `state`; made before the jobs that
    // take it, so that it outlives them.
    std::mutex counts_mutex;
    OrderedJobs conversion_jobs(window, budget);
    BoundedJobs counting(window, budget);
    // Room for a piece of `bytes`: the oldest piece settles first, then
    // the jobs beside the passes, until the pieces in flight leave room
    // (or none is left in flight).
    const auto make_room = [&](std::uint64_t bytes) {
      if (flight.has_room(bytes)) return;
      if (deferred) deferred->settle_oldest();
      if (flight.has_room(bytes)) return;
      counting.wait();
      if (flight.has_room(bytes)) return;
      conversion_jobs.wait();
      if (flight.has_room(bytes)) return;
      if (deferred) deferred->finish();
    };
    const auto settle_all = [&] {
      counting.wait();
      conversion_jobs.wait();
      if (deferred) deferred->finish();
    };
    const RunVisitor visitor = [&](const RunView& view) -> RvtResult<VisitStep> {
      make_room(view.bytes.size());
      const FlightBudget::Ticket ticket = flight.admit(view.bytes.size());
      // The element and plain records are found on the pool, by the record
      // passes and by the conversion's own jobs, unless the caller's visitor
      // is handed them.
      const bool found_on_pool = state.geometry && pass.kind != kGraphicsFrameKind &&
                                 !(pass.kind == kElementFrameKind && wants_element_records(state));
      const bool wants_records =
          !found_on_pool &&
          (state.geometry || (pass.kind == kElementFrameKind && wants_element_records(state)));
      std::vector<RecordSpan> records;
      if (wants_records) records = records_of(view.bytes, pass.kind, state.id_width);
      // The scan's own buffer where it hands one over, else a copy.
      std::shared_ptr<const PiecePlace> place;
      if (walked_stream && pass.kind == kElementFrameKind)
        place = std::make_shared<const PiecePlace>(
            PiecePlace{walked_stream, view.run_origin, view.run_consumed});
      SharedChunk chunk{view.owner, view.bytes, ticket, place};
      if (!chunk.owner) {
        auto copy =
            std::make_shared<const std::vector<std::uint8_t>>(view.bytes.begin(), view.bytes.end());
        chunk = {copy, *copy, ticket, place};
      }
      if (found_on_pool) {
        DeferredRecordPasses::RecordFinder find =
            [&state, &stream, kind = pass.kind](std::span<const std::uint8_t> bytes) {
              auto found = records_of(bytes, kind, state.id_width);
              drop_filtered_records(found, state.record_filter, stream, kind);
              return found;
            };
        if (pass.kind == kElementFrameKind)
          deferred->add_elements(chunk, std::move(find));
        else
          deferred->add_plain(chunk, std::move(find));
      } else if (state.geometry) {
        std::vector<RecordSpan> kept;
        if (state.record_filter) {
          kept = records;
          drop_filtered_records(kept, state.record_filter, stream, pass.kind);
        }
        const std::vector<RecordSpan>& records_fed = state.record_filter ? kept : records;
        if (pass.kind == kGraphicsFrameKind) {
          deferred->add_graphics(chunk, records_fed, view.run_consumed == 0);
        } else if (pass.kind == kElementFrameKind) {
          deferred->add_elements(chunk, records_fed);
        } else {
          deferred->add_plain(chunk, records_fed);
        }
      }
      auto shared_records = std::make_shared<const std::vector<RecordSpan>>(std::move(records));
      counting.add(
          [&state, &counts_mutex, kind = pass.kind, chunk, shared_records]() mutable {
            RunCounts counts;
            count_run(state, kind, chunk.bytes, *shared_records, counts);
            chunk = {};
            const std::lock_guard lock(counts_mutex);
            add_run_counts(state, counts);
          },
          chunk.bytes.size());
      conversion_jobs.add(
          [&state, &stream, kind = pass.kind, chunk, shared_records, origin = view.run_origin,
           consumed = view.run_consumed]() mutable {
            convert_run_in_order(state, stream, kind, chunk.bytes, *shared_records, origin,
                                 consumed);
            chunk = {};
          },
          chunk.bytes.size());
      // A piece over the limit went alone (make_room): it is done with
      // before the scan reads on, or the scan's next buffer is taken beside
      // it while the pool still holds it, a long record's room beside the
      // last one's, two of them on eight threads where one thread held one.
      if (view.bytes.size() > flight.limit_bytes()) settle_all();
      // The share handed on, in the first nine tenths of the pass's band:
      // the records still decoding once the last piece is handed on take
      // seconds on a large project, and the pass's end reports the rest.
      handed += view.bytes.size();
      const double share =
          std::min(1.0, static_cast<double>(handed) /
                            static_cast<double>(std::max<std::uint64_t>(expected, 1)));
      report_progress(pass.from + (pass.to - pass.from) * 0.9 * share);
      return VisitStep::Continue;
    };
    // A batch beyond the room in flight (its first frame goes whatever its
    // size) is read and inflated once nothing is in flight: on eight
    // threads such a frame of a small project, inflated beside the pieces
    // before it still decoding and merging, set the open's peak, where one
    // thread holds the frame alone. A large project's batches stay within
    // its room and inflate ahead as they did.
    const auto before_batch = [&](std::uint64_t bytes) {
      if (bytes > flight.limit_bytes()) settle_all();
    };
    ReaderFrameSource source(partition->reader, partition->max_inflated_bytes);
    // The next batch of frames inflates on the pool while this one's are
    // handed on where pieces of the full size keep the pool busy, in a file
    // whose walk holds its full share in flight: the batch ahead is then no
    // more than a 32nd of the file, and a smaller file's walk holds no more
    // than it did.
    const bool inflate_ahead = !alone && full_pieces && file_bytes >= kFullFlightFileBytes;
    const RunScanRequest request{.frame_kind = pass.kind,
                                 .id_width = state.id_width,
                                 .max_inflated_bytes = partition->max_inflated_bytes,
                                 .unreadable = UnreadableFrame::Skip,
                                 .visit_bytes = piece,
                                 .batch_bytes = std::min(kBatchBytes, flight.limit_bytes()),
                                 .inflate_ahead = inflate_ahead,
                                 .slice_bytes = piece,
                                 .inflated_frames = walked_stream && pass.kind == kElementFrameKind
                                                        ? &walked_stream->inflated
                                                        : nullptr,
                                 .before_batch = before_batch,
                                 .held_frames = held};
    const auto stats = scan_runs(partition->frames, source, request, visitor);
    conversion_jobs.wait();
    counting.wait();
    if (deferred) deferred->finish();
    state.most_in_flight = std::max(state.most_in_flight, flight.most_held_bytes());
    state.largest_piece = std::max(state.largest_piece, flight.largest_piece_bytes());
    report_progress(pass.to);
    if (!stats) {
      state.report.push_back(
          fmt::format("{}: frame kind {}: {}", stream, pass.kind, stats.error().display()));
      continue;
    }
    if (stats->skipped_frames) {
      state.report.push_back(fmt::format("{}: {} frames of kind {} did not inflate", stream,
                                         stats->skipped_frames, pass.kind));
      count_damaged_frames(state.damage, stream, stats->skipped_frames);
    }
  }
  // A frame whose header did not read was passed over by the index, in
  // every pass: counted once.
  if (partition->unreadable_headers) {
    state.report.push_back(
        fmt::format("{}: {} frame headers did not read", stream, partition->unreadable_headers));
    count_damaged_frames(state.damage, stream, partition->unreadable_headers);
  }
  // The walk is over and nothing reads the index again: the records left
  // undecoded take its frames instead of a copy.
  if (walked_stream) walked_stream->frames = std::move(partition->frames);
}

}  // namespace

void convert_partition(const RvtFile& file, const std::string& stream, PartitionConversion& state,
                       PartitionProgress& progress) {
  const std::uint64_t size = file.stream_size(stream).value_or(0);
  const std::uint64_t weight = size;
  const StageProgress report_progress = stage_progress(progress.done, weight, progress.total);
  if (state.capture) state.capture->register_stream(stream);
  const std::size_t reported_before = state.report.size();
  const bool above_limit = file.stream_size(stream) && size > file.limits().max_stream_bytes;
  const bool whole_wanted =
      !above_limit && state.whole_up_to_bytes && size <= *state.whole_up_to_bytes;
  std::optional<StreamedPartition> partition;
  std::optional<RvtError> index_error;
  if (!whole_wanted) {
    auto indexed = read_partition(file, stream);
    if (indexed && !indexed->frames.empty())
      partition = std::move(*indexed);
    else if (!indexed)
      index_error = std::move(indexed.error());
  }
  if (partition) {
    count_damaged_frames(state.damage, stream,
                         static_cast<std::uint64_t>(std::ranges::count_if(
                             partition->frames, [](const StreamedFrameEntry& frame) {
                               return !is_known_frame_kind(frame.frame_kind);
                             })));
    convert_batched(*partition, stream, state, progress, size, file.bytes().size());
  } else if (above_limit) {
    // Never read whole: the partition's frames did not index.
    state.report.push_back(fmt::format(
        "{}: {}", stream, index_error ? index_error->display() : std::string("no frames")));
  } else {
    // Stored without a frame index (or one that does not read): inflated
    // whole, every gzip member the payload holds.
    convert_whole(file, stream, state);
    report_progress(0.75);
  }
  for (const auto& [id, count] : state.graphics_units) state.units[id] += count;
  state.graphics_units.clear();
  // A partition that did not read whole keeps no copy: a later scan must
  // not take part of it for all of it.
  finish_arc_walls(state, stream);
  if (state.capture) state.capture->finish_stream(stream, state.report.size() == reported_before);
  report_progress(1.0);
  progress.done += size;
}

}  // namespace quelmar
