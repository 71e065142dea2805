/*
 * Reads a view's decoded record into one value of display settings and answers from that value
 * whether an annotation is drawn. read_view_visibility takes hidden ids from the root and the room
 * scheme through the root's pointer, then walks the record's objects once, picking by class name
 * those that hold a setting. The small helpers turn an absent or differently typed field into
 * null, none or no ids, so the walk needs no error path of its own. The cut pattern flag is
 * settled last, because it depends on the detail level and on overrides found anywhere in the
 * walk.
 */
#include "src/export/view_visibility/view_visibility.hpp"

#include <string>
#include <string_view>

#include "quelmar/archive/field_values.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
namespace av = quelmar::av;

// The static fallback outlives the call, so the returned reference stays valid for a tag the table
// does not know.
const std::string& class_name(const quelmar::ClassTable& classes, const Object& object) {
  static const std::string none;
  const quelmar::ClassDef* def = classes.class_def(object.tag);
  return def ? def->name : none;
}

const quelmar::ListItems* list_of(const ArchiveValue* value) {
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  return list ? &list->items : nullptr;
}

// Items that yield no id are skipped and the set drops duplicates, so several objects can add to
// the same set in any order.
void add_ids(const ArchiveValue* value, std::set<std::int64_t>& out) {
  if (const auto* items = list_of(value))
    for (const ArchiveValue& item : *items)
      if (const auto id = quelmar::element_id_of_value(item)) out.insert(*id);
}

bool holds_items(const ArchiveValue& value) {
  const auto* items = list_of(&value);
  return items && !items->empty();
}

std::optional<std::int64_t> id_of(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? quelmar::element_id_of_value(*value) : std::nullopt;
}

// The scheme the view's colour fill settings give rooms: the first entry of
// the rooms category naming a real scheme.
std::optional<std::int64_t> room_scheme(const quelmar::DecodedRecord& view) {
  // The targets are indices into view.objects; 0 is the root, which owns the settings.
  for (const std::uint64_t at : view.field_pointer_targets(0, "m_pColorFillSchemaSetting")) {
    const auto* entries = list_of(view.objects[at].object.field("m_categoryToSchema"));
    if (!entries) continue;
    for (const ArchiveValue& entry : *entries) {
      const auto* pair = entry.get_if<av::Obj>();
      // An entry without a readable `first` compares unequal to the category, so it is skipped
      // too.
      if (!pair || id_of(*pair, "first") != kRoomsCategory) continue;
      // With rooms entries 0, 80 and 90, the 0 is passed over and 80 is returned.
      if (const auto scheme = id_of(*pair, "second"); scheme && *scheme > 0) return scheme;
    }
  }
  return std::nullopt;
}

}  // namespace

ViewVisibility read_view_visibility(const quelmar::DecodedRecord& view,
                                    const quelmar::ClassTable& classes) {
  ViewVisibility out;
  const Object* root = view.root();
  if (!root) return out;
  add_ids(root->field("m_explicitlyHiddenElements"), out.hidden_elements);
  out.room_fill_scheme = room_scheme(view);
  // Once true it stays true: one override anywhere in the record is enough.
  bool overrides = false;
  for (const quelmar::ObjectEntry& entry : view.objects) {
    const Object& object = entry.object;
    const std::string& name = class_name(classes, object);
    if (name == "AdHocOverrides" || name == "FilterOverrides") {
      for (const quelmar::ObjectField& field : object.fields)
        overrides = overrides || holds_items(field.value);
    } else if (name == "GraphicOverrides") {
      for (const quelmar::ObjectField& field : object.fields) {
        const std::string& field_name = field.name_text();
        const bool fill = field_name.find("Fill") != std::string::npos ||
                          field_name.find("fill") != std::string::npos;
        // Only fill fields and m_detailLevels count here; a filled list under another name leaves
        // the cut patterns alone.
        overrides =
            overrides || ((fill || field_name == "m_detailLevels") && holds_items(field.value));
      }
    } else if (name == "ParamValueSetInt") {
      if (const auto* params = list_of(object.field("m_paramSet")))
        for (const ArchiveValue& item : *params) {
          const auto* param = item.get_if<av::Obj>();
          if (!param || id_of(*param, "m_paramId") != kViewDetailLevelParameter) continue;
          const ArchiveValue* value = param->field("m_value");
          const auto* level = value ? value->get_if<av::Int>() : nullptr;
          // The last matching parameter wins, even when its value is not an integer: an integer 2
          // followed by a floating 3 ends as none.
          out.detail_level = level ? std::optional(level->value) : std::nullopt;
        }
    } else if (name == "HiddenElementsViewSettings") {
      add_ids(object.field("m_hiddenElements"), out.hidden_elements);
    } else if (name == "IckyExcludedCategoriesSetPtrWrapper") {
      add_ids(object.field("m_categoryIds"), out.excluded_categories);
      // Category ids add up over several such objects, but these two flags are replaced by each
      // one. An absent flag reads as false.
      out.models_excluded = quelmar::bool_field(object, "m_modelsExcluded") == true;
      out.annotations_excluded = quelmar::bool_field(object, "m_annotationsExcluded") == true;
    }
  }
  // An unset level equals neither number, so a view that states no detail level shows no cut
  // patterns.
  out.cut_patterns_shown = (out.detail_level == 2 || out.detail_level == 3) && !overrides;
  return out;
}

bool shows_annotation(const ViewVisibility& visibility, std::int64_t category,
                      std::int64_t element) {
  return !visibility.annotations_excluded && !visibility.excluded_categories.contains(category) &&
         !visibility.hidden_elements.contains(element);
}

}  // namespace dorvek::native_sheet
