/*
 * Checks a project against a calibration and reduces its views to the facts the plan writers need.
 * One function accepts the file by version, checksum blocks and schema checksum, and returns a
 * class table of the kind the index builder takes. The builder has read_plan_copy_views go through
 * the file and judges the roots it is handed with two tests: whether the plan can serve as a copy
 * source and, only if so, whether its related elements sit at fixed distances from its own id.
 * Dependencies left unmatched or an absent reference view refuse the whole index.
 */
#include "quelmar/native_plan_copy/plan_project_check.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

constexpr const char* kProjectRefusal =
    "Операция с нативным планом требует совместимого проекта RVT 2023.";
// The tenth id of a closure is the base plus 9, and 2147483638 + 9 = 2147483647, the largest
// signed 32-bit value.
constexpr std::int64_t kLastPlanBase = 2147483638;  // the closure's ids stay in 32 bits

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// A field that is absent or does not read as an element id counts as a mismatch, so the rules
// built on this turn such a root down.
bool id_is(const Object& root, std::string_view field, std::int64_t want) {
  const auto id = field_element_id(root, field);
  return id && *id == want;
}

// The kind of the value counts as well as its number: a scale held as F32 does not equal
// av::F64{0.01}.
bool value_is(const Object& root, std::string_view field, const ArchiveValue& want) {
  const ArchiveValue* value = root.field(field);
  return value && value->eq(want);
}

}  // namespace

RvtResult<std::shared_ptr<const ClassTable>> require_native_plan_project(
    const RvtFile& file, const PlanCalibration& calibration) {
  auto info = basic_file_info(file);
  if (!info) return fail(info.error());
  // The presence of schema_check has to be settled here, because the CRC comparison below
  // dereferences it.
  if (info->version != 2023 || !calibration.schema_check) return fail(refusal(kProjectRefusal));
  auto framed = file.checksum_blocks();
  if (!framed) return fail(framed.error());
  if (!*framed) return fail(refusal(kProjectRefusal));
  auto formats = file.read_payload("Formats/Latest");
  if (!formats) return fail(formats.error());
  if (formats->empty() || crc32(*formats) != *calibration.schema_check)
    return fail(refusal(kProjectRefusal));
  return class_table(file);
}

std::optional<PlanViewData> read_plan_data(const Object& root, std::int64_t view_id,
                                           std::string_view name, std::int64_t view_type_id) {
  for (const char* field : {"m_primaryViewId", "m_ownerDBViewId", "m_unplacedOwnerId", "m_famId"})
    if (!id_is(root, field, -1)) return std::nullopt;
  if (!value_is(root, "m_isTemplate", av::Bool{false}) ||
      !value_is(root, "m_moribund", av::Bool{false}) ||
      !value_is(root, "m_planViewType", av::Int{1}) || !value_is(root, "m_scale", av::F64{0.01}) ||
      !id_is(root, "m_dbViewTypeId", view_type_id))
    return std::nullopt;
  // The 100 in the result can be a constant because a root whose scale is not exactly 0.01 has
  // already been turned away.
  const auto level = field_element_id(root, "m_genElemId");
  if (!level) return std::nullopt;
  return PlanViewData{std::string(name), view_id, view_type_id, *level, 100};
}

std::optional<std::int64_t> independent_new_plan_viewer(const Object& root, std::int64_t view_id,
                                                        std::int64_t first_id) {
  // The range test comes before the sums below, so adding up to 8 to view_id cannot overflow.
  if (first_id <= 0 || view_id < first_id || view_id > kLastPlanBase) return std::nullopt;
  // A plan with id 1200000 must name 1200001, 1200002, 1200006 and 1200008 here, and its viewer is
  // then 1200002; one field pointing elsewhere is enough to reject it.
  if (!id_is(root, "m_extentElemId", view_id + 1) || !id_is(root, "m_viewerId", view_id + 2) ||
      !id_is(root, "m_dbDrawingId", view_id + 6) ||
      !id_is(root, "m_fixedSketchPlaneId", view_id + 8))
    return std::nullopt;
  return view_id + 2;
}

RvtResult<PlanViewIndex> build_plan_view_index(const RvtFile& file, const ClassTable& classes,
                                               const PlanCalibration& calibration) {
  const std::unordered_set<std::int64_t> skip;
  // A working copy that the read receives through the context; whatever it still holds afterwards
  // is reported as missing.
  std::unordered_map<std::int64_t, std::uint32_t> expected(calibration.dependencies.begin(),
                                                           calibration.dependencies.end());
  std::map<std::int64_t, std::int64_t> viewers;  // independent new plans only
  ExistingViews views;
  PlanCopyContext context{
      classes,
      skip,
      expected,
      classes.tag_of("DBViewPlan"),
      [&](const Object& root, std::int64_t id,
          std::string_view name) -> std::optional<PlanViewData> {
        // The viewer is noted on the side while the root is at hand, since the plan data returned
        // is built without it.
        auto plan = read_plan_data(root, id, name, calibration.plan_view_type_id);
        if (plan)
          if (const auto viewer =
                  independent_new_plan_viewer(root, id, calibration.template_first_id))
            viewers[id] = *viewer;
        return plan;
      },
      views,
      {},
      nullptr,
      {},
  };
  if (auto read = read_plan_copy_views(file, context); !read) return fail(read.error());
  if (!expected.empty()) {
    std::vector<std::int64_t> missing;
    // A hash map has no dependable order, so the ids are sorted to give the same message for the
    // same project.
    for (const auto& [id, check] : expected) missing.push_back(id);
    std::sort(missing.begin(), missing.end());
    return fail(refusal(fmt::format("В проекте отсутствуют зависимости плана этажа [{}].",
                                    fmt::join(missing, ", "))));
  }
  // An id left at 0 names no view: a table calibrated without the view
  // reference table asks for neither.
  const ViewReferenceCalibration& references = calibration.view_references;
  for (const std::int64_t view : {references.reference_view_id, references.reference_sheet_id})
    if (view != 0 && !views.contains(view))
      return fail(refusal("В проекте отсутствуют исходные зависимости плана этажа."));
  PlanViewIndex index;
  for (auto& [id, view] : views) {
    ViewSummary summary;
    summary.sheet_viewport = view.sheet_viewport_id;
    // This looks at view.plan and so must stay ahead of the move that empties the view into the
    // summary.
    if (const auto viewer = viewers.find(id); viewer != viewers.end() && view.plan) {
      summary.independent_new_plan = true;
      summary.viewer_id = viewer->second;
    }
    summary.name = std::move(view.name);
    summary.plan = std::move(view.plan);
    index.emplace(id, std::move(summary));
  }
  return index;
}

}  // namespace quelmar
