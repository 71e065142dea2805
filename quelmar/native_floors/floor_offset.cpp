#include "quelmar/native_floors/floor_offset.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/id_bytes_search.hpp"
#include "quelmar/native_floors/floor_offset_transforms.hpp"
#include "quelmar/native_floors/floor_outline_checks.hpp"
#include "quelmar/native_floors/floor_shafts.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/read_back_runs.hpp"

namespace quelmar {
namespace {

constexpr std::uint32_t kNativeFloorRelease = 2023;
// Revit draws nothing farther than 20 miles from the project's origin: a
// floor moved beyond that is a typing slip, not a building.
constexpr double kMaxElevationFt = 20 * 5280.0;

RecordEdit floor_edit(std::int64_t floor_id, const std::string& label, std::uint8_t kind,
                      RecordEditFn fn) {
  RecordEdit edit;
  edit.label = label;
  edit.element_id = static_cast<std::uint64_t>(floor_id);
  edit.record_kind = kind;
  edit.edit_fn = std::move(fn);
  return edit;
}

std::string report_text(const CommitReport& report) {
  std::vector<std::string> rejected;
  for (const auto& [label, reason] : report.rejected) rejected.push_back(label + ": " + reason);
  return fmt::format("applied {}, refused {}, streams {}", report.applied, rejected,
                     report.streams);
}

RvtResult<RvtFile> open_floor_project(const SharedBytes& bytes) {
  return RvtFile::open_shared(bytes, kNativeFloorLimits);
}

// The segments a commit rewrote, inflated as its read-back of the new
// document found them (read_back_runs.hpp). None when the read-back kept no
// whole payload of a rewritten stream.
RvtResult<std::optional<std::vector<InflatedRun>>> read_back_segments(const CommitReport& report,
                                                                      unsigned id_width,
                                                                      std::uint64_t limit) {
  std::vector<InflatedRun> out;
  ReadBackIndexes indexes;
  for (const RewrittenRun& run : report.runs) {
    if (!report.read_back.frames.contains(run.stream))
      return std::optional<std::vector<InflatedRun>>{};
    auto bytes = read_back_run_bytes(report, run, indexes, limit);
    if (!bytes) return fail(bytes.error());
    if (!*bytes) return std::optional<std::vector<InflatedRun>>{};
    InflatedRun segment{run.stream,
                        run.frame_kind,
                        std::move(**bytes),
                        {},
                        static_cast<std::uint32_t>(run.first_frame),
                        static_cast<std::uint32_t>(run.frames)};
    segment.records = run.frame_kind == kPlainFrameKind
                          ? scan_plain_records(segment.bytes, id_width)
                          : scan_tagged_records(segment.bytes, id_width);
    out.push_back(std::move(segment));
  }
  return std::optional(std::move(out));
}

}  // namespace

RvtResult<FloorParts> read_active_floor_parts(const NativeRecordLookup& lookup,
                                              std::int64_t floor_id, const std::string& partition) {
  auto header = lookup.find(floor_id, kPlainFrameKind);
  if (!header) return fail(header.error());
  auto graphics = lookup.find(floor_id, kGraphicsFrameKind);
  if (!graphics) return fail(graphics.error());
  if (header->partition != partition || graphics->partition != partition)
    return fail(element_error(floor_id, "active floor records are split across partitions"));
  return FloorParts{std::move(header->record), std::move(graphics->record)};
}

std::optional<std::vector<std::int64_t>> collect_floor_sketch_dependencies(
    const ClassTable& classes, const DecodedRecord& sketch, const DecodedRecord& floor,
    std::int64_t sketch_id, std::int64_t sketch_plane_id) {
  const Object* root = sketch.root();
  if (!root) return std::nullopt;
  std::vector<std::int64_t> out{sketch_id, sketch_plane_id};
  const ArchiveValue* map = root->field("m_curveObjIdxMap");
  const auto* entries = map ? map->get_if<av::List>() : nullptr;
  if (!entries) return std::nullopt;
  for (const ArchiveValue& item : entries->items) {
    const auto* entry = item.get_if<av::Obj>();
    const auto curve = entry ? positive_field_element_id(*entry, "first") : std::nullopt;
    if (!curve) return std::nullopt;
    if (std::ranges::find(out, *curve) == out.end()) out.push_back(*curve);
  }
  const ArchiveValue* absorbed = root->field("m_absorbedCurves");
  if (!absorbed || absorbed->count_pointers() != entries->items.size() ||
      out.size() != entries->items.size() + 2)
    return std::nullopt;
  const auto direction = span_direction_element_id(classes, floor);
  // A floor drawn without a span direction (real files have them) has no
  // direction line; one that has it must draw it in its own sketch.
  if (direction && std::ranges::find(out, *direction) == out.end()) return std::nullopt;
  return out;
}

std::optional<std::int64_t> first_body_holding(const InflatedRun& run, std::uint32_t id32,
                                               std::int64_t floor_id,
                                               const std::vector<std::int64_t>& sketch_ids) {
  std::uint8_t needle[4];
  for (int i = 0; i < 4; ++i) needle[i] = static_cast<std::uint8_t>(id32 >> (8 * i));
  // The bytes are searched in the run at once and every place found is
  // given to the record whose body holds it; the bytes between bodies
  // (lengths, ids, check words) do not count.
  std::size_t next = 0;
  for (std::size_t at = 0;;) {
    const std::size_t pos = find_id_bytes(run.bytes, needle, at);
    if (pos == kIdBytesNotFound) break;
    at = pos + 1;
    while (next < run.records.size() && run.records[next].offset + run.records[next].len < pos + 4)
      ++next;
    if (next == run.records.size()) break;
    const RecordSpan& span = run.records[next];
    if (pos < span.offset) continue;
    const std::int64_t id = span_element_id(span);
    if (id == floor_id || std::ranges::find(sketch_ids, id) != sketch_ids.end()) continue;
    return id;
  }
  return std::nullopt;
}

RvtResult<void> check_floor_dependents(const NativeRecordLookup& lookup, std::int64_t floor_id,
                                       const std::vector<std::int64_t>& sketch_ids) {
  if (floor_id < 0 || floor_id > std::numeric_limits<std::int32_t>::max())
    return fail(element_error(floor_id, "expected a Revit 2023 element ID"));
  const auto id32 = static_cast<std::uint32_t>(floor_id);
  // Partition by partition, headers before elements; segments that do not
  // hold the id's bytes at all are left out.
  auto runs = lookup.segments_mentioning(id32);
  if (!runs) return fail(runs.error());
  for (const InflatedRun* run : *runs)
    if (const auto id = first_body_holding(*run, id32, floor_id, sketch_ids))
      return fail(element_error(floor_id, fmt::format("element {} may depend on this floor", *id)));
  return {};
}

namespace {

// The index of the bytes a commit wrote, patched from `before`'s (the
// index of the bytes it was made from) and the segments it rewrote, adopted
// by `written`, a lookup of those bytes; none when the patch does not hold.
std::shared_ptr<const SegmentIndex> adopt_patched_index(NativeRecordLookup& written,
                                                        const SegmentIndex& before,
                                                        std::vector<InflatedRun>& segments) {
  std::vector<std::span<const PartitionFrame>> frames;
  for (std::size_t at = 0; at < written.partitions().size(); ++at) {
    auto f = written.frames_of(at);
    if (!f) return nullptr;
    frames.push_back(*f);
  }
  std::vector<ScannedSegment> scanned;
  for (const InflatedRun& run : segments) {
    const auto& names = written.partitions();
    const auto stream = std::ranges::find(names, run.partition) - names.begin();
    if (stream == std::ssize(names)) return nullptr;
    scanned.push_back({static_cast<std::uint32_t>(stream), run.frame_kind, run.first_frame,
                       run.frames, run.bytes, run.records});
  }
  auto patched = patched_segment_index(before, written.partitions(), frames, scanned);
  if (!patched) return nullptr;
  auto index = std::make_shared<const SegmentIndex>(std::move(*patched));
  if (!written.adopt_index(index, std::move(segments))) return nullptr;
  return index;
}

RvtResult<SharedBytes> write_floor_offset(const SharedBytes& bytes, std::int64_t floor_id,
                                          double offset_ft, SegmentIndexCarry* carry) {
  if (!std::isfinite(offset_ft))
    return fail(element_error(floor_id, "floor offset must be finite"));
  auto file = open_floor_project(bytes);
  if (!file) return fail(file.error());
  auto info = basic_file_info(*file);
  if (!info) return fail(info.error());
  if (info->version != kNativeFloorRelease)
    return fail(element_error(floor_id, "native floor offset is supported for Revit 2023"));
  auto classes = class_table(*file);
  if (!classes) return fail(classes.error());
  const NativeRecordLookup lookup(*file, **classes, carry ? carry->index_of(bytes) : nullptr);
  auto read = read_native_floor_profile(lookup, floor_id);
  if (!read) return fail(read.error());
  const FloorProfile& profile = read->profile;
  if (offset_ft == profile.height_offset) return bytes;
  if (const auto fault = floor_outline_fault(profile.loops))
    return fail(element_error(floor_id, *fault));

  if (auto parts = read_active_floor_parts(lookup, floor_id, read->partition); !parts)
    return fail(parts.error());
  const auto sketch_ids = collect_floor_sketch_dependencies(
      **classes, read->sketch, read->floor, profile.sketch_id, profile.sketch_plane_id);
  if (!sketch_ids) return fail(element_error(floor_id, "floor sketch dependencies are unresolved"));
  if (auto free = check_floor_dependents(lookup, floor_id, *sketch_ids); !free)
    return fail(free.error());

  const double d = offset_ft - profile.height_offset;
  FloorProfile expected = profile;
  expected.height_offset = offset_ft;
  expected.bottom = profile.bottom + d;
  expected.top = profile.top + d;
  if (!std::isfinite(expected.bottom) || !std::isfinite(expected.top) ||
      !(expected.bottom < expected.top) || std::fabs(expected.bottom) > kMaxElevationFt ||
      std::fabs(expected.top) > kMaxElevationFt)
    return fail(element_error(floor_id, "floor offset is outside the supported coordinate range"));
  // A shaft names no floor it cuts: one whose box reaches the floor where it
  // is or where it goes would keep its cut where the floor was.
  auto shaft = first_shaft_through(lookup, floor_space(profile, d));
  if (!shaft) return fail(shaft.error());
  if (*shaft)
    return fail(
        element_error(floor_id, fmt::format("element {} may depend on this floor", **shaft)));

  const std::string label = fmt::format("floor {} height above level = {} ft", floor_id, offset_ft);
  const double bottom = profile.bottom, top = profile.top;
  const std::size_t edges = profile.edge_count();
  std::vector<RecordEdit> edits;
  edits.push_back(
      floor_edit(floor_id, label, 1, [=](const ClassTable& table, DecodedRecord& record) {
        return shift_floor_element(table, record, floor_id, offset_ft, d);
      }));
  edits.push_back(
      floor_edit(floor_id, label, 2, [=](const ClassTable& table, DecodedRecord& record) {
        return shift_floor_graphics(table, record, bottom, top, edges, d);
      }));
  edits.push_back(floor_edit(floor_id, label, 0, [=](const ClassTable&, DecodedRecord& record) {
    return shift_floor_header(record, bottom, top, d);
  }));
  // The index the written bytes' is patched from, made before the commit
  // from what the proof inflated, while these bytes are open.
  std::shared_ptr<const SegmentIndex> before_index;
  if (carry)
    if (auto index = lookup.segment_index()) before_index = std::move(*index);
  // Committed on the open file, told where the floor's records lie: the
  // commit inflates only their segments, and keeps what its read-back of
  // the new document inflated for the floor's own read-back below.
  auto located = lookup.locations_of(
      {{floor_id, kPlainFrameKind}, {floor_id, kElementFrameKind}, {floor_id, kGraphicsFrameKind}});
  if (!located) return fail(located.error());
  auto report = commit_record_edits(*file, {.edits = std::move(edits),
                                            .partition_name = read->partition,
                                            .keep_read_back = true,
                                            .record_locations = std::move(*located)});
  if (!report) return fail(report.error());
  if (report->applied != std::vector<std::string>{label} || !report->rejected.empty() ||
      report->streams != std::vector<std::string>{read->partition})
    return fail(element_error(floor_id, fmt::format("native floor offset did not write its active "
                                                    "partition: {}",
                                                    report_text(*report))));

  // The written project, read as a new one: its rewritten segments as the
  // commit's read-back inflated them out of the new document, every other
  // record as it was (its bytes did not change). Where the read-back kept
  // no such segments, the project is read again whole.
  auto written_segments =
      read_back_segments(*report, element_id_width(**classes), file->limits().max_inflated_bytes);
  if (!written_segments) return fail(written_segments.error());
  SharedBytes written(std::move(report->bytes));
  auto reopened = open_floor_project(written);
  if (!reopened) return fail(reopened.error());
  std::shared_ptr<const ClassTable> written_classes = *classes;
  if (!*written_segments) {
    auto table = class_table(*reopened);
    if (!table) return fail(table.error());
    written_classes = *table;
  }
  std::optional<NativeRecordLookup> found_in;
  std::shared_ptr<const SegmentIndex> written_index;
  if (*written_segments && before_index) {
    found_in.emplace(*reopened, *written_classes);
    written_index = adopt_patched_index(*found_in, *before_index, **written_segments);
    if (!written_index) found_in.reset();
  }
  if (!found_in) {
    if (*written_segments)
      found_in.emplace(*reopened, *written_classes, lookup, std::move(**written_segments));
    else
      found_in.emplace(*reopened, *written_classes);
  }
  const NativeRecordLookup& written_lookup = *found_in;
  auto back = read_native_floor_profile(written_lookup, floor_id);
  if (!back || back->profile != expected || back->partition != read->partition)
    return fail(
        element_error(floor_id, "floor profile did not round-trip at the requested offset"));
  auto parts = read_active_floor_parts(written_lookup, floor_id, back->partition);
  if (!parts) return fail(parts.error());
  if (auto h = shift_floor_header(parts->header, expected.bottom, expected.top, 0); !h)
    return fail(element_error(floor_id, h.error()));
  if (auto g = shift_floor_graphics(*written_classes, parts->graphics, expected.bottom,
                                    expected.top, edges, 0);
      !g)
    return fail(element_error(floor_id, g.error()));
  if (carry) *carry = {written, std::move(written_index)};
  return written;
}

}  // namespace

RvtResult<SharedBytes> set_floor_offset(const SharedBytes& bytes, std::int64_t floor_id,
                                        double offset_ft) {
  return write_floor_offset(bytes, floor_id, offset_ft, nullptr);
}

RvtResult<SharedBytes> set_floor_offset(const SharedBytes& bytes, std::int64_t floor_id,
                                        double offset_ft, SegmentIndexCarry& carry) {
  return write_floor_offset(bytes, floor_id, offset_ft, &carry);
}

}  // namespace quelmar
