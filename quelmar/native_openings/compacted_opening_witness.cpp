/*
 * Turns two project revisions, one before and one after a single door or window was inserted, into
 * a plan for replaying that insertion. It first recognises a compacted save by its replaced
 * partition, then checks ids, the element table, the other streams and finally the decoded model
 * records. Changed streams enter the plan during the comparison, while the new partition and the
 * placement records are added after every check has passed. An empty optional means the pair is
 * not of this form; an error means it is, but something fails to read or an unrelated edit was
 * found.
 */
#include "quelmar/native_openings/compacted_opening_witness.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_openings/compacted_opening_checks.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/native_record_map.hpp"
#include "quelmar/native_openings/witness_partition_records.hpp"
#include "quelmar/native_openings/witness_record_validation.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

constexpr unsigned kWitnessIdWidth = 4;

// Every record of the wanted ids in one partition, by (frame kind, id).
RvtResult<RawRecordMap> read_partition_record_map(const RvtFile& file, std::string_view stream,
                                                  const std::unordered_set<std::int64_t>& ids) {
  RawRecordMap out;
  // Each frame kind needs a scan of its own, and all three fill the same map. An unreadable frame
  // fails the scan, since a skipped one could hide a changed record.
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    ScanOptions options;
    options.frame_kind = kind;
    options.unreadable = UnreadableFrame::Fail;
    CompactReplayContext context{kWitnessIdWidth, ids, out};
    auto scanned = scan_partitions_with<Found>(
        file, stream, kWitnessIdWidth,
        [&](const RunView& run) { return collect_compact_replay_records(context, run); }, options);
    if (scanned.is_error()) return fail(scanned.error());
  }
  return out;
}

}  // namespace

RvtResult<std::optional<OpeningReplayPlan>> plan_compacted_opening_witness(
    std::span<const std::uint8_t> before, std::span<const std::uint8_t> after, bool is_window,
    std::int64_t wall, std::int64_t opening) {
  // The spans are copied because the opened files hold their bytes as shared, owned data.
  auto a = RvtFile::open_shared(SharedBytes(std::vector(before.begin(), before.end())),
                                kNativeOpeningLimits);
  if (!a) return fail(a.error());
  auto b = RvtFile::open_shared(SharedBytes(std::vector(after.begin(), after.end())),
                                kNativeOpeningLimits);
  if (!b) return fail(b.error());
  const std::vector<std::string> paths_a = a->list_streams();
  const std::vector<std::string> paths_b = b->list_streams();
  std::vector<std::string> only_a;
  std::vector<std::string> only_b;
  std::ranges::set_difference(paths_a, paths_b, std::back_inserter(only_a));
  std::ranges::set_difference(paths_b, paths_a, std::back_inserter(only_b));
  // Exactly one stream must vanish and one appear, so every other path of the first file also
  // exists in the second, which the stream loop below relies on.
  if (only_a.size() != 1 || only_b.size() != 1) return std::optional<OpeningReplayPlan>();
  const auto k = stream_partition_number(only_a.front());
  const auto k_next = stream_partition_number(only_b.front());
  // The greatest partition of the old file must give way to its successor, such as 7 to 8. The
  // maximum is excluded first so that adding one cannot wrap.
  if (!k || !k_next || *k == std::numeric_limits<std::uint32_t>::max() || *k_next != *k + 1 ||
      greatest_partition_number(paths_a) != k)
    return std::optional<OpeningReplayPlan>();

  for (const RvtFile* file : {&*a, &*b})
    if (auto gate = check_native_opening_file(*file); !gate) return fail(gate.error());
  // Checked before the symbol id is computed, as opening + 1 would overflow at the maximum.
  if (opening == std::numeric_limits<std::int64_t>::max())
    return fail(refused("invalid native opening id"));
  const RvtError consecutive = refused("compacted opening requires two consecutive new native ids");
  if (wall < 1 || opening <= wall) return fail(consecutive);
  const std::int64_t symbol = opening + 1;
  auto next_a = next_free_element_id_for_bytes(before);
  if (!next_a) return fail(next_a.error());
  auto next_b = next_free_element_id_for_bytes(after);
  if (!next_b) return fail(next_b.error());
  // If the next free id was 500, the opening must be 500, its symbol 501 and the next free id
  // afterwards 502. The test of the symbol against the maximum comes before opening + 2 is
  // evaluated, so that sum cannot overflow.
  if (*next_a != opening || symbol == std::numeric_limits<std::int64_t>::max() ||
      *next_b != opening + 2)
    return fail(consecutive);
  auto table_a = read_element_table(*a);
  if (!table_a) return fail(table_a.error());
  auto table_b = read_element_table(*b);
  if (!table_b) return fail(table_b.error());
  // The expected table is the old one with two entries appended, opening first and then symbol.
  // Comparing it whole also refuses removed, edited or reordered entries.
  std::vector<ElementTableEntry> expected = table_a->entries();
  const bool has_wall = std::ranges::any_of(
      expected, [&](const ElementTableEntry& e) { return e.id == wall && e.id_again == wall; });
  const bool new_taken = std::ranges::any_of(expected, [&](const ElementTableEntry& e) {
    return e.id_again == opening || e.id_again == symbol;
  });
  if (!has_wall || new_taken)
    return fail(refused("compacted opening changes unrelated native element ids"));
  expected.push_back({-1, opening, opening});
  expected.push_back({-1, symbol, symbol});
  if (table_b->entries() != expected)
    return fail(refused("compacted opening changes unrelated native element slots"));
  // Built from the expected table, so the scans of both revisions look for the old ids and the two
  // new ones alike.
  std::unordered_set<std::int64_t> ids;
  for (const ElementTableEntry& e : expected)
    if (e.id_again > 0) ids.insert(e.id_again);

  OpeningReplayPlan plan;
  const std::uint64_t limit = kNativeOpeningLimits.max_stream_bytes;
  for (const std::string& path : paths_a) {
    if (path == only_a.front() || is_uncompared_witness_stream(path)) continue;
    auto old_bytes = a->read_stream(path, limit);
    if (!old_bytes) return fail(old_bytes.error());
    auto new_bytes = b->read_stream(path, limit);
    if (!new_bytes) return fail(new_bytes.error());
    // Equal streams are left out of the plan; a differing one must be a directory stream, and its
    // new bytes are kept for replay.
    if (*old_bytes == *new_bytes) continue;
    if (!is_witness_directory_stream(path))
      return fail(refused("unrelated native stream changed: " + path));
    plan.stream_writes.emplace(path, std::move(*new_bytes));
  }
  {
    // The class formats must match because the table read from the first file decodes the records
    // of both. The increment table must be among the writes, which means it changed between the
    // revisions.
    auto formats_a = a->read_stream_payload("Formats/Latest", limit);
    if (!formats_a) return fail(formats_a.error());
    auto formats_b = b->read_stream_payload("Formats/Latest", limit);
    if (!formats_b) return fail(formats_b.error());
    if (!plan.stream_writes.contains("Global/DocumentIncrementTable") || *formats_a != *formats_b)
      return fail(refused("compacted opening has mismatched history or class schema"));
  }

  auto classes = class_table(*a);
  if (!classes) return fail(classes.error());
  const ClassTable& table = **classes;
  auto records_a = read_partition_record_map(*a, only_a.front(), ids);
  if (!records_a) return fail(records_a.error());
  auto records_b = read_partition_record_map(*b, only_b.front(), ids);
  if (!records_b) return fail(records_b.error());
  if (auto valid = validate_opening_witness_records(table, *records_a, *records_b,
                                                    {wall, opening, symbol, is_window});
      !valid)
    return fail(valid.error());
  auto joined = opening_join_partners(table, *records_a, *records_b, wall, opening);
  if (!joined) return fail(joined.error());
  auto instance = decode_keyed_opening_record(table, *records_b, {kElementFrameKind, opening});
  if (!instance) return fail(instance.error());
  // The instance must name a type other than the symbol created with it, because the activation
  // check compares that type's records in both revisions.
  const auto type = field_element_id(*instance->root(), "m_masterSymbolId");
  if (!type || *type < 1 || *type == symbol)
    return fail(refused("expected a previously loaded master opening type"));
  if (auto activated =
          check_symbol_activation(table, *records_a, *records_b, *type, symbol, is_window);
      !activated)
    return fail(activated.error());
  // Every old record must still exist. A changed body is accepted for the wall, the type and the
  // joined walls, which were checked above; for other ids, only a header that lost its insertion
  // flag passes.
  for (const auto& [key, body] : *records_a) {
    const auto it = records_b->find(key);
    if (it == records_b->end())
      return fail(refused("compacted record " + raw_record_key_text(key) + " is missing"));
    const std::int64_t id = key.second;
    if (it->second == body || id == wall || id == *type || joined->contains(id)) continue;
    if (key.first == kPlainFrameKind) {
      auto flag = flag_only_change(table, id, body, it->second);
      if (!flag) return fail(flag.error());
      if (*flag) continue;
    }
    return fail(refused("unrelated native model record changed: " + raw_record_key_text(key)));
  }
  // The reverse direction: records that are new in the second revision may belong only to the
  // opening or its symbol.
  for (const auto& [key, body] : *records_b)
    if (!records_a->contains(key) && key.second != opening && key.second != symbol)
      return fail(refused("compacted opening adds unrelated native model records"));

  auto partition = b->read_stream(only_b.front(), limit);
  if (!partition) return fail(partition.error());
  plan.stream_writes.emplace(only_b.front(), std::move(*partition));
  plan.classes = *classes;
  // The type and the joined walls are not among the placement records; their new bytes are present
  // in the partition stream stored above.
  for (const auto& [key, body] : *records_b)
    if (key.second == wall || key.second == opening || key.second == symbol)
      plan.placement_records.emplace(key, body);
  // The table is stored only when its trailer can be found; otherwise the plan's field keeps its
  // default.
  if (find_element_table_trailer(table_b->data)) plan.element_table = table_b->data;
  plan.new_partition = only_b.front();
  plan.removed_partition = only_a.front();
  plan.label = opening_creation_label(is_window, wall, opening);
  plan.wall_id = wall;
  plan.opening_id = opening;
  plan.symbol_id = symbol;
  return std::optional(std::move(plan));
}

}  // namespace quelmar
