#include "src/model/document_views.hpp"

#include <algorithm>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "src/model/document_annotations.hpp"
#include "src/model/view_visibility.hpp"

namespace dorvek {
namespace {

// A viewer's "m_projMethodType": 1 orthographic, 2 perspective (a camera).
constexpr std::int64_t kPerspectiveProjection = 2;

bool flag(const quelmar::Object& root, std::string_view name) {
  const quelmar::ArchiveValue* value = root.field(name);
  const auto* b = value ? value->get_if<quelmar::av::Bool>() : nullptr;
  return b && b->value;
}

std::optional<Point3d> point(const quelmar::Object& object, std::string_view name) {
  const quelmar::ArchiveValue* value = object.field(name);
  return value ? value->finite_xyz() : std::nullopt;
}

// Whether a bounded space with these per-axis bounds may stand as a section
// box, or only as a camera's frame.
enum class Extent : std::uint8_t { Frame, SectionBox };

// A bounded space: origin, three axes and per axis the (upper, lower)
// offsets along it. Revit writes every axis upper first, so a pair the other
// way round is no box. As a section box, equal bounds on an axis are none
// either: Revit keeps all-zero boxes on views whose section box is off, and
// such a box switched on would hide the whole model.
std::optional<SavedSectionBox> bounded_space(const quelmar::Object& root, Extent extent) {
  const quelmar::ArchiveValue* space = root.field("m_boundedSpace");
  const quelmar::Object* s = space ? space->get_if<quelmar::av::Obj>() : nullptr;
  if (!s) return std::nullopt;
  SavedSectionBox box;
  const auto origin = point(*s, "m_orig");
  const quelmar::ArchiveValue* basis = s->field("m_basis");
  const quelmar::ArchiveValue* offsets = s->field("m_boundOffset");
  const auto* axes = basis ? basis->get_if<quelmar::av::List>() : nullptr;
  const auto* bounds = offsets ? offsets->get_if<quelmar::av::List>() : nullptr;
  if (!origin || !axes || !bounds || axes->items.size() != 3 || bounds->items.size() != 3)
    return std::nullopt;
  box.origin = *origin;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto axis = axes->items[k].finite_xyz();
    const auto range = bounds->items[k].finite_xy();
    if (!axis || !range || (*range)[1] > (*range)[0]) return std::nullopt;
    if (extent == Extent::SectionBox && (*range)[1] == (*range)[0]) return std::nullopt;
    box.basis[k] = *axis;
    box.hi[k] = (*range)[0];
    box.lo[k] = (*range)[1];
  }
  return box;
}

}  // namespace

DocumentViewReader::ClassKinds DocumentViewReader::kinds_of(const quelmar::ClassTable& classes) {
  ClassKinds out{std::vector<Kind>(classes.classes.size(), Kind::None)};
  // A class takes the kind of the first of these it is or derives from.
  std::vector<std::uint16_t> bases;
  std::vector<Kind> kinds;
  const auto mark = [&](std::optional<std::uint16_t> tag, Kind kind) {
    if (!tag) return;
    bases.push_back(*tag);
    kinds.push_back(kind);
  };
  mark(classes.tag_of("DBView3d"), Kind::View);
  mark(classes.tag_of("ModelClipBox"), Kind::ClipBox);
  mark(classes.tag_of("AllProjectPhases"), Kind::Phases);
  for (const std::uint16_t tag : classes.classes.with_own_field("m_targetPos"))
    mark(tag, Kind::Viewer);
  const std::vector<std::size_t> first = quelmar::first_base_of_classes(classes, bases);
  for (std::size_t i = 0; i < first.size() && i < out.by_index.size(); ++i)
    if (first[i] < kinds.size()) out.by_index[i] = kinds[first[i]];
  return out;
}

DocumentViewReader::DocumentViewReader(const quelmar::ClassTable& classes, bool family_document)
    : classes_(classes),
      family_document_(family_document),
      // Worked out once per table: the search of every class for the
      // viewers' field was most of a small project's view reading.
      kinds_(classes.derived.get_or_make<ClassKinds>([&] { return kinds_of(classes); })) {}

void DocumentViewReader::visit(std::span<const std::uint8_t> run,
                               std::span<const quelmar::RecordSpan> records) {
  for (const quelmar::RecordSpan& span : records) {
    // By the tag alone: asking the table for the class of every record
    // would read the fields of classes no record here is decoded with.
    const auto tag = quelmar::span_class_tag(run, span);
    if (!tag || *tag < quelmar::kFirstClassTag) continue;
    const std::size_t index = *tag - quelmar::kFirstClassTag;
    const Kind kind = index < kinds_->by_index.size() ? kinds_->by_index[index] : Kind::None;
    if (kind == Kind::None || !classes_.class_def(*tag)) continue;
    const auto id = static_cast<ElementId>(span.id);
    const quelmar::DecodedRecord record = kind == Kind::View
                                              ? quelmar::decode_span(classes_, run, span)
                                              : quelmar::decode_span_root(classes_, run, span);
    const quelmar::Object* root = record.root();
    if (root == nullptr || quelmar::field_element_id(*root, "m_id") != id) continue;
    switch (kind) {
      case Kind::View: {
        if (flag(*root, "m_isTemplate") || flag(*root, "m_moribund")) break;
        // A project keeps the documents of the families loaded into it, each
        // with its own views ("View 1", "{3D}"): such a view names its family
        // in "m_famId". It is none of the project's views. (In a family
        // document the family's own views name the family itself, so there
        // the field tells nothing.)
        if (!family_document_)
          if (const auto family = quelmar::field_element_id(*root, "m_famId");
              family && *family > 0)
            break;
        const std::string* name = quelmar::text_field(*root, "m_viewName");
        if (!name) break;
        RawView raw;
        raw.view.id = id;
        raw.view.name = *name;
        // A view whose directions are missing or unreadable still opens,
        // looking straight down with y up, as a new 3D view would.
        raw.view.dir = point(*root, "m_viewDir").value_or(Point3d{0, 0, -1});
        raw.view.up = point(*root, "m_vertDir").value_or(Point3d{0, 1, 0});
        ViewVisibilityReading visibility = read_view_visibility(record);
        raw.view.source_visibility = SavedViewVisibility{std::move(visibility.hidden), {}};
        raw.phase = visibility.phase;
        if (const auto viewer = quelmar::field_element_id(*root, "m_viewerId");
            viewer && *viewer > 0)
          raw.viewer = viewer;
        // A view kept in several partitions is one view: its last version,
        // in the place of its first.
        if (const auto [at, fresh] = raw_index_.try_emplace(id, raw_.size()); fresh)
          raw_.push_back(std::move(raw));
        else
          raw_[at->second] = std::move(raw);
        break;
      }
      case Kind::Viewer: {
        Viewer viewer;
        viewer.target = point(*root, "m_targetPos");
        // Only a camera has an eye: an orthographic viewer's frame origin is
        // a point on its back plane, off the line through the target, and
        // taken as an eye it would turn the view away from its direction.
        if (quelmar::int_of(root->field("m_projMethodType")) == kPerspectiveProjection)
          if (const auto space = bounded_space(*root, Extent::Frame)) viewer.eye = space->origin;
        if (const auto clip = quelmar::field_element_id(*root, "m_modelClipBoxId");
            clip && *clip > 0)
          viewer.clip_box = clip;
        viewers_.insert_or_assign(id, viewer);
        break;
      }
      case Kind::ClipBox:
        if (const auto box = bounded_space(*root, Extent::SectionBox)) {
          const quelmar::ArchiveValue* space = root->field("m_boundedSpace");
          const auto* s = space->get_if<quelmar::av::Obj>();
          clip_boxes_.insert_or_assign(id, ClipBox{*box, flag(*s, "m_isOn")});
        }
        break;
      case Kind::Phases:
        // Of a list kept in several partitions the last readable version.
        if (auto order = read_project_phase_order(*root)) project_phases_ = std::move(*order);
        break;
      case Kind::None: break;
    }
  }
}

std::vector<View3DDef> DocumentViewReader::views() const {
  std::vector<View3DDef> out;
  out.reserve(raw_.size());
  for (const RawView& raw : raw_) {
    View3DDef view = raw.view;
    if (raw.viewer)
      if (const auto viewer = viewers_.find(*raw.viewer); viewer != viewers_.end()) {
        view.eye = viewer->second.eye;
        view.target = viewer->second.target;
        if (viewer->second.clip_box)
          if (const auto clip = clip_boxes_.find(*viewer->second.clip_box);
              clip != clip_boxes_.end()) {
            view.section_box = clip->second.box;
            view.section_box_active = clip->second.active;
          }
      }
    view.source_visibility->future_phases = future_phases_of(project_phases_, raw.phase, {});
    out.push_back(std::move(view));
  }
  order_views_3d(out);
  return out;
}

}  // namespace dorvek
