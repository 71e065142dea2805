/*
 * Turns sheets of the model into a vector PDF, one page per sheet, and also hands out a sheet's
 * paper or its placed views for other painters. A reading half collects plain drawing data:
 * paper_of gathers title blocks, placed views, schedules and symbols into a SheetPaper, and
 * whatever it cannot draw becomes a text in its unsupported list. A painting half,
 * render_sheet_paper, puts that data on a SheetPainter and returns what could not be painted.
 * publish_sheet_set_pdf joins both lists for each sheet and either fails on them or turns them
 * into a warning. Sheet coordinates are in feet with y upwards, and one linework cache serves a
 * whole call.
 */
#include "src/export/sheet_publish/sheet_set_pdf.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <cairo/cairo-pdf.h>
#include <fmt/format.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/native_views/sheet_layout.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "src/app/native_sheet/plan_tags/view_tags.hpp"
#include "src/export/sheet_paint/cairo_sheet_painter.hpp"
#include "src/export/sheet_publish/schedule_paint.hpp"
#include "src/export/sheet_publish/sheet_records.hpp"
#include "src/export/sheet_publish/title_block_drawing.hpp"
#include "src/export/sheet_publish/title_block_paint.hpp"
#include "src/export/sheet_publish/undrawn_texts.hpp"
#include "src/export/sheet_publish/viewport_title.hpp"
#include "src/export/view_visibility/view_visibility.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/element_queries.hpp"
#include "src/model/model_quantities.hpp"

namespace dorvek::native_sheet {
namespace {

// A PDF point is 1/72 inch, so a foot is 864 points: a side of 2.75 ft (33 inches) becomes 2376
// points.
constexpr double kPointsPerFoot = 12.0 * 72.0;
// 200 inches, with half a single-precision step above it.
constexpr double kLargestPage = 14400.00048828125;

// The texts a sheet shows now: its newest journalled change, else its own.
struct ShownTexts {
  // Owns its strings, so it stays valid whatever happens to the journal entry or sheet it was
  // copied from.
  std::string number, name, drawn_by;
};
// Both the title block's labels and the messages about a sheet take their texts from here, so a
// renamed sheet is named the same way on its page and in its errors.
ShownTexts shown_texts(const Model& model, const NativeSheet& sheet) {
  if (const auto texts = sheet_texts(model, sheet.id))
    return {std::string(texts->number), std::string(texts->name), std::string(texts->drawn_by)};
  return {sheet.number, sheet.name, sheet.drawn_by};
}

// Built-in parameters of sheets and of the project information.
constexpr std::int64_t kSheetName = -1007400, kSheetNumber = -1007401, kDrawnBy = -1007404;
// Kept apart from the other sheet parameters because its value is not known with them: paper_of
// sets it only after the placed views have been read.
constexpr std::int64_t kSheetScale = -1007402;
constexpr std::int64_t kProjectNumber = -1006316, kProjectName = -1006317, kClient = -1006319;

// The texts a sheet's record keeps in fields of its own, by the parameter
// a title block's label shows them as.
constexpr std::pair<std::string_view, std::int64_t> kSheetTextFields[] = {
    {"m_checkedBy", -1007405},
    {"m_designedBy", -1007407},
    {"m_approvedBy", -1007408},
    {"m_date", -1007403},
    {"m_issueDate", -1006322}};

// The texts of a record's text parameter sets, by parameter, in the order
// stored (a later one of a parameter replacing an earlier one).
void add_text_parameters(const quelmar::DecodedRecord& record,
                         std::map<std::int64_t, std::string>& values) {
  // Each pointer may lead to an object that is absent or of another shape. Every step down to the
  // list is therefore checked, and a set that does not fit is passed over without ending the walk.
  for (const std::uint64_t at : record.field_pointer_targets(0, quelmar::kTextValueSetField)) {
    const quelmar::Object* set = quelmar::object_at(record, at);
    const quelmar::ArchiveValue* entries = set ? set->field("m_paramSet") : nullptr;
    const auto* list = entries ? entries->get_if<quelmar::av::List>() : nullptr;
    if (!list) continue;
    for (const quelmar::ArchiveValue& item : list->items) {
      const auto* entry = item.get_if<quelmar::av::Obj>();
      const auto parameter = entry ? quelmar::field_element_id(*entry, "m_paramId") : std::nullopt;
      const quelmar::ArchiveValue* value = entry ? entry->field("m_value") : nullptr;
      const auto* text = value ? value->get_if<quelmar::av::Str>() : nullptr;
      // Only text values are taken. An entry holding another kind of value changes nothing, so a
      // text already stored for that parameter stays.
      if (parameter && text) values[*parameter] = text->value;
    }
  }
}

// The texts a placed symbol keeps: its type's, then its instance's.
void add_own_parameters(const SheetRecords& set, std::int64_t type, TitleBlockDrawing& drawing) {
  // The order is the precedence: later writes replace earlier ones. If the type stores "A" and the
  // instance "B" for one parameter, the label shows "B"; if the instance stores none, "A" remains.
  // An id without a record adds nothing.
  for (const std::int64_t id : {type, drawing.instance})
    if (const auto found = set.records.find(id); found != set.records.end())
      add_text_parameters(found->second, drawing.parameters);
}

// What the title block's labels show: the values the model and the
// sheet's record know, the project information's over the sheet's own
// fields and the sheet's parameters over both; the sheet's number, name and
// author as the sheet shows them now. A label of any other parameter is
// left blank and reported.
std::map<std::int64_t, std::string> label_values(const Model& model, const NativeSheet& sheet,
                                                 const SheetRecords& set, const ShownTexts& texts) {
  // Filled from the weakest source to the strongest, each write replacing the last, so moving a
  // block changes which value a label shows.
  std::map<std::int64_t, std::string> values;
  const auto own = set.records.find(sheet.id);
  // A missing record and a record without a root object both end as null here. The sheet then
  // still gets the project's values and its own number, name and author.
  const quelmar::Object* root = own == set.records.end() ? nullptr : own->second.root();
  if (root)
    for (const auto& [field, parameter] : kSheetTextFields)
      if (const quelmar::ArchiveValue* value = root->field(field))
        if (const auto* text = value->get_if<quelmar::av::Str>()) values[parameter] = text->value;
  if (const auto& info = model.project_info) {
    if (info->client) values[kClient] = *info->client;
    if (info->name) values[kProjectName] = *info->name;
    if (info->number) values[kProjectNumber] = *info->number;
    // Runs after the three named fields, so a text parameter with the same id as the client,
    // project name or project number replaces the value set just above. Values that are not texts
    // are skipped.
    for (const auto& [parameter, value] : info->parameters)
      if (const auto* text = std::get_if<quelmar::ParamValue::Text>(&value.value))
        values[parameter] = text->value;
  }
  if (root) add_text_parameters(own->second, values);
  // These three come last, without a condition, so that a number, name or author stored in the
  // record cannot hide a newer journalled one.
  values[kSheetNumber] = texts.number;
  values[kSheetName] = texts.name;
  values[kDrawnBy] = texts.drawn_by;
  return values;
}

// Cairo calls this repeatedly as it produces the file, also while the surface is being finished.
// The closure is the byte vector, which must therefore outlive the surface.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// What a page of the sheet leaves out besides its title blocks', plans',
// schedules' and symbols' own parts: the instances on the sheet not drawn
// (apart from those the sheet hides) and the symbols of its drawn plans,
// which no reader draws yet, and the note that not every link of the sheet
// was followed.
std::vector<std::string> undrawn_parts(const NativeSheet& sheet, const SheetPaper& paper,
                                       const std::set<std::int64_t>& hidden) {
  std::vector<std::string> parts;
  // Asks whether an instance made it into the paper, so the title blocks and symbols must already
  // be collected when this runs.
  const auto drawn = [&](std::int64_t id) {
    const auto from = [&](const TitleBlockDrawing& d) { return d.instance == id; };
    return std::ranges::any_of(paper.title_blocks, from) ||
           std::ranges::any_of(paper.symbols, from);
  };
  // Catches the instances whose drawing could not be read: a title block that failed to read is in
  // neither list and not hidden, so it is named here. Instances of other categories end up here
  // too.
  for (const quelmar::SheetFamilyInstance& instance : sheet.family_instances)
    if (!drawn(instance.id) && !hidden.contains(instance.id))
      parts.push_back(family_instance_item(instance.id));
  // Views are matched to drawn plans by viewport, so the symbols of a plan that was not drawn are
  // not listed one by one; read_placed_plans has already named that view as a whole. An annotation
  // the view hides, or one cut away by the crop, is left unnamed, since its absence is correct.
  for (const PlacedPlanDrawing& plan : paper.plans)
    for (const PlacedView& placed : sheet.views)
      if (placed.viewport == plan.frame.viewport)
        for (const auto& [annotation, type] : placed.generic_annotations)
          if (shows_annotation(plan.visibility, kGenericAnnotationsCategory, annotation) &&
              !plan.cropped_symbols.contains(annotation) &&
              std::ranges::none_of(plan.symbols, [&](const TitleBlockDrawing& d) {
                return d.instance == annotation;
              }))
            parts.push_back(view_annotation_item(placed.name, placed.view, annotation));
  // This concerns the sheet as a whole: views or schedules may be lacking that none of the loops
  // above could know about.
  if (!sheet.layout_resolved)
    parts.emplace_back(tr("Не удалось прочитать все связи листа с чертежом и видами."));
  return parts;
}

// The floor plans' lines by level elevation and view settings, built once
// per set.
class LineworkCache {
 public:
  // Keeps references only, so the model and the source must both outlive the cache.
  LineworkCache(const Model& model, const PlanLinework& source) : model_(model), source_(source) {}
  // False when the caller passed no linework source. Plans then count as not drawable, and at()
  // must not be called.
  bool available() const { return static_cast<bool>(source_); }
  std::shared_ptr<const std::vector<VectorSegment>> at(const PlanLineworkQuery& query) {
    // Indexing creates a null entry for a new query, which the next line fills. Two plans with
    // equal queries share one list of lines, also when they are on different sheets of a set. The
    // shared pointer keeps the lines alive in a drawing after the cache is gone.
    auto& lines = by_query_[query];
    if (!lines) lines = std::make_shared<const std::vector<VectorSegment>>(source_(model_, query));
    return lines;
  }

 private:
  const Model& model_;
  const PlanLinework& source_;
  std::map<PlanLineworkQuery, std::shared_ptr<const std::vector<VectorSegment>>> by_query_;
};

// What a placed plan asks of the linework: its level, its detail level
// (coarse when it stores none) and the elements it hides, one by one or by
// their categories.
PlanLineworkQuery linework_query(const Model& model, double elevation_ft,
                                 const ViewVisibility& visibility) {
  // Starts from the elements hidden one by one; those hidden through their category are added
  // below, so the linework source gets a single set of ids.
  PlanLineworkQuery query{elevation_ft, visibility.detail_level.value_or(1),
                          visibility.hidden_elements};
  // Walking all elements is only worth it when some category is excluded. As the result is part of
  // the cache key, plans that hide the same elements by different means can still share their
  // lines.
  if (!visibility.excluded_categories.empty())
    for (const auto& [id, element] : model.elements)
      if (visibility.excluded_categories.contains(element_category_id(model, element)))
        query.hidden.insert(id);
  return query;
}

// The level's index among the model's levels and its elevation (feet).
std::optional<std::pair<std::size_t, double>> level_index(const Model& model, ElementId level) {
  // The first level with this id decides. One whose elevation is not finite counts as not found,
  // since no plan can be cut at such a height. The index is what the dimension and grid readers
  // take; the elevation goes to the linework query.
  for (std::size_t i = 0; i < model.levels.size(); ++i)
    if (model.levels[i].id == level)
      return std::isfinite(model.levels[i].elevation)
                 ? std::optional(std::pair{i, model.levels[i].elevation})
                 : std::nullopt;
  return std::nullopt;
}

// A section the sheet places, drawn from the model's meshes and their
// feature edges (the model's own list when it holds one for every mesh;
// without it only the cut lines are drawn, and the seen ones are named as
// left out).
// An orthographic 3D view (its record of the 3D view class or one derived
// from it) is drawn the same way, cut by nothing but its section box.
std::optional<PlacedSectionDrawing> read_placed_section(const Model& model,
                                                        const NativeSheet& sheet,
                                                        const PlacedView& placed,
                                                        const SheetRecords& set) {
  // Every early return in this function hands the view back to read_placed_plans, which then names
  // it as not drawn. Nothing is written to the paper before the section is complete.
  const auto view = set.records.find(placed.view);
  if (view == set.records.end() || !view->second.root()) return std::nullopt;
  // The record's class decides how the view is read. Sections must match their class exactly,
  // while 3D views may also be of a derived class.
  const std::uint16_t tag = view->second.root()->tag;
  const auto section_tag = set.classes->tag_of("DBViewSection");
  const auto three_d_tag = set.classes->tag_of("DBView3d");
  const bool is_section = section_tag && tag == *section_tag;
  const bool three_d =
      three_d_tag && (tag == *three_d_tag || set.classes->derives_from(tag, *three_d_tag));
  if (!is_section && !three_d) return std::nullopt;
  // The position as the model has it now. The view is given up without it, as it could not be
  // placed reliably.
  const auto moved = model.placed_view_position(sheet.id, placed.view);
  if (!moved) return std::nullopt;
  const std::size_t meshes = model.catalog.geometry ? model.catalog.geometry->meshes.size() : 0;
  // The edge lists are used only when there is one for each mesh: with 12 meshes and 11 lists the
  // pairing cannot be relied on, and the pointer stays null.
  const MeshEdgeLists* edges =
      model.plan_edges && model.plan_edges->size() == meshes ? model.plan_edges.get() : nullptr;
  const SectionPlacement placement{placed.view, placed.viewport, placed.name};
  const SecondaryContext context{set.records, *set.classes, model, edges};
  auto read = is_section ? read_secondary_view(placement, context)
                         : read_axonometric_view(placement, context);
  if (!read) return std::nullopt;
  PlacedSectionDrawing section{std::move(*read), moved->label_position, {}, {}, {}};
  // A viewport moved since the file was read moves its view with its label.
  if (moved->label_position && placed.label_position) {
    // Only the label's shift is applied, not its position: with the label read at (1.0, 0.5) and
    // now at (1.2, 0.5), a centre of (1.5, 2.0) becomes (1.7, 2.0). Without both label positions
    // the centre stays as read.
    section.view.centre[0] += (*moved->label_position)[0] - (*placed.label_position)[0];
    section.view.centre[1] += (*moved->label_position)[1] - (*placed.label_position)[1];
  }
  // The labels name layers that are left out; the caller turns each into an unsupported text. With
  // the model categories off there are no seen lines to miss, so nothing is added.
  if (!edges && !section.view.visibility.models_excluded)
    section.view.labels.emplace_back("seen lines (no mesh edges)");
  // The levels and grids a section sees edge-on, unless it hides them. A
  // level whose plane did not read keeps them named as not drawn.
  if (is_section && !section.view.visibility.annotations_excluded) {
    const ViewVisibility& shown = section.view.visibility;
    std::vector<DatumSource> sources =
        section_datum_sources(model, set.records, *set.classes, placed.view);
    // Counted before hidden sources are erased. The question is whether every level's plane could
    // be read, not whether it is shown: with 5 levels of which one is hidden, the count must still
    // be 5 for the check below to hold.
    const std::size_t levels_read = static_cast<std::size_t>(
        std::ranges::count_if(sources, [](const DatumSource& d) { return d.is_level; }));
    // Levels and grids can be hidden singly or by category, and each kind is tested against its
    // own category.
    std::erase_if(sources, [&](const DatumSource& d) {
      return shown.hidden_elements.contains(d.id) ||
             shown.excluded_categories.contains(d.is_level ? kLevelsCategory : kGridsCategory);
    });
    // The heads are derived from the datums just placed, so the datums must be computed first.
    section.datums = section_datums(sources, section.view, model);
    section.datum_heads = datum_heads(section.datums, set.datum_heads);
    // Removes the note by its exact wording, so the text here must stay equal to the one the view
    // reader adds. When a level did not read, the counts differ and the note remains.
    if (levels_read == model.levels.size())
      std::erase(section.view.labels, std::string("grid and level extents"));
  }
  // A 3D view draws no levels or grids, as Revit draws none unless the
  // view is set to show some: only then are they named as not drawn.
  if (three_d && !three_d_view_shows_datums(model, set.records, *set.classes, placed.view,
                                            section.view.visibility))
    std::erase(section.view.labels, std::string("grid and level extents"));
  // The number comes from the viewport's record, not the view's. It stays empty if the record, its
  // root or the field is missing or not a text; that does not stop the section from being drawn.
  if (const auto port = set.records.find(placed.viewport);
      port != set.records.end() && port->second.root())
    if (const quelmar::ArchiveValue* number = port->second.root()->field("m_detailNumber"))
      if (const auto* text = number->get_if<quelmar::av::Str>())
        section.detail_number = text->value;
  return section;
}

// The sheet's placed views: its floor plans with their lines and its
// sections and orthographic 3D views drawn from the model; every other
// view, and a plan, section or 3D view that cannot be drawn exactly, is
// named as not drawn.
void read_placed_plans(const Model& model, const NativeSheet& sheet, const SheetRecords& set,
                       LineworkCache& linework, SheetPaper& paper) {
  // Each placed view ends in exactly one way: as a plan, a drafting view, a section or 3D view, or
  // as an unread item. The branches are tried in that order, and those after the first accept only
  // views without a level.
  for (const PlacedView& placed : sheet.views) {
    // Returning nothing means the plan cannot be drawn. All such returns come before the first
    // write to the paper, so a view that fails leaves no notes besides the one naming it as
    // unread. Keep that order when adding steps.
    const auto drawing = [&]() -> std::optional<PlacedPlanDrawing> {
      if (!placed.level || !linework.available()) return std::nullopt;
      auto frame = read_placed_plan_frame(set.records, *set.classes, placed.viewport, placed.view);
      if (!frame) return std::nullopt;
      // A viewport moved since the file was read moves its plan with its label.
      const auto moved = model.placed_view_position(sheet.id, placed.view);
      if (!moved) return std::nullopt;
      if (moved->label_position && placed.label_position) {
        // The frame's centre is what the painting works from, so shifting it carries the lines,
        // tags, grids and symbols along with the label.
        frame->centre[0] += (*moved->label_position)[0] - (*placed.label_position)[0];
        frame->centre[1] += (*moved->label_position)[1] - (*placed.label_position)[1];
      }
      const auto level = level_index(model, *placed.level);
      if (!level) return std::nullopt;
      const auto view = set.records.find(placed.view);
      // Without a record of the view the default visibility applies and the plan is still drawn,
      // but without room fills, which need the record.
      ViewVisibility visibility = view == set.records.end()
                                      ? ViewVisibility{}
                                      : read_view_visibility(view->second, *set.classes);
      // A view with its model categories off shows none of the plan's lines.
      auto lines = visibility.models_excluded
                       ? std::make_shared<const std::vector<VectorSegment>>()
                       : linework.at(linework_query(model, level->second, visibility));
      // The visibility is moved into the plan here, after the linework query has used it; from
      // this point on only plan.visibility may be read. The lines pointer is set in both cases
      // above, to an empty list at least, so later code can dereference it unchecked.
      PlacedPlanDrawing plan{std::move(*frame),
                             std::move(lines),
                             placed.name,
                             {},
                             moved->label_position,
                             std::move(visibility),
                             {},
                             {},
                             {},
                             {},
                             {},
                             {}};
      plan.dimensions = placed_plan_dimensions(model, level->first, placed.view, plan.visibility);
      // Its rooms as its colour scheme fills them, behind the elements it draws.
      if (view != set.records.end()) {
        // The fill is taken for this view's own level; whatever the reader has to remark about it
        // comes back as notes, which are reported with the view's name below.
        plan.room_fill = plan_room_fill(set.room_fills.get(), view->second, placed.view,
                                        plan.visibility, *placed.level);
        // Only a background fill with something to paint needs this. It lies under the lines, so
        // the elements that own a drawn line are collected and handed over as occluders.
        if (plan.room_fill.background && !plan.room_fill.fills.empty()) {
          std::set<std::int64_t> drawn;
          for (const VectorSegment& line : *plan.lines) drawn.insert(line.owner_id);
          add_room_fill_occluders(plan.room_fill, model, level->second, drawn);
        }
        for (const std::string& note : plan.room_fill.notes)
          paper.unsupported.push_back(view_part_item(placed.name, placed.view, note));
      }
      // Its annotation symbols, where the view shows them.
      for (const auto& [annotation, type] : placed.generic_annotations) {
        // A symbol hidden by the view is skipped silently, since leaving it out is what the view
        // asks for.
        if (!shows_annotation(plan.visibility, kGenericAnnotationsCategory, annotation)) continue;
        const auto symbol = read_view_symbol(set.records, *set.classes, annotation, type);
        // Not reported at this point: undrawn_parts later finds the annotation missing from the
        // plan's symbols and names it.
        if (!symbol) continue;
        // The decision rests on the symbol's origin alone. The id is remembered so that
        // undrawn_parts can tell a symbol cropped on purpose from one that failed to read.
        if (!annotation_crop_keeps_point(plan.frame, symbol->origin)) {
          plan.cropped_symbols.insert(annotation);
          continue;
        }
        for (const std::string& part : symbol->unsupported)
          paper.unsupported.push_back(view_part_item(
              placed.name, placed.view, title_block_part_item(part, symbol->instance)));
        // The symbol is read in the view's coordinates and converted to the sheet's through the
        // plan's frame, so the frame must already hold its shifted centre.
        TitleBlockDrawing on_sheet = view_symbol_on_sheet(*symbol, plan.frame);
        add_own_parameters(set, type, on_sheet);
        plan.symbols.push_back(std::move(on_sheet));
      }
      plan.grids = placed_plan_grids(model, level->first, placed.view, plan.visibility);
      // Its tags, cropped as the view crops its annotations; a view turned
      // against the model's axes keeps them uncropped only when it has no
      // annotation crop, else they are counted as not drawn.
      if (set.tags) {
        const PlacedPlanFrame& f = plan.frame;
        // The crop is passed on as a box along the model's axes, which matches the view's crop
        // only when the view's right and up are exactly those axes.
        const bool level_axes = f.right == SheetXY{1, 0} && f.up == SheetXY{0, 1};
        if (level_axes || !f.annotation_crop) {
          // Stays empty when the view has no annotation crop, and then no tag is cropped.
          // Otherwise the view's origin is added and feet become millimetres: an origin of 10 ft
          // and a crop edge at -2 ft give 8 ft, or 2438.4 mm.
          std::optional<std::array<double, 4>> crop;
          if (f.annotation_crop)
            crop = std::array<double, 4>{(f.origin[0] + (*f.annotation_crop)[0]) * 304.8,
                                         (f.origin[1] + (*f.annotation_crop)[1]) * 304.8,
                                         (f.origin[0] + (*f.annotation_crop)[2]) * 304.8,
                                         (f.origin[1] + (*f.annotation_crop)[3]) * 304.8};
          plan.tags =
              collect_view_tags(set.tags->inventory, placed.view, plan.visibility, model, crop);
          // Setting the source is what makes paint_placed_plan paint the tags; a plan without it
          // has none.
          plan.tag_source = set.tags;
          for (const std::string& warning : plan.tags.warnings)
            paper.unsupported.push_back(view_part_item(placed.name, placed.view, warning));
        } else if (const auto tags = set.tags->inventory.tags_by_view.find(placed.view);
                   tags != set.tags->inventory.tags_by_view.end()) {
          // Tags the view hides are not counted, and a count of zero adds no text.
          if (const std::size_t shown = shown_tag_count(tags->second, plan.visibility, model))
            paper.unsupported.push_back(
                view_part_item(placed.name, placed.view, tags_not_drawn(shown)));
        }
      }
      return plan;
    }();
    if (drawing) {
      paper.plans.push_back(std::move(*drawing));
    } else if (!placed.level && is_drafting_view(set.records, *set.classes, placed.view)) {
      // Lets the reader distinguish three cases: null when the owned elements could not be read at
      // all, this empty set when they were read and the view owns none, and the view's own entry
      // otherwise. It is static because its address is passed on.
      static const quelmar::native_sheet::ViewOwnedElements kNothing;
      const auto owned = set.drafting.find(placed.view);
      auto drafting = read_placed_drafting_view(set.records, *set.classes, placed,
                                                !set.drafting_read            ? nullptr
                                                : owned == set.drafting.end() ? &kNothing
                                                                              : &owned->second);
      // A drafting view that does not read is named at once and not tried as a section.
      if (!drafting) {
        paper.unsupported.push_back(unread_view_item(placed.name, placed.view, placed.viewport));
        continue;
      }
      // A viewport moved since the file was read moves its view with its label.
      if (const auto moved = model.placed_view_position(sheet.id, placed.view)) {
        // Unlike for plans and sections, a missing position does not reject the view; it then
        // keeps the label and centre it was read with.
        drafting->label = moved->label_position;
        if (moved->label_position && placed.label_position) {
          drafting->frame.centre[0] += (*moved->label_position)[0] - (*placed.label_position)[0];
          drafting->frame.centre[1] += (*moved->label_position)[1] - (*placed.label_position)[1];
        }
      }
      for (const std::string& part : drafting->unsupported)
        paper.unsupported.push_back(view_part_item(placed.name, placed.view, part));
      paper.drafting.push_back(std::move(*drafting));
    } else if (auto section =
                   !placed.level ? read_placed_section(model, sheet, placed, set) : std::nullopt) {
      // The labels are read before the section is moved into the paper.
      for (const std::string& label : section->view.labels)
        paper.unsupported.push_back(view_part_item(placed.name, placed.view, view_layer(label)));
      paper.sections.push_back(std::move(*section));
    } else {
      paper.unsupported.push_back(unread_view_item(placed.name, placed.view, placed.viewport));
    }
  }
}

// A sheet's paper from the set's records; the failure is the translated
// text of the sheet that has none.
std::expected<SheetPaper, std::string> paper_of(const Model& model, const NativeSheet& sheet,
                                                const SheetRecords& set, LineworkCache& linework) {
  const ShownTexts texts = shown_texts(model, sheet);
  SheetPaper paper;
  // A title block that does not read is left out without a word here; undrawn_parts names it at
  // the end, provided another one gave the paper its size.
  for (const quelmar::SheetFamilyInstance& instance : sheet.family_instances)
    if (instance.category == quelmar::kTitleBlockCategory) {
      if (auto drawing = read_title_block(set.records, *set.classes, instance.id, instance.type)) {
        add_own_parameters(set, instance.type, *drawing);
        paper.title_blocks.push_back(std::move(*drawing));
      }
    }
  // The paper has no size other than that of its title blocks, so a sheet without a readable one
  // cannot become a page.
  if (paper.title_blocks.empty())
    return std::unexpected(
        tr_format("Лист {0}: не удалось прочитать рамку и размер бумаги.", texts.number));
  // Starts from the first block and grows to enclose the rest: blocks spanning x from 0 to 2.75
  // and from 2.75 to 5.5 give a paper 5.5 ft wide.
  paper.min = paper.title_blocks[0].min;
  paper.max = paper.title_blocks[0].max;
  for (const TitleBlockDrawing& d : paper.title_blocks) {
    paper.min = {std::min(paper.min[0], d.min[0]), std::min(paper.min[1], d.min[1])};
    paper.max = {std::max(paper.max[0], d.max[0]), std::max(paper.max[1], d.max[1])};
    for (const std::string& part : d.unsupported)
      paper.unsupported.push_back(title_block_part_item(part, d.instance));
  }
  paper.label_values = label_values(model, sheet, set, texts);
  read_placed_plans(model, sheet, set, linework, paper);
  // Needs the views that were really drawn, so it follows read_placed_plans. An empty text blanks
  // the scale label, while no result leaves whatever value label_values found.
  if (auto scale = sheet_scale_text(sheet, paper.plans, paper.sections, paper.drafting))
    paper.label_values[kSheetScale] = *scale;
  for (const quelmar::SheetPlacedSchedule& placed : sheet.schedules) {
    // A schedule that does not read costs only itself: it is named by its view and placement and
    // the sheet goes on.
    if (auto schedule = read_sheet_schedule(set.records, *set.classes, placed))
      paper.schedules.push_back(std::move(*schedule));
    else
      paper.unsupported.push_back(schedule_item(placed.view, placed.placement));
  }
  // The sheet's own annotation symbols, as the sheet's view shows them.
  const auto own = set.records.find(sheet.id);
  // The sheet is a view as well, and its own visibility settings decide about the symbols lying
  // directly on it. Without a record the defaults apply.
  const ViewVisibility shown =
      own == set.records.end() ? ViewVisibility{} : read_view_visibility(own->second, *set.classes);
  std::set<std::int64_t> hidden;
  for (const quelmar::SheetFamilyInstance& instance : sheet.family_instances) {
    if (instance.category != kGenericAnnotationsCategory) continue;
    if (!shows_annotation(shown, kGenericAnnotationsCategory, instance.id)) {
      // Remembered so that undrawn_parts does not report a symbol the sheet itself hides.
      hidden.insert(instance.id);
    } else if (auto symbol =
                   read_title_block(set.records, *set.classes, instance.id, instance.type)) {
      // The parts are reported while the symbol is still held here, as it is moved into the paper
      // right after.
      for (const std::string& part : symbol->unsupported)
        paper.unsupported.push_back(title_block_part_item(part, symbol->instance));
      add_own_parameters(set, instance.type, *symbol);
      paper.symbols.push_back(std::move(*symbol));
    }
  }
  // Must stay last: it compares the sheet's instances with the finished lists of title blocks,
  // symbols and plans, and would report anything added afterwards as missing.
  for (std::string& part : undrawn_parts(sheet, paper, hidden))
    paper.unsupported.push_back(std::move(part));
  return paper;
}

}  // namespace

// Gives a page size in points, or nothing when a side is zero, negative, not finite or too large.
// A side of 2 ft gives 1728 points; one of 17 ft would be 14688 and is refused.
std::optional<std::array<double, 2>> sheet_page_points(double width_ft, double height_ft) {
  const double width = width_ft * kPointsPerFoot, height = height_ft * kPointsPerFoot;
  const auto fits = [](double side) {
    return std::isfinite(side) && side > 0 && side <= kLargestPage;
  };
  if (!fits(width) || !fits(height)) return std::nullopt;
  // Rounding to single precision happens after the check. A side at the very limit, half a step
  // above 14400, rounds to 14400 exactly, so an accepted page never exceeds 200 inches.
  return std::array<double, 2>{static_cast<float>(width), static_cast<float>(height)};
}

// Has three outcomes: nothing when the scale cannot be judged, an empty text when the views have
// no common scale, and a text such as "1 : 100" when they do.
std::optional<std::string> sheet_scale_text(const NativeSheet& sheet,
                                            const std::vector<PlacedPlanDrawing>& plans,
                                            const std::vector<PlacedSectionDrawing>& sections,
                                            const std::vector<PlacedDraftingDrawing>& drafting) {
  // All views of the sheet must have been drawn, as an undrawn one could have a different scale: 2
  // plans and 1 section on a sheet of 4 views give no answer.
  if (sheet.views.empty() || plans.size() + sections.size() + drafting.size() != sheet.views.size())
    return std::nullopt;
  // A camera's view has no scale of its own.
  std::vector<double> scales;
  for (const PlacedPlanDrawing& p : plans) scales.push_back(p.frame.scale);
  for (const PlacedDraftingDrawing& d : drafting) scales.push_back(d.frame.scale);
  for (const PlacedSectionDrawing& s : sections)
    if (!s.view.perspective) scales.push_back(s.view.scale);
  // The list is empty when every view is a perspective. The others are compared with the first
  // one, with a small tolerance for rounding.
  if (scales.empty() || std::ranges::any_of(scales, [&](double scale) {
        return std::abs(scale - scales.front()) > 1e-9;
      }))
    return std::string();
  // Scales are stored as paper over model, so the inverse is shown, rounded to a whole number:
  // 0.01 gives "1 : 100".
  return fmt::format("1 : {:.0f}", 1 / scales.front());
}

// Either the whole set is returned or an error text; pages finished before a failure are dropped.
std::expected<SheetSetPdf, std::string> publish_sheet_set_pdf(const Model& model,
                                                              const SheetSetRequest& request) {
  if (request.sheet_ids.empty())
    return std::unexpected(std::string(tr("Выберите листы для публикации.")));
  // All ids are checked before any graphics are read, so a wrong or repeated id fails early. The
  // pointers refer into the model's own map and hold as long as the model is not changed.
  std::set<ElementId> seen;
  std::vector<const NativeSheet*> sheets;
  for (const ElementId id : request.sheet_ids) {
    const auto sheet = model.native_sheets.find(id);
    if (sheet == model.native_sheets.end())
      return std::unexpected(tr_format("Лист {0} отсутствует в открытой модели.", id));
    if (!seen.insert(id).second) return std::unexpected(tr_format("Лист {0} указан дважды.", id));
    sheets.push_back(&sheet->second);
  }
  // Read once for the whole set and shared by its sheets.
  const auto set = sheet_records(model);
  if (!set) return std::unexpected(std::string(tr("Не удалось прочитать графику листов.")));
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  if (!fonts) return std::unexpected(std::string(tr("Не удалось прочитать графику листов.")));
  LineworkCache linework(model, request.plan_linework);

  SheetSetPdf out;
  // Declared before the surface, which writes into it until it has been finished.
  std::vector<std::uint8_t> bytes;
  // The size of 1 by 1 is a placeholder; each page sets its own before anything is drawn on it.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &bytes, 1, 1);
  cairo_t* cr = cairo_create(surface);
  // Every return after this point must go through here exactly once, or the cairo objects leak.
  // Finishing the surface writes the remaining bytes, and the status has to be read before the
  // surface is destroyed.
  const auto close = [&] {
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return status;
  };
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (request.progress) request.progress(i);
    // Cancelling and the deadline are looked at once per sheet, so a sheet already begun is
    // completed first.
    if ((request.cancel && request.cancel->load()) ||
        (request.deadline && std::chrono::steady_clock::now() >= *request.deadline)) {
      close();
      return std::unexpected(std::string(tr("Экспорт отменён.")));
    }
    const NativeSheet& sheet = *sheets[i];
    const ShownTexts texts = shown_texts(model, sheet);
    auto paper = paper_of(model, sheet, *set, linework);
    if (!paper) {
      close();
      return std::unexpected(std::move(paper.error()));
    }
    // The size comes from the box around all the title blocks, in feet.
    const auto page =
        sheet_page_points(paper->max[0] - paper->min[0], paper->max[1] - paper->min[1]);
    if (!page) {
      close();
      return std::unexpected(tr_format("Лист {0}: неверный размер страницы PDF.", texts.number));
    }
    // Drawn before the verdict: what the fonts cannot letter is only known
    // once the labels are laid out.
    cairo_pdf_surface_set_size(surface, (*page)[0], (*page)[1]);
    // Takes the reading half's list out of the paper; the painting below does not look at it. What
    // painting leaves out is appended after it.
    std::vector<std::string> parts = std::move(paper->unsupported);
    {
      // The painter's scope ends before the page is shown, so it is gone by the time cairo moves
      // on.
      sheet_paint::CairoSheetPainter painter(cr, *fonts);
      for (std::string& part : render_sheet_paper(painter, *paper, {0, 0}, kPointsPerFoot))
        parts.push_back(std::move(part));
    }
    if (!parts.empty()) {
      const std::string warning =
          fmt::format("{} — {}: {}", texts.number, texts.name, fmt::join(parts, ", "));
      // Without permission for partial output, one incomplete sheet fails the whole set; with it,
      // the page is kept and the same text becomes a warning.
      if (!request.allow_partial) {
        close();
        return std::unexpected(tr_format("Неполная графика листа: {0}", warning));
      }
      out.warnings.push_back(warning);
    }
    // Ends the current page; the next sheet then sets its size on a fresh one.
    cairo_show_page(cr);
  }
  // An error of the surface sticks to it, so this one check also covers trouble met on earlier
  // pages.
  if (const cairo_status_t status = close(); status != CAIRO_STATUS_SUCCESS)
    return std::unexpected(std::string(cairo_status_to_string(status)));
  // Only valid after closing, as the end of the file is written then.
  out.bytes = std::move(bytes);
  return out;
}

std::expected<SheetPaper, std::string> read_sheet_paper(const Model& model, ElementId id,
                                                        const PlanLinework& plan_linework) {
  const auto found = model.native_sheets.find(id);
  if (found == model.native_sheets.end())
    return std::unexpected(tr_format("Лист {0} отсутствует в открытой модели.", id));
  const NativeSheet& sheet = found->second;
  // The records are not read for a sheet without a title block, since it would have no paper
  // anyway. That case and records that cannot be read give the same error.
  const bool titled =
      std::ranges::any_of(sheet.family_instances, [](const quelmar::SheetFamilyInstance& i) {
        return i.category == quelmar::kTitleBlockCategory;
      });
  const auto set = titled ? sheet_records(model) : nullptr;
  if (!set)
    return std::unexpected(tr_format("Лист {0}: не удалось прочитать рамку и размер бумаги.",
                                     shown_texts(model, sheet).number));
  // Lives for this call only; the drawings keep their lines through shared pointers.
  LineworkCache linework(model, plan_linework);
  return paper_of(model, sheet, *set, linework);
}

std::expected<PlacedViews, std::string> read_placed_views(const Model& model, ElementId id,
                                                          const PlanLinework& plan_linework) {
  const auto found = model.native_sheets.find(id);
  if (found == model.native_sheets.end())
    return std::unexpected(tr_format("Лист {0} отсутствует в открытой модели.", id));
  const auto set = sheet_records(model);
  if (!set) return std::unexpected(std::string(tr("Не удалось прочитать графику листов.")));
  LineworkCache linework(model, plan_linework);
  // Serves as a mere container here: no title block is needed, so the views of a sheet without
  // readable paper can still be had. Its size and label values stay unset.
  SheetPaper paper;
  read_placed_plans(model, found->second, *set, linework, paper);
  return PlacedViews{std::move(paper.plans), std::move(paper.sections),
                     std::move(paper.unsupported)};
}

std::vector<std::string> paint_placed_plan(sheet_paint::SheetPainter& painter,
                                           const PlacedPlanDrawing& plan,
                                           const SheetToTarget& to_target, const PlanInk& ink) {
  std::vector<std::string> left_out;
  // The fill's place in the painting order depends on its kind: a background fill goes under the
  // lines, any other is painted over them further down. Exactly one of the two calls runs.
  if (plan.room_fill.background)
    paint_plan_room_fill(painter, plan.frame, plan.room_fill, to_target);
  // Counts lines whose coordinates are not usable numbers. Grids and dimensions add to the same
  // count, so the view gets one text for all of them.
  std::size_t unreadable = paint_placed_plan_view(painter, plan.frame, *plan.lines, to_target, ink);
  if (!plan.room_fill.background)
    paint_plan_room_fill(painter, plan.frame, plan.room_fill, to_target);
  if (plan.tag_source) paint_plan_tags(painter, plan.frame, plan.tags, *plan.tag_source, to_target);
  // Gathers the characters no font has from grids, dimensions and the title, reported together at
  // the end.
  std::set<char32_t> unmapped;
  unreadable += paint_plan_grids(painter, plan.frame, plan.grids, to_target, ink, unmapped);
  unreadable +=
      paint_plan_dimensions(painter, plan.frame, plan.dimensions, to_target, ink, unmapped);
  // A symbol's labels show its own parameters.
  for (const TitleBlockDrawing& symbol : plan.symbols)
    for (const std::string& part : paint_title_block(painter, symbol, {}, to_target))
      left_out.push_back(
          view_part_item(plan.name, plan.frame.view, title_block_part_item(part, symbol.instance)));
  // Without a label position the viewport gets no title, and that is not reported.
  if (plan.label)
    paint_viewport_title(painter,
                         {plan.frame.centre, *plan.label, plan.frame.label_length, plan.frame.scale,
                          plan.frame.orientation, plan.name, plan.frame.detail_number},
                         to_target, ink, unmapped);
  if (unreadable > 0)
    left_out.push_back(view_part_item(plan.name, plan.frame.view, lines_not_numbers(unreadable)));
  if (!unmapped.empty())
    left_out.push_back(
        view_part_item(plan.name, plan.frame.view, characters_no_font_has(unmapped)));
  return left_out;
}

void paint_placed_section(sheet_paint::SheetPainter& painter, const PlacedSectionDrawing& section,
                          const SheetToTarget& to_target, const PlanInk& ink,
                          std::set<char32_t>& unmapped) {
  const SecondaryView& view = section.view;
  const SheetXY centre{view.centre[0], view.centre[1]};
  // Takes offsets from the view's centre that are already at sheet size, so callers with model
  // lengths must scale them first.
  const auto on_target = [&](double x, double y) {
    return to_target({centre[0] + x, centre[1] + y});
  };
  // The shadows under the lines, one mesh per shade, lighter over darker.
  std::map<std::uint8_t, std::vector<const ShadowRect*>> by_shade;
  for (const ShadowRect& r : view.shadow_rects) by_shade[r.shade].push_back(&r);
  std::vector<sheet_paint::MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  for (const auto& [shade, rects] : by_shade) {
    // Reused from shade to shade to save allocations; without clearing, earlier rectangles would
    // be painted again in the new grey.
    vertices.clear();
    indices.clear();
    const sheet_paint::Rgba grey{shade, shade, shade};
    for (const ShadowRect* r : rects) {
      // Shadow rectangles are in the view's model lengths, so they are scaled and turned here,
      // unlike the segments below, which are used as they are.
      const SheetXY a = turned_on_sheet(view.orientation, {r->x0 * view.scale, r->y0 * view.scale});
      const SheetXY b = turned_on_sheet(view.orientation, {r->x1 * view.scale, r->y1 * view.scale});
      const sheet_paint::Point p = on_target(a[0], a[1]), q = on_target(b[0], b[1]);
      const auto first = static_cast<std::uint32_t>(vertices.size());
      // The other two corners are put together from p and q, which relies on the turned rectangle
      // still lying along the target's axes.
      for (const sheet_paint::Point corner :
           {p, sheet_paint::Point{q.x, p.y}, q, sheet_paint::Point{p.x, q.y}})
        vertices.push_back({corner, grey});
      // Two triangles per rectangle, counted from its own first vertex: the second rectangle
      // starts at 4 and gives 4, 5, 6 and 4, 6, 7.
      indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    painter.mesh(vertices, indices);
  }
  // Widths are given in millimetres on paper. At 864 units per foot, 0.18 mm becomes about 0.51;
  // at 300 it would be about 0.18, which on screen is raised to 0.45 so that the line stays
  // visible.
  const auto width = [&](double mm) {
    const double w = mm * ink.units_per_mm;
    return ink.screen ? std::max(w, 0.45) : w;
  };
  const sheet_paint::Stroke seen{width(0.18), sheet_paint::Rgba{0x5a, 0x5a, 0x5a}};
  const sheet_paint::Stroke cut{width(0.46), sheet_paint::Rgba{0x1e, 0x1e, 0x1e}};
  // Seen lines are painted first and cut lines in a second pass, so the heavier lines lie on top
  // wherever they meet.
  for (const std::uint8_t pass : {std::uint8_t{0}, std::uint8_t{1}})
    for (const SecondarySegment& s : view.segments)
      if (s.cut == pass)
        painter.segment(on_target(s.start[0], s.start[1]), on_target(s.end[0], s.end[1]),
                        pass ? cut : seen);
  paint_section_datums(painter, section.datums, view, to_target, ink, unmapped,
                       section.datum_heads);
  // A perspective has no scale to state, so zero is passed in place of one.
  if (section.label)
    paint_viewport_title(
        painter,
        {centre, *section.label, view.label_length, view.perspective ? 0 : view.scale,
         view.orientation, view.name, section.detail_number},
        to_target, ink, unmapped);
}

// Returns only what painting had to leave out; the paper's unsupported list is not included, and
// the caller must join the two. As sheets run upwards and targets downwards, the paper's top left
// corner is its smallest x and largest y. With that corner at (0, 2), a top_left of (100, 50) and
// a scale of 100, the origin becomes (-1, 2.5), which brings the corner back to (100, 50).
std::vector<std::string> render_sheet_paper(sheet_paint::SheetPainter& painter,
                                            const SheetPaper& paper, sheet_paint::Point top_left,
                                            double scale, bool screen) {
  const double width = (paper.max[0] - paper.min[0]) * scale;
  const double height = (paper.max[1] - paper.min[1]) * scale;
  // The white sheet goes down before everything else, or it would cover the drawing.
  painter.rectangle(top_left, {top_left.x + width, top_left.y + height},
                    sheet_paint::Rgba{255, 255, 255}, std::nullopt);
  // The sheet point at the target's origin, so that the paper's corner
  // lands on `top_left`.
  const SheetToTarget to_target{
      {paper.min[0] - top_left.x / scale, paper.max[1] + top_left.y / scale}, scale};
  std::vector<std::string> left_out;
  // The plans first: the title block's frame and labels lie over them.
  const PlanInk ink{scale / 304.8, screen};
  // Each section gets its own set of characters, so that the text about them names the right view.
  for (const PlacedSectionDrawing& section : paper.sections) {
    std::set<char32_t> unmapped;
    paint_placed_section(painter, section, to_target, ink, unmapped);
    if (!unmapped.empty())
      left_out.push_back(view_part_item(section.view.name, section.view.view_id,
                                        characters_no_font_has(unmapped)));
  }
  for (const PlacedPlanDrawing& plan : paper.plans)
    for (std::string& part : paint_placed_plan(painter, plan, to_target, ink))
      left_out.push_back(std::move(part));
  for (const PlacedDraftingDrawing& drafting : paper.drafting)
    for (std::string& part : paint_placed_drafting_view(painter, drafting, to_target, ink))
      left_out.push_back(std::move(part));
  for (const TitleBlockDrawing& drawing : paper.title_blocks)
    for (const std::string& part :
         paint_title_block(painter, drawing, paper.label_values, to_target))
      left_out.push_back(title_block_part_item(part, drawing.instance));
  // A symbol's labels show its own parameters.
  for (const TitleBlockDrawing& symbol : paper.symbols)
    for (const std::string& part : paint_title_block(painter, symbol, {}, to_target))
      left_out.push_back(title_block_part_item(part, symbol.instance));
  // Schedules are painted last and so lie over the title block and the views.
  for (const SheetSchedule& schedule : paper.schedules)
    for (const std::string& part : paint_sheet_schedule(painter, schedule, to_target))
      left_out.push_back(
          fmt::format("{}: {}", schedule_item(schedule.view, schedule.placement), part));
  return left_out;
}

}  // namespace dorvek::native_sheet
