/*
 * Decides whether a target wall is a twin of a donor wall shifted in plan, and merges the target's
 * own data with what comes from the donor. The match compares driving line, outline box,
 * parameters, metadata and geometry steps in turn, stops at the first difference with its text,
 * and on success gives the offset from donor to target. Two further steps edit records: one
 * extends the target header's dependency lists with the renewed ids of copied elements, the other
 * puts the target's parameter sets into a copied wall record. They rely on root object 0 and on
 * pointer targets listed in the order of the pointers.
 */
#include "quelmar/native_openings/target_wall_match.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/free_standing_record.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/native_openings/hosted_wall_copy_edit.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

// One text serves several failed checks, from category to line fields, so it does not tell which
// of them refused.
constexpr std::string_view kNotTwin =
    "target must be an empty independent wall with the same type, level, constraints and "
    "direction";
// The order matters: the match treats the first entry as the set of doubles and compares it with a
// tolerance, the others exactly.
constexpr std::string_view kParameterSets[] = {"m_pParamValueSetDouble", "m_pParamValueSetInt",
                                               "m_pParamValueSetAString",
                                               "m_pParamValueSetElementId"};
// The same names serve twice: they are left out when the dependency objects are compared, then
// merged one list at a time.
constexpr std::string_view kDependencyLists[] = {"m_deletion", "m_regenOnly",
                                                 "m_appearanceParents"};

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(text));
}

// Compares position by position, so the same fields in another order count as different.
bool fields_equal(const Object& a, const Object& b) {
  if (a.tag != b.tag || a.fields.size() != b.fields.size()) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].name_text() != b.fields[i].name_text() ||
        !(a.fields[i].value == b.fields[i].value))
      return false;
  return true;
}

// Does no bounds check; callers must pass a position that exists in the record.
const Object& object_at(const DecodedRecord& record, std::uint64_t at) {
  return record.objects[at].object;
}

// The numbers of the last field `name`, when there are exactly `count`.
std::optional<std::vector<double>> numbers(const Object& object, std::string_view name,
                                           std::size_t count) {
  const ArchiveValue* value = object.field(name);
  // Absent and wrong-sized fields look the same to the caller, which turns both into its own
  // refusal.
  if (!value) return std::nullopt;
  std::vector<double> out = value->collect_numbers();
  if (out.size() != count) return std::nullopt;
  return out;
}

// The element ids of a list value of ids only.
std::optional<std::vector<std::int64_t>> id_list(const ArchiveValue* value) {
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  if (!list) return std::nullopt;
  std::vector<std::int64_t> out;
  for (const ArchiveValue& item : list->items) {
    // One item that is not an id spoils the whole list. The dependency merge leans on this when it
    // later reads each item's id without checking.
    const auto id = element_id_of_value(item);
    if (!id) return std::nullopt;
    out.push_back(*id);
  }
  return out;
}

// Non-null pointers inside a value, through lists and embedded objects.
std::size_t pointer_slots(const ArchiveValue& value) {
  // Index 0 is the null pointer and takes up no place in an object's target list, so it must not
  // be counted.
  if (const auto* p = value.get_if<av::Ptr>()) return p->index != 0 ? 1 : 0;
  std::size_t n = 0;
  if (const auto* list = value.get_if<av::List>())
    for (const ArchiveValue& item : list->items) n += pointer_slots(item);
  if (const auto* object = value.get_if<av::Obj>())
    for (const ObjectField& f : object->fields) n += pointer_slots(f.value);
  return n;
}

ArchiveValue* last_field(Object& object, std::string_view name) { return object.field(name); }

}  // namespace

// Both no target and several targets are refused, so callers may use the position directly. The
// empty-record test comes first because the lookup starts at object 0.
std::expected<std::uint64_t, std::string> single_root_target(const DecodedRecord& record,
                                                             std::string_view field) {
  const auto targets = record.objects.empty() ? std::vector<std::uint64_t>{}
                                              : record.field_pointer_targets(0, field);
  if (targets.size() != 1) return refuse(fmt::format("expected one native {}", field));
  return targets.front();
}

// Gives minimum x, y, z and then maximum x, y, z. Infinite or NaN bounds are refused here, so the
// callers' arithmetic starts from finite numbers.
std::expected<std::array<double, 6>, std::string> wall_outline_box(const DecodedRecord& record) {
  auto at = single_root_target(record, "m_pBBox");
  if (!at) return std::unexpected(at.error());
  const auto n = numbers(object_at(record, *at), "m_minmax", 6);
  if (!n || std::any_of(n->begin(), n->end(), [](double v) { return !std::isfinite(v); }))
    return refuse("invalid native wall outline");
  std::array<double, 6> out{};
  std::copy(n->begin(), n->end(), out.begin());
  return out;
}

// Excluded fields are dropped from both sides before pairing, so one may differ or be absent on
// one side. The fields that remain must agree in name, value and order.
bool objects_equal_except(const Object& a, const Object& b,
                          std::span<const std::string_view> excluded) {
  if (a.tag != b.tag) return false;
  // Collects pointers into the object's own field list, so nothing is copied; they are used only
  // while both objects stay unchanged.
  const auto kept = [&](const Object& o) {
    std::vector<const ObjectField*> out;
    for (const ObjectField& f : o.fields)
      if (std::find(excluded.begin(), excluded.end(), f.name_text()) == excluded.end())
        out.push_back(&f);
    return out;
  };
  const auto ka = kept(a), kb = kept(b);
  if (ka.size() != kb.size()) return false;
  for (std::size_t i = 0; i < ka.size(); ++i)
    if (ka[i]->name_text() != kb[i]->name_text() || !(ka[i]->value == kb[i]->value)) return false;
  return true;
}

// Pairs the objects by place in the two lists and compares their own fields only; it does not
// follow their pointers any further. Two empty lists are equal.
bool object_lists_equal(const DecodedRecord& a, std::span<const std::uint64_t> at_a,
                        const DecodedRecord& b, std::span<const std::uint64_t> at_b) {
  if (at_a.size() != at_b.size()) return false;
  for (std::size_t i = 0; i < at_a.size(); ++i)
    if (!fields_equal(object_at(a, at_a[i]), object_at(b, at_b[i]))) return false;
  return true;
}

// Entries are paired by place, so both sets must hold the same parameters in the same order. Apart
// from the value, an entry must match exactly; the value must be a finite double on both sides.
bool double_parameter_sets_match(const Object& donor, const Object& target, bool top_constrained) {
  constexpr std::string_view kSet[] = {"m_paramSet"};
  constexpr std::string_view kValue[] = {"m_value"};
  const auto* a =
      donor.field("m_paramSet") ? donor.field("m_paramSet")->get_if<av::List>() : nullptr;
  const auto* b =
      target.field("m_paramSet") ? target.field("m_paramSet")->get_if<av::List>() : nullptr;
  // The list itself is excluded from the comparison because its values are allowed to differ
  // slightly, and equal lengths are needed before the loop indexes both lists with one counter.
  if (!a || !b || !objects_equal_except(donor, target, kSet) || a->items.size() != b->items.size())
    return false;
  for (std::size_t i = 0; i < a->items.size(); ++i) {
    const auto* x = a->items[i].get_if<av::Obj>();
    const auto* y = b->items[i].get_if<av::Obj>();
    if (!x || !y) return false;
    const ArchiveValue* vx = x->field("m_value");
    const ArchiveValue* vy = y->field("m_value");
    const auto* fx = vx ? vx->get_if<av::F64>() : nullptr;
    const auto* fy = vy ? vy->get_if<av::F64>() : nullptr;
    if (!fx || !fy || !objects_equal_except(*x, *y, kValue) || !std::isfinite(fx->value) ||
        !std::isfinite(fy->value))
      return false;
    // With the top tied to a level, the stored user height may differ by any finite amount.
    // Without that tie it must agree like the other values.
    const bool free_height =
        top_constrained && field_element_id(*x, "m_paramId") == kWallUserHeightParam;
    if (!free_height && !(std::abs(fx->value - fy->value) <= kTwinAxisToleranceFt)) return false;
  }
  return true;
}

// Cheap identity checks come first and the deeper comparisons follow, so the offset is handed out
// only after all of them pass. Neither wall's records are modified.
std::expected<PlanOffset, std::string> match_target_wall(const ClassTable& classes,
                                                         const DecodedRecord& donor_element,
                                                         const DecodedRecord& target_element,
                                                         const DecodedRecord& donor_header,
                                                         const DecodedRecord& target_header) {
  auto donor_axis = wall_driving_line(classes, donor_element);
  if (!donor_axis) return std::unexpected(donor_axis.error());
  auto target_axis = wall_driving_line(classes, target_element);
  if (!target_axis) return std::unexpected(target_axis.error());
  if (record_category_id(target_header) != kWallsCategory ||
      !is_free_standing_record(classes, target_element))
    return refuse(kNotTwin);
  // A cutout step in the target means the wall already has an opening cut, so it is not empty. The
  // donor is not tested for this.
  for (const ObjectEntry& entry : target_element.objects) {
    const ClassDef* def = classes.class_def(entry.object.tag);
    if (def && def->name == "WallCutoutGStep") return refuse(kNotTwin);
  }
  const Object& donor_root = object_at(donor_element, 0);
  const Object& target_root = object_at(target_element, 0);
  // Two walls differ in id by nature, and the string set is left to the parameter loop below,
  // which compares what the pointers lead to.
  constexpr std::string_view kRootKept[] = {"m_id", "m_pParamValueSetAString"};
  constexpr std::string_view kDriverKept[] = {"m_noJoinAtEnd"};
  // Origin and end parameters are left out of the exact comparison because they are compared below
  // with a tolerance; the remaining line fields, such as a direction, must be identical.
  constexpr std::string_view kLineKept[] = {"m_origin", "m_endParams"};
  const Object& donor_line = object_at(donor_element, donor_axis->line);
  const Object& target_line = object_at(target_element, target_axis->line);
  if (donor_root.tag != target_root.tag ||
      !objects_equal_except(donor_root, target_root, kRootKept) ||
      !objects_equal_except(object_at(donor_element, donor_axis->driver),
                            object_at(target_element, target_axis->driver), kDriverKept) ||
      !objects_equal_except(donor_line, target_line, kLineKept))
    return refuse(kNotTwin);

  const auto donor_origin = numbers(donor_line, "m_origin", 3);
  const auto target_origin = numbers(target_line, "m_origin", 3);
  const auto donor_ends = numbers(donor_line, "m_endParams", 2);
  const auto target_ends = numbers(target_line, "m_endParams", 2);
  if (!donor_origin || !target_origin || !donor_ends || !target_ends)
    return refuse("invalid wall axis coordinates");
  // The tolerance is inclusive, and a NaN difference gives false.
  const auto near = [](double a, double b) { return std::abs(a - b) <= kTwinAxisToleranceFt; };
  bool finite = true;
  for (const auto* list : {&*donor_origin, &*target_origin, &*donor_ends, &*target_ends})
    for (const double v : *list) finite = finite && std::isfinite(v);
  // Equal end parameters mean equal length and equal start along the line: ends 0..20 against
  // 5..25 have the same length and are still refused. Only x and y of the origin may differ.
  if (!finite || !near((*target_origin)[2], (*donor_origin)[2]) ||
      !near((*target_ends)[0], (*donor_ends)[0]) || !near((*target_ends)[1], (*donor_ends)[1]))
    return refuse("wall axes differ in height, length or parameter origin");
  // Points from donor to target: origins (1, 2) and (1, 12) give (0, 10).
  const PlanOffset offset{(*target_origin)[0] - (*donor_origin)[0],
                          (*target_origin)[1] - (*donor_origin)[1]};
  // Two finite origins can still overflow when subtracted, so the difference is tested separately.
  if (!std::isfinite(offset.dx) || !std::isfinite(offset.dy))
    return refuse("invalid wall axis translation");

  auto donor_box = wall_outline_box(donor_header);
  if (!donor_box) return std::unexpected(donor_box.error());
  auto target_box = wall_outline_box(target_header);
  if (!target_box) return std::unexpected(target_box.error());
  const auto& d = *donor_box;
  const auto& t = *target_box;
  // Equal boxes overlap in plan only when the shift is smaller than the box in both directions.
  // For a donor 10 long in x and 1 wide in y, a shift of (5, 0) overlaps, while (0, 3) clears it
  // in y. The tolerance lets boxes that just touch pass.
  if (std::abs(offset.dx) < (d[3] - d[0]) - kTwinBoxToleranceFt &&
      std::abs(offset.dy) < (d[4] - d[1]) - kTwinBoxToleranceFt)
    return refuse("placement target overlaps the donor");
  // Laid out like the box, so each bound is compared with its own shift; the zeros demand equal
  // bottom and top heights.
  const double shift[6] = {offset.dx, offset.dy, 0, offset.dx, offset.dy, 0};
  for (int k = 0; k < 6; ++k)
    if (!(std::abs(d[k] + shift[k] - t[k]) <= kTwinBoxToleranceFt))
      return refuse("wall dimensions or vertical extents differ");

  // The root comparison above already required this field to match, so reading it from the target
  // speaks for both walls. A missing id or one below 1 counts as no top level.
  const auto top_level = field_element_id(target_root, "m_upToLevelId");
  const bool top_constrained = top_level && *top_level >= 1;
  for (const std::string_view field : kParameterSets) {
    const auto a = donor_element.field_pointer_targets(0, field);
    const auto b = target_element.field_pointer_targets(0, field);
    // A set absent from both walls is a match. If just one wall has it, or a wall has several
    // targets, this stays false and the match is refused.
    bool same = a.empty() && b.empty();
    if (a.size() == 1 && b.size() == 1)
      same = field == kParameterSets[0]
                 ? double_parameter_sets_match(object_at(donor_element, a[0]),
                                               object_at(target_element, b[0]), top_constrained)
                 : fields_equal(object_at(donor_element, a[0]), object_at(target_element, b[0]));
    if (!same)
      return refuse(fmt::format("wall geometry or stored constraints differ in {}", field));
  }

  for (const std::string_view field : {"m_wallRunTimeData", "m_cellList"}) {
    auto a = single_root_target(donor_element, field);
    if (!a) return std::unexpected(a.error());
    auto b = single_root_target(target_element, field);
    if (!b) return std::unexpected(b.error());
    // Goes one level deeper than the object itself: the objects it points to are compared too, in
    // pointer order.
    const auto& ta = donor_element.pointer_targets[*a];
    const auto& tb = target_element.pointer_targets[*b];
    // An unresolved pointer has no object to index, so this must be tested before the lists are
    // compared; the condition below stops early and keeps that order.
    const bool resolved =
        std::none_of(ta.begin(), ta.end(), [](auto p) { return p == kNoPosition; }) &&
        std::none_of(tb.begin(), tb.end(), [](auto p) { return p == kNoPosition; });
    if (!fields_equal(object_at(donor_element, *a), object_at(target_element, *b)) || !resolved ||
        !object_lists_equal(donor_element, ta, target_element, tb))
      return refuse(fmt::format("wall metadata differ in {}", field));
  }

  auto donor_steps = single_root_target(donor_element, "m_geomSteps");
  if (!donor_steps) return std::unexpected(donor_steps.error());
  auto target_steps = single_root_target(target_element, "m_geomSteps");
  if (!target_steps) return std::unexpected(target_steps.error());
  // Here the lists may be empty, as long as both are; otherwise length, order and fields of the
  // listed objects must agree.
  for (const std::string_view field :
       {"m_nonBRepGList", "m_bRepFormGList", "m_bRepAdjustGList", "m_bRepPostCutOutGList"}) {
    const auto a = donor_element.field_pointer_targets(*donor_steps, field);
    const auto b = target_element.field_pointer_targets(*target_steps, field);
    if (!object_lists_equal(donor_element, a, target_element, b))
      return refuse(fmt::format("wall base geometry history differs in {}", field));
  }
  return offset;
}

// The map's first pair must be the donor and target walls and the later pairs the copied elements
// with their new ids. Lists are rewritten one after another, so a refusal on a later list leaves
// the earlier ones already extended.
std::expected<void, std::string> transfer_wall_dependencies(const DecodedRecord& donor_header,
                                                            DecodedRecord& target_header,
                                                            const PlacementMap& placement) {
  auto donor_at = single_root_target(donor_header, "m_parents");
  if (!donor_at) return std::unexpected(donor_at.error());
  auto target_at = single_root_target(target_header, "m_parents");
  if (!target_at) return std::unexpected(target_at.error());
  if (placement.empty()) return refuse("empty placement map");
  const Object& donor = object_at(donor_header, *donor_at);
  Object& target = target_header.objects[*target_at].object;
  if (!objects_equal_except(donor, target, kDependencyLists))
    return refuse("wall dependency kinds differ");
  const std::int64_t donor_wall = placement.front().first;
  const std::int64_t target_wall = placement.front().second;
  // Starts at 1 to pass over the wall pair: the target already has its own dependencies, and the
  // donor wall's id must not be carried over as a copied element.
  const auto graph_id = [&](std::int64_t id) -> std::optional<std::int64_t> {
    for (std::size_t i = 1; i < placement.size(); ++i)
      if (placement[i].first == id) return placement[i].second;
    return std::nullopt;
  };
  for (const std::string_view name : kDependencyLists) {
    const ArchiveValue* donor_list = donor.field(name);
    const auto donor_ids = id_list(donor_list);
    const auto target_ids = id_list(target.field(name));
    if (!donor_ids || !target_ids) return refuse(fmt::format("invalid native wall {}", name));
    // What is left after removing each wall's own id and the donor's copied elements must be
    // identical, order included. With pairs (100, 200) and (110, 210), donor list 5, 100, 110 and
    // target list 5, 200 both reduce to 5.
    std::vector<std::int64_t> kept_donor, kept_target;
    for (const std::int64_t id : *donor_ids)
      if (id != donor_wall && !graph_id(id)) kept_donor.push_back(id);
    for (const std::int64_t id : *target_ids)
      if (id != target_wall) kept_target.push_back(id);
    if (kept_donor != kept_target)
      return refuse(fmt::format("wall dependencies differ in {}", name));

    ArchiveValue* stored = last_field(target, name);
    if (!stored) return refuse("missing target wall dependency list");
    // The id check on the target's list above already proved that this field is a list of ids, so
    // the pointer is not null.
    auto& items = stored->get_if<av::List>()->items;
    for (const ArchiveValue& item : donor_list->get_if<av::List>()->items) {
      const auto renewed = graph_id(*element_id_of_value(item));
      if (!renewed) continue;
      // The donor's item is copied and only its id replaced, so the new entry keeps the form in
      // which the donor stored it. In the example above, 210 is added.
      ArchiveValue copy = item;
      if (auto replaced = replace_element_id_in_value(copy, *renewed); !replaced)
        return std::unexpected(replaced.error());
      items.push_back(std::move(copy));
    }
    // The appended ids may be smaller than those present, so the whole list is put in ascending id
    // order; entries with equal ids keep their relative order.
    std::stable_sort(items.begin(), items.end(), [](const ArchiveValue& a, const ArchiveValue& b) {
      return element_id_of_value(a) < element_id_of_value(b);
    });
  }
  return {};
}

// Handles each set by which side has it: both, only the copy, only the target, or neither, which
// needs no work. Sets already adopted stay changed if a later one is refused.
std::expected<void, std::string> adopt_target_parameter_sets(DecodedRecord& copied,
                                                             const DecodedRecord& target) {
  constexpr std::string_view kOtherArchives =
      "target and donor use different wall string-parameter archives";
  for (const std::string_view field : kParameterSets) {
    const auto d = copied.field_pointer_targets(0, field);
    const auto e = target.field_pointer_targets(0, field);
    if (d.size() == 1 && e.size() == 1) {
      Object& object = copied.objects[d[0]].object;
      const Object& own = object_at(target, e[0]);
      // Fields are copied without the tag, so a different class would leave fields that do not
      // belong to the object's tag.
      if (object.tag != own.tag) return refuse(kOtherArchives);
      object.fields = own.fields;
    } else if (d.size() == 1 && e.empty()) {
      // The target has no such set, so the copy's values are dropped, but the object and the
      // pointer to it stay and the record keeps its structure.
      ArchiveValue* set = copied.objects[d[0]].object.field("m_paramSet");
      if (!set) return refuse("missing wall string parameters");
      *set = av::List{};
    } else if (d.empty() && e.size() == 1) {
      Object& root = copied.objects[0].object;
      // Counts the root's non-null pointers ahead of this field, which is the place its target
      // must take. If the earlier fields hold one pointer, one null and a list of two pointers,
      // the slot is 3.
      std::size_t slot = 0;
      ObjectField* first = nullptr;
      for (ObjectField& f : root.fields) {
        if (f.name_text() == field) {
          first = &f;
          break;
        }
        slot += pointer_slots(f.value);
      }
      if (!first) return refuse("missing native wall parameter field");
      ArchiveValue* value = root.field(field);
      const Object& own = object_at(target, e[0]);
      // The slot must lie inside the list or at its end for the insert to be valid. The field must
      // be null, or its pointer would already own an entry, and the target's set may not point
      // further, because only that one object is brought over.
      if (copied.pointer_targets.empty() || copied.pointer_targets[0].size() < slot ||
          !value->get_if<av::Null>() || !target.pointer_targets[e[0]].empty())
        return refuse("unsupported wall parameter ownership");
      *value = av::Ptr{0xFFFFFFFFu, own.tag};
      // The new object goes at the end, so positions already stored in the target lists remain
      // correct.
      const std::uint64_t position = copied.objects.size();
      auto& root_targets = copied.pointer_targets[0];
      // Inserted rather than appended: targets pair with pointers by order, and those of later
      // fields must move up by one.
      root_targets.insert(root_targets.begin() + static_cast<std::ptrdiff_t>(slot), position);
      // This may move the object storage, so references into the copied record's objects taken
      // above must not be used after it.
      copied.objects.push_back(ObjectEntry{0, own});
      // Keeps one target list per object; the new one is empty because the set was required to
      // have no pointers.
      copied.pointer_targets.emplace_back();
      // The child lists are extended only if they had one entry per object before this addition;
      // the new object then becomes a child of the root.
      if (copied.children.size() + 1 == copied.objects.size()) {
        copied.children.emplace_back();
        copied.children[0].push_back(position);
      }
    } else if (!(d.empty() && e.empty())) {
      // Reached when either side has more than one target for the field, since the cases of one or
      // none are handled above.
      return refuse(kOtherArchives);
    }
  }
  return {};
}

}  // namespace quelmar
