/*
 * Turns the tags of one view into outlines, leaders and lettered labels, and what it cannot draw
 * into warnings. Each tag passes the view's hiding rules, then a chain of checks that skips it
 * silently, notes a reason or lets it be drawn. Label texts come from the loaded model first and
 * from the inventory after it. Tag heads and leader points arrive in feet and are converted to
 * millimetres before they meet the crop. The count of shown tags shares only the hiding rules for
 * tag and element, so it can exceed the number drawn.
 */
#include "src/app/native_sheet/plan_tags/view_tags.hpp"

#include <algorithm>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::kMillimetresPerFoot;

// None draws nothing and stays silent, while Unavailable stands for a leader that cannot be placed
// and ends in a warning.
enum class LeaderKind { None, Straight, Elbow, Unavailable };

// The elbow means something only for the Elbow kind; otherwise it stays at zero and must not be
// tested or drawn as a point.
struct Leader {
  LeaderKind kind = LeaderKind::None;
  TagPoint end{}, elbow{};  // millimetres
};

TagPoint mm(const std::array<double, 2>& ft) {
  return {ft[0] * kMillimetresPerFoot, ft[1] * kMillimetresPerFoot};
}

// The crop runs low x, low y, high x, high y in millimetres; a point on its edge counts as inside.
bool inside(const std::array<double, 4>& crop, const TagPoint& p) {
  return p[0] >= crop[0] && p[0] <= crop[2] && p[1] >= crop[1] && p[1] <= crop[3];
}

// The leader as the tag stores it: only room tags draw theirs here, an
// independent tag's leader runs to where the file does not say.
Leader leader_of(const quelmar::native_sheet::PlanTagRecord& tag) {
  const auto& stored = tag.leader;
  Leader out;
  if (stored.on) {
    if (!stored.end || !stored.straight) {
      out.kind = LeaderKind::Unavailable;
    } else if (*stored.straight) {
      out.kind = LeaderKind::Straight;
    } else if (!stored.elbow_offset) {
      out.kind = LeaderKind::Unavailable;
    } else {
      out.kind = LeaderKind::Elbow;
      // The elbow is stored relative to the leader's end, in feet: an end at (10, 5) with an
      // offset of (0, 2) puts it at (10, 7) ft before conversion.
      out.elbow = mm({(*stored.end)[0] + (*stored.elbow_offset)[0],
                      (*stored.end)[1] + (*stored.elbow_offset)[1]});
    }
    if (stored.end) out.end = mm(*stored.end);
    // This comes after the geometry is read, so it overrides a Straight or Elbow found above for
    // other tag classes.
    if (tag.class_name != "RoomTag" && out.kind != LeaderKind::Unavailable)
      out.kind = LeaderKind::Unavailable;
  } else if (stored.enabled) {
    // A leader enabled but not on is reported as unavailable; one disabled, or with no flag
    // stored, counts as none.
    out.kind = *stored.enabled ? LeaderKind::Unavailable : LeaderKind::None;
  }
  return out;
}

// A value as a label shows it, when the model holds one it can letter
// exactly: texts as they are, integers in decimal. Numbers with units are
// not lettered, rather than lettered other than Revit does.
std::optional<std::optional<std::string>> model_value(const Element& element, std::int64_t param) {
  for (const auto& [id, value] : element.params) {
    if (id != param) continue;
    if (const auto* text = std::get_if<ParamValue::Text>(&value.value))
      return std::optional(text->value);
    if (const auto* integer = std::get_if<ParamValue::Int>(&value.value))
      return std::optional(std::to_string(integer->value));
    return std::optional<std::string>();  // present, not letterable
  }
  // The outer empty value means the element lacks the parameter, so the caller may look elsewhere;
  // the inner one means it is there but ends the search.
  return std::nullopt;
}

// The value of parameter `param` on the tagged element, first found wins.
std::optional<std::string> lookup(const TagInventory& inventory, const Model& model,
                                  std::int64_t param, std::int64_t tagged) {
  // A room's area comes from its own table alone; when missing there, no other source is tried.
  if (param == kRoomAreaParameter) {
    const auto area = inventory.room_areas.find(tagged);
    return area == inventory.room_areas.end() ? std::nullopt : std::optional(area->second);
  }
  const auto element = model.elements.find(tagged);
  if (element != model.elements.end())
    if (const auto own = model_value(element->second, param)) return *own;
  const auto target = inventory.targets.find(tagged);
  if (target != inventory.targets.end())
    if (const auto value = target->second.params.find(param); value != target->second.params.end())
      return value->second;
  // Type parameters come last, so a value on the instance wins. The model's type goes before the
  // symbol the inventory recorded for the target.
  std::optional<std::int64_t> type;
  if (element != model.elements.end() && element->second.type_id)
    type = element->second.type_id;
  else if (target != inventory.targets.end())
    type = target->second.master_symbol_id;
  if (!type) return std::nullopt;
  const auto params = inventory.type_params.find(*type);
  if (params == inventory.type_params.end()) return std::nullopt;
  const auto value = params->second.find(param);
  return value == params->second.end() ? std::nullopt : std::optional(value->second);
}

// The view hides the tag, its element, or the element's category.
bool hidden_by_view(const quelmar::native_sheet::PlanTagRecord& tag,
                    const ViewVisibility& visibility, const Model& model) {
  // The ids are tested first because they work without the model; the category test needs the
  // tagged element to be loaded.
  const auto& hidden = visibility.hidden_elements;
  if (hidden.contains(tag.tag_id) || (tag.tagged_id && hidden.contains(*tag.tagged_id)))
    return true;
  const auto element = tag.tagged_id ? model.elements.find(*tag.tagged_id) : model.elements.end();
  return element != model.elements.end() &&
         (visibility.models_excluded ||
          visibility.excluded_categories.contains(element_category_id(model, element->second)));
}

// Without a geometry catalog this is false, so an element absent from the model is then not taken
// for a deleted one.
bool known_to_document(const Model& model, std::int64_t id) {
  return model.catalog.geometry && quelmar::find_name(*model.catalog.geometry, id);
}

}  // namespace

std::size_t shown_tag_count(const std::vector<quelmar::native_sheet::PlanTagRecord>& tags,
                            const ViewVisibility& visibility, const Model& model) {
  if (visibility.annotations_excluded) return 0;
  return static_cast<std::size_t>(std::ranges::count_if(
      tags, [&](const auto& tag) { return !hidden_by_view(tag, visibility, model); }));
}

// Switched-off annotations are tested before the inventory, so such a view gives no warning even
// when the inventory is unavailable. A view without tags gives an empty drawing, and without a
// crop nothing is cut away.
TagDrawing collect_view_tags(const TagInventory& inventory, std::int64_t view,
                             const ViewVisibility& visibility, const Model& model,
                             const std::optional<std::array<double, 4>>& crop) {
  TagDrawing out;
  if (visibility.annotations_excluded) return out;
  if (inventory.unavailable) {
    out.warnings.push_back("native RoomTag / IndependentTag inventory unavailable");
    return out;
  }
  const auto tags = inventory.tags_by_view.find(view);
  if (tags == inventory.tags_by_view.end()) return out;
  for (const quelmar::native_sheet::PlanTagRecord& tag : tags->second) {
    if (hidden_by_view(tag, visibility, model)) continue;
    const auto symbol =
        tag.symbol_id ? inventory.symbols.find(*tag.symbol_id) : inventory.symbols.end();
    const auto family = symbol != inventory.symbols.end() && symbol->second.family_id
                            ? inventory.family_categories.find(*symbol->second.family_id)
                            : inventory.family_categories.end();
    // This is the category of the tag's own family, not of the element it tags; switching it off
    // hides the tag without a warning.
    if (family != inventory.family_categories.end() &&
        visibility.excluded_categories.contains(family->second))
      continue;
    const auto element = tag.tagged_id ? model.elements.find(*tag.tagged_id) : model.elements.end();

    // A set, so that a parameter missing from two labels of one tag is reported once.
    std::set<std::string> reasons;
    const auto position = tag.head ? std::optional(mm(*tag.head)) : std::nullopt;
    // The order matters: the crop test needs a position, and a tag outside the crop is skipped
    // before its later gaps can warn. The last branch relies on the tests above when it
    // dereferences the target, symbol and position.
    if (tag.problem) {
      reasons.insert(*tag.problem);
    } else if (!position) {
      reasons.insert("tag head unavailable");
    } else if (crop && !inside(*crop, *position)) {
      continue;
    } else if (!tag.tagged_id) {
      reasons.insert("local tag target unavailable");
    } else if (element == model.elements.end() && known_to_document(model, *tag.tagged_id)) {
      continue;  // deleted in the editor
    } else if (!inventory.targets.contains(*tag.tagged_id)) {
      reasons.insert("tag target record unavailable");
    } else if (symbol == inventory.symbols.end()) {
      reasons.insert("tag family symbol unavailable");
    } else if (family == inventory.family_categories.end()) {
      reasons.insert("tag family category unavailable");
    } else {
      const TagSymbol& s = symbol->second;
      // A missing outline is reported, an empty one is simply not drawn; neither stops the leader
      // or the labels.
      if (const auto outline = inventory.outlines.find(*tag.symbol_id);
          outline == inventory.outlines.end())
        reasons.insert("family outline unavailable");
      else if (!outline->second.empty())
        out.outlines.push_back({*position, outline->second});
      const Leader leader = leader_of(tag);
      if (leader.kind == LeaderKind::Unavailable ||
          (leader.kind != LeaderKind::None && !s.leader_box)) {
        reasons.insert("leader geometry unavailable");
      } else if (leader.kind != LeaderKind::None) {
        const bool elbow = leader.kind == LeaderKind::Elbow;
        // The leader is dropped whole rather than clipped. The head has already passed the crop,
        // and the elbow is tested only where there is one.
        if (crop && (!inside(*crop, leader.end) || (elbow && !inside(*crop, leader.elbow))))
          reasons.insert("leader crosses annotation crop");
        else
          out.leaders.push_back({elbow, leader.elbow, *position, leader.end, *s.leader_box});
      }
      if (s.unsupported) reasons.insert("unsupported family label or geometry");
      if (s.labels.empty()) reasons.insert("family has no readable labels");
      for (std::size_t index = 0; index < s.labels.size(); ++index) {
        const TagLabel& label = s.labels[index];
        if (label.parts.empty()) continue;
        std::string text;
        bool whole = true;
        for (const TagLabelPart& part : label.parts) {
          const auto value = lookup(inventory, model, part.param_id, *tag.tagged_id);
          // A missing part withholds the whole label, but the loop goes on so that each missing
          // parameter is named.
          if (!value) {
            reasons.insert("parameter #" + std::to_string(part.param_id) + " on target #" +
                           std::to_string(*tag.tagged_id) + " unavailable");
            whole = false;
            continue;
          }
          // Separators go only between parts: "A" followed by a part with one leading space,
          // prefix "-" and value "12" gives "A -12". A line break replaces the spaces.
          if (!text.empty())
            text +=
                part.leading_line_break ? std::string("\n") : std::string(part.leading_spaces, ' ');
          text += part.prefix + *value + part.suffix;
        }
        // The index is the label's place in the symbol's list, so labels left out leave gaps in
        // the numbering.
        if (whole && !text.empty())
          out.labels.push_back({*tag.symbol_id, index, label, std::move(text), *position});
      }
    }
    const std::string prefix = tag.class_name + " #" + std::to_string(tag.tag_id) + " (symbol #" +
                               (tag.symbol_id ? std::to_string(*tag.symbol_id) : "?") + "): ";
    for (const std::string& reason : reasons) out.warnings.push_back(prefix + reason);
  }
  return out;
}

}  // namespace dorvek::native_sheet
