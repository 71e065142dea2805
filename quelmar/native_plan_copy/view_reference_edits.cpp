/*
 * Registers a new plan beside an existing source plan in the project's view reference table, which
 * takes two edits on one element. The header edit adds the new view's id to the m_deletion list,
 * and the element edit adds a pair keyed by that id to m_referencingPair. Both work by copying the
 * source plan's entry and replacing the id in the copy, so a source that is not listed refuses the
 * edit. view_reference_edits wraps the two functions as record edits, and each returns the index
 * of the object it changed within its record.
 */
#include "quelmar/native_plan_copy/view_reference_edits.hpp"

#include <algorithm>
#include <utility>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

std::unexpected<std::string> refuse(const char* text) { return std::unexpected(std::string(text)); }

bool id_is(const Object& o, std::string_view field, std::int64_t want) {
  const auto id = field_element_id(o, field);
  return id && *id == want;
}

// An item of the pair list: {first: element id, second: Obj}.
struct Pair {
  // These pointers borrow from the item given to pair_of, so they are good only while that item
  // stays where it is.
  const Object* pair = nullptr;
  const Object* second = nullptr;
  const ArchiveValue* first = nullptr;
};

// An item that is not an object, lacks a key or has a second that is not an object gives none;
// whether the key reads as an element id is left to the caller.
std::optional<Pair> pair_of(const ArchiveValue& item) {
  const Object* pair = item.get_if<av::Obj>();
  if (!pair) return std::nullopt;
  const ArchiveValue* second = pair->field("second");
  const Object* inner = second ? second->get_if<av::Obj>() : nullptr;
  const ArchiveValue* first = pair->field("first");
  if (!inner || !first) return std::nullopt;
  return Pair{pair, inner, first};
}

}  // namespace

// The list is rebuilt only after every item has been read as an id and the copy renumbered, so a
// refusal comes before any item is moved.
NumbersOrRefusal add_view_dependency(const ClassTable& classes, DecodedRecord& header,
                                     const ViewReferenceRequest& request) {
  if (header.objects.size() != 2) return refuse("unexpected view referencing header");
  if (!object_class_is(classes, header.objects[0].object, "ElementHeader") ||
      !object_class_is(classes, header.objects[1].object, "ElementParents"))
    return refuse("missing view referencing parents");
  ArchiveValue* deletion = header.objects[1].object.field("m_deletion");
  auto* list = deletion ? deletion->get_if<av::List>() : nullptr;
  if (!list) return refuse("unexpected native ElementId list m_deletion");
  std::vector<std::int64_t> ids;
  for (const ArchiveValue& item : list->items) {
    const auto id = element_id_of_value(item);
    if (!id) return refuse("unexpected native ElementId list m_deletion");
    ids.push_back(*id);
  }
  const auto source = std::find(ids.begin(), ids.end(), request.source_view_id);
  if (source == ids.end())
    return refuse("native reference floor plan is not in the view dependency list");
  // The copy has to be taken before the loop below moves the items out of the list.
  ArchiveValue copy = list->items[static_cast<std::size_t>(source - ids.begin())];
  if (auto renamed = replace_element_id_in_value(copy, request.new_view_id); !renamed)
    return std::unexpected(std::move(renamed.error()));
  // Sorted by id as the table keeps it; items of one id keep their order.
  std::vector<std::pair<std::int64_t, ArchiveValue>> keyed;
  keyed.reserve(list->items.size() + 1);
  for (std::size_t i = 0; i < list->items.size(); ++i)
    keyed.emplace_back(ids[i], std::move(list->items[i]));
  keyed.emplace_back(request.new_view_id, std::move(copy));
  // With ids 5, 9, 12 and a new view 10 the result is 5, 9, 10, 12. Were 10 already listed, the
  // new item would land after it, because it was appended last and the sort is stable.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  list->items.clear();
  for (auto& [id, item] : keyed) list->items.push_back(std::move(item));
  // Index 1 is the ElementParents object; the ElementHeader at index 0 is only checked.
  return std::vector<std::uint64_t>{1};
}

NumbersOrRefusal add_view_reference_pair(const ClassTable& classes, DecodedRecord& element,
                                         const ViewReferenceCalibration& table,
                                         const ViewReferenceRequest& request) {
  if (element.objects.size() != 1) return refuse("unexpected view referencing record");
  Object& root = element.objects[0].object;
  if (!object_class_is(classes, root, "ViewReferencing") || !id_is(root, "m_id", table.table_id))
    return refuse("missing native view reference table");
  ArchiveValue* pairs_value = root.field("m_referencingPair");
  auto* pairs = pairs_value ? pairs_value->get_if<av::List>() : nullptr;
  if (!pairs) return refuse("missing native view reference list");
  std::optional<std::size_t> source;
  bool twice = false;
  for (std::size_t i = 0; i < pairs->items.size(); ++i) {
    const auto pair = pair_of(pairs->items[i]);
    // A key that does not read as an id compares unequal to the source and is skipped here, but
    // the order check further down still refuses the list because of it.
    if (!pair || element_id_of_value(*pair->first) != request.source_view_id) continue;
    if (source)
      twice = true;
    else
      source = i;
  }
  if (!source) return refuse("missing reference plan pair");
  // Dereferencing without a test is fine: the loop above recorded this index only after pair_of
  // succeeded on the same item.
  const Object& refs = *pair_of(pairs->items[*source])->second;
  // The source pair must be unique and point at exactly the calibrated view and sheet and the
  // viewer the request expects, since its second part is carried over to the new plan as it is.
  bool sound = !twice && id_is(refs, "m_refViewId", table.reference_view_id) &&
               id_is(refs, "m_refViewerId", request.expected_viewer_id) &&
               id_is(refs, "m_refSheetId", table.reference_sheet_id);
  // Every pair below the new id, so that the appended one keeps the list
  // in ascending order of plans.
  for (const ArchiveValue& item : pairs->items) {
    // Equality refuses too: for a new view 1200000 a pair keyed 1200000 stops the edit, so a plan
    // cannot be entered twice. The source pair falls under the same rule, so its id must be lower
    // than the new one.
    const auto pair = pair_of(item);
    const auto first = pair ? element_id_of_value(*pair->first) : std::nullopt;
    if (!first || *first >= request.new_view_id) sound = false;
  }
  if (!sound) return refuse("unsupported floor plan reference relationship");
  ArchiveValue copy = pairs->items[*source];
  // The key is looked up again in the copy because the pointers from pair_of lead into the
  // original item.
  ArchiveValue* key = copy.get_if<av::Obj>()->field("first");
  if (!key) return refuse("missing reference pair key");
  if (auto renamed = replace_element_id_in_value(*key, request.new_view_id); !renamed)
    return std::unexpected(std::move(renamed.error()));
  pairs->items.push_back(std::move(copy));
  return std::vector<std::uint64_t>{0};
}

// Both edits name the same element and differ in record kind, 0 for its header and 1 for the
// element itself.
std::array<RecordEdit, 2> view_reference_edits(const ViewReferenceCalibration& table,
                                               const ViewReferenceRequest& request,
                                               const std::string& label) {
  std::array<RecordEdit, 2> edits;
  edits[0].label = label;
  edits[0].element_id = static_cast<std::uint64_t>(table.table_id);
  edits[0].record_kind = 0;
  // The request is captured by value because the edit runs after this function has returned, when
  // the caller's object may be gone.
  edits[0].edit_fn = [request](const ClassTable& classes, DecodedRecord& header) {
    return add_view_dependency(classes, header, request);
  };
  edits[1].label = label;
  edits[1].element_id = static_cast<std::uint64_t>(table.table_id);
  edits[1].record_kind = 1;
  // The calibration is captured by value as well, as this edit compares the table, view and sheet
  // ids when it runs.
  edits[1].edit_fn = [table, request](const ClassTable& classes, DecodedRecord& element) {
    return add_view_reference_pair(classes, element, table, request);
  };
  return edits;
}

}  // namespace quelmar
