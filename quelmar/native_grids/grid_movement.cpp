/*
 * Moves one grid sideways in a project's bytes and proves the result by reading it again.
 * move_native_grid checks the offset, finds the grid by its line, asks find_grid_dependent whether
 * another element's record holds its id, and then commits the edits of build_grid_move_edits.
 * Those edits check the decoded records once more through grid_move_edit, and move_planes alone
 * changes anything. The opened file and the commit use the same bytes in turn, so the file has to
 * be closed before the bytes are taken back.
 */
#include "quelmar/native_grids/grid_movement.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/native_grids/grid_header.hpp"
#include "quelmar/native_grids/grid_records.hpp"
#include "quelmar/native_records/grid_plane_line.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

constexpr std::string_view kUnsupportedMove =
    "grid is pinned or its native record layout or dependencies are unsupported";

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// Positions within rec.objects; move_planes also returns them as its list of changed objects.
std::vector<std::uint64_t> plane_positions(const ClassTable& classes, const DecodedRecord& rec) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < rec.objects.size(); ++i)
    if (object_class_is(classes, rec.objects[i].object, "Plane")) out.push_back(i);
  return out;
}

bool is_bool(const Object& root, std::string_view name, bool value) {
  return bool_field(root, name) == value;
}

// Changes nothing and returns an empty list. A stored box is refused because no step here would
// shift it along with the grid. Parents may be the grid itself or a grid type from `types`, not
// just the type this grid uses.
NumbersOrRefusal move_header(const ClassTable& classes, const DecodedRecord& rec,
                             const std::set<std::int64_t>& types, std::int64_t grid_id) {
  const Object& root = *rec.root();
  const ArchiveValue* box = root.field("m_pBBox");
  if (!object_class_is(classes, root, "ElementHeader") ||
      record_category_id(rec) != kGridsCategory || box == nullptr ||
      box->get_if<av::Null>() == nullptr)
    return std::unexpected(std::string(kUnsupportedMove));
  const auto allowed = [&](std::int64_t id) { return id == grid_id || types.contains(id); };
  if (!header_parents_only(classes, rec, allowed))
    return std::unexpected("grid header has an external dependency");
  return std::vector<std::uint64_t>{};
}

// A sideways shift leaves direction, length and height alone, so the origin is the one value to
// rewrite: with an offset of (0, 5), an origin of (10, 0, -1) becomes (10, 5, -1).
NumbersOrRefusal move_planes(const ClassTable& classes, DecodedRecord& rec, const NativeGrid& grid,
                             std::int64_t grid_id, double dx, double dy) {
  const Object& root = *rec.root();
  if (!object_class_is(classes, root, "Grid") || !is_plain_grid(root) ||
      !is_bool(root, "m_locked", false) || field_element_id(root, "m_id") != grid_id ||
      field_element_id(root, "m_famId") != -1 || !is_bool(root, "m_moribund", false))
    return std::unexpected(std::string(kUnsupportedMove));
  const auto planes = plane_positions(classes, rec);
  if (planes.size() != 2) return std::unexpected("expected both native grid datum surfaces");
  // Each plane is checked and then written before the next is looked at. A refusal at the second
  // plane therefore leaves the first already moved in `rec`, which must not be used after that.
  for (std::uint64_t at : planes) {
    Object& plane = rec.objects[at].object;
    const auto line = grid_line_of_plane(grid.name, plane);
    if (!line) return std::unexpected("grid plane is not vertical and straight");
    // Both planes must still carry the captured line; shifting two that differ would keep them
    // apart.
    if (!native_grid_eq(*line, grid)) return std::unexpected("grid planes have different extents");
    ArchiveValue* origin = plane.field("m_origin");
    const auto o = origin ? origin->finite_xyz() : std::nullopt;
    if (!o) return std::unexpected("missing grid origin");
    if (auto w = write_xyz_value(origin, {(*o)[0] + dx, (*o)[1] + dy, (*o)[2]}); !w)
      return std::unexpected(std::move(w.error()));
  }
  return planes;
}

NumbersOrRefusal grid_move_edit(const ClassTable& classes, DecodedRecord& rec,
                                const std::set<std::int64_t>& types, const NativeGrid& grid,
                                std::int64_t grid_id, double dx, double dy, std::uint8_t kind) {
  if (!rec.root()) return std::unexpected("empty native grid record");
  switch (kind) {
    case 0: return move_header(classes, rec, types, grid_id);
    case 1: return move_planes(classes, rec, grid, grid_id, dx, dy);
    // A graphics record with another root class falls through to the refusal, since nothing here
    // moves its content.
    case 2:
      if (object_class_is(classes, *rec.root(), "SerializedDummy"))
        return std::vector<std::uint64_t>{};
      [[fallthrough]];
    default: return std::unexpected(std::string(kUnsupportedMove));
  }
}

// The pattern may start at any byte, with no regard to alignment or fields. Bytes that match by
// chance count as well, so a move can be refused without a real reference.
bool holds(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> pattern) {
  return std::search(bytes.begin(), bytes.end(),
                     std::boyer_moore_horspool_searcher(pattern.begin(), pattern.end())) !=
         bytes.end();
}

}  // namespace

// The callbacks share ownership of `types`, so the set lives as long as the edits do. They read it
// when they run, not when they are built.
std::vector<RecordEdit> build_grid_move_edits(std::shared_ptr<const std::set<std::int64_t>> types,
                                              const NativeGrid& grid, std::int64_t grid_id,
                                              double dx, double dy) {
  std::vector<RecordEdit> edits;
  for (std::uint8_t kind : {std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{2}}) {
    RecordEdit edit;
    edit.label = fmt::format("move grid {}", grid_id);
    edit.element_id = static_cast<std::uint64_t>(grid_id);
    edit.record_kind = kind;
    edit.edit_fn = [types, grid, grid_id, dx, dy, kind](const ClassTable& classes,
                                                        DecodedRecord& rec) {
      return grid_move_edit(classes, rec, *types, grid, grid_id, dx, dy, kind);
    };
    edits.push_back(std::move(edit));
  }
  return edits;
}

// Returns on the first hit; an empty optional means that the scans ended without one.
RvtResult<std::optional<std::int64_t>> find_grid_dependent(const RvtFile& file,
                                                           std::int64_t grid_id, unsigned width) {
  std::vector<std::uint8_t> pattern(width);
  // Lowest byte first: id 0x12345 at width 4 gives 45 23 01 00.
  for (unsigned i = 0; i < width; ++i)
    pattern[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(grid_id) >> (8 * i));
  for (const std::string& stream : partition_stream_names(file)) {
    for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      ScanOptions options;
      options.frame_kind = kind;
      // A frame that cannot be read has to end the search with an error: passing over it could
      // hide a reference.
      options.unreadable = UnreadableFrame::Fail;
      auto outcome = scan_partitions_with<std::int64_t>(
          file, stream, width,
          [&](std::span<const std::uint8_t> run) -> ScanOutcome<std::int64_t> {
            // A quick test of the whole run, so that a run without the pattern is not split into
            // records.
            if (!holds(run, pattern)) return ScanOutcome<std::int64_t>::not_found();
            const auto spans = kind == kPlainFrameKind ? scan_plain_records(run, width)
                                                       : scan_tagged_records(run, width);
            for (const RecordSpan& span : spans) {
              // The grid's own records naturally hold its id and do not count.
              if (span.id == static_cast<std::uint64_t>(grid_id)) continue;
              const std::uint64_t end = span.clamped_end(run.size());
              // The end is clamped to the run; a span with nothing left would make the subtraction
              // below wrap around.
              if (span.offset >= end) continue;
              if (holds(run.subspan(span.offset, end - span.offset), pattern))
                return ScanOutcome<std::int64_t>::found(static_cast<std::int64_t>(span.id));
            }
            return ScanOutcome<std::int64_t>::not_found();
          },
          options);
      if (outcome.is_error()) return fail(outcome.error());
      if (outcome.is_found()) return std::optional<std::int64_t>(outcome.value());
    }
  }
  return std::optional<std::int64_t>();
}

RvtResult<std::vector<std::uint8_t>> move_native_grid(std::vector<std::uint8_t> bytes,
                                                      const NativeGrid& grid, double dx,
                                                      double dy) {
  const double ux = grid.end[0] - grid.start[0], uy = grid.end[1] - grid.start[1];
  const double length = std::hypot(ux, uy);
  // The part of the offset that runs along the grid. For a grid from (0, 0) to (10, 0), the offset
  // (0, 3) gives 0 and passes, while (1, 3) gives 1 and is refused. Equal ends give 0 / 0, which
  // the finite test below catches.
  const double along = (ux * dx + uy * dy) / length;
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(along) || !(length > 1e-7) ||
      std::abs(along) > 1e-7)
    return fail(refusal("expected a finite offset perpendicular to a straight grid"));

  SharedBytes shared(std::move(bytes));
  std::int64_t grid_id = 0;
  auto types = std::make_shared<std::set<std::int64_t>>();
  bool unchanged = false;
  // Runs once; the loop form lets `break` leave early while still destroying the opened file.
  do {
    auto file = RvtFile::open_shared(shared, kGridWriterLimits);
    if (!file) return fail(file.error());
    auto info = basic_file_info(*file);
    if (!info) return fail(info.error());
    if (info->version != 2023 && info->version != 2026)
      return fail(refusal("native grid movement supports Revit 2023 and 2026"));
    auto records = read_grid_records(*file);
    if (!records) return fail(records.error());
    // With the name used twice, the caller's line would not tell for certain which grid is meant.
    if (records->duplicate_names.contains(grid.name))
      return fail(refusal(fmt::format("ambiguous native grid {}", grid.name)));
    const auto found =
        std::find_if(records->grids.begin(), records->grids.end(),
                     [&](const GridEntry& e) { return native_grid_eq(e.line, grid); });
    if (found == records->grids.end())
      return fail(refusal(fmt::format("grid {} no longer has its captured extents", grid.name)));
    grid_id = found->id;
    // Decided before the search for dependents, so a zero offset succeeds even for a grid that
    // other elements refer to.
    unchanged = dx == 0.0 && dy == 0.0;
    if (unchanged) break;
    auto classes = class_table(*file);
    if (!classes) return fail(classes.error());
    auto dependent = find_grid_dependent(*file, grid_id, element_id_width(**classes));
    if (!dependent) return fail(dependent.error());
    if (*dependent)
      return fail(
          refusal(fmt::format("grid {} is referenced by or cannot be separated from element {}",
                              grid_id, **dependent)));
    // Copied into the shared set because `records` ends with this block, while the edits need the
    // ids during the commit.
    types->insert(records->grid_type_ids.begin(), records->grid_type_ids.end());
  } while (false);
  // The opened copy has let go of the bytes: they are taken back uncopied.
  if (unchanged) return shared.take_or_copy();
  auto owned = shared.take_or_copy();
  if (!owned) return fail(owned.error());
  auto report =
      apply_record_edits(std::move(*owned), build_grid_move_edits(types, grid, grid_id, dx, dy));
  if (!report) return fail(report.error());
  // One rejected edit out of the three fails the whole move, and the report's bytes are dropped.
  if (!report->rejected.empty())
    return fail(refusal(
        fmt::format("could not move grid {}: {}", grid_id, report->rejected.front().second)));

  // Both ends shift alike and the elevations stay: this is the line the written file has to give
  // back.
  NativeGrid moved = grid;
  moved.start = {grid.start[0] + dx, grid.start[1] + dy};
  moved.end = {grid.end[0] + dx, grid.end[1] + dy};
  SharedBytes written(std::move(report->bytes));
  {
    auto file = RvtFile::open_shared(written, kGridWriterLimits);
    if (!file) return fail(file.error());
    auto again = read_grid_records(*file);
    if (!again) return fail(again.error());
    // The id is compared too, so that another grid standing on the target line cannot pass for the
    // moved one.
    const bool read_back = std::any_of(
        again->grids.begin(), again->grids.end(),
        [&](const GridEntry& e) { return e.id == grid_id && native_grid_eq(e.line, moved); });
    if (!read_back)
      return fail(refusal(fmt::format("moved grid {} failed native read-back", grid_id)));
  }
  return written.take_or_copy();
}

}  // namespace quelmar
