/*
 * Gathers the raw body of every record in a project, then turns one floor plan that fits the
 * closure layout into a PlanCalibration. Data passes through two stages: a scan fills maps keyed
 * by element id, and the plans found are then tried against those maps in turn. Raw bytes go into
 * the closure and the check values, while decoded records serve to read a plan's fields, its
 * reference pair and the ids it refers to.
 */
#include "quelmar/native_plan_copy/plan_calibration_lift.hpp"

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_plan_copy/plan_creation.hpp"
#include "quelmar/native_plan_copy/plan_project_check.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/element_references.hpp"

namespace quelmar {
namespace {

// The position is the offset from the plan's id. For a plan with id 312, element 314 must be the
// Viewer, and 320 and 321 the two SketchPlanes.
constexpr std::array<const char*, kPlanClosureSize> kClosureClasses = {
    "DBViewPlan", "ExtentElem", "Viewer",     "SunAndShadowSettings", "SunAnnotationElem",
    "Viewport",   "DBDrawing",  "SketchGrid", "SketchPlane",          "SketchPlane"};
// The lift writes each member's sections in this order, so reordering the kinds would change the
// layout of witness_records.
constexpr std::array<std::uint32_t, 3> kKinds = {kPlainFrameKind, kElementFrameKind,
                                                 kGraphicsFrameKind};

using Bodies = std::map<std::pair<std::int64_t, std::uint32_t>, std::vector<std::uint8_t>>;

// A plan's pair in a view reference table: (view, viewer, sheet).
struct ReferencePair {
  std::int64_t table = 0;
  std::array<std::int64_t, 3> refs{};
};

// Turns the tables' lists around into a map from plan id to its pair. A plan listed more than once
// keeps the last pair met, and tables are walked by ascending id, so the table with the highest id
// wins.
std::map<std::int64_t, ReferencePair> reference_pairs(
    const std::map<std::int64_t, DecodedRecord>& tables) {
  std::map<std::int64_t, ReferencePair> out;
  for (const auto& [table, record] : tables) {
    const ArchiveValue* pairs = record.root() ? record.root()->field("m_referencingPair") : nullptr;
    const auto* list = pairs ? pairs->get_if<av::List>() : nullptr;
    if (!list) continue;
    for (const ArchiveValue& item : list->items) {
      const Object* pair = item.get_if<av::Obj>();
      const ArchiveValue* first = pair ? pair->field("first") : nullptr;
      const ArchiveValue* second = pair ? pair->field("second") : nullptr;
      const Object* refs = second ? second->get_if<av::Obj>() : nullptr;
      const auto plan = first ? element_id_of_value(*first) : std::nullopt;
      if (!plan || !refs) continue;
      // An id that can't be read becomes 0 instead of dropping the pair, so the plan still counts
      // as registered.
      out[*plan] = {table,
                    {field_element_id(*refs, "m_refViewId").value_or(0),
                     field_element_id(*refs, "m_refViewerId").value_or(0),
                     field_element_id(*refs, "m_refSheetId").value_or(0)}};
    }
  }
  return out;
}

}  // namespace

// The scan has to end before any plan is tried, because a plan's neighbours and the elements it
// refers to may be met after the plan itself.
RvtResult<PlanCalibration> lift_plan_calibration(const RvtFile& file) {
  // The plan writers take Revit 2023 projects with checksum blocks alone.
  auto info = basic_file_info(file);
  if (!info) return fail(info.error());
  auto framed = file.checksum_blocks();
  if (!framed) return fail(framed.error());
  if (info->version != 2023 || !*framed)
    return fail(RvtError::malformed(
        "the calibration source is not a Revit 2023 project with checksum blocks"));
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const ClassTable& classes = **table;
  auto elements = shared_element_table(file);
  if (!elements) return fail(elements.error());
  auto formats = file.read_payload("Formats/Latest");
  if (!formats) return fail(formats.error());
  const unsigned width = element_id_width(classes);

  // Every record body by (id, frame kind), the plans and the view reference
  // tables decoded, in one pass per frame kind.
  Bodies bodies;
  std::map<std::int64_t, std::string> class_of;
  std::map<std::int64_t, DecodedRecord> plans, tables;
  const auto plan_tag = classes.tag_of("DBViewPlan");
  const auto table_tag = classes.tag_of("ViewReferencing");
  for (const std::uint32_t kind : kKinds) {
    auto scan = scan_every_partition<Found>(
        file, width, kind,
        [&](const RunView& run) {
          for (const RecordSpan& span : batch_records(run, width)) {
            const std::int64_t id = span_element_id(span);
            const auto body = span_body(run.bytes, span);
            // The bytes are copied because they are needed after the scan. An id met again in the
            // same kind replaces the earlier body.
            bodies[{id, kind}].assign(body.begin(), body.end());
            if (kind != kElementFrameKind) continue;
            const auto tag = span_class_of(classes, run.bytes, span);
            if (const std::string* name = tag ? class_name_of(classes, *tag) : nullptr)
              class_of[id] = *name;
            // Two empty optionals compare equal, so without the leading test a record with no
            // class would pass as a plan whenever plan_tag is empty too.
            if (tag && tag == plan_tag)
              plans.insert_or_assign(id, decode_span(classes, run.bytes, span));
            if (tag && tag == table_tag)
              tables.insert_or_assign(id, decode_span(classes, run.bytes, span));
          }
          // No find is ever reported, so the scan isn't cut short. Only an error outcome counts as
          // failure below.
          return CollectOutcome::not_found();
        },
        true);
    if (scan.is_error()) return fail(scan.error());
  }
  const auto registered = reference_pairs(tables);
  const std::set<std::uint64_t> listed((*elements)->ids.begin(), (*elements)->ids.end());

  // The map is ordered, so the fitting plan with the lowest id is lifted; one that fails a test is
  // passed over.
  for (const auto& [id, plan] : plans) {
    bool fits = true;
    for (std::size_t i = 0; i < kPlanClosureSize && fits; ++i) {
      const std::int64_t member = id + static_cast<std::int64_t>(i);
      const auto at = class_of.find(member);
      fits = at != class_of.end() && at->second == kClosureClasses[i];
      for (const std::uint32_t kind : kKinds) fits = fits && bodies.contains({member, kind});
    }
    const Object* root = plan.root();
    const std::string* name = root ? text_field(*root, "m_viewName") : nullptr;
    const auto type = root ? field_element_id(*root, "m_dbViewTypeId") : std::nullopt;
    if (!fits || !name || !type) continue;
    const auto data = read_plan_data(*root, id, *name, *type);
    if (!data) continue;

    PlanCalibration c;
    c.schema_check = crc32(*formats);
    c.plan_view_type_id = *type;
    c.template_first_id = id;
    const auto pair = registered.find(id);
    // The pair is split: its view and sheet go here, its viewer into the closure. For an
    // unregistered plan all of these stay 0.
    if (pair != registered.end())
      c.view_references = {pair->second.table, pair->second.refs[0], pair->second.refs[2]};
    PlanViewClosure closure{
        data->level_id, id, pair == registered.end() ? 0 : pair->second.refs[1], {}};
    // Every element the closure's records refer to outside the closure
    // must stay as the source holds it.
    std::set<std::int64_t> referenced;
    for (std::size_t i = 0; i < kPlanClosureSize; ++i) {
      const std::int64_t member = id + static_cast<std::int64_t>(i);
      for (const std::uint32_t kind : kKinds) {
        // The lookup can't miss, since the fit test required all three kinds for every member.
        const auto& body = bodies.at({member, kind});
        // The length is stored low byte first: a body of 300 bytes gets the prefix 2C 01 00 00.
        for (int k = 0; k < 4; ++k)
          closure.witness_records.push_back(static_cast<std::uint8_t>(body.size() >> (8 * k)));
        closure.witness_records.insert(closure.witness_records.end(), body.begin(), body.end());
        // Graphics parts are stored but not searched for references. A body under two bytes can't
        // supply the 16-bit value read below.
        if (kind == kGraphicsFrameKind || body.size() < 2) continue;
        static const OverrideLengths kNoOverrides;
        const DecodedRecord record =
            decode_record(classes, kNoOverrides, body, 2, load_u16le(body.data()), 2);
        for (const std::uint64_t other : referenced_element_ids(classes, record, listed)) {
          const auto other_id = static_cast<std::int64_t>(other);
          // For a plan with id 312, ids 312 to 321 belong to the closure, while 311 and 322 are
          // outside it.
          if (other_id < id || other_id >= id + static_cast<std::int64_t>(kPlanClosureSize))
            referenced.insert(other_id);
        }
      }
    }
    // The set gives each id once, in ascending order. An id with no element body has nothing to
    // checksum and is left out.
    for (const std::int64_t other : referenced)
      if (const auto at = bodies.find({other, kElementFrameKind}); at != bodies.end())
        c.dependencies.push_back({other, crc32(at->second)});
    c.closures.push_back(std::move(closure));
    return c;
  }
  return fail(RvtError::malformed("no floor plan of the source is laid out as a plan closure"));
}

}  // namespace quelmar
