/*
 * Gathers detail curves, view sketch planes, the thin-line style and floor plans from the
 * partition runs of a project into the context's outputs. The partition walk hands over each run
 * with its live record spans. Wanted records are then listed by class, decoded in parallel into
 * slots of their own, and read from the slots one after another. Only that last step writes the
 * shared outputs, so they need no lock and curves keep batch order. A record that does not decode
 * or qualify is left out without an error.
 */
#include "quelmar/native_records/native_detail_lines.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include <tbb/parallel_for.h>

#include "quelmar/access/field_readers.hpp"
#include "quelmar/access/record_probes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_walk.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

namespace {

// A missing field or a value of another type counts as no match, so callers need no check of their
// own.
bool int_is(const Object& object, std::string_view name, std::int64_t want) {
  const ArchiveValue* value = object.field(name);
  const auto* i = value ? value->get_if<av::Int>() : nullptr;
  return i && i->value == want;
}

bool bool_is(const Object& object, std::string_view name, bool want) {
  const ArchiveValue* value = object.field(name);
  const auto* b = value ? value->get_if<av::Bool>() : nullptr;
  return b && b->value == want;
}

// An unreadable id matches nothing, not even a wanted -1: a style has to state that it has no
// owner.
bool id_is(const Object& object, std::string_view name, std::int64_t want) {
  const auto id = field_element_id(object, name);
  return id && *id == want;
}

bool decoded_without_error(const DecodedRecord& rec) { return !rec.error && !rec.stopped_at_blob; }

// Without the line callable no curve is read. Without the match callable curves are still listed,
// but none enters matching_curve_ids.
void read_curve(DetailLineContext& ctx, const DecodedRecord& rec, std::int64_t id,
                std::int64_t owner) {
  if (owner <= 0 || !decoded_without_error(rec) || !ctx.readers.read_detail_curve) return;
  const auto line = ctx.readers.read_detail_curve(ctx.classes, rec);
  // The position comes from a callable, so it is checked against the object list before it serves
  // as an index.
  if (!line || *line >= rec.objects.size()) return;
  const Object& line_object = rec.objects[*line].object;
  const auto ends = horizontal_line_endpoints(line_object);
  if (!ends) return;
  // A curve whose sketch plane cannot be read is kept, with -1 in its place.
  const std::int64_t plane = field_element_id(*rec.root(), "m_sketchPlaneId").value_or(-1);
  ctx.out.detail_curves.push_back({id, -1, owner, plane, ends->start, ends->end});
  if (ctx.readers.detail_curve_parameters_match &&
      ctx.readers.detail_curve_parameters_match(*rec.root(), line_object))
    ctx.out.matching_curve_ids.insert(id);
}

void read_sketch_plane(DetailLineContext& ctx, const DecodedRecord& rec, std::int64_t id,
                       std::int64_t owner) {
  if (owner <= 0 || !decoded_without_error(rec) || !ctx.readers.read_view_sketch_plane) return;
  // Entries are keyed by id, so a plane met again replaces its earlier entry, whereas curves are
  // appended each time.
  if (const auto number = ctx.readers.read_view_sketch_plane(rec, owner))
    ctx.out.sketch_planes[id] = {owner, *number};
}

void read_line_style(DetailLineContextOutputs& out, const DecodedRecord& rec, std::int64_t id) {
  if (!decoded_without_error(rec)) return;
  const Object& root = *rec.root();
  if (!id_is(root, "m_categoryId", kThinLinesCategory) || !int_is(root, "m_gstyleType", 1) ||
      !id_is(root, "m_ownerId", -1) || !id_is(root, "m_famId", -1))
    return;
  if (!single_target(rec, 0, "m_pGStyle")) return;
  // Taking the minimum makes the result independent of the order of runs and records: 900, 42, 500
  // ends at 42.
  out.thin_line_style = out.thin_line_style ? std::min(*out.thin_line_style, id) : id;
}

// Needs only the root, which is why plans are not decoded further. The level must be a positive
// id; the fixed sketch plane may be absent and is then -1.
void read_view_plan(DetailLineContextOutputs& out, const Object& root, std::int64_t id) {
  if (!int_is(root, "m_planViewType", 1) || !bool_is(root, "m_isTemplate", false) ||
      !id_is(root, "m_famId", -1))
    return;
  const auto level = field_element_id(root, "m_genElemId");
  if (!level || *level <= 0) return;
  out.plan_view_data[id] = {*level, field_element_id(root, "m_fixedSketchPlaneId").value_or(-1)};
}

}  // namespace

void visit_detail_line_context_records(DetailLineContext& ctx, std::span<const std::uint8_t> run) {
  const std::vector<RecordSpan> spans = scan_tagged_records(run, ctx.id_width);
  visit_detail_line_context_records(ctx, run, spans);
}

// The spans must belong to this run, since both the class lookup and the decoding read the run's
// bytes through them.
void visit_detail_line_context_records(DetailLineContext& ctx, std::span<const std::uint8_t> run,
                                       std::span<const RecordSpan> spans) {
  std::vector<RecordCandidate> listed;
  for (const RecordSpan& span : spans) {
    if (!ctx.wanted_ids.contains(span.id)) continue;
    const ClassDef* def = span_class_among(ctx.classes, run, span, kDetailLineContextClasses);
    if (!def) continue;
    const std::string& name = def->name;
    if (name == "CurveElem" || name == "SketchPlane" || name == "DBViewPlan" ||
        (name == "GStyleElem" && ctx.read_line_styles))
      listed.push_back({span, def->tag, name});
  }
  static const OverrideLengths kNoOverrides;
  const RecordPayload payload{ctx.classes, kNoOverrides, run};
  // The slots are sized before the parallel loop and each task writes only at its own index, so
  // the tasks share no element.
  std::vector<std::optional<CandidateRecord>> decoded(listed.size());
  // Of a plan, only the root is read: the one the whole record's decode
  // begins with, kept instead of decoding the rest.
  std::vector<std::optional<Object>> plan_roots(listed.size());
  tbb::parallel_for(std::size_t{0}, listed.size(), [&](std::size_t i) {
    // Line styles and plans are read only when they are the project's own,
    // sketch planes only when a view owns them; the root alone says so, and
    // most of these records belong to loaded families.
    const std::string& name = listed[i].class_name;
    if (name == "GStyleElem" || name == "DBViewPlan" || name == "SketchPlane") {
      auto root = decode_root_object(ctx.classes, run, listed[i].span);
      if (!root) return;
      // An unreadable owner counts as -1, so such a plane is dropped along with those no view
      // owns.
      if (name == "SketchPlane" ? field_element_id(*root, "m_ownerDBViewId").value_or(-1) <= 0
                                : !is_project_level(*root))
        return;
      if (name == "DBViewPlan") {
        plan_roots[i] = std::move(root);
        return;
      }
    }
    // Curves come here directly, styles and sketch planes once their root has passed. These are
    // decoded whole because their readers take the full record.
    decoded[i] = decode_candidate_record(payload, listed[i]);
  });
  for (std::size_t i = 0; i < listed.size(); ++i) {
    // The filled slot tells how a record was read: a plan has its root, the others a decoded
    // record, and a dropped one has neither.
    if (plan_roots[i]) {
      read_view_plan(ctx.out, *plan_roots[i], static_cast<std::int64_t>(listed[i].span.id));
      continue;
    }
    const auto& candidate = decoded[i];
    if (!candidate || !candidate->record.root()) continue;
    const DecodedRecord& rec = candidate->record;
    const auto id = static_cast<std::int64_t>(candidate->id);
    const std::int64_t owner = field_element_id(*rec.root(), "m_ownerDBViewId").value_or(-1);
    const std::string& name = candidate->class_name;
    if (name == "CurveElem") {
      read_curve(ctx, rec, id, owner);
    } else if (name == "SketchPlane") {
      read_sketch_plane(ctx, rec, id, owner);
    } else if (name == "GStyleElem") {
      read_line_style(ctx.out, rec, id);
    } else {
      read_view_plan(ctx.out, *rec.root(), id);
    }
  }
}

RvtResult<void> collect_detail_line_records(const RvtFile& file, DetailLineContext& ctx,
                                            const RecordCapture* capture) {
  // A line, plane, style or plan stored in more than one partition is read
  // from its current copy.
  std::shared_ptr<const LiveCopies> copies;
  // A failed or empty lookup does not stop the collection: copies stays null and the walk runs all
  // the same. The shared pointer is held here because the callback hands out the bare pointer for
  // each run.
  if (auto found = current_copies(file); found && !(*found)->records.empty()) copies = *found;
  const PartitionRunWalk walk{ctx.id_width, {}, kDetailLineContextClasses, capture};
  return for_each_partition_run(file, walk, [&](std::string_view stream, const RunView& run) {
    visit_detail_line_context_records(
        ctx, run.bytes,
        live_record_spans(run.bytes, ctx.id_width, copies.get(), kElementFrameKind, stream));
  });
}

}  // namespace quelmar
