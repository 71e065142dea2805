/*
 * Builds the records of a new floor plan from calibrated witness bytes, commits them to the
 * project and proves the result by reading the written file. create_floor_plan_view drives the
 * work: closure_for and floor_plan_name settle the request, next_plan_witness cuts the closure
 * blob into records, and adapt_plan_witness renames and renumbers their sections. A member's
 * position in kClosure ties the steps together, as it gives the element class, the id offset and
 * the directory entry. The element table and plan index read before the commit are kept, because
 * the second reading is compared with them.
 */
#include "quelmar/native_plan_copy/plan_creation.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/base/text_case.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_notes/utf16_text.hpp"
#include "quelmar/native_plan_copy/plan_project_check.hpp"
#include "quelmar/native_plan_copy/view_reference_edits.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/id_renewal.hpp"
#include "quelmar/writeback/new_record.hpp"
#include "quelmar/writeback/prototype_adaptation.hpp"
#include "quelmar/writeback/rename_edit.hpp"

namespace quelmar {
namespace {

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// The closure's elements in the order the witness holds them, each with the
// owner its element-table entry names (an offset from the plan's id; none
// for -1) and whether the entry carries the dependant flag.
struct ClosureMember {
  const char* element_class;
  std::optional<std::int64_t> owner_offset;
  bool flagged;
};
// The index is also the id offset: entry i gets the id base + i, and its witness must carry the
// template's first id + i. Reordering the rows therefore changes ids, class checks and owners
// together. Owner offsets count from the plan, so with base 1200000 the sun settings name 1200000
// as owner and the drawing, at position 6, names 1200006, its own id.
constexpr std::array<ClosureMember, kPlanClosureSize> kClosure{{
    {"DBViewPlan", std::nullopt, false},
    {"ExtentElem", std::nullopt, false},
    {"Viewer", std::nullopt, false},
    {"SunAndShadowSettings", 0, false},
    {"SunAnnotationElem", 0, false},
    {"Viewport", std::nullopt, false},
    {"DBDrawing", 6, false},
    {"SketchGrid", 0, true},
    {"SketchPlane", 0, true},
    {"SketchPlane", std::nullopt, true},
}};

// With this base the tenth id is 2147483646, still below the signed 32-bit limit of 2147483647.
constexpr std::int64_t kLastBase = 2147483637;  // the ten ids stay in 32 bits

// Judges one UTF-16 unit at a time. The halves of a surrogate pair lie far above the control
// ranges and match none of the listed characters, so astral characters pass.
bool forbidden_in_name(char16_t c) {
  constexpr std::u16string_view kForbidden = u":;<>?[]\\`{}|~";
  return c < 32 || (c >= 127 && c <= 159) || kForbidden.find(c) != std::u16string_view::npos;
}

const PlanViewClosure* closure_for(const PlanCalibration& calibration, std::int64_t view_type_id,
                                   std::int64_t level_id) {
  // A calibrated type id of 0 means that no plan type is known, so even a request for type 0 finds
  // nothing. The pointer returned leads into the calibration, which must outlive its use.
  if (calibration.plan_view_type_id == 0 || view_type_id != calibration.plan_view_type_id)
    return nullptr;
  for (const PlanViewClosure& closure : calibration.closures)
    if (closure.level_id == level_id) return &closure;
  return nullptr;
}

// Renders the commit's refusals as [("label", "reason")], with quotes and control characters
// escaped by the debug format; an empty list gives [].
std::string refused_pairs(const std::vector<std::pair<std::string, std::string>>& rejected) {
  std::vector<std::string> pairs;
  for (const auto& [what, why] : rejected) pairs.push_back(fmt::format("({:?}, {:?})", what, why));
  return fmt::format("[{}]", fmt::join(pairs, ", "));
}

}  // namespace

std::optional<std::string> floor_plan_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  const auto units = utf8_to_utf16(trimmed);
  // The length is counted in UTF-16 units, not bytes: 200 Cyrillic letters take 400 bytes in UTF-8
  // but only 200 units. A failed conversion is caught before its units are looked at.
  if (trimmed.empty() || !units || units->size() > 255 ||
      std::any_of(units->begin(), units->end(), forbidden_in_name))
    return std::nullopt;
  return std::string(trimmed);
}

std::expected<std::span<const std::uint8_t>, std::string> next_plan_witness(
    std::span<const std::uint8_t> blob, std::size_t& at) {
  // A position beyond the end is clamped, so it leaves an empty rest and the ordinary refusal
  // instead of an invalid subspan.
  const std::span<const std::uint8_t> rest = blob.subspan(std::min(at, blob.size()));
  const std::uint64_t n = rest.size();
  if (n < 4) return std::unexpected(std::string("incomplete floor plan witness"));
  // The lengths are widened to 64 bits, so the sums below cannot wrap whatever three 32-bit values
  // the blob holds.
  const std::uint64_t first = load_u32le(rest.data());
  // The 8 covers the first two length fields: the second can be read only if the first section and
  // both fields fit. The 12 further down does the same for all three.
  if (first + 8 > n) return std::unexpected(std::string("incomplete floor plan witness"));
  const std::uint64_t second = load_u32le(rest.data() + 4 + first);
  if (first + second + 12 > n) return std::unexpected(std::string("incomplete floor plan witness"));
  const std::uint64_t third = load_u32le(rest.data() + 8 + first + second);
  const std::uint64_t size = first + second + third + 12;
  if (size > n) return std::unexpected(std::string("truncated plan witness"));
  // Moved only once the whole record is known to fit; a refusal leaves the caller's position where
  // it was.
  at += size;
  return rest.first(size);
}

// Works on the decoded section in place and returns the indices of the objects it changed, sorted
// and without repeats. A refusal can come after the name or some ids were already replaced, so a
// refused section must not be used further.
NumbersOrRefusal adapt_plan_witness(const ClassTable& classes, DecodedRecord& section,
                                    const PlanWitnessSection& state) {
  if (section.objects.empty())
    return std::unexpected(std::string("missing floor plan closure object"));
  const char* expected = nullptr;
  switch (state.kind) {
    case 0: expected = "ElementHeader"; break;
    // Only the element section has a class of its own per position; headers and graphics share one
    // class across the closure. The position must be below kPlanClosureSize, as it indexes the
    // array unchecked.
    case 1: expected = kClosure[state.position].element_class; break;
    case 2: expected = "SerializedDummy"; break;
    default: return std::unexpected(std::string("unexpected floor plan record type"));
  }
  Object& root = section.objects.front().object;
  if (!object_class_is(classes, root, expected))
    return std::unexpected(
        fmt::format("unexpected class for floor plan closure record {}", state.position));
  std::vector<std::uint64_t> changed;
  if (state.kind == 1) {
    const auto id = field_element_id(root, "m_id");
    // Ties the witness to its place in the blob: a record out of order would otherwise be filed
    // under a neighbour's new id.
    if (!id || *id != state.template_first_id + static_cast<std::int64_t>(state.position))
      return std::unexpected(std::string("unexpected calibrated plan member ID"));
    if (state.position == 0) {
      ArchiveValue* name = root.field("m_viewName");
      if (!name || !name->is<av::Str>())
        return std::unexpected(std::string("missing calibrated floor plan name"));
      *name = av::Str{state.name};
      // 0 is the index of the root object, reported even if no id has to be renewed.
      changed.push_back(0);
    }
  }
  // With equal first ids the witness already carries the right numbers, and only the name can
  // differ.
  if (state.base != state.template_first_id) {
    // Highest first: the new ids lie at or above the template's, so an id
    // renewed is never one still to be renewed, even where the ranges meet.
    for (std::int64_t n = static_cast<std::int64_t>(kPlanClosureSize); n >= 1; --n) {
      // With template 1098317 and base 1098318, n = 10 turns 1098326 into 1098327, then n = 9
      // turns 1098325 into 1098326. Going upwards, 1098317 would become 1098318 and be picked up
      // again by the next round, until all ten ids had run together.
      auto renewed = renew_ids_in_copied_objects(
          classes, section.objects, state.template_first_id - 1 + n, state.base + n - 1);
      if (!renewed) return std::unexpected(std::move(renewed.error()));
      changed.insert(changed.end(), renewed->begin(), renewed->end());
    }
  }
  std::sort(changed.begin(), changed.end());
  // One object can be reported by several rounds, as the plan's root is when it holds its own id
  // and those of its dependants.
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  return changed;
}

RvtResult<NewFloorPlan> create_floor_plan_view(std::vector<std::uint8_t> bytes,
                                               std::int64_t view_type_id, std::int64_t level_id,
                                               std::string_view name,
                                               const PlanCalibration& calibration) {
  const PlanViewClosure* closure = closure_for(calibration, view_type_id, level_id);
  if (!closure)
    return fail(refusal("Этот уровень и тип плана не поддерживаются для создания вида."));
  const auto trimmed = floor_plan_name(name);
  if (!trimmed) return fail(refusal("Укажите допустимое название плана этажа."));
  // The view id stays 0 until the base is known. Both the check after the write and the returned
  // plan start from this value.
  const PlanViewData wanted{*trimmed, 0, view_type_id, level_id, 100};

  SharedBytes shared(std::move(bytes));
  std::vector<std::uint8_t> table_before;
  std::set<std::int64_t> ids_before;
  PlanViewIndex index_before;
  std::int64_t base = 0;
  std::string label;
  CommitRequest request;
  {
    // The reader lives only in this block, so that its hold on the shared bytes has ended when
    // try_take asks for them back. What the later proof needs is copied out first.
    auto file = RvtFile::open_shared(shared, ReadLimits{});
    if (!file) return fail(file.error());
    auto classes = require_native_plan_project(*file, calibration);
    if (!classes) return fail(classes.error());
    auto table = read_element_table(*file);
    if (!table) return fail(table.error());
    if (!find_element_table_trailer(table->data))
      return fail(refusal("Неизвестный каталог элементов проекта."));
    table_before = table->data;
    ids_before.insert(table->ids.begin(), table->ids.end());
    auto index = build_plan_view_index(*file, **classes, calibration);
    if (!index) return fail(index.error());
    const auto source = index->find(closure->source_view_id);
    if (source == index->end() || !source->second.plan || source->second.plan->level_id != level_id)
      return fail(refusal("В проекте отсутствует совместимый исходный вид этого уровня."));
    // The stored names are trimmed and folded like the new one, so " level 1 " blocks "Level 1".
    // The loop covers the whole index, not just views that have a plan.
    const std::string folded = lower_case_utf8(*trimmed);
    for (const auto& [id, view] : *index)
      if (lower_case_utf8(trim_white_space(view.name)) == folded)
        return fail(refusal("Название плана уже используется в проекте."));
    index_before = std::move(*index);
    auto next = next_free_element_id(*table);
    if (!next) return fail(next.error());
    base = *next;
    // The lower bound is what makes the highest-first renewal in adapt_plan_witness valid: it
    // relies on no new id lying below the template's first.
    if (calibration.template_first_id <= 0 || base < calibration.template_first_id ||
        base > kLastBase)
      return fail(refusal("Невозможно выделить идентификаторы нового плана."));
    label = fmt::format("create native floor plan {}", base);

    std::size_t at = 0;
    const std::span<const std::uint8_t> blob = closure->witness_records;
    for (std::size_t i = 0; i < kPlanClosureSize; ++i) {
      auto witness = next_plan_witness(blob, at);
      if (!witness) return fail(refusal(std::move(witness.error())));
      std::vector<RecordEdit> adapters;
      for (std::uint8_t kind = 0; kind < 3; ++kind) {
        RecordEdit adapter;
        adapter.label = label;
        // The adapter addresses the witness by its template id, the one still in the bytes; the
        // new id first appears as the target of add_new_record.
        adapter.element_id = static_cast<std::uint64_t>(calibration.template_first_id) + i;
        adapter.record_kind = kind;
        adapter.edit_fn =
            [state = PlanWitnessSection{*trimmed, i, base, calibration.template_first_id, kind}](
                const ClassTable& table, DecodedRecord& section) {
              return adapt_plan_witness(table, section, state);
            };
        adapters.push_back(std::move(adapter));
      }
      auto adapted = adapt_prototype_to_schema(**classes, *witness, adapters);
      if (!adapted) return fail(adapted.error());
      const auto id = base + static_cast<std::int64_t>(i);
      // Written after the source plan's records, whose entry the new one
      // starts from.
      for (std::uint8_t kind = 0; kind < 3; ++kind)
        add_new_record(request, static_cast<std::uint64_t>(id), kind,
                       static_cast<std::uint64_t>(closure->source_view_id), label,
                       std::move((*adapted)[kind]));
      const ClosureMember& member = kClosure[i];
      // -1 stands for no owner. The cast cannot lose anything, because base is at most kLastBase
      // and the offsets stay below ten.
      request.directory_ids[id] = DirectorySlot{
          member.owner_offset ? static_cast<std::int32_t>(base + *member.owner_offset) : -1,
          member.flagged};
    }
    // A blob that is too short was refused inside the loop; this catches one that goes on after
    // the tenth record.
    if (at != blob.size())
      return fail(refusal("unexpected trailing data in the calibrated view closure"));
    // A template that registers its plans in the view reference table has
    // the copy registered as well; one whose table lists none leaves it so.
    if (calibration.view_references.table_id != 0)
      for (RecordEdit& edit : view_reference_edits(
               calibration.view_references,
               {closure->source_view_id, closure->reference_viewer_id, base}, label))
        request.edits.push_back(std::move(edit));
  }
  auto taken = shared.try_take();
  if (!taken) return fail(refusal("project bytes still in use"));
  auto report = commit_record_edits(std::move(*taken), std::move(request));
  if (!report) return fail(report.error());
  // All records and edits carry the same label, and success means that the report lists it exactly
  // once with nothing refused.
  if (report->applied != std::vector<std::string>{label} || !report->rejected.empty())
    return fail(
        refusal(fmt::format("Не удалось создать план этажа: {}", refused_pairs(report->rejected))));

  // The written file again: ten new entries, the new plan unplaced, every
  // other view as it was.
  const auto unproved = [] {
    return fail(refusal("Не удалось проверить новый неразмещённый план и его зависимости."));
  };
  SharedBytes written(std::move(report->bytes));
  {
    auto file = RvtFile::open_shared(written, ReadLimits{});
    if (!file) return fail(file.error());
    auto table = read_element_table(*file);
    if (!table) return fail(table.error());
    if (!find_element_table_trailer(table->data))
      return fail(refusal("Не найден обновлённый каталог элементов."));
    auto classes = class_table(*file);
    if (!classes) return fail(classes.error());
    auto index = build_plan_view_index(*file, **classes, calibration);
    if (!index) return fail(index.error());
    if (!element_table_only_appended(table_before, table->data)) return unproved();
    // The ids that are new in the table must be exactly base to base + 9: one more or one fewer
    // fails the proof.
    std::set<std::int64_t> added;
    for (const std::int64_t id : table->ids)
      if (!ids_before.contains(id)) added.insert(id);
    std::set<std::int64_t> requested;
    for (std::size_t i = 0; i < kPlanClosureSize; ++i)
      requested.insert(base + static_cast<std::int64_t>(i));
    if (added != requested) return unproved();
    const auto plan = index->find(base);
    PlanViewData made = wanted;
    made.view_id = base;
    // A viewport of -1 marks a plan on no sheet; a missing value is not accepted in its place.
    if (plan == index->end() || plan->second.sheet_viewport != std::optional<std::int64_t>{-1} ||
        plan->second.plan != made)
      return unproved();
    // With the new plan taken out, the rest must equal the index from before the write, so a
    // change to another indexed view is caught here.
    index->erase(plan);
    if (*index != index_before) return unproved();
  }
  auto out = written.try_take();
  if (!out) return fail(refusal("project bytes still in use"));
  PlanViewData made = wanted;
  made.view_id = base;
  return NewFloorPlan{std::move(*out), std::move(made)};
}

}  // namespace quelmar
