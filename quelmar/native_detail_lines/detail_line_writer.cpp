/*
 * New detail lines are made by copying the three records of an existing plain line and rewriting
 * ids, references, geometry and boxes in the copy. create_native_detail_lines scans the project,
 * picks a prototype for each request and queues three edits per line. The write-back engine runs
 * those edits through edit_detail_line_record, which renews the ids and then calls the editor for
 * that record kind. The editors compare the record with what the scan reported before they replace
 * a reference, so an unexpected record is refused. Finally the written bytes are reopened and
 * searched for each new line.
 */
#include "quelmar/native_detail_lines/detail_line_writer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_records/detail_line_plainness.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/id_renewal.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {
namespace {

constexpr std::int64_t kLinesCategory = -2000051;
// The shifts come to 2147483648 for the first limit and 268435456 for the other two. The same
// limits serve the first opening and the reopening after the commit.
constexpr ReadLimits kWriterLimits{std::uint64_t{2} << 30, std::uint64_t{256} << 20,
                                   std::uint64_t{256} << 20};
constexpr double kReadBackFt = 1e-6;

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// Searches from the back, so the last of several fields with one name is taken. The pointer leads
// into the list itself, null when the name is absent, and holds only while the list is not
// resized.
ArchiveValue* last_field(FieldList& fields, std::string_view name) {
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    if (it->name_text() == name) return &it->value;
  return nullptr;
}

// The stored id has to equal the one the scan saw before it is replaced. A record tied to another
// view or plane is thus refused instead of being silently relinked.
std::expected<void, std::string> replace_reference(FieldList& fields, std::string_view name,
                                                   std::int64_t expected,
                                                   std::int64_t replacement) {
  ArchiveValue* value = last_field(fields, name);
  if (value == nullptr) return std::unexpected(fmt::format("missing {}", name));
  if (element_id_of_value(*value) != expected)
    return std::unexpected(fmt::format("unexpected {} relationship in detail line", name));
  return replace_element_id_in_value(*value, replacement);
}

// Stores the line as origin, unit direction and parameter range. From (1.5, 2.25) to (11.5, 2.25)
// the length is 10, the direction (1, 0, 0) and the parameters 0 and 10. Only the start's height
// is written and the direction has no vertical part, so both ends must share one height. The
// length must not be zero, as it is a divisor; finite_request ensures that for new lines.
std::expected<void, std::string> write_geometry(FieldList& line, const std::array<double, 3>& start,
                                                const std::array<double, 3>& end) {
  const double length = std::hypot(end[0] - start[0], end[1] - start[1]);
  if (auto w = write_xyz_value(last_field(line, "m_origin"), start); !w) return w;
  if (auto w = write_xyz_value(last_field(line, "m_dirVec"),
                               {(end[0] - start[0]) / length, (end[1] - start[1]) / length, 0.0});
      !w)
    return w;
  ArchiveValue* params = last_field(line, "m_endParams");
  auto* list = params ? params->get_if<av::List>() : nullptr;
  if (list == nullptr) return std::unexpected("missing detail line end parameters");
  if (list->items.size() != 2) return std::unexpected("unexpected detail line end parameters");
  // With a unit direction a parameter is a distance from the origin, so 0 is the start and the
  // length is the end.
  list->items[0] = av::F64{0.0};
  list->items[1] = av::F64{length};
  return {};
}

struct CopyData {
  NativeDetailLine source;
  NativeDetailLine target;
  Box3 box;
  std::uint8_t kind = 0;
};

// Edits the kind 0 record. It runs after the ids were renewed, so the record already names the
// target line while its view and sketch plane are still the source's.
NumbersOrRefusal edit_header(const ClassTable& classes, DecodedRecord& rec, const CopyData& d) {
  Object& root = rec.objects.front().object;
  if (record_category_id(rec) != kLinesCategory || !object_class_is(classes, root, "ElementHeader"))
    return std::unexpected("unsupported detail line record");
  const ArchiveValue* class_def = root.field("m_classDef");
  const Object* def = class_def ? class_def->get_if<av::Obj>() : nullptr;
  const ArchiveValue* ref = def ? def->field("m_ref") : nullptr;
  const auto* tag = ref ? ref->get_if<av::Int>() : nullptr;
  const auto curve_tag = classes.tag_of("CurveElem");
  // An integer reference must equal the table's tag for CurveElem. A reference without an integer
  // passes only when the table has no tag for that class.
  if (tag ? (!curve_tag || tag->value != *curve_tag) : curve_tag.has_value())
    return std::unexpected("incompatible detail line class reference");
  const auto box = single_target(rec, 0, "m_pBBox");
  if (!box) return std::unexpected("missing detail line outline");
  const auto parents = single_target(rec, 0, "m_parents");
  if (!parents) return std::unexpected("missing detail line parents");
  Object& list_owner = rec.objects[*parents].object;
  if (!object_class_is(classes, list_owner, "ElementParents"))
    return std::unexpected("unexpected detail line dependencies");
  // Only the deletion list is rewritten below. Any other filled list would carry dependencies of
  // the source into the copy unchanged, so the record is refused.
  for (const ObjectField& f : list_owner.fields) {
    const auto* items = f.value.get_if<av::List>();
    if (items != nullptr && f.name_text() != "m_deletion" && !items->items.empty())
      return std::unexpected("unexpected detail line dependencies");
  }
  ArchiveValue* deletion = last_field(list_owner.fields, "m_deletion");
  auto* deleted = deletion ? deletion->get_if<av::List>() : nullptr;
  if (deleted == nullptr) return std::unexpected("missing detail line deletion parents");
  // The line's view, its sketch plane and the line itself; real lines also
  // name their line style, which the copy keeps.
  std::vector<std::int64_t> held;
  // Items that give no id are skipped here and caught later, when the two sizes are compared.
  for (const ArchiveValue& item : deleted->items)
    if (const auto id = element_id_of_value(item)) held.push_back(*id);
  // The line itself appears under its target id in both lists, because renewal has already
  // replaced the source id.
  std::vector<std::int64_t> meant{d.source.view, d.source.sketch_plane, d.target.id};
  std::vector<std::int64_t> renewed{d.target.view, d.target.sketch_plane, d.target.id};
  if (held.size() == 4) {
    std::vector<std::int64_t> rest = held;
    for (std::int64_t id : meant)
      if (const auto at = std::find(rest.begin(), rest.end(), id); at != rest.end()) rest.erase(at);
    if (rest.size() == 1 && rest.front() > 0) {
      meant.push_back(rest.front());
      renewed.push_back(rest.front());
    }
  }
  std::sort(held.begin(), held.end());
  std::sort(meant.begin(), meant.end());
  std::sort(renewed.begin(), renewed.end());
  // Sorting makes the comparison independent of stored order. Once it passes, all the lists have
  // equal length, so the index in the loop below stays in range for the stored items.
  if (held.size() != deleted->items.size() || held != meant)
    return std::unexpected("unexpected detail line deletion parents");
  for (std::size_t i = 0; i < renewed.size(); ++i)
    if (auto w = replace_element_id_in_value(deleted->items[i], renewed[i]); !w)
      return std::unexpected(w.error());
  if (auto w = replace_reference(root.fields, "m_ownerViewId", d.source.view, d.target.view); !w)
    return std::unexpected(w.error());
  if (auto w = write_box_value(rec.objects[*box].object.field("m_minmax"), d.box); !w)
    return std::unexpected(w.error());
  // The numbers are the positions of the objects changed here: the root, the parents object and
  // the box.
  return std::vector<std::uint64_t>{0, *parents, *box};
}

// Edits the kind 1 record, which holds the curve. The scan's own test finds the line again, and
// plainness is checked anew on the copied record before anything in it is replaced.
NumbersOrRefusal edit_curve(const ClassTable& classes, DecodedRecord& rec, const CopyData& d) {
  const auto found = find_detail_line_curve(classes, rec);
  if (!found) return std::unexpected("detail line has no native GLine");
  if (!is_plain_detail_line(*rec.root(), rec.objects[found->driver].object))
    return std::unexpected("unsupported detail line prototype");
  FieldList& root = rec.objects.front().object.fields;
  if (auto w = replace_reference(root, "m_ownerDBViewId", d.source.view, d.target.view); !w)
    return std::unexpected(w.error());
  if (auto w =
          replace_reference(root, "m_sketchPlaneId", d.source.sketch_plane, d.target.sketch_plane);
      !w)
    return std::unexpected(w.error());
  if (auto w = write_geometry(rec.objects[found->line].object.fields, d.target.start, d.target.end);
      !w)
    return std::unexpected(w.error());
  // The driver is read but not changed here, so its position is not reported.
  return std::vector<std::uint64_t>{0, found->line};
}

// Edits the kind 2 record. Exactly two objects are required, because the line is addressed by the
// fixed position 1 and further geometry would keep the source's shape.
NumbersOrRefusal edit_graphics(const ClassTable& classes, DecodedRecord& rec, const CopyData& d) {
  if (!object_class_is(classes, *rec.root(), "GElement") || rec.objects.size() != 2 ||
      !object_class_is(classes, rec.objects[1].object, "GLine"))
    return std::unexpected("unsupported detail line record");
  Object& root = rec.objects.front().object;
  for (const char* name : {"m_bBox", "m_tightbBox"})
    if (auto w = write_box_value(root.field(name), d.box); !w) return std::unexpected(w.error());
  if (auto w = write_geometry(rec.objects[1].object.fields, d.target.start, d.target.end); !w)
    return std::unexpected(w.error());
  return std::vector<std::uint64_t>{0, 1};
}

// Renews the ids first, since edit_header expects the target id in the deletion list, and then
// merges both sets of changed positions. Renewed {0, 2} and own {0, 1} give {0, 1, 2}, sorted and
// without repeats.
NumbersOrRefusal edit_detail_line_record(const ClassTable& classes, DecodedRecord& rec,
                                         const CopyData& d) {
  if (!rec.root()) return std::unexpected("unsupported detail line record");
  std::vector<std::uint64_t> changed;
  // With equal ids there is nothing to renew, and the record keeps its identity while its
  // references and geometry are edited.
  if (d.source.id != d.target.id) {
    auto renewed = renew_ids_in_copied_objects(classes, rec.objects, d.source.id, d.target.id);
    if (!renewed) return renewed;
    changed = std::move(*renewed);
  }
  // Starts as a refusal, so a kind above 2 is turned down.
  NumbersOrRefusal own = std::unexpected(std::string("unsupported detail line record"));
  if (d.kind == 0) own = edit_header(classes, rec, d);
  if (d.kind == 1) own = edit_curve(classes, rec, d);
  if (d.kind == 2) own = edit_graphics(classes, rec, d);
  if (!own) return own;
  changed.insert(changed.end(), own->begin(), own->end());
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return changed;
}

bool finite_request(const NewDetailLine& line) {
  for (double v : {line.start[0], line.start[1], line.end[0], line.end[1]})
    if (!std::isfinite(v)) return false;
  const double length = std::hypot(line.end[0] - line.start[0], line.end[1] - line.start[1]);
  // Finite coordinates can still overflow when subtracted, as with -1e308 and 1e308, so the length
  // is tested too. A length of exactly 1e-6 is accepted.
  return std::isfinite(length) && length >= 1e-6;
}

bool near(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  // The negated comparison makes a NaN coordinate count as a mismatch.
  for (int i = 0; i < 3; ++i)
    if (!(std::abs(a[i] - b[i]) <= kReadBackFt)) return false;
  return true;
}

}  // namespace

// The view weighs more than the level, as pairs compare their first member first. The strict
// comparison keeps the earlier candidate on a tie. The result points into `candidates`, which must
// outlive it, and is null when there are none.
const NativeDetailLine* pick_detail_line_prototype(std::span<const NativeDetailLine> candidates,
                                                   std::int64_t plan, std::int64_t level) {
  const NativeDetailLine* best = nullptr;
  const auto key = [&](const NativeDetailLine& l) {
    return std::pair{l.view != plan, l.level != level};
  };
  for (const NativeDetailLine& c : candidates)
    if (best == nullptr || key(c) < key(*best)) best = &c;
  return best;
}

// The edit names the source as the element to copy and the target as the new record. The box is
// taken per axis, so ends (3, 4) and (1, 2) give a minimum of (1, 2) and a maximum of (3, 4).
RecordEdit detail_line_record_edit(const NativeDetailLine& source, const NativeDetailLine& target,
                                   std::uint8_t kind) {
  CopyData data{source, target, {}, kind};
  for (int i = 0; i < 3; ++i) {
    data.box.min[i] = std::min(target.start[i], target.end[i]);
    data.box.max[i] = std::max(target.start[i], target.end[i]);
  }
  RecordEdit edit;
  edit.new_record_id = static_cast<std::uint64_t>(target.id);
  edit.label = fmt::format("CurveElem {}", target.id);
  edit.element_id = static_cast<std::uint64_t>(source.id);
  edit.record_kind = kind;
  // The data is captured by value because the edit runs during the commit, after the scan and the
  // candidates it came from are gone.
  edit.edit_fn = [data](const ClassTable& classes, DecodedRecord& rec) {
    return edit_detail_line_record(classes, rec, data);
  };
  return edit;
}

RvtResult<CommitReport> create_native_detail_lines(std::vector<std::uint8_t> bytes,
                                                   std::span<const NewDetailLine> lines) {
  if (lines.empty()) return unchanged_commit(std::move(bytes));
  SharedBytes shared(std::move(bytes));
  std::vector<RecordEdit> edits;
  std::vector<NativeDetailLine> expected;
  {
    // The file and the scan live only in this block, so they are released before the bytes are
    // taken back for the commit.
    auto file = RvtFile::open_shared(shared, kWriterLimits);
    if (!file) return fail(file.error());
    auto info = basic_file_info(*file);
    if (!info) return fail(info.error());
    if (info->version != 2023 && info->version != 2026)
      return fail(refusal(
          fmt::format("native detail line writing is unavailable for Revit {}", info->version)));
    auto scan = scan_native_detail_lines(*file, info->version == 2026);
    if (!scan) return fail(scan.error());
    auto next = next_free_element_id(*file);
    if (!next) return fail(next.error());
    std::vector<NativeDetailLine> candidates;
    for (const NativeDetailLine& l : scan->lines) {
      const auto plane = scan->sketch_planes.find(l.sketch_plane);
      // A candidate's sketch plane must be known and belong to the line's own view. This also
      // guarantees that the elevation lookup for the prototype further down finds its entry.
      if (plane != scan->sketch_planes.end() && scan->plain_lines.contains(l.id) &&
          plane->second.first == l.view)
        candidates.push_back(l);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const NewDetailLine& line = lines[i];
      // Compares against the room left below the maximum before adding, so the sum itself cannot
      // overflow. If the next id is the maximum less 1, indexes 0 and 1 fit and 2 is refused.
      if (static_cast<std::uint64_t>(i) >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - *next))
        return fail(refusal("native element id overflow"));
      const std::int64_t id = *next + static_cast<std::int64_t>(i);
      if (!finite_request(line))
        return fail(refusal("expected finite endpoints of a nonzero detail line"));
      const auto first = scan->first_plans.find(line.level);
      if (first == scan->first_plans.end())
        return fail(refusal(fmt::format("no floor plan on level {}", line.level)));
      const std::int64_t view = first->second;
      // The lookup cannot miss, because first_plans is built from the entries of plans.
      const auto [level, fixed_plane] = scan->plans.at(view);
      const auto plane = scan->sketch_planes.find(fixed_plane);
      if (plane == scan->sketch_planes.end() || plane->second.first != view)
        return fail(
            refusal(fmt::format("no compatible horizontal sketch plane for floor plan {}", view)));
      const NativeDetailLine* prototype = pick_detail_line_prototype(candidates, view, level);
      // No built-in line is shipped: a project without a plain line of its
      // own has nothing this writer may copy.
      if (prototype == nullptr)
        return fail(refusal(fmt::format(
            "no compatible straight native detail line prototype in Revit {}", info->version)));
      // Keeps the prototype's offset from its plane: a prototype at 10.5 over a plane at 10 gives
      // 20.5 over a plane at 20.
      const double height =
          plane->second.second +
          (prototype->start[2] - scan->sketch_planes.at(prototype->sketch_plane).second);
      const NativeDetailLine target{id,
                                    level,
                                    view,
                                    fixed_plane,
                                    {line.start[0], line.start[1], height},
                                    {line.end[0], line.end[1], height}};
      expected.push_back(target);
      // Each line needs its header, curve and graphics records, so two lines make six edits.
      for (std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}})
        edits.push_back(detail_line_record_edit(*prototype, target, kind));
    }
  }
  auto owned = shared.take_or_copy();
  if (!owned) return fail(owned.error());
  auto report = apply_record_edits_with_ids(std::move(*owned), std::move(edits), {});
  // Rejected edits come back inside a successful result, so a caller has to look at `rejected` as
  // well as the error.
  if (!report || !report->rejected.empty()) return report;

  SharedBytes written(std::move(report->bytes));
  {
    auto file = RvtFile::open_shared(written, kWriterLimits);
    if (!file) return fail(file.error());
    // The reader returns lines of first plans only, which is where each target was placed.
    auto back = read_native_detail_lines(*file);
    if (!back) return fail(back.error());
    for (const NativeDetailLine& want : expected) {
      const bool found = std::any_of(back->begin(), back->end(), [&](const NativeDetailLine& l) {
        // Ids and references must match exactly, the ends within the tolerance. Swapped ends fail
        // unless they are that close together.
        return l.id == want.id && l.level == want.level && l.view == want.view &&
               l.sketch_plane == want.sketch_plane && near(l.start, want.start) &&
               near(l.end, want.end);
      });
      if (!found)
        return fail(refusal(
            fmt::format("native detail line {} failed verification after reopening", want.id)));
    }
  }
  auto out = written.take_or_copy();
  if (!out) return fail(out.error());
  // The bytes were moved out for the check, so they are put back before the report is returned.
  report->bytes = std::move(*out);
  return report;
}

}  // namespace quelmar
