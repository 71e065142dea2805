/*
 * Decides whether a project can take a new sheet, and with which title block and floor plans. The
 * schema is checked first, then the calibration's sets are tried in order, and the first whose
 * required records match by CRC-32 has its plans collected by a second scan over the partitions.
 * Each step is also callable alone and keeps no state between calls, so a caller that skips the
 * schema check gets no such check from the record scans.
 */
#include "quelmar/native_sheets/sheet_title_block.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

constexpr const char* kSchemaRefusal = "Создание листа требует совместимой схемы RVT 2023.";
constexpr const char* kResourcesMissing =
    "Основная надпись и связанные ресурсы проверенного образца листа в проекте отсутствуют.";
constexpr const char* kNoTitleBlock =
    "В проекте нет поддерживаемой основной надписи и связанных ресурсов листа.";

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// An absent field matches nothing, not even a wanted value of -1.
bool id_is(const Object& o, std::string_view name, std::int64_t wanted) {
  return field_element_id(o, name) == wanted;
}

bool false_flag(const Object& o, std::string_view name) { return bool_field(o, name) == false; }

}  // namespace

RvtResult<void> require_native_sheet_schema(const RvtFile& file,
                                            const SheetCalibration& calibration) {
  auto info = basic_file_info(file);
  if (!info) return fail(info.error());
  // A calibration without a check value refuses every file here, so the dereference further down
  // always has a value.
  if (info->version != 2023 || !calibration.schema_check) return fail(refusal(kSchemaRefusal));
  auto framed = file.checksum_blocks();
  if (!framed) return fail(framed.error());
  if (!*framed) return fail(refusal(kSchemaRefusal));
  auto formats = file.read_payload("Formats/Latest");
  if (!formats) return fail(formats.error());
  // An empty payload is refused whatever the check value is.
  if (formats->empty() || crc32(*formats) != *calibration.schema_check)
    return fail(refusal(kSchemaRefusal));
  return {};
}

RvtResult<void> verify_sheet_prototype_resources(
    const RvtFile& file, std::span<const std::pair<std::int64_t, std::uint32_t>> required) {
  // Holds the ids still to be found. With 10 and 20 required, a match on 10 leaves 20, the search
  // goes on to the next stream, and 20 left over after the last stream means a missing resource.
  std::map<std::int64_t, std::uint32_t> wanted(required.begin(), required.end());
  if (wanted.empty()) return {};
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const unsigned width = element_id_width(**table);
  std::optional<std::int64_t> differs;
  for (const std::string& stream : partition_stream_names(file)) {
    ScanOptions options;
    options.frame_kind = kElementFrameKind;
    // A frame that cannot be read has to end the check with its own error, or a record inside it
    // would be reported as missing.
    options.unreadable = UnreadableFrame::Fail;
    auto outcome = scan_partitions_with<Found>(
        file, stream, width,
        [&](const RunView& run) {
          for (const RecordSpan& span : batch_records(run, width)) {
            const auto it = wanted.find(span_element_id(span));
            if (it == wanted.end()) continue;
            const std::uint32_t check = it->second;
            // Erased before the comparison, so only the first copy met of an element is judged and
            // later copies of the same id are passed over.
            wanted.erase(it);
            if (crc32(span_body(run.bytes, span)) != check) {
              differs = span_element_id(span);
              return CollectOutcome::found(Found{});
            }
          }
          return CollectOutcome::not_found();
        },
        options);
    if (outcome.is_error()) return fail(outcome.error());
    if (differs)
      return fail(refusal(
          fmt::format("Запись проекта {} отличается от проверенного образца листа.", *differs)));
    // Looked at between streams only: a stream is scanned to its end even after its last wanted
    // record, but the streams after it are not opened.
    if (wanted.empty()) return {};
  }
  return fail(refusal(kResourcesMissing));
}

bool plan_matches_viewport_prototype(const Object& plan, const PlanViewportPrototype& prototype) {
  if (!id_is(plan, "m_dbViewTypeId", prototype.view_type_id) ||
      !id_is(plan, "m_genElemId", prototype.level_id))
    return false;
  // These references must be present and hold -1; a plan lacking one of the fields is turned down
  // as well.
  for (const std::string_view name : {"m_famId", "m_ownerDBViewId", "m_unplacedOwnerId",
                                      "m_primaryViewId", "m_sheetViewportElemId"})
    if (!id_is(plan, name, -1)) return false;
  if (!false_flag(plan, "m_isTemplate") || !false_flag(plan, "m_moribund")) return false;
  const ArchiveValue* scale = plan.field("m_scale");
  const auto* value = scale ? scale->get_if<av::F64>() : nullptr;
  // The comparison is exact, with no tolerance: a stored 100.0 matches a prototype of 100.0 and
  // 100.5 does not. A scale held as another value type is no match.
  return value != nullptr && value->value == prototype.scale;
}

RvtResult<std::vector<FloorPlanCandidate>> find_unplaced_floor_plans(
    const RvtFile& file, std::span<const PlanViewportPrototype> prototypes) {
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const ClassTable& classes = **table;
  const auto tag = classes.tag_of("DBViewPlan");
  if (!tag) return fail(refusal("Нет класса планов этажей."));
  // Keyed by view id, which gives one candidate per plan and the ascending order of the result.
  std::map<std::int64_t, FloorPlanCandidate> found;
  const unsigned width = element_id_width(classes);
  auto outcome = scan_every_partition<Found>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          // The class is compared before decoding, so records of other classes cost no decode.
          if (span_class_of(classes, run.bytes, span) != tag) continue;
          const DecodedRecord record = decode_span_root(classes, run.bytes, span);
          const Object* root = record.root();
          if (root == nullptr) continue;
          // The order of the prototypes matters: when several fit a plan, the earliest is the one
          // stored with it.
          const auto prototype = std::find_if(prototypes.begin(), prototypes.end(),
                                              [&](const PlanViewportPrototype& p) {
                                                return plan_matches_viewport_prototype(*root, p);
                                              });
          if (prototype == prototypes.end()) continue;
          const std::int64_t id = span_element_id(span);
          const std::string* name = text_field(*root, "m_viewName");
          const auto viewer = field_element_id(*root, "m_viewerId");
          const auto level = field_element_id(*root, "m_genElemId");
          // A matching plan is still left out, without an error, if its own id disagrees with the
          // id of its record, its name is empty or its viewer id is below 1.
          if (field_element_id(*root, "m_id") != id || name == nullptr || name->empty() ||
              !viewer || *viewer < 1 || !level)
            continue;
          found.insert_or_assign(id, FloorPlanCandidate{*name, id, *level, *prototype, *viewer});
        }
        // Never reports a find, so the scan goes through all partitions instead of stopping at the
        // first plan.
        return CollectOutcome::not_found();
      },
      true);
  if (outcome.is_error()) return fail(outcome.error());
  std::vector<FloorPlanCandidate> out;
  for (auto& [id, plan] : found) out.push_back(std::move(plan));
  return out;
}

RvtResult<SheetTitleBlockOffer> find_sheet_title_block(const RvtFile& file,
                                                       const SheetCalibration& calibration) {
  if (auto schema = require_native_sheet_schema(file, calibration); !schema)
    return fail(schema.error());
  for (const SheetPrototypeSet& set : calibration.sets) {
    // A set whose resources differ is not offered; which record differs is
    // told when that set is asked for by name.
    if (!verify_sheet_prototype_resources(file, set.required_records)) continue;
    auto plans = find_unplaced_floor_plans(file, set.plan_viewports);
    // The set is settled by now: a failure to read its plans ends the search rather than moving on
    // to the next set, while an empty plan list still makes an offer.
    if (!plans) return fail(plans.error());
    SheetTitleBlockOffer offer{set.title_block_type_id, {}};
    // The offer carries just name, view and level; the matched prototype and viewer id stay
    // behind.
    for (FloorPlanCandidate& plan : *plans)
      offer.plans.push_back({std::move(plan.name), plan.view_id, plan.level_id});
    return offer;
  }
  // Also reached when the calibration has a check value but no sets.
  return fail(refusal(kNoTitleBlock));
}

}  // namespace quelmar
