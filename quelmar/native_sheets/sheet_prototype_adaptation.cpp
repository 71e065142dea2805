/*
 * Turns prototype sections into parts of a new sheet and builds the matching edits for a plan
 * placed on it. adapt_sheet_prototype_record works on one section in place: it writes the texts,
 * renews template ids by a fixed offset, redirects the copied viewport, then adds the new
 * relationships and sorts the header lists. The order matters, because ids added after the renewal
 * cannot be mistaken for template ids. The plan's side is two closures that share one
 * SheetCreationContext, so both sides derive the same viewport id from it. Refusals travel up as
 * strings, and successful edits return the numbers of what changed.
 */
#include "quelmar/native_sheets/sheet_prototype_adaptation.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/native_sheets/sheet_edits.hpp"
#include "quelmar/native_sheets/sheet_title_block.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

// Returns only the error half, so one helper serves functions whose expected value types differ.
std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// The lists sorted again in a changed header. All eight have to be present there as valid id
// lists, since the first one that is not turns the whole adaptation into a refusal.
constexpr std::array<std::string_view, 8> kRelationshipLists = {
    "m_deletion",          "m_regenOnly",
    "m_regenWildcards",    "m_nonDetermRegenChildren",
    "m_dependencyParents", "m_appearanceParents",
    "m_deferredParents",   "m_deferredPropagationParents"};

// Renews `from` as `to` throughout the section, adding what changed.
std::expected<void, std::string> renew(const ClassTable& classes, DecodedRecord& section,
                                       std::int64_t from, std::int64_t to,
                                       std::vector<std::uint64_t>& changed) {
  // Equal ids add nothing to `changed`, and for a header an empty `changed` means its lists are
  // not sorted again.
  if (from == to) return {};
  auto renewed = renew_ids_in_copied_objects(classes, section.objects, from, to);
  if (!renewed) return std::unexpected(std::move(renewed.error()));
  // Appended without removing repeats, so `changed` may name the same object several times after
  // several renewals.
  changed.insert(changed.end(), renewed->begin(), renewed->end());
  return {};
}

// Adds `id` to the list `name` of the header's parents.
std::expected<void, std::string> add_to_parents(const ClassTable& classes, DecodedRecord& header,
                                                std::string_view name, std::int64_t id) {
  auto parents = element_parents_of_header(classes, header.objects);
  if (!parents) return std::unexpected(std::move(parents.error()));
  // The exemplar comes from m_deletion whichever list is the target, so a header with an empty
  // m_deletion cannot gain an m_regenOnly entry either. It is held by value, which keeps it valid
  // while m_deletion itself grows.
  auto exemplar = relationship_exemplar(**parents);
  if (!exemplar) return std::unexpected(std::move(exemplar.error()));
  auto list = native_id_list_field(**parents, name);
  if (!list) return std::unexpected(std::move(list.error()));
  return add_native_relationship(**list, *exemplar, id);
}

}  // namespace

std::expected<FieldList*, std::string> element_parents_of_header(
    const ClassTable& classes, ArenaVector<ObjectEntry>& objects) {
  // Checked first because the lines below index objects[1] directly.
  if (objects.size() != 2) return refuse("unexpected native header layout");
  if (!object_class_is(classes, objects[1].object, "ElementParents"))
    return refuse("missing native parent record");
  // Borrowed from `objects`: the pointer is good only while that vector is neither resized nor
  // destroyed.
  return &objects[1].object.fields;
}

std::expected<av::List*, std::string> native_id_list_field(FieldList& fields,
                                                           std::string_view name) {
  // Searches backwards so that the last of several fields with the same name wins. If that one is
  // not a list, the search stops with a refusal and does not fall back to an earlier field. An
  // empty list is accepted.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if (it->name_text() != name) continue;
    auto* list = it->value.get_if<av::List>();
    if (!list) break;
    for (const ArchiveValue& item : list->items)
      if (!element_id_of_value(item)) return refuse(fmt::format("invalid native id list {}", name));
    return list;
  }
  return refuse(fmt::format("invalid native id list {}", name));
}

std::expected<ArchiveValue, std::string> relationship_exemplar(FieldList& parents) {
  auto deletion = native_id_list_field(parents, "m_deletion");
  if (!deletion) return std::unexpected(std::move(deletion.error()));
  if ((*deletion)->items.empty()) return refuse("missing native parent exemplar");
  return (*deletion)->items.front();
}

std::expected<void, std::string> add_native_relationship(av::List& list,
                                                         const ArchiveValue& exemplar,
                                                         std::int64_t id) {
  // The duplicate check and the renaming below both work before the list is touched, so a refusal
  // leaves it as it was.
  for (const ArchiveValue& item : list.items)
    if (element_id_of_value(item) == id) return refuse("this native relationship already exists");
  ArchiveValue entry = exemplar;
  if (auto renamed = replace_element_id_in_value(entry, id); !renamed)
    return std::unexpected(std::move(renamed.error()));
  list.items.push_back(std::move(entry));
  // Sorting follows the append, so the new entry finds its place: 10, 30 plus 20 becomes 10, 20,
  // 30.
  std::stable_sort(list.items.begin(), list.items.end(),
                   [](const ArchiveValue& a, const ArchiveValue& b) {
                     return element_id_of_value(a) < element_id_of_value(b);
                   });
  return {};
}

// Edits `section` in place step by step, so a refusal part way leaves the earlier steps' edits in
// it. The numbers pushed here are positions in section.objects: 0 for the drawing, 1 for the
// parent record.
NumbersOrRefusal adapt_sheet_prototype_record(const SheetCreationContext& context,
                                              std::size_t index, std::uint8_t kind,
                                              const ClassTable& classes, DecodedRecord& section) {
  const SheetPrototypeSet& set = context.set;
  const bool placing = context.candidate.has_value();
  // The placed viewport takes one more id after the set's records. With 15 records the offsets run
  // from 0 to 15, and offset 15 lands on placed_viewport_id().
  const std::size_t n = set.record_count + (placing ? 1 : 0);
  std::vector<std::uint64_t> changed;
  // The texts go in before the renewal, so the edit is built for the template's first id, which
  // the section still carries.
  if (kind == 1 && index == 0) {
    const NativeSheetRequest& r = context.request;
    const RecordEdit texts =
        sheet_properties_record_edit(set.template_first_id, r.number, r.name, r.drawn_by);
    auto written = texts.edit_fn(classes, section);
    if (!written) return std::unexpected(std::move(written.error()));
    changed.insert(changed.end(), written->begin(), written->end());
  }
  if (set.template_first_id != context.first_id) {
    // Towards lower ids from the lowest up, towards higher ids from the
    // highest down: no id renewed is one still to be renewed.
    const bool down = context.first_id < set.template_first_id;
    // Moving 350320 and 350321 down by one, 350320 becomes 350319 before 350321 becomes 350320. In
    // the opposite order both would end as 350319.
    for (std::size_t j = 0; j < n; ++j) {
      const auto o = static_cast<std::int64_t>(down ? j : n - 1 - j);
      if (auto r =
              renew(classes, section, set.template_first_id + o, context.first_id + o, changed);
          !r)
        return std::unexpected(std::move(r.error()));
    }
  }
  // Only the copied viewport's sections get this second renewal, which replaces the prototype's
  // view and viewer ids with those of the chosen plan.
  if (placing && index == set.record_count) {
    const FloorPlanCandidate& plan = *context.candidate;
    const std::int64_t p = plan.view_id, v = plan.viewer_id;
    const std::int64_t a = plan.prototype.template_view_id, b = plan.prototype.template_viewer_id;
    // The plan may carry the id the prototype's viewer had: then the viewer
    // goes first, or the plan's id would be renewed again as the viewer.
    const std::array<std::pair<std::int64_t, std::int64_t>, 2> order =
        p != b ? std::array{std::pair{a, p}, std::pair{b, v}}
               : std::array{std::pair{b, v}, std::pair{a, p}};
    // With prototype ids 312 and 313, plan 313 and viewer 701, the order is 313 to 701, then 312
    // to 313. Reversed, the view reference would become 313 and then 701.
    for (const auto& [from, to] : order)
      if (auto r = renew(classes, section, from, to, changed); !r)
        return std::unexpected(std::move(r.error()));
  }
  // Runs after the renewal, so the list already holds final ids when the new one is sorted in.
  if (placing && kind == 1 && index == set.drawing_index) {
    if (section.objects.empty()) return refuse("missing sheet drawing");
    auto viewports = native_id_list_field(section.objects.front().object.fields, "m_viewports");
    if (!viewports) return std::unexpected(std::move(viewports.error()));
    if ((*viewports)->items.size() != 1) return refuse("missing private viewport");
    // A copy, so the exemplar does not refer into the list that is about to grow.
    const ArchiveValue exemplar = (*viewports)->items.front();
    if (auto added = add_native_relationship(**viewports, exemplar, context.placed_viewport_id());
        !added)
      return std::unexpected(std::move(added.error()));
    changed.push_back(0);
  }
  // Element and graphics sections are finished here; the relationship lists below belong to
  // headers.
  if (kind != 0) return changed;
  // The drawing's header gains the viewport in m_deletion, and the sheet's header gains the plan
  // in m_regenOnly.
  if (placing && (index == 0 || index == set.drawing_index)) {
    const auto added =
        index == set.drawing_index
            ? add_to_parents(classes, section, "m_deletion", context.placed_viewport_id())
            : add_to_parents(classes, section, "m_regenOnly", context.candidate->view_id);
    if (!added) return std::unexpected(std::move(added.error()));
    changed.push_back(1);
  }
  if (!changed.empty()) {
    // Renewed ids may have left a list out of the order the lists keep.
    auto parents = element_parents_of_header(classes, section.objects);
    if (!parents) return std::unexpected(std::move(parents.error()));
    // A fixed offset keeps template ids in order among themselves but can carry them past other
    // ids: 350320, 500000 renewed to 1200000, 500000 has to be swapped.
    for (const std::string_view name : kRelationshipLists) {
      auto list = native_id_list_field(**parents, name);
      if (!list) return std::unexpected(std::move(list.error()));
      std::stable_sort((*list)->items.begin(), (*list)->items.end(),
                       [](const ArchiveValue& x, const ArchiveValue& y) {
                         return element_id_of_value(x) < element_id_of_value(y);
                       });
    }
    changed.push_back(1);
  }
  return changed;
}

NumbersOrRefusal attach_plan_to_sheet_viewport(const ClassTable& classes, DecodedRecord& plan,
                                               const PlanViewportPrototype& prototype,
                                               std::int64_t view_id, std::int64_t viewport_id) {
  if (plan.objects.empty()) return refuse("missing native floor plan");
  Object& root = plan.objects.front().object;
  // The plan is checked again when the edit runs, and before anything is written, so a refused
  // plan keeps its old viewport field.
  if (!object_class_is(classes, root, "DBViewPlan") || field_element_id(root, "m_id") != view_id ||
      !plan_matches_viewport_prototype(root, prototype))
    return refuse("the chosen floor plan is already placed or incompatible");
  ArchiveValue* field = root.field("m_sheetViewportElemId");
  if (!field) return refuse("missing floor plan viewport field");
  if (auto placed = replace_element_id_in_value(*field, viewport_id); !placed)
    return std::unexpected(std::move(placed.error()));
  return std::vector<std::uint64_t>{0};
}

NumbersOrRefusal link_plan_dependencies(const ClassTable& classes, DecodedRecord& header,
                                        std::int64_t viewport_id, std::int64_t sheet_id) {
  if (auto added = add_to_parents(classes, header, "m_deletion", viewport_id); !added)
    return std::unexpected(std::move(added.error()));
  if (auto added = add_to_parents(classes, header, "m_regenOnly", sheet_id); !added)
    return std::unexpected(std::move(added.error()));
  // Both lists sit in the parent record, object 1, so one number covers the two additions.
  return std::vector<std::uint64_t>{1};
}

// Appends to `edits` without running them. The context must hold a candidate, which is
// dereferenced here unchecked.
std::pair<std::int64_t, std::int64_t> plan_placement_record_edits(
    const std::shared_ptr<const SheetCreationContext>& context, const std::string& label,
    std::vector<RecordEdit>& edits) {
  const std::int64_t viewport = context->placed_viewport_id();
  const std::int64_t view = context->candidate->view_id;
  RecordEdit attach;
  attach.label = label;
  attach.element_id = static_cast<std::uint64_t>(view);
  attach.record_kind = 1;
  // The closure holds the shared pointer by value, which keeps the context alive until the edit
  // runs, however long after this call.
  attach.edit_fn = [context, viewport, view](const ClassTable& classes, DecodedRecord& plan) {
    return attach_plan_to_sheet_viewport(classes, plan, context->candidate->prototype, view,
                                         viewport);
  };
  edits.push_back(std::move(attach));
  RecordEdit link;
  link.label = label;
  link.element_id = static_cast<std::uint64_t>(view);
  link.record_kind = 0;
  link.edit_fn = [context, viewport](const ClassTable& classes, DecodedRecord& header) {
    return link_plan_dependencies(classes, header, viewport, context->first_id);
  };
  edits.push_back(std::move(link));
  return {viewport, view};
}

}  // namespace quelmar
