/*
 * Turns decoded element roots into small facts and joins those facts into what one sheet carries:
 * placed views, family instances, title blocks and schedules. Making a fact touches no shared
 * state, so facts can be taken in any order; reading them fills one map per kind, keyed by element
 * id, where a later copy replaces an earlier one, so they must be read in record order. The layout
 * is joined from the maps once all roots are read. A link that leads nowhere becomes a line of
 * text in the result, not an error.
 */
#include "quelmar/native_views/sheet_layout.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_lookup.hpp"

namespace quelmar {
namespace {

// A missing field, one that is no id, zero and any negative id all become -1, so callers need to
// test for one "none" value only.
std::int64_t id_or_none(const Object& root, std::string_view name) {
  const auto id = field_element_id(root, name);
  return id && *id > 0 ? *id : -1;
}

// A point of three finite numbers, nested in an object or not
// ("origin_XYZ" is an object holding "m_xyz").
std::optional<SheetPoint> point_of(const ArchiveValue* value) {
  if (value == nullptr) return std::nullopt;
  // The fields are searched depth first and the first one that yields a point wins. An object with
  // none falls through to be tried as a point itself.
  if (const auto* object = value->get_if<av::Obj>())
    for (const ObjectField& field : object->fields)
      if (auto point = point_of(&field.value)) return point;
  const auto xyz = value->finite_xyz();
  if (!xyz) return std::nullopt;
  return SheetPoint{(*xyz)[0], (*xyz)[1], (*xyz)[2]};
}

// In either list form (item by item, or packed as the open's element pass
// decodes it).
std::optional<std::vector<std::int64_t>> id_list(const ArchiveValue* value) {
  std::vector<std::int64_t> out;
  // The flag tells a walk that reached the end from one cut short by an item that is no id. A
  // partly read list is refused whole, while an empty list gives an empty vector, which is a valid
  // answer.
  bool every_item_an_id = true;
  const bool listed = for_each_list_item(value, [&](const ArchiveValue& item) {
    const auto id = element_id_of_value(item);
    if (id) out.push_back(*id);
    every_item_an_id = id.has_value();
    return every_item_an_id;
  });
  if (!listed || !every_item_an_id) return std::nullopt;
  return out;
}

std::string text_or_empty(const Object& root, std::string_view name) {
  const std::string* text = text_field(root, name);
  return text ? *text : std::string();
}

// A missing field or one of another kind matches neither true nor false, so asking for false also
// demands that the field is there.
bool is_bool(const Object& root, std::string_view name, bool value) {
  const ArchiveValue* field = root.field(name);
  const auto* flag = field ? field->get_if<av::Bool>() : nullptr;
  return flag != nullptr && flag->value == value;
}

// Absent, or of the kind and value given.
bool absent_or_false(const Object& root, std::string_view name) {
  return root.field(name) == nullptr || is_bool(root, name, false);
}
// A field that is there but holds no integer fails, so an unknown form is not taken for zero.
bool absent_or_zero(const Object& root, std::string_view name) {
  const ArchiveValue* field = root.field(name);
  if (field == nullptr) return true;
  const auto* value = field->get_if<av::Int>();
  return value != nullptr && value->value == 0;
}
bool absent_or_null(const Object& root, std::string_view name) {
  const ArchiveValue* field = root.field(name);
  return field == nullptr || field->is<av::Null>();
}
bool absent_or_empty_list(const Object& root, std::string_view name) {
  const ArchiveValue* field = root.field(name);
  return field == nullptr || list_item_count(field) == 0;
}

}  // namespace

// Stricter than point_of: exactly three finite doubles directly in a list or a packed array, with
// no search through nested objects. Two items, an integer among them or a packed array of another
// number kind give nothing.
std::optional<SheetPoint> stored_f64_point(const ArchiveValue* value) {
  if (value == nullptr) return std::nullopt;
  SheetPoint out{};
  if (const auto* list = value->get_if<av::List>()) {
    if (list->items.size() != 3) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
      const auto* item = list->items[i].get_if<av::F64>();
      if (item == nullptr || !std::isfinite(item->value)) return std::nullopt;
      out[i] = item->value;
    }
    return out;
  }
  const auto* numbers = value->get_if<av::Numbers>();
  if (numbers == nullptr || numbers->kind() != av::Numbers::Kind::F64 || numbers->size() != 3)
    return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    out[i] = numbers->number(i);
    if (!std::isfinite(out[i])) return std::nullopt;
  }
  return out;
}

// Every field looked at must be absent or hold its plain value, and one surprise refuses the move.
// m_locked is the exception: it must be present and false.
bool viewport_move_supported(const Object& root, const SheetPoint& offset) {
  if (!is_bool(root, "m_locked", false) || !absent_or_false(root, "m_clipping")) return false;
  for (const std::string_view name :
       {"m_viewportOrientation", "m_viewportPositioning", "m_viewAnchor"})
    if (!absent_or_zero(root, name)) return false;
  if (!absent_or_null(root, "m_oPlaceholderBoxOutline") || !absent_or_null(root, "m_pGeomTable") ||
      !absent_or_empty_list(root, "m_constrInfo"))
    return false;
  const ArchiveValue* position = root.field("m_viewPosition");
  // An absent position passes, but one that is stored must equal the offset exactly, without
  // tolerance. For an offset of (1, 2, 0), a stored (1, 2, 0) passes and (1, 2, 0.5) does not.
  if (position == nullptr) return true;
  const auto* object = position->get_if<av::Obj>();
  if (object == nullptr) return false;
  const auto stored = stored_f64_point(object->field("m_xyz"));
  return stored && *stored == offset;
}

namespace {

// A view's class; a view type holds the settings views share and is never
// what a viewport shows (its root was decoded for nothing at every open).
bool view_class(std::string_view name) {
  return name.starts_with("DBView") && !name.starts_with("DBViewType");
}

// A family instance's root: the commonest root the census reads by far (each
// placed component of a project), of some hundred fields of which it reads
// four, found in one walk by their names' numbers where a lookup of each by
// text walked them all again. The last of each name, as `Object::field`
// finds it.
SheetLinkFacts::Fact instance_fact(std::int64_t id, const Object& root) {
  const FieldName id_name = "m_id"_field;
  const FieldName moribund_name = "m_moribund"_field;
  const FieldName owner_name = "m_ownerDBViewId"_field;
  const FieldName symbol_name = "m_masterSymbolId"_field;
  const ArchiveValue* own_id = nullptr;
  const ArchiveValue* moribund = nullptr;
  const ArchiveValue* owner = nullptr;
  const ArchiveValue* symbol = nullptr;
  // A field none of the four can be is told by one bit of its name's
  // number, and nearly all are passed with that test alone.
  const auto bit_of = [](FieldName name) { return std::uint64_t{1} << (name.number() % 64); };
  const std::uint64_t maybe =
      bit_of(id_name) | bit_of(moribund_name) | bit_of(owner_name) | bit_of(symbol_name);
  // The loop does not stop once all the fields are found, because a later field of the same name
  // must replace the earlier one.
  for (const ObjectField& field : root.fields) {
    const FieldName name = field.name;
    if ((maybe & bit_of(name)) == 0) continue;
    if (name == id_name)
      own_id = &field.value;
    else if (name == moribund_name)
      moribund = &field.value;
    else if (name == owner_name)
      owner = &field.value;
    else if (name == symbol_name)
      symbol = &field.value;
  }
  // An empty fact changes nothing when it is read, so a root that carries another element's id
  // leaves the earlier copies of this one alone.
  if (!own_id || element_id_of_value(*own_id) != id) return {};
  if (const auto* flag = moribund ? moribund->get_if<av::Bool>() : nullptr; flag && flag->value)
    return SheetLinkFacts::Deleted{};
  const auto id_or_none_of = [](const ArchiveValue* value) -> std::int64_t {
    const auto id = value ? element_id_of_value(*value) : std::nullopt;
    return id && *id > 0 ? *id : -1;
  };
  // An instance without an owner is still returned, with -1, because reading it has to drop an
  // earlier copy that had one.
  return SheetLinkFacts::Instance{id_or_none_of(owner), id_or_none_of(symbol)};
}

}  // namespace

// The exact names are tested before the view prefix: DBViewSchedule and DBViewPlan also start with
// "DBView" and would otherwise come out as plain views, losing the schedule mark and the level.
SheetLinkFacts::RootKind SheetLinkFacts::root_kind(std::string_view name) {
  if (name == "FamilyInstance") return RootKind::Instance;
  if (name == "DBDrawing") return RootKind::Drawing;
  if (name == "Viewport") return RootKind::Viewport;
  if (name == "FamilySymbol") return RootKind::Symbol;
  if (name == "Family") return RootKind::Family;
  if (name == "ScheduleInstance") return RootKind::Schedule;
  if (name == "DBViewSchedule") return RootKind::ScheduleView;
  if (name == "DBViewPlan") return RootKind::PlanView;
  if (view_class(name)) return RootKind::View;
  return RootKind::None;
}

bool SheetLinkFacts::wants_class(std::string_view name) {
  return root_kind(name) != RootKind::None;
}

void SheetLinkFacts::read(std::int64_t id, const std::string& name, const Object& root) {
  read(id, fact_of(id, root_kind(name), root));
}

// The id is checked before the deleted flag, so another element's root cannot delete this one. The
// flag is checked before the kind, so a deleted root gives Deleted whatever its class.
SheetLinkFacts::Fact SheetLinkFacts::fact_of(std::int64_t id, RootKind kind, const Object& root) {
  if (kind == RootKind::Instance) return instance_fact(id, root);
  if (field_element_id(root, "m_id") != id) return {};
  if (const ArchiveValue* moribund = root.field("m_moribund");
      moribund && moribund->is<av::Bool>() && moribund->get_if<av::Bool>()->value)
    return Deleted{};
  switch (kind) {
    // An unreadable list is kept as an empty optional, apart from a drawing that lists no
    // viewports: the layout reports the first and accepts the second.
    case RootKind::Drawing: return Drawing{id_list(root.field("m_viewports"))};
    case RootKind::Viewport: {
      Viewport viewport{id_or_none(root, "m_dbViewId"), text_or_empty(root, "m_detailNumber"),
                        point_of(root.field("m_offset")), point_of(root.field("m_labelOrigin"))};
      // point_of accepts more forms than this does, so a viewport may have an offset for the
      // layout and still keep the default of move_supported.
      if (const auto offset = stored_f64_point(root.field("m_offset")))
        viewport.move_supported = viewport_move_supported(root, *offset);
      return viewport;
    }
    case RootKind::Symbol: return SymbolFamily{id_or_none(root, "m_familyId")};
    case RootKind::Family:
      // Built-in categories have negative ids, which id_or_none would flatten to -1, so the id is
      // taken as stored. Zero stands for none.
      return FamilyCategory{field_element_id(root, "m_categoryId").value_or(0)};
    case RootKind::Schedule: {
      const auto rotation = int_of(root.field("rotationValue"));
      return ScheduleInstance{id_or_none(root, "m_ownerDBViewId"), id_or_none(root, "m_scheduleId"),
                              point_of(root.field("origin_XYZ")), rotation.value_or(0)};
    }
    case RootKind::View:
    case RootKind::PlanView:
    case RootKind::ScheduleView: {
      View view{text_or_empty(root, "m_viewName"), id_or_none(root, "m_ownerDBViewId"),
                std::nullopt, kind == RootKind::ScheduleView};
      // A floor plan names its level as the element it was generated from.
      if (kind == RootKind::PlanView)
        if (const std::int64_t level = id_or_none(root, "m_genElemId"); level > 0)
          view.level = level;
      return view;
    }
    // Instances were handled at the top; both kinds are named here so that the switch covers the
    // whole enum.
    case RootKind::None:
    case RootKind::Instance: break;
  }
  return {};
}

// The fact is moved from and must not be used again. An empty fact matches no branch and leaves
// the maps as they were.
void SheetLinkFacts::read(std::int64_t id, Fact&& fact) {
  if (std::holds_alternative<Deleted>(fact)) {
    // A deleted element's last copy: whatever links to it is not followed.
    drawings_.erase(id);
    // Deleted does not say what the element was, so its id is erased from every map; erasing an id
    // that is not there does nothing.
    viewports_.erase(id);
    instances_.erase(id);
    symbol_family_.erase(id);
    family_category_.erase(id);
    schedule_instances_.erase(id);
    views_.erase(id);
  } else if (auto* drawing = std::get_if<Drawing>(&fact)) {
    drawings_.insert_or_assign(id, std::move(drawing->viewports));
  } else if (auto* viewport = std::get_if<Viewport>(&fact)) {
    viewports_.insert_or_assign(id, std::move(*viewport));
  } else if (const auto* instance = std::get_if<Instance>(&fact)) {
    // Without the erase, a copy that no longer has an owner would leave the instance listed on its
    // former sheet.
    if (instance->owner_view > 0)
      instances_.insert_or_assign(id, *instance);
    else
      instances_.erase(id);
  } else if (const auto* symbol = std::get_if<SymbolFamily>(&fact)) {
    symbol_family_.insert_or_assign(id, symbol->family);
  } else if (const auto* family = std::get_if<FamilyCategory>(&fact)) {
    family_category_.insert_or_assign(id, family->category);
  } else if (auto* schedule = std::get_if<ScheduleInstance>(&fact)) {
    schedule_instances_.insert_or_assign(id, std::move(*schedule));
  } else if (auto* view = std::get_if<View>(&fact)) {
    views_.insert_or_assign(id, std::move(*view));
  }
}

// Walks all the stored instances on each call, once for the sheet and again for each placed view
// that has a level.
std::vector<std::pair<std::int64_t, std::int64_t>> SheetLinkFacts::instances_of(
    std::int64_t view) const {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& [id, instance] : instances_)
    if (instance.owner_view == view) out.emplace_back(id, instance.type);
  return out;
}

// Follows type to family to category and stops at the first missing link, leaving family at -1 or
// category at 0 for the caller to notice.
SheetFamilyInstance SheetLinkFacts::family_instance(std::int64_t id, std::int64_t type) const {
  SheetFamilyInstance out{id, type, -1, 0};
  if (const auto symbol = symbol_family_.find(type); symbol != symbol_family_.end()) {
    out.family = symbol->second;
    if (const auto family = family_category_.find(out.family); family != family_category_.end())
      out.category = family->second;
  }
  return out;
}

// The order of the parts matters: the family instances come first because the schedules at the end
// need the finished list of title blocks.
SheetLayout SheetLinkFacts::layout_of(std::int64_t sheet, std::int64_t drawing,
                                      std::int64_t sheet_viewport) const {
  SheetLayout out;
  out.drawing = drawing;
  out.sheet_viewport = sheet_viewport;
  auto unresolved = [&](std::string line) { out.unresolved.push_back(std::move(line)); };

  for (const auto& [id, type] : instances_of(sheet)) {
    SheetFamilyInstance instance = family_instance(id, type);
    // An instance with a broken link is reported and still listed below, unlike a viewport, which
    // is left out when its view is missing.
    if (instance.family < 0 || instance.category == 0)
      unresolved(fmt::format("family instance {}: its family or category is not found", id));
    if (instance.category == kTitleBlockCategory) out.title_blocks.push_back(id);
    out.family_instances.push_back(instance);
  }

  const auto listed = drawings_.find(drawing);
  if (listed == drawings_.end() || !listed->second) {
    unresolved(fmt::format("drawing {}: its record or viewport list is not found", drawing));
  } else {
    bool own_viewport = false;
    for (const std::int64_t id : *listed->second) {
      // The drawing lists the sheet's own viewport among the others. It is no placed view, so it
      // is only noted, and it counts as found only if its record was read.
      if (id == sheet_viewport) {
        own_viewport = viewports_.contains(id);
        continue;
      }
      const auto viewport = viewports_.find(id);
      const auto view =
          viewport == viewports_.end() ? views_.end() : views_.find(viewport->second.view);
      // A missing viewport record was turned into views_.end() above, so one test covers both it
      // and a missing view.
      if (view == views_.end() || !viewport->second.offset) {
        unresolved(fmt::format("viewport {}: its record or its view is not found", id));
        continue;
      }
      SheetPlacedView placed{id,
                             view->first,
                             view->second.name,
                             viewport->second.detail_number,
                             *viewport->second.offset,
                             viewport->second.label_origin,
                             view->second.level,
                             {},
                             viewport->second.move_supported};
      // Only plan views that name a level get here with one, so the instances owned by other
      // placed views are not gathered.
      if (placed.level) placed.generic_annotations = instances_of(view->first);
      out.viewports.push_back(std::move(placed));
    }
    if (!own_viewport)
      unresolved(fmt::format("viewport {}: the sheet's own viewport is not found", sheet_viewport));
  }

  for (const auto& [id, placed] : schedule_instances_) {
    if (placed.owner_view != sheet) continue;
    SheetPlacedSchedule schedule{id, placed.view, placed.origin, placed.rotation, std::nullopt};
    const auto view = views_.find(placed.view);
    // The schedule flag must be set as well, so an id that leads to some other kind of view is
    // reported. The schedule is added to the result either way.
    if (view == views_.end() || !view->second.schedule || !placed.origin) {
      unresolved(fmt::format("schedule {}: its view or insertion point is not found", id));
    } else if (view->second.owner_view == sheet) {
      // A schedule view the sheet itself owns is the revision schedule a
      // title block draws; it belongs to the sheet's one title block.
      if (out.title_blocks.size() == 1)
        schedule.revision_title_block = out.title_blocks.front();
      else
        unresolved(fmt::format("schedule {}: its title block is not told by the sheet", id));
    }
    out.schedules.push_back(std::move(schedule));
  }
  // One unresolved line is enough to make this false, although the parts that were found stay in
  // the result.
  out.resolved = out.unresolved.empty();
  return out;
}

}  // namespace quelmar
