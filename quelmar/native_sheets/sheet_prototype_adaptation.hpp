#pragma once

// The edits that make a new sheet out of a calibrated prototype set: each
// prototype section adapted on its way into the project's schema (the
// sheet's texts, the template ids renewed as the new ones, a copied
// viewport pointed at the chosen plan and wired into the sheet's drawing
// and dependency lists), the two edits that tell the chosen plan its new
// viewport and sheet, and the element relationship lists both sides share.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/native_sheets/sheet_calibration.hpp"
#include "quelmar/native_sheets/sheet_title_block.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

struct NativeSheetRequest {
  bool place_plan = false;
  std::int64_t plan_view_id = 0;  // read only when a plan is placed
  std::string number, name, drawn_by;
  std::int64_t title_block_type_id = 0;
};

// What every closure of one creation reads.
struct SheetCreationContext {
  NativeSheetRequest request;
  std::optional<FloorPlanCandidate> candidate;  // present when a plan is placed
  SheetPrototypeSet set;
  std::int64_t first_id = 0;  // the new sheet; record i becomes first_id + i

  std::int64_t placed_viewport_id() const {
    return first_id + static_cast<std::int64_t>(set.record_count);
  }
};

// The `ElementParents` object's fields of a header part: "unexpected native
// header layout" unless it holds exactly two objects, "missing native
// parent record" unless the second is an `ElementParents`.
std::expected<FieldList*, std::string> element_parents_of_header(const ClassTable& classes,
                                                                 ArenaVector<ObjectEntry>& objects);

// The last field of that name when it is a list of element ids; "invalid
// native id list {name}" otherwise.
std::expected<av::List*, std::string> native_id_list_field(FieldList& fields,
                                                           std::string_view name);

// A copy of the first entry of `m_deletion`, the shape new entries take:
// "missing native parent exemplar" for an empty list.
std::expected<ArchiveValue, std::string> relationship_exemplar(FieldList& parents);

// `id` added to an id list as a copy of `exemplar`, the list sorted again
// by id (stably; entries without one first). "this native relationship
// already exists" when the list holds it.
std::expected<void, std::string> add_native_relationship(av::List& list,
                                                         const ArchiveValue& exemplar,
                                                         std::int64_t id);

// The adaptation of section `kind` (0 header, 1 element, 2 graphics) of
// prototype record `index` (the set's records, then the placed plan's
// viewport at `record_count`). Refusals are the helpers' above, "missing
// sheet drawing", "missing private viewport" and those of the id renewal
// and the sheet texts' edit.
NumbersOrRefusal adapt_sheet_prototype_record(const SheetCreationContext& context,
                                              std::size_t index, std::uint8_t kind,
                                              const ClassTable& classes, DecodedRecord& section);

// The chosen plan's element part: its `m_sheetViewportElemId` names the new
// viewport. "missing native floor plan", "the chosen floor plan is already
// placed or incompatible" (no longer a plan the prototype places), "missing
// floor plan viewport field".
NumbersOrRefusal attach_plan_to_sheet_viewport(const ClassTable& classes, DecodedRecord& plan,
                                               const PlanViewportPrototype& prototype,
                                               std::int64_t view_id, std::int64_t viewport_id);

// The chosen plan's header part: the new viewport among what it deletes
// with it, the new sheet among what regenerates it.
NumbersOrRefusal link_plan_dependencies(const ClassTable& classes, DecodedRecord& header,
                                        std::int64_t viewport_id, std::int64_t sheet_id);

// Both plan edits, element part then header part, under `label`; the new
// viewport's id and the plan's.
std::pair<std::int64_t, std::int64_t> plan_placement_record_edits(
    const std::shared_ptr<const SheetCreationContext>& context, const std::string& label,
    std::vector<RecordEdit>& edits);

}  // namespace quelmar
