/*
 * Turns two revisions of a project into a plan of whole streams to copy, after proving that they
 * differ by one opening and its symbol. The proof narrows step by step: ids, stream names, stream
 * bytes, partition frames, record bodies, element table entries and finally the record validation.
 * Stream writes are gathered while the streams are compared, and analyse_opening_partitions
 * supplies the record maps the later checks work on. The first failed check returns its error, so
 * a caller gets either a fully checked plan or none.
 */
#include "quelmar/native_openings/opening_replay_plan.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/native_record_map.hpp"
#include "quelmar/native_openings/witness_partition_records.hpp"
#include "quelmar/native_openings/witness_record_validation.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

// Copies the caller's span into shared bytes, so the opened file does not depend on the span
// staying alive.
RvtResult<RvtFile> open_revision(std::span<const std::uint8_t> bytes) {
  return RvtFile::open_shared(SharedBytes(std::vector(bytes.begin(), bytes.end())),
                              kNativeOpeningLimits);
}

// The latest partition's number, none when there is none or when no
// partition can follow it.
std::optional<std::uint32_t> latest_with_successor(std::span<const std::string> paths) {
  const auto latest = greatest_partition_number(paths);
  // Adding 1 to the largest 32-bit number would wrap to 0, so that number is treated as having no
  // successor.
  if (latest && *latest == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return latest;
}

std::optional<std::uint32_t> successor(std::optional<std::uint32_t> n) {
  if (!n) return std::nullopt;
  return *n + 1;
}

}  // namespace

bool is_uncompared_witness_stream(std::string_view path) {
  return std::ranges::find(kWitnessUncomparedStreams, path) != std::end(kWitnessUncomparedStreams);
}

bool is_witness_directory_stream(std::string_view path) {
  return std::ranges::find(kWitnessDirectoryStreams, path) != std::end(kWitnessDirectoryStreams);
}

std::string opening_creation_label(bool is_window, std::int64_t wall, std::int64_t opening) {
  return fmt::format("create native {} {} on wall {}", is_window ? "Window" : "Door", opening,
                     wall);
}

// Checks the frame layout of the three partitions, then collects the records needed for the proof.
// A before partition of plain, element, element, graphics (n = 4) must be rewritten as plain,
// element, graphics (m = 3), and the new one must be plain, element, graphics.
RvtResult<OpeningPartitionRecords> analyse_opening_partitions(
    std::span<const std::uint8_t> before_latest, std::span<const std::uint8_t> after_rewritten,
    std::span<const std::uint8_t> after_new, std::uint64_t inflate_limit, std::int64_t wall,
    std::int64_t opening, std::int64_t symbol) {
  const PartitionIndex before = partition_frames_of(before_latest);
  const PartitionIndex rewritten = partition_frames_of(after_rewritten);
  const PartitionIndex added = partition_frames_of(after_new);
  const std::size_t n = before.frames.size();
  const std::size_t m = rewritten.frames.size();
  const std::size_t k = added.frames.size();
  // These minimum counts come first because the checks below index frames 0, 1, 2, n - 2, n - 1
  // and m - 1.
  if (n < 3 || m < 2 || k != 3) return fail(refused("unexpected native opening partition layout"));
  const auto kind = [](const PartitionIndex& index, std::size_t at) {
    return index.frames[at].frame_kind;
  };
  if (kind(before, 0) != kPlainFrameKind || kind(before, n - 2) != kElementFrameKind ||
      kind(before, n - 1) != kGraphicsFrameKind || kind(rewritten, 0) != kPlainFrameKind ||
      kind(rewritten, m - 1) != kGraphicsFrameKind || m != n - 1 ||
      kind(added, 0) != kPlainFrameKind || kind(added, 1) != kElementFrameKind ||
      kind(added, 2) != kGraphicsFrameKind)
    return fail(refused("unexpected native opening partition frames"));
  // The element frames between keep their bytes: only the last one, which
  // held the wall, goes.
  for (std::size_t p = 1; p + 2 < n; ++p) {
    const PartitionFrame& a = before.frames[p];
    const PartitionFrame& b = rewritten.frames[p];
    if (a.frame_kind != kElementFrameKind || b.frame_kind != kElementFrameKind ||
        a.frame_extra != b.frame_extra)
      return fail(refused("an unrelated native element frame changed"));
    auto inflated_a = inflate_partition_frame(before_latest, a, inflate_limit);
    if (!inflated_a) return fail(inflated_a.error());
    auto inflated_b = inflate_partition_frame(after_rewritten, b, inflate_limit);
    if (!inflated_b) return fail(inflated_b.error());
    // Compares the inflated contents, so a frame that was merely compressed differently still
    // counts as unchanged.
    if (*inflated_a != *inflated_b)
      return fail(refused("an unrelated native element frame changed"));
  }
  OpeningPartitionRecords out;
  // The element frames between were just proved equal, so their records are left out of both maps.
  // The one at n - 2 has to be read, as it has no counterpart in the rewritten partition.
  for (const std::size_t p : {std::size_t{0}, n - 2, n - 1})
    if (auto read = read_frame_records(before_latest, before.frames[p], inflate_limit, out.before);
        !read)
      return fail(read.error());
  for (const PartitionFrame& frame : added.frames)
    if (auto read = read_frame_records(after_new, frame, inflate_limit, out.after); !read)
      return fail(read.error());
  // This runs before the rewritten partition is added to the same map. Done later, a record from
  // that partition could stand in for one the new partition lacks. Three ids in three frame kinds
  // make nine required records.
  for (const std::int64_t id : {wall, opening, symbol})
    for (const std::uint32_t k_ : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
      if (!out.after.contains({k_, id}))
        return fail(refused("the new partition lacks the host, opening or symbol records"));
  for (const std::size_t p : {std::size_t{0}, m - 1})
    if (auto read =
            read_frame_records(after_rewritten, rewritten.frames[p], inflate_limit, out.after);
        !read)
      return fail(read.error());
  // The new partition has exactly 3 frames by the layout check.
  out.frames = m + 3;
  return out;
}

RvtResult<OpeningReplayPlan> plan_appended_opening_witness(std::span<const std::uint8_t> before,
                                                           std::span<const std::uint8_t> after,
                                                           bool is_window, std::int64_t wall,
                                                           std::int64_t opening) {
  // The symbol's id is opening + 1, which would overflow for the largest id, so this test must
  // stay ahead of that sum.
  if (opening == std::numeric_limits<std::int64_t>::max())
    return fail(refused("invalid native opening id"));
  if (wall < 1 || opening <= wall)
    return fail(refused("expected a new opening id on an existing native wall"));
  const std::int64_t symbol = opening + 1;
  auto a = open_revision(before);
  if (!a) return fail(a.error());
  auto b = open_revision(after);
  if (!b) return fail(b.error());
  for (const RvtFile* file : {&*a, &*b})
    if (auto gate = check_native_opening_file(*file); !gate) return fail(gate.error());

  const std::vector<std::string> before_paths = a->list_streams();
  const std::vector<std::string> after_paths = b->list_streams();
  // Both this test and the set difference below need sorted ranges, so they rely on list_streams
  // returning its paths in order. Streams may be added but not dropped: a path missing from the
  // after revision ends here.
  if (!std::ranges::includes(after_paths, before_paths))
    return fail(refused("native hosted opening project streams do not match"));
  std::vector<std::string> added;
  std::ranges::set_difference(after_paths, before_paths, std::back_inserter(added));
  if (added.size() != 1) return fail(refused("expected one new hosted opening partition"));
  const auto latest = latest_with_successor(before_paths);
  // If the latest partition before was number 7, the added stream must be number 8.
  if (stream_partition_number(added.front()) != successor(latest))
    return fail(refused("expected the next numbered project partition"));

  OpeningReplayPlan plan;
  std::vector<std::string> changed_partitions;
  const std::uint64_t limit = kNativeOpeningLimits.max_stream_bytes;
  // Sorts each shared stream into one of three outcomes: equal bytes are left out of the plan, a
  // changed partition or directory stream is stored for replay, and another change refuses the
  // pair. The new partition is not among these paths and is added at the end.
  for (const std::string& path : before_paths) {
    if (is_uncompared_witness_stream(path)) continue;
    auto old_bytes = a->read_stream(path, limit);
    if (!old_bytes) return fail(old_bytes.error());
    auto new_bytes = b->read_stream(path, limit);
    if (!new_bytes) return fail(new_bytes.error());
    if (*old_bytes == *new_bytes) continue;
    if (path.starts_with("Partitions/"))
      changed_partitions.push_back(path);
    else if (!is_witness_directory_stream(path))
      return fail(refused("unrelated native stream changed: " + path));
    plan.stream_writes.emplace(path, std::move(*new_bytes));
  }
  // Only one existing partition may differ, and the next check requires it to be the latest one.
  if (changed_partitions.size() != 1)
    return fail(refused("expected one prior hosted opening partition to change"));
  const std::string& rewritten = changed_partitions.front();
  if (stream_partition_number(rewritten) != latest)
    return fail(refused("expected the existing host in the latest project partition"));
  // Only streams that differ were stored above, so a directory stream that is present but
  // unchanged is refused here as well.
  for (const std::string_view path : kWitnessDirectoryStreams)
    if (!plan.stream_writes.contains(std::string(path)))
      return fail(refused("native hosted opening directory or save transaction is missing"));

  // The frame analysis works on payloads, while the plan stores what read_stream returned, so the
  // rewritten partition is read a second time in this other form.
  auto before_latest = a->read_stream_payload(rewritten, limit);
  if (!before_latest) return fail(before_latest.error());
  auto after_rewritten = b->read_stream_payload(rewritten, limit);
  if (!after_rewritten) return fail(after_rewritten.error());
  auto after_new = b->read_stream_payload(added.front(), limit);
  if (!after_new) return fail(after_new.error());
  auto records =
      analyse_opening_partitions(*before_latest, *after_rewritten, *after_new,
                                 kNativeOpeningLimits.max_inflated_bytes, wall, opening, symbol);
  if (!records) return fail(records.error());

  {
    // Builds the exact key set the after records must have: the keys from before plus six new
    // ones, the opening and the symbol in each of the three frame kinds.
    std::set<RawRecordKey> expected;
    for (const auto& [key, body] : records->before) expected.insert(key);
    for (const std::uint32_t k : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      expected.insert({k, opening});
      expected.insert({k, symbol});
    }
    // Sizes are compared first, then the keys pairwise, which relies on the set and the map
    // sharing one key order. Once this holds, the at() lookup below cannot miss.
    bool same = expected.size() == records->after.size() &&
                std::ranges::equal(
                    expected, records->after,
                    [](const RawRecordKey& key, const auto& entry) { return key == entry.first; });
    for (const auto& [key, body] : records->before) {
      if (!same) break;
      const auto& now = records->after.at(key);
      // The rule is two-sided: a wall record must have changed, and a record of another element
      // must be the same byte for byte. A wall record that stayed equal therefore refuses the
      // pair.
      same = key.second == wall ? now != body : now == body;
    }
    // The loop above judges only the records it finds, so this makes sure the wall had one in each
    // frame kind to begin with.
    for (const std::uint32_t k : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
      same = same && records->before.contains({k, wall});
    if (!same) return fail(refused("the native witness changes other model records"));
  }

  auto table = read_element_table(*a);
  if (!table) return fail(table.error());
  std::vector<ElementTableEntry> entries = table->entries();
  auto next_before = next_free_element_id_for_bytes(before);
  if (!next_before) return fail(next_before.error());
  auto next_after = next_free_element_id_for_bytes(after);
  if (!next_after) return fail(next_after.error());
  // The opening and its symbol use two ids, so with opening 12 and symbol 13 the next free id must
  // be 14. When the opening is one below the largest id, adding 2 would overflow, and the largest
  // id is expected instead.
  const std::int64_t after_next = opening > std::numeric_limits<std::int64_t>::max() - 2
                                      ? std::numeric_limits<std::int64_t>::max()
                                      : opening + 2;
  const bool has_wall = std::ranges::any_of(
      entries, [&](const ElementTableEntry& e) { return e.id == wall && e.id_again == wall; });
  // The opening must have taken the first free id of the before revision, and the wall must
  // already be in its table under both id fields.
  if (!has_wall || *next_before != opening || *next_after != after_next)
    return fail(refused("native hosted opening element ids do not follow the recipient table"));
  auto after_table = read_element_table(*b);
  if (!after_table) return fail(after_table.error());
  entries.push_back({-1, opening, opening});
  entries.push_back({-1, symbol, symbol});
  // Compares whole lists, so order counts too: the old entries must be unchanged and followed by
  // the opening and then the symbol.
  if (after_table->entries() != entries)
    return fail(refused("the native witness changes other project element slots"));

  // The records of other elements were needed for the key and body comparison and can go now. The
  // validation below thus gets the complete before map but only the after records of the wall,
  // opening and symbol, which are also what the plan keeps.
  std::erase_if(records->after, [&](const auto& entry) {
    const std::int64_t id = entry.first.second;
    return id != wall && id != opening && id != symbol;
  });
  auto classes = class_table(*a);
  if (!classes) return fail(classes.error());
  if (auto valid = validate_opening_witness_records(**classes, records->before, records->after,
                                                    {wall, opening, symbol, is_window});
      !valid)
    return fail(valid.error());

  // Taken with read_stream, like the other writes, rather than reusing the payload read for the
  // analysis.
  auto new_stream = b->read_stream(added.front(), limit);
  if (!new_stream) return fail(new_stream.error());
  plan.stream_writes.emplace(added.front(), std::move(*new_stream));
  plan.classes = *classes;
  // Moved only now, because the validation above still reads this map.
  plan.placement_records = std::move(records->after);
  // Without a trailer the optional stays empty and the plan is still returned.
  if (find_element_table_trailer(after_table->data)) plan.element_table = after_table->data;
  plan.new_partition = added.front();
  plan.label = opening_creation_label(is_window, wall, opening);
  plan.wall_id = wall;
  plan.opening_id = opening;
  plan.symbol_id = symbol;
  return plan;
}

}  // namespace quelmar
