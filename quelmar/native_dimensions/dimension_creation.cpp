/*
 * Creates native dimensions between grids by instantiating a calibrated prototype per request,
 * committing the new records and reading the result back. The first stage resolves view, grids,
 * geometry and style for every request and builds all records before anything is committed, so one
 * refused request refuses the batch. What was planned is kept beside the commit request. After the
 * commit the new bytes are opened afresh, and both the header dependencies and the decoded
 * dimensions must match the plan, or the caller gets an error in place of the bytes.
 */
#include "quelmar/native_dimensions/dimension_creation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_dimensions/dimension_context.hpp"
#include "quelmar/native_dimensions/dimension_prototype.hpp"
#include "quelmar/native_grids/grid_records.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/new_record.hpp"

namespace quelmar {
namespace {

// The input and the committed result are opened under the same limits: 2 GiB first, then 256 MiB
// twice.
constexpr ReadLimits kDimensionLimits{std::uint64_t{2} << 30, std::uint64_t{256} << 20,
                                      std::uint64_t{256} << 20};

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// What one new dimension was meant to be, kept so that the read-back can compare the stored
// records with it.
struct Planned {
  GridDimensionGeometry geometry;
  DimensionParents parents;
  std::int64_t level_id = 0;
};

// The two halves part ways: the commit consumes the request, while the plans must outlive it for
// the read-back.
struct Prepared {
  CommitRequest request;
  std::vector<Planned> planned;
};

// A view named by the request must be an accepted floor plan on the requested level itself.
// Without one, the level's plan of lowest id is used.
RvtResult<std::int64_t> owner_view_of(const DimensionWriterContext& context,
                                      const DimensionRequest& request) {
  const std::int64_t level = request.dimension.level_id;
  if (request.owner_view) {
    const auto found = context.plan_levels.find(*request.owner_view);
    if (found == context.plan_levels.end() || found->second != level)
      return fail(refusal(
          fmt::format("view {} is not a floor plan on level {}", *request.owner_view, level)));
    return *request.owner_view;
  }
  const auto found = context.level_plans.find(level);
  if (found == context.level_plans.end())
    return fail(refusal(fmt::format("no floor plan on level {}", level)));
  return found->second;
}

// The style of the plan's first dimension that has an accepted style, else
// the accepted style of lowest id.
RvtResult<std::int64_t> style_of(const DimensionWriterContext& context,
                                 const DimensionRequest& request, std::int64_t view) {
  std::optional<std::int64_t> style = request.style;
  if (!style) {
    // The context lists dimensions by ascending id, so the first match is the plan's dimension of
    // lowest id.
    for (const NativeDimensionRecord& d : context.dimensions)
      if (d.owner_view == view && context.styles.contains(d.style_id)) {
        style = d.style_id;
        break;
      }
    if (!style && !context.styles.empty()) style = *context.styles.begin();
  }
  // A style named by the request passes the same test as a chosen one, so an id that is no
  // accepted style is refused and not replaced.
  if (!style || !context.styles.contains(*style))
    return fail(refusal("project has no matching continuous native linear DimensionStyle"));
  return *style;
}

// Checks the file once, then turns each request into three records and a plan. Nothing is written
// here.
RvtResult<Prepared> prepare(const RvtFile& file, std::span<const DimensionRequest> requests,
                            std::span<const DimensionCalibration> calibrations) {
  auto info = basic_file_info(file);
  if (!info) return fail(info.error());
  // The release gate comes before the table lookup, so an entry for another release cannot open
  // that release for writing.
  const DimensionPrototype* prototype = info->version == 2023 || info->version == 2026
                                            ? dimension_prototype_for(calibrations, info->version)
                                            : nullptr;
  if (prototype == nullptr)
    return fail(refusal(
        fmt::format("native dimension authoring is unavailable for Revit {}", info->version)));
  auto context = read_dimension_context(file);
  if (!context) return fail(context.error());
  // A new dimension names the units record as a parent, so with none or several there is no single
  // id to write.
  if (context->units_ids.size() != 1)
    return fail(refusal("cannot resolve the project's native units record for dimensions"));
  const std::int64_t units = *context->units_ids.begin();
  auto grid_records = read_grid_records(file);
  if (!grid_records) return fail(grid_records.error());
  std::vector<GridEntry> grids;
  // Only grids the context also saw are offered to the resolver, which ties it to the same live
  // elements as the read-back.
  for (const GridEntry& grid : grid_records->grids)
    if (context->grid_ids.contains(grid.id)) grids.push_back(grid);
  auto levels = collect_level_datum_records(file);
  if (!levels) return fail(levels.error());
  if (levels->empty()) return fail(refusal("no project level with a readable datum plane"));
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  auto first = next_free_element_id(file);
  if (!first) return fail(first.error());

  Prepared out;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const DimensionRequest& request = requests[i];
    // New ids run upward from the first free one. The room left is compared before adding, so the
    // sum cannot overflow: if the first id is one below the maximum, indices 0 and 1 pass and
    // index 2 is refused.
    if (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - *first) < i)
      return fail(refusal("dimension id overflow"));
    const std::int64_t id = *first + static_cast<std::int64_t>(i);
    auto view = owner_view_of(*context, request);
    if (!view) return fail(view.error());
    const NewGridDimension& wanted = request.dimension;
    // The caller states the elevation as well as the level, and both must agree within 1e-6 feet.
    // For a level at 10 feet, 10.0000005 passes and 10.00001 is refused.
    const bool on_level = std::any_of(levels->begin(), levels->end(), [&](const LevelElevation& l) {
      return l.id == wanted.level_id && std::abs(l.elevation_ft - wanted.elevation_feet) < 1e-6;
    });
    if (!on_level) return fail(refusal("the dimension elevation differs from the target level"));
    auto a = resolve_dimension_grid(grids, wanted.grids[0], wanted.elevation_feet);
    if (!a) return fail(a.error());
    auto b = resolve_dimension_grid(grids, wanted.grids[1], wanted.elevation_feet);
    if (!b) return fail(b.error());
    auto geometry = compute_grid_dimension_geometry(wanted, a->line, b->line);
    if (!geometry) return fail(geometry.error());
    auto style = style_of(*context, request, *view);
    if (!style) return fail(style.error());
    const DimensionParents parents{a->id, b->id, id, *view, *style, units};
    auto bodies = instantiate_dimension_prototype(**classes, *prototype, parents, *geometry);
    if (!bodies) return fail(bodies.error());
    const std::string label = fmt::format("LinearDimString {}", id);
    // The loop counter is both the record kind and the index of the body, so the instantiated
    // bodies must come in kind order.
    for (std::uint8_t kind = 0; kind < 3; ++kind)
      add_new_record(out.request, static_cast<std::uint64_t>(id), kind,
                     static_cast<std::uint64_t>(*style), label, std::move((*bodies)[kind]));
    out.planned.push_back({*geometry, parents, wanted.level_id});
  }
  return out;
}

// The ids whose one header in the file is a dimension's tied to its plan,
// style, grids and units as a new dimension's must be.
RvtResult<std::set<std::int64_t>> headers_that_pass(const RvtFile& file,
                                                    std::span<const Planned> planned) {
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const ClassTable& classes = **table;
  std::map<std::int64_t, const DimensionParents*> wanted;
  // The map points into the planned span, which has to stay in place until the scan ends.
  for (const Planned& p : planned) wanted[p.parents.dimension] = &p.parents;
  std::map<std::int64_t, int> seen;
  std::set<std::int64_t> passed;
  // Collects one dependency list as a multiset, so that repeated ids still count toward its size.
  // An entry that is no element id counts as 0, and a field that is no list gives none.
  const auto ids_of = [](const Object& parents, std::string_view name) {
    std::multiset<std::int64_t> ids;
    const ArchiveValue* value = parents.field(name);
    const auto* list = value != nullptr ? value->get_if<av::List>() : nullptr;
    if (list == nullptr) return std::optional<std::multiset<std::int64_t>>{};
    for (const ArchiveValue& item : list->items) ids.insert(element_id_of_value(item).value_or(0));
    return std::optional{ids};
  };
  const unsigned width = element_id_width(classes);
  auto outcome = scan_every_partition<Found>(
      file, width, kPlainFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          const auto found = wanted.find(span_element_id(span));
          if (found == wanted.end()) continue;
          // Headers are counted before they are decoded, so even an unreadable second one
          // disqualifies the id. The erase withdraws a pass the first header may already have
          // earned.
          if (++seen[found->first] > 1) {
            passed.erase(found->first);
            continue;
          }
          const DecodedRecord header = decode_span(classes, run.bytes, span);
          // Completeness is tested first because the root is dereferenced right after it.
          if (!header.complete() || !is_dimension_header(classes, header, *header.root())) continue;
          const DimensionParents& p = *found->second;
          const auto targets = header.field_pointer_targets(0, "m_parents");
          if (targets.size() != 1 ||
              field_element_id(*header.root(), "m_ownerViewId") != p.owner_view)
            continue;
          const Object& graph = header.objects[targets.front()].object;
          const auto deletion = ids_of(graph, "m_deletion");
          const auto regen = ids_of(graph, "m_regenOnly");
          const auto appearance = ids_of(graph, "m_appearanceParents");
          // The exact size together with the required ids leaves no room for a stray parent. For
          // dimension 30 in view 10 with style 4 and grids 7 and 8, the deletion list {4, 7, 8,
          // 10, 30} passes; one more id makes six and fails.
          const auto holds = [](const std::multiset<std::int64_t>& ids, std::size_t n,
                                std::initializer_list<std::int64_t> must) {
            return ids.size() == n && std::all_of(must.begin(), must.end(), [&](std::int64_t id) {
                     return ids.contains(id);
                   });
          };
          if (deletion && regen && appearance &&
              holds(*deletion, 5, {p.dimension, p.owner_view, p.style, p.grid_a, p.grid_b}) &&
              holds(*regen, 1, {p.units}) &&
              holds(*appearance, 4, {p.units, p.style, p.grid_a, p.grid_b}))
            passed.insert(found->first);
        }
        return CollectOutcome::not_found();
      },
      true);
  if (outcome.is_error()) return fail(outcome.error());
  return passed;
}

// Opens the committed bytes as a file of their own and checks them with the same context reader
// the planning used, so a new dimension must be seen there as any stored one would be.
RvtResult<void> read_back(const std::vector<std::uint8_t>& bytes,
                          std::span<const Planned> planned) {
  auto file = RvtFile::open_shared(SharedBytes(bytes), kDimensionLimits);
  if (!file) return fail(file.error());
  auto context = read_dimension_context(*file);
  if (!context) return fail(context.error());
  auto headers = headers_that_pass(*file, planned);
  if (!headers) return fail(headers.error());
  for (const Planned& p : planned) {
    const std::int64_t id = p.parents.dimension;
    if (!headers->contains(id))
      return fail(
          refusal(fmt::format("dimension {} failed native parent dependency read-back", id)));
    const GridDimensionGeometry& g = p.geometry;
    const bool found = std::any_of(
        context->dimensions.begin(), context->dimensions.end(),
        [&](const NativeDimensionRecord& d) {
          // Witness order counts, and the coordinates are compared without a tolerance: the stored
          // numbers have to come back exactly as they were computed.
          return d.id == id && d.owner_view == p.parents.owner_view && d.level_id == p.level_id &&
                 d.style_id == p.parents.style &&
                 d.witness_ids == std::vector<std::int64_t>{p.parents.grid_a, p.parents.grid_b} &&
                 d.ref_points == std::vector<DimensionPoint>{g.witness_a, g.witness_b} &&
                 d.line_origin == g.line_origin && d.line_direction == g.direction;
        });
    if (!found) return fail(refusal(fmt::format("dimension {} failed native read-back", id)));
  }
  return {};
}

}  // namespace

RvtResult<CommitReport> create_native_dimensions(
    std::vector<std::uint8_t> bytes, std::span<const DimensionRequest> requests,
    std::span<const DimensionCalibration> calibrations) {
  // With nothing to create, the bytes go back before any parsing, so even a file of another
  // release is not refused.
  if (requests.empty()) return unchanged_commit(std::move(bytes));
  SharedBytes shared(std::move(bytes));
  Prepared prepared;
  {
    auto file = RvtFile::open_shared(shared, kDimensionLimits);
    if (!file) return fail(file.error());
    auto made = prepare(*file, requests, calibrations);
    if (!made) return fail(made.error());
    prepared = std::move(*made);
  }
  // The file opened on the shared bytes has gone out of scope by now, and the prepared records are
  // all that is carried over from it.
  auto owned = shared.take_or_copy();
  if (!owned) return fail(owned.error());
  auto report = commit_record_edits(std::move(*owned), std::move(prepared.request));
  if (!report) return fail(report.error());
  // When the commit rejects an edit, its report is returned without the read-back, so a caller
  // must look at the rejected list before counting the dimensions as made.
  if (!report->rejected.empty()) return report;
  if (auto checked = read_back(report->bytes, prepared.planned); !checked)
    return fail(checked.error());
  return report;
}

}  // namespace quelmar
