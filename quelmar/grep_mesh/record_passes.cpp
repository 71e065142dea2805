// The graphics-record and plain-record passes. Each picks its candidates
// from the class tag and hash lookups alone, decodes and examines them on
// the thread pool, and merges the results on the calling thread in record
// order, so the scan is the same at any thread count.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <oneapi/tbb/enumerable_thread_specific.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/grep_mesh/decode_room.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/plain_root_layout.hpp"
#include "quelmar/grep_mesh/recent_mesh_lists.hpp"
#include "quelmar/grep_mesh/record_pass_batches.hpp"
#include "quelmar/grep_mesh/record_pass_support.hpp"
#include "quelmar/grep_mesh/view_mass_visibility.hpp"
#include "quelmar/schema/free_family_categories.hpp"

namespace quelmar {

namespace {

using namespace record_pass;

// Categories whose elements are hidden in a model view although they carry
// graphics (rooms, areas, masses, spaces).
constexpr std::array<std::int64_t, 7> kHiddenCategories = {-2000160, -2003200, -2003400, -2003403,
                                                           -2003404, -2003600, -20034000};

const OverrideLengths kNoOverrides;

bool is_hidden_category(std::int64_t category) {
  for (const std::int64_t hidden : kHiddenCategories)
    if (category == hidden) return true;
  return false;
}

bool open_movable(const GeometryScan& scan, std::int64_t id) {
  return scan.movable.contains(id) && !scan.plain_seen.contains(id);
}

}  // namespace

GraphicsBatch select_graphics_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                                      std::span<const RecordSpan> records,
                                      ElementIdWords& run_taken, bool skip_known) {
  GraphicsBatch batch;
  // Sized once: grown from empty, the list of a chunk's candidates took
  // some six blocks one after another.
  batch.candidates.reserve(records.size());
  for (const RecordSpan& span : records) {
    const std::uint16_t tag = record_tag(chunk, span);
    if (!class_flag(scan.graphics_classes, tag)) continue;
    const auto id = static_cast<std::int64_t>(span.id);
    if (skip_known && scan.graphics.contains(id)) continue;
    // Taken now when it is its element's first copy in the run.
    if (!run_taken.insert(id)) continue;
    batch.candidates.push_back(&span);
  }
  return batch;
}

void decode_graphics_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                             GraphicsBatch& batch) {
  const ClassTable& table = scan.classes();
  const ValuedButBare valued(scan.grep, /*face_parts_too=*/true);
  const ValuedButBare valued_but_bare(scan.grep);
  // The batch's lists alike shared as they are kept, each thread's latest
  // lists held no longer than the batch. Found through a key of the
  // batch's own: through the threads' table, finding them cost a record
  // about as much as sharing its lists.
  tbb::enumerable_thread_specific<RecentMeshLists, tbb::cache_aligned_allocator<RecentMeshLists>,
                                  tbb::ets_key_per_instance>
      recent_lists;
  batch.results = indexed_map<std::optional<GraphicsRecordResult>>(
      batch.candidates.size(), [&](std::size_t i) -> std::optional<GraphicsRecordResult> {
        const RecordSpan& span = *batch.candidates[i];
        const DecodeRoomSeat seat(span.len, std::max(scan.decode_room_bytes, kDecodeRoomBytes));
        // Read through the number accessors only: the compact number lists
        // keep a large record's decoded form (many points and pairs) small.
        // Meshed and dropped here: its field lists go in an arena of its
        // own, released with it at once. Only the fields the geometry
        // readers take are built (and of no loop or edge its graphics
        // information: an edge listed as a node is read again from the
        // chunk), and of a large record none of its faces, loops and edges,
        // which the walk reads again from the chunk; nothing else reads
        // this decode. What the nodes the walk never enters own is read
        // without values.
        const bool read_again = read_record_parts_again(span.len, scan.file_bytes);
        // What the quiet test finds of the record's nodes, for its walk: the
        // thread's, from record to record, unless the walk keeps no buffers
        // between bodies (a small file, whose peak is weighed against it).
        thread_local NodeVisibility kept_tested;
        NodeVisibility own_tested;
        NodeVisibility& tested = scan.grep.keep_face_buffers ? kept_tested : own_tested;
        tested.clear();
        const HiddenNodesQuiet quiet(scan.grep, &tested);
        const ArenaDecodedRecord decoded(table, kNoOverrides, chunk, span, LongByteLists::Kept,
                                         NumberLists::Packed, RecordReach::Whole,
                                         scan.graphics_fields.get(),
                                         read_again ? &valued : &valued_but_bare, &quiet);
        const DecodedRecord& record = decoded.record();
        if (!decoded_strictly(record)) return std::nullopt;
        const RecordBytes bytes{
            &table, chunk.first(static_cast<std::size_t>(span.clamped_end(chunk.size())))};
        // Curved faces held unrefined: only the finish knows which meshes
        // the model keeps, and many it drops (family forms, types nothing
        // places, hidden masses) are curved bodies.
        return GraphicsRecordResult{is_bare_instance_graphics(table, record),
                                    mesh_record_graphics(scan.grep, record, CurvedFaces::Held,
                                                         read_again ? &bytes : nullptr, &bytes,
                                                         &tested, &recent_lists.local())};
      });
}

void merge_graphics_records(GeometryScan& scan, GraphicsBatch&& batch) {
  for (std::size_t i = 0; i < batch.candidates.size(); ++i) {
    const auto id = static_cast<std::int64_t>(batch.candidates[i]->id);
    auto& result = batch.results[i];
    // A record whose element was taken from an earlier run (a selection
    // that could not look) counts for nothing, an error neither: the build
    // is added only where the table has none, which `emplace` finds out in
    // the one probe that adds it.
    if (!result) {
      if (!scan.graphics.contains(id)) ++scan.graphics_errors;
      continue;
    }
    if (!scan.graphics.emplace(id, std::move(result->build))) continue;
    ++scan.graphics_records;
    if (result->instance_only) scan.instance_graphics.insert(id);
  }
}

void graphics_record_pass(GeometryScan& scan, std::span<const std::uint8_t> chunk,
                          std::span<const RecordSpan> records, ElementIdWords& run_seen) {
  GraphicsBatch batch = select_graphics_records(scan, chunk, records, run_seen, true);
  decode_graphics_records(scan, chunk, batch);
  merge_graphics_records(scan, std::move(batch));
}

PlainSelection plain_selection(const GeometryScan& scan) {
  PlainSelection selection;
  // Sized once: each set is asked for every plain record of the partition.
  selection.open_movable.reserve(scan.movable.size());
  for (const auto& [id, placement] : scan.movable)
    if (!scan.plain_seen.contains(id)) selection.open_movable.insert(id);
  selection.hidden.reserve(scan.hidden.size());
  for (const std::int64_t id : scan.hidden) selection.hidden.insert(id);
  return selection;
}

PlainBatch select_plain_records(const GeometryScan& scan, const PlainSelection* selection,
                                std::span<const RecordSpan> records) {
  PlainBatch batch;
  for (const RecordSpan& span : records) {
    const auto id = static_cast<std::int64_t>(span.id);
    const PlainStanding standing{
        selection ? selection->open_movable.contains(id) : open_movable(scan, id),
        scan.graphics.contains(id)};
    const bool wanted = standing.movable ||
                        (standing.graphics &&
                         !(selection ? selection->hidden.contains(id) : scan.hidden.contains(id)));
    if (!wanted) continue;
    batch.candidates.push_back(&span);
    batch.standing.push_back(standing);
  }
  return batch;
}

void decode_plain_records(const GeometryScan& scan, std::span<const std::uint8_t> chunk,
                          PlainBatch& batch) {
  const ClassTable& table = scan.classes();
  batch.results = indexed_map<PlainResult>(batch.candidates.size(), [&](std::size_t i) {
    PlainResult result;
    const RecordSpan& span = *batch.candidates[i];
    const std::uint16_t tag = record_tag(chunk, span);
    if (tag < kFirstClassTag) return result;
    // Both fields are the root object's own: only it is read, not the
    // objects it owns, which were nearly all of this pass (a twentieth of a
    // rich project's open). It reads as the whole record's root does.
    const std::uint64_t end = span.clamped_end(chunk.size());
    if (end < span.offset + 2) return result;
    std::uint64_t position = span.offset + 2;
    // Straight from the root's bytes where they hold its class's layout:
    // what its decode gives, without building its dozen embedded ids.
    if (const PlainRootLayout* layout =
            scan.plain_roots ? scan.plain_roots->of_class(tag) : nullptr)
      if (const auto ids = read_plain_root_ids(
              *layout, chunk.subspan(static_cast<std::size_t>(position),
                                     static_cast<std::size_t>(end - position)))) {
        result.category = ids->category;
        result.has_family = ids->family && *ids->family != -1;
        return result;
      }
    // Its field lists in an arena of its own, dropped with it here.
    const ArenaDecodedObject decoded(table, kNoOverrides,
                                     chunk.first(static_cast<std::size_t>(end)), position, tag);
    if (!decoded.object()) return result;
    const Object* root = &*decoded.object();
    // Revit's own spelling of the field.
    result.category = id_field(*root, "m_categroryId"_field);
    const auto family = id_field(*root, "m_familyId"_field);
    result.has_family = family && *family != -1;
    return result;
  });
}

void merge_plain_records(GeometryScan& scan, PlainBatch&& batch) {
  // What the batch's records are wanted for, decided before any of them
  // merges (two records of one id in a batch both count). The plain
  // records merged before this batch took instances out of the open ones
  // and hid elements: the rest is as the selection found it.
  std::vector<PlainStanding> wanted(batch.candidates.size());
  for (std::size_t i = 0; i < batch.candidates.size(); ++i) {
    const auto id = static_cast<std::int64_t>(batch.candidates[i]->id);
    const PlainStanding& standing = batch.standing[i];
    wanted[i] = {standing.movable && !scan.plain_seen.contains(id),
                 standing.graphics && !scan.hidden.contains(id)};
  }
  for (std::size_t i = 0; i < batch.candidates.size(); ++i) {
    if (!wanted[i].movable && !wanted[i].graphics) continue;
    const PlainResult& result = batch.results[i];
    const auto id = static_cast<std::int64_t>(batch.candidates[i]->id);
    // Listed as met; the first of an id counts once the walk ends.
    if (result.category) scan.element_category.emplace_back(id, *result.category);
    const bool demolished = !scan.demolished.empty() && scan.demolished.contains(id);
    if (demolished && result.category) scan.demolished_categories.try_emplace(id, *result.category);
    const bool test_hidden = !(demolished && !result.category);
    if (test_hidden && wanted[i].graphics && result.category &&
        is_hidden_category(*result.category)) {
      scan.hidden.insert(id);
      if (is_mass_category(*result.category)) scan.hidden_masses.try_emplace(id, *result.category);
    }
    if (wanted[i].movable && scan.plain_seen.insert(id).second) {
      const bool keep =
          result.category && !result.has_family && is_free_family_category(*result.category);
      if (!keep) scan.movable.erase(id);
    }
  }
}

void plain_record_pass(GeometryScan& scan, std::span<const std::uint8_t> chunk,
                       std::span<const RecordSpan> records) {
  PlainBatch batch = select_plain_records(scan, nullptr, records);
  decode_plain_records(scan, chunk, batch);
  merge_plain_records(scan, std::move(batch));
}

}  // namespace quelmar
