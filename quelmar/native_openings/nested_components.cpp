/*
 * Reads a window's component table into a pair of ids and checks that the window's graphics record
 * draws exactly that pair beside the window itself. The pair from direct_component_pair is what
 * verify_window_graphics_closure takes as its expected components, so the table is read first.
 * Both work on decoded records without changing them and stop at the first rule that fails,
 * returning its text. An absent or empty table is a valid answer, not a refusal. The placement
 * comparison is also offered on its own, as instance_info_fields_match.
 */
#include "quelmar/native_openings/nested_components.hpp"

#include <array>
#include <string_view>

#include "quelmar/archive/field_values.hpp"

namespace quelmar {
namespace {

// Runs through all fields without stopping, so a later field of the same name replaces an earlier
// one; null when the name does not occur.
const ArchiveValue* last_field(const FieldList& fields, std::string_view name) {
  const ArchiveValue* found = nullptr;
  for (const ObjectField& f : fields)
    if (f.name_text() == name) found = &f.value;
  return found;
}

// A tag the table does not know counts as a mismatch, so callers refuse it like any wrong class.
bool class_is(const ClassTable& classes, std::uint16_t tag, std::string_view name) {
  const ClassDef* c = classes.class_def(tag);
  return c && c->name == name;
}

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(text));
}

// Compares exactly, with no tolerance: an origin of {0, 1e-12, 0} is not identity. A missing
// transform, a missing part or a wrong count of numbers also gives false.
bool identity_transform(const ArchiveValue* trf) {
  const auto* o = trf ? trf->get_if<av::Obj>() : nullptr;
  if (!o) return false;
  const ArchiveValue* m = o->field("m_3x3");
  const ArchiveValue* origin = o->field("m_or");
  if (!m || !origin) return false;
  constexpr std::array<double, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const auto rotation = m->collect_numbers();
  const auto offset = origin->collect_numbers();
  return rotation == std::vector<double>(kIdentity.begin(), kIdentity.end()) &&
         offset == std::vector<double>{0, 0, 0};
}

}  // namespace

std::expected<std::optional<ComponentPair>, std::string> direct_component_pair(
    const DecodedRecord& window, std::int64_t wall_id, std::int64_t window_id) {
  const Object* root = window.root();
  const ArchiveValue* table = root ? root->field("m_subInstTable") : nullptr;
  // Absent, Null and, below, empty all mean that the window nests nothing; they succeed with no
  // pair.
  if (!table || table->is<av::Null>()) return std::optional<ComponentPair>{};
  const auto* list = table->get_if<av::List>();
  if (!list) return refuse("invalid native component table");
  if (list->items.empty()) return std::optional<ComponentPair>{};
  // Both items are shown to be objects here, which the unchecked dereference in the loop relies
  // on.
  if (list->items.size() != 2 || !list->items[0].is<av::Obj>() || !list->items[1].is<av::Obj>())
    return refuse("expected exactly two direct shared components");
  std::array<std::int64_t, 2> ids{};
  std::array<std::optional<std::int64_t>, 2> indexes;
  for (std::size_t i = 0; i < 2; ++i) {
    const Object& item = *list->items[i].get_if<av::Obj>();
    const auto id = field_element_id(item, "first");
    if (!id) return refuse("invalid native component IDs");
    ids[i] = *id;
    indexes[i] = int_of(item.field("second"));
  }
  const auto usable = [&](std::int64_t id) { return id > 0 && id != wall_id && id != window_id; };
  // With wall 5 and window 10, entries (21, 1) and (22, 2) pass, while (21, 1) and (22, 1) fail on
  // equal indexes. The indexes need not be consecutive: 3 and 7 would pass.
  if (!usable(ids[0]) || !usable(ids[1]) || ids[0] == ids[1] || !indexes[0] || !indexes[1] ||
      *indexes[0] <= 0 || *indexes[1] <= 0 || *indexes[0] == *indexes[1])
    return refuse("invalid native component table entries");
  // The pair keeps the order of the list; the indexes are checked but do not sort it.
  return std::optional<ComponentPair>(ComponentPair{ids[0], ids[1]});
}

bool instance_info_fields_match(const FieldList& a, const FieldList& b) {
  for (const std::string_view name : {"m_symbolId", "m_GRepId", "m_Trf"}) {
    const ArchiveValue* x = last_field(a, name);
    const ArchiveValue* y = last_field(b, name);
    // A field missing on both sides counts as equal; missing on one side is a mismatch.
    if (!y) {
      if (x) return false;
      continue;
    }
    if (!x || !x->eq(*y)) return false;
  }
  return true;
}

std::expected<void, std::string> verify_window_graphics_closure(const ClassTable& classes,
                                                                const DecodedRecord& graphics,
                                                                const FieldList& window_placement,
                                                                const ComponentPair& components) {
  const Object* root = graphics.root();
  const auto nodes =
      root ? graphics.field_pointer_targets(0, "m_subNodes") : std::vector<std::uint64_t>{};
  // Seven objects are the root, three nodes and one placement for each node. A record without a
  // root has an empty node list, so the size test refuses it before `root->tag` is read.
  if (graphics.objects.size() != 7 || nodes.size() != 3 ||
      !class_is(classes, root->tag, "GElement"))
    return refuse("expected one window placement and two local component references");
  bool own = false;
  std::array<bool, 2> referenced{false, false};
  for (const std::uint64_t node_at : nodes) {
    const Object& node = graphics.objects[node_at].object;
    const auto placement = graphics.single_field_pointer_target(node_at, "m_instanceInfo");
    if (!placement) return refuse("missing native graphics placement");
    const Object& info = graphics.objects[*placement].object;
    const auto rep = int_of(info.field("m_GRepId"));
    // A missing `m_GRepId` is refused too, since an empty optional does not equal 0.
    if (!class_is(classes, info.tag, "InstanceInfo") || info.fields.empty() || rep != 0)
      return refuse("unsupported native graphics placement");
    // Once the window's own instance is found, a second `GInstance` falls through to the component
    // branch and is refused there by its class.
    if (class_is(classes, node.tag, "GInstance") && !own) {
      if (!instance_info_fields_match(info.fields, window_placement))
        return refuse("unsupported window graphics or component-local transform");
      own = true;
      continue;
    }
    if (!class_is(classes, node.tag, "GComponentRef"))
      return refuse("unsupported window graphics or component-local transform");
    // Components must sit at identity, while the window's own instance carries its real transform
    // and is compared with the window's placement instead.
    if (!identity_transform(info.field("m_Trf")))
      return refuse("unsupported window graphics or component-local transform");
    const auto target = field_element_id(info, "m_symbolId");
    if (!target) return refuse("component has no native target");
    if (*target != components.first && *target != components.second)
      return refuse("component graphic references a different element");
    const std::size_t which = *target == components.first ? 0 : 1;
    // Nodes may come in any order, so a flag for each component catches one that is drawn twice:
    // targets 21 and 21 stop here at the second.
    if (referenced[which]) return refuse("duplicate graphical component reference");
    referenced[which] = true;
  }
  if (!own || !referenced[0] || !referenced[1]) return refuse("incomplete window graphics closure");
  return {};
}

}  // namespace quelmar
