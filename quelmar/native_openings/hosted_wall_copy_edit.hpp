#pragma once

// The edit that makes one record of a hosted-wall copy from its donor's
// record: every element id of the copy renewed, the dependency lists of
// header records in id order (Revit keeps them sorted, and a copy's new ids
// land at the end), the geometry moved by the plan offset and, for the
// wall's graphics record, the proof that the wall's cut geometry moved as
// one rigid piece: a cut that did not follow its opening would leave a hole
// where the opening no longer is.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/native_openings/nested_components.hpp"
#include "quelmar/native_openings/record_translation.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// (donor element id, new element id), for every element of one copy.
using CopyIdPairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct HostedWallCopyEdit {
  std::optional<ComponentPair> components;  // the donor opening's nested components
  std::shared_ptr<const CopyIdPairs> id_pairs;
  std::int64_t donor_element_id = 0;  // whose record this edit changes
  std::int64_t donor_wall_id = 0;
  PlanOffset offset;
  std::uint8_t record_kind = 1;  // `RecordKind`: 0 header, 1 element, 2 graphics
};

// The positions changed, in the order collected (repeats allowed): the id
// renewal's, each dependency object of a header record, the translation's.
// Refusals: the renewal's and the translation's texts, and "wall cut
// geometry does not translate rigidly" (the wall's graphics record meshes
// to no triangles, or not to its mesh before moved by the offset).
NumbersOrRefusal hosted_wall_copy_record_edit(const HostedWallCopyEdit& edit,
                                              const ClassTable& classes, DecodedRecord& record);

// The commit's record edit for that state (called any number of times).
RecordEditFn hosted_wall_copy_edit_fn(HostedWallCopyEdit edit);

// Sorts the list field `name` of `object` by element id, stably, items
// without an id first; a field that is absent, no list or shorter than two
// items stays as it is.
void sort_dependency_list(Object& object, std::string_view name);

}  // namespace quelmar
