/*
 * Moves a door in a target project by replaying the record changes found between a source and a
 * donor revision. Whole-project checks come first, then a walk over the streams collects record
 * edits and the keys that changed, and the records are decoded to prove that the change is a move
 * along the wall. The target's partition is compared with the source's last, because the edits
 * were derived from the source. Nothing is applied until these checks have passed, and the readers
 * must be closed by then so that the target's bytes can be taken back.
 */
#include "quelmar/native_openings/door_position_transfer.hpp"

#include <algorithm>
#include <set>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_openings/door_placement.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/native_record_map.hpp"
#include "quelmar/native_openings/placement_change_decoding.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

RvtResult<NativeRecordMap> decoded(const ClassTable& classes, const RawRecordMap& records) {
  NativeRecordMap out;
  for (const auto& [key, body] : records) {
    auto record = decode_whole_record(classes, body);
    if (!record) return fail(record.error());
    // Raw keys are (kind, id) and the decoded map's are (id, kind), so {101, 20} is stored as {20,
    // 101}.
    out.emplace(std::pair{key.second, key.first}, std::move(*record));
  }
  return out;
}

// Streams in which source and donor may differ without a refusal. Paths are matched whole, and
// both files must still list the same streams.
bool never_compared(std::string_view path) {
  return path == "BasicFileInfo" || path == "Global/History" || path == "ProjectInformation" ||
         path == "Global/DocumentIncrementTable";
}

}  // namespace

RvtResult<CommitReport> transfer_door_position(std::vector<std::uint8_t> target_bytes,
                                               std::span<const std::uint8_t> source_bytes,
                                               std::span<const std::uint8_t> donor_bytes,
                                               std::int64_t wall, std::int64_t door) {
  if (wall < 1 || door < 1 || wall == door)
    return fail(refused("expected distinct positive door and wall ids"));
  // Shared with the target's reader below; try_take can hand the buffer back once that reader has
  // gone.
  SharedBytes held(std::move(target_bytes));
  // Declared outside the block because the context that collects the edits ends with it.
  std::vector<RecordEdit> edits;
  const std::string label = fmt::format("transfer native door {} along wall {}", door, wall);
  {
    auto target = RvtFile::open_shared(held, kNativeOpeningLimits);
    if (!target) return fail(target.error());
    auto source = RvtFile::open_shared(
        SharedBytes(std::vector(source_bytes.begin(), source_bytes.end())), kNativeOpeningLimits);
    if (!source) return fail(source.error());
    auto donor = RvtFile::open_shared(
        SharedBytes(std::vector(donor_bytes.begin(), donor_bytes.end())), kNativeOpeningLimits);
    if (!donor) return fail(donor.error());

    const std::uint64_t limit = kNativeOpeningLimits.max_stream_bytes;
    const auto stream = [&](const RvtFile& file, std::string_view path) {
      return file.read_stream_payload(path, limit);
    };
    // Holds the first file's schema, which is the source's; the target's and the donor's are
    // compared with it byte for byte.
    std::optional<std::vector<std::uint8_t>> schema;
    for (const RvtFile* file : {&*source, &*target, &*donor}) {
      if (auto gate = require_native_2023_project(*file, kDoorTransferGate); !gate)
        return fail(gate.error());
      auto formats = stream(*file, "Formats/Latest");
      if (!formats) return fail(formats.error());
      if (!schema)
        schema = std::move(*formats);
      else if (*formats != *schema)
        return fail(refused("native project schemas differ"));
    }
    auto table = source->read_stream(kElementTableStream, limit);
    if (!table) return fail(table.error());
    for (const RvtFile* file : {&*target, &*donor}) {
      auto other = file->read_stream(kElementTableStream, limit);
      if (!other) return fail(other.error());
      if (*other != *table) return fail(refused("native project element tables differ"));
    }
    auto classes = class_table(*source);
    if (!classes) return fail(classes.error());
    auto elements = read_element_table(*source);
    if (!elements) return fail(elements.error());
    // The three element tables are equal by now, so finding an id in the source's finds it in all
    // of them.
    for (const std::int64_t id : {wall, door})
      if (std::ranges::find(elements->ids, id) == elements->ids.end())
        return fail(refused("wall or door is absent from the native project"));

    // A move must change exactly these four records. The wall's own header and element records are
    // left out, so a change in either is not accepted as part of a move.
    const std::set<RawRecordKey> expected = {{kPlainFrameKind, door},
                                             {kElementFrameKind, door},
                                             {kGraphicsFrameKind, door},
                                             {kGraphicsFrameKind, wall}};
    const std::vector<std::string> paths = source->list_streams();
    if (paths != donor->list_streams())
      return fail(refused("native source and donor streams differ"));
    TransferContext context;
    context.classes = classes->get();
    context.wall_id = wall;
    context.label = label;
    for (const std::string& path : paths) {
      // Partitions are compared record by record to collect edits, the other streams byte for
      // byte.
      if (path.starts_with("Partitions/")) {
        if (auto found =
                collect_partition_placement_edits(*source, *donor, path, expected, context);
            !found)
          return fail(found.error());
        continue;
      }
      if (never_compared(path)) continue;
      auto a = source->read_stream(path, limit);
      if (!a) return fail(a.error());
      auto b = donor->read_stream(path, limit);
      if (!b) return fail(b.error());
      if (*a != *b) return fail(refused("other native stream changed: " + path));
    }
    // Equality works both ways: an unmoved door leaves the changed keys empty and is refused just
    // like an extra change. The size check also guarantees that begin() below has an element.
    if (context.changed_keys != expected || context.changed_partitions.size() != 1)
      return fail(
          refused("expected the door placement and wall graphics change in one native partition"));
    const std::string partition = *context.changed_partitions.begin();
    // Six records in all: the proofs below also take the wall's header and element record, which
    // the comparison has shown to be unchanged.
    std::set<RawRecordKey> placement = expected;
    placement.insert({kPlainFrameKind, wall});
    placement.insert({kElementFrameKind, wall});

    auto source_raw = collect_partition_records(*source, partition, placement);
    if (!source_raw) return fail(source_raw.error());
    auto source_records = decoded(**classes, *source_raw);
    if (!source_records) return fail(source_records.error());
    if (auto hosted = require_door_hosted_by_wall(**classes, wall, door, *source_records); !hosted)
      return fail(hosted.error());
    auto donor_raw = collect_partition_records(*donor, partition, placement);
    if (!donor_raw) return fail(donor_raw.error());
    if (source_raw->size() != placement.size() || donor_raw->size() != placement.size())
      return fail(refused("native placement records are incomplete"));
    auto donor_records = decoded(**classes, *donor_raw);
    if (!donor_records) return fail(donor_records.error());
    if (auto moved =
            check_placement_translation(**classes, wall, door, *source_records, *donor_records);
        !moved)
      return fail(moved.error());
    // The target may differ from the source in other streams, but the edits fit only if the
    // partition they came from is the same.
    if (auto same = require_same_partition(*source, *target, partition, {}); !same)
      return fail(
          refused("target branch has different native geometry data: " + same.error().text()));
    edits = std::move(context.edits);
  }
  auto bytes = held.try_take();
  if (!bytes) return fail(refused("target geometry reader still holds the original bytes"));
  auto report = apply_record_edits(std::move(*bytes), std::move(edits));
  if (!report) return fail(report.error());
  // Success is the one label reported once with nothing rejected, however many edits were handed
  // over.
  if (report->applied != std::vector<std::string>{label} || !report->rejected.empty())
    return fail(refused(fmt::format("native transfer refused: {}", report->rejected)));
  return report;
}

}  // namespace quelmar
