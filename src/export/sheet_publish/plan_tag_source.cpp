/*
 * Reads the plans' tags from the file in three passes and later paints those a drawing has placed.
 * The partition scan finds the tags, a second pass reads the symbols and elements they refer to,
 * and a third reads the families and types found in that second one, so the passes can't be
 * reordered. PlanTagSource carries the result to painting, where a placed label finds its
 * lettering by symbol id and index. The helpers before loading decide which labels can be lettered
 * and where a leader may end.
 */
#include "src/export/sheet_publish/plan_tag_source.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_views/plan_tags.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/native_views/tag_symbols.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/visitors/wanted_records.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"

namespace dorvek::native_sheet {
namespace {

namespace av = quelmar::av;
using quelmar::ArchiveValue;
using quelmar::Object;

constexpr std::int64_t kLeaderArrowhead = -1006315;

bool non_empty_list(const Object& root, std::string_view name) {
  const ArchiveValue* value = root.field(name);
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  return list && !list->items.empty();
}

// Every parameter of the label is one the sheet can letter: its own value,
// from the tagged element itself, and a room's area in the project's format.
bool letterable(const Object& note) {
  const ArchiveValue* formats = note.field("m_paramDataFormattingArr");
  const auto* list = formats ? formats->get_if<av::List>() : nullptr;
  if (!list || list->items.empty()) return false;
  for (const ArchiveValue& item : list->items) {
    const Object* entry = item.get_if<av::Obj>();
    if (!entry) return false;
    // An absent or null field passes here, and so does an absent secondary-source flag below; the
    // room area's format is stricter and must say outright that it uses the default.
    if (const ArchiveValue* calculated = entry->field("m_oCalculatedValue");
        calculated && !calculated->is<av::Null>())
      return false;
    if (const ArchiveValue* secondary = entry->field("m_bIsParamFromSecondarySource");
        secondary && secondary->eq(av::Bool{true}))
      return false;
    const auto param = quelmar::field_element_id(*entry, "m_paramId");
    if (!param) return false;
    if (*param == kRoomAreaParameter) {
      const ArchiveValue* options = entry->field("m_formatOptions");
      const Object* format = options ? options->get_if<av::Obj>() : nullptr;
      const ArchiveValue* use_default = format ? format->field("m_bUseDefault") : nullptr;
      if (!use_default || !use_default->eq(av::Bool{true})) return false;
    }
  }
  return true;
}

// The box a leader meets: the symbol's outline widened to every label's
// lines, when the leader has no arrowhead and the labels run level.
std::optional<std::array<double, 4>> leader_box(const quelmar::DecodedRecord& record,
                                                const std::vector<TitleBlockLabel>& labels) {
  if (labels.empty()) return std::nullopt;
  // Needs a record that has a root; load_plan_tags calls this only once identified_root has found
  // one.
  const Object& root = *record.root();
  bool no_arrowhead = false;
  for (const Object* set : quelmar::pointed_objects(record, 0, "m_pParamValueSetElementId")) {
    const ArchiveValue* params = set->field("m_paramSet");
    const auto* list = params ? params->get_if<av::List>() : nullptr;
    if (!list) continue;
    const auto found = std::ranges::find_if(list->items, [](const ArchiveValue& item) {
      const Object* entry = item.get_if<av::Obj>();
      return entry && quelmar::field_element_id(*entry, "m_paramId") == kLeaderArrowhead;
    });
    if (found != list->items.end()) {
      // The first set that has the parameter decides. −1 means no arrowhead; if no set has it, the
      // flag stays false and there is no box.
      no_arrowhead = quelmar::field_element_id(*found->get_if<av::Obj>(), "m_value") == -1;
      break;
    }
  }
  const ArchiveValue* outline_value = root.field("m_outline");
  const Object* outline = outline_value ? outline_value->get_if<av::Obj>() : nullptr;
  const ArchiveValue* minmax = outline ? outline->field("m_minmax") : nullptr;
  const auto* corners = minmax ? minmax->get_if<av::List>() : nullptr;
  if (!no_arrowhead || !corners || corners->items.size() != 2) return std::nullopt;
  const auto lo = corners->items[0].finite_xy();
  const auto hi = corners->items[1].finite_xy();
  const auto lo3 = corners->items[0].finite_xyz();
  const auto hi3 = corners->items[1].finite_xyz();
  std::array<double, 4> box{};
  if (lo && hi) {
    box = {(*lo)[0], (*lo)[1], (*hi)[0], (*hi)[1]};
  } else if (lo3 && hi3) {
    box = {(*lo3)[0], (*lo3)[1], (*hi3)[0], (*hi3)[1]};
  } else {
    return std::nullopt;
  }
  if (!(box[0] < box[2]) || !(box[1] < box[3])) return std::nullopt;
  for (const TitleBlockLabel& label : labels) {
    // One line height is counted for each label, so a label with a leading line break, a turned
    // one or one without height gives up the whole box, not just its own share.
    if (label.direction != SheetXY{1, 0} || !(label.height > 0) || label.parts.empty() ||
        std::ranges::any_of(label.parts, [](const LabelPart& p) { return p.leading_line_break; }))
      return std::nullopt;
    // f is the share of the text's height above its anchor. With the anchor at 0 and a height of
    // 0.01, a centred label covers −0.005 to 0.005. Only y is widened; x stays the outline's.
    const double f = label.vertical == LabelAlign::Centre ? 0.5
                     : label.vertical == LabelAlign::End  ? 1.0
                                                          : 0.0;
    const double top = label.anchor[1] + f * label.height;
    box[1] = std::min(box[1], top - label.height);
    box[3] = std::max(box[3], top);
  }
  return box;
}

// Keeps the label's parts unresolved; their text is settled later, when the plan is drawn.
TagLabel tag_label_of(const TitleBlockLabel& label) {
  TagLabel out;
  out.wrap_width = label.wrap_width;
  for (const LabelPart& part : label.parts)
    out.parts.push_back(
        {part.prefix, part.suffix, part.parameter, part.leading_spaces, part.leading_line_break});
  out.origin = label.anchor;
  out.base_direction = label.direction;
  out.line_height = label.height;
  return out;
}

}  // namespace

std::shared_ptr<const PlanTagSource> load_plan_tags(const quelmar::RvtFile& file,
                                                    const quelmar::ClassTable& classes,
                                                    const std::set<std::int64_t>& plans) {
  // Null means there is nothing to draw; a failed read instead returns a source marked
  // unavailable, so callers must check both.
  if (plans.empty()) return nullptr;
  auto out = std::make_shared<PlanTagSource>();
  TagInventory& inventory = out->inventory;
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(file);
  const auto ids = quelmar::element_id_set(file);
  if (!scan || !ids) {
    inventory.unavailable = true;
    return out;
  }
  std::set<std::int64_t> rooms, referenced;
  quelmar::native_sheet::PlanTagContext context{
      scan->id_width, *scan->classes, (*ids)->members,       plans,
      rooms,          referenced,     inventory.tags_by_view};
  const auto dropped =
      quelmar::native_sheet::scan_sheet_partitions(file, *scan, [&](quelmar::RunBytes batch) {
        quelmar::native_sheet::visit_plan_tag_records(context, batch);
        return false;
      });
  if (!dropped.empty()) {
    // Tags from a scan that dropped a part would be an incomplete list, so they are discarded.
    // This comes before the check for no tags, or a failed scan could pass for a model without
    // any.
    inventory = TagInventory{};
    inventory.unavailable = true;
    return out;
  }
  if (inventory.tags_by_view.empty()) return nullptr;
  for (const auto& [view, tags] : inventory.tags_by_view)
    for (const auto& tag : tags) {
      // Ids go into a set, so a symbol shared by many tags is read once.
      if (tag.symbol_id) referenced.insert(*tag.symbol_id);
      if (tag.tagged_id) referenced.insert(*tag.tagged_id);
    }
  auto records = quelmar::collect_wanted_records(file, classes, referenced);
  if (!records) {
    // The tags found so far stay in the inventory; the flag alone tells that the rest is missing.
    inventory.unavailable = true;
    return out;
  }
  std::set<std::int64_t> next;
  for (const auto& [id, record] : *records) {
    const Object* root = quelmar::identified_root(record, id);
    if (!root) continue;
    const std::string* name = quelmar::class_name_of(classes, root->tag);
    if (name && *name == "FamilySymbol") {
      TagSymbol symbol;
      symbol.family_id = quelmar::field_element_id(*root, "m_familyId");
      if (symbol.family_id) next.insert(*symbol.family_id);
      // The symbol is marked rather than skipped, so its tags still find it in the inventory.
      symbol.unsupported = !record.complete() || non_empty_list(*root, "m_nonBRepGeomPtrs") ||
                           non_empty_list(*root, "m_textNoteData");
      // symbol.labels and out->labels[id] grow together, and a label that can't be lettered is
      // left out of both. Painting relies on this: an index into one names the same label in the
      // other.
      std::vector<TitleBlockLabel>& labels = out->labels[id];
      for (const Object* note : quelmar::pointed_objects(record, 0, "m_tagNoteData")) {
        auto label = letterable(*note) ? read_annotation_label(*note) : std::nullopt;
        if (!label) {
          symbol.unsupported = true;
          continue;
        }
        symbol.labels.push_back(tag_label_of(*label));
        labels.push_back(std::move(*label));
      }
      // Runs after the loop because it needs the symbol's full label list.
      symbol.leader_box = leader_box(record, labels);
      // Its outline is its own line work, about the tag's head as its
      // labels are; a line or curve that does not read leaves it out.
      const SymbolLinework linework = read_symbol_linework(record, classes);
      if (linework.unread > 0 || !linework.curves.empty()) symbol.unsupported = true;
      // Creates the entry even when there are no lines, so an empty outline differs from a symbol
      // never read.
      TagSegments& outline = inventory.outlines[id];
      for (const auto& [a, b] : linework.lines) outline.push_back({a[0], a[1], b[0], b[1]});
      inventory.symbols.emplace(id, std::move(symbol));
    } else {
      const quelmar::native_sheet::ElementTexts texts =
          quelmar::native_sheet::read_element_texts(record, *root);
      if (texts.master_symbol_id) next.insert(*texts.master_symbol_id);
      inventory.targets.emplace(id, TagTarget{texts.master_symbol_id, texts.texts});
    }
  }
  auto more = quelmar::collect_wanted_records(file, classes, next);
  if (!more) {
    inventory.unavailable = true;
    return out;
  }
  for (const auto& [id, record] : *more) {
    const Object* root = quelmar::identified_root(record, id);
    if (!root) continue;
    const std::string* name = quelmar::class_name_of(classes, root->tag);
    if (name && *name == "Family") {
      if (const auto category = quelmar::field_element_id(*root, "m_categoryId"))
        inventory.family_categories.emplace(id, *category);
    } else if (name && *name == "FamilySymbol") {
      // Types of tagged elements, for which only the texts are needed.
      inventory.type_params.emplace(id,
                                    quelmar::native_sheet::read_element_texts(record, *root).texts);
    }
  }
  return out;
}

void paint_plan_tags(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                     const TagDrawing& tags, const PlanTagSource& source,
                     const SheetToTarget& to_target) {
  // Each label as the title block painter letters a fixed text: at the
  // head, its offset and base line turned as the viewport turns the view.
  TitleBlockDrawing lettering;
  for (const PlacedTagLabel& placed : tags.labels) {
    const auto labels = source.labels.find(placed.symbol_id);
    if (labels == source.labels.end() || placed.label_index >= labels->second.size()) continue;
    // A copy, as the source is shared and const.
    TitleBlockLabel label = labels->second[placed.label_index];
    const SheetXY head = placed_plan_sheet_point(frame, placed.position);
    // The offset is already in sheet feet, so it is turned but not scaled. A head 10 ft along x at
    // 1:100 lies 0.1 ft from the view's origin, and an anchor of 0.01 adds 0.01 ft in full.
    const SheetXY offset = turned_on_sheet(frame.orientation, label.anchor);
    label.anchor = {head[0] + offset[0], head[1] + offset[1]};
    label.direction = turned_on_sheet(frame.orientation, label.direction);
    // The parts give way to the text already decided for this tag.
    label.parts.clear();
    label.text = placed.text;
    lettering.labels.push_back(std::move(label));
  }
  paint_title_block(painter, lettering, {}, to_target);
  // 0.18 mm on the sheet, but at least half a target unit: at 100 units a foot it would be 0.059,
  // so 0.5 is used.
  const sheet_paint::Stroke pen{std::max(0.18 / 304.8 * to_target.scale, 0.5), kSheetInk};
  // Each outline about its head, turned as the labels are.
  for (const TagOutline& outline : tags.outlines) {
    const SheetXY head = placed_plan_sheet_point(frame, outline.position);
    const auto at = [&](double x, double y) {
      const SheetXY offset = turned_on_sheet(frame.orientation, {x, y});
      return to_target({head[0] + offset[0], head[1] + offset[1]});
    };
    for (const auto& s : outline.segments) painter.segment(at(s[0], s[1]), at(s[2], s[3]), pen);
  }
  for (const PlacedTagLeader& leader : tags.leaders) {
    const SheetXY head = placed_plan_sheet_point(frame, leader.position);
    const SheetXY from =
        placed_plan_sheet_point(frame, leader.elbow ? leader.elbow_point : leader.end);
    // The leader meets the label's box where it comes closest to it.
    const SheetXY lo = turned_on_sheet(frame.orientation, {leader.box[0], leader.box[1]});
    const SheetXY hi = turned_on_sheet(frame.orientation, {leader.box[2], leader.box[3]});
    // A turn can swap the box's corners, and std::clamp needs its bounds in order, hence the min
    // and max. With the head at (1.1, 1), a box of ±0.01 by ±0.005 and the leader from (1, 1), x
    // is clamped to 1.09 and y stays 1. A start inside the box meets itself.
    const SheetXY meet{
        std::clamp(from[0], head[0] + std::min(lo[0], hi[0]), head[0] + std::max(lo[0], hi[0])),
        std::clamp(from[1], head[1] + std::min(lo[1], hi[1]), head[1] + std::max(lo[1], hi[1]))};
    if (leader.elbow)
      painter.segment(to_target(placed_plan_sheet_point(frame, leader.end)), to_target(from), pen);
    painter.segment(to_target(from), to_target(meet), pen);
  }
}

}  // namespace dorvek::native_sheet
