/*
 * Works out how a plan view lies on a sheet and strokes its lines there. Reading goes first: the
 * viewport gives position and turn, the view record gives axes and scale, and the viewer gives the
 * crop, with the first failure returned as a text. The resulting frame is the state shared by the
 * mapping and painting functions, which check nothing in it again. Points go from model
 * millimetres to view feet, are clipped there, and are then scaled, turned and moved onto the
 * sheet. The crop is stored in view feet, so clipping has to come before that last step.
 */
#include "src/export/sheet_publish/placed_plan_view.hpp"

#include <algorithm>
#include <cmath>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace dorvek::native_sheet {
namespace {

using Records = std::map<std::int64_t, quelmar::DecodedRecord>;

// An id without a record gives null, so callers test the result before reading fields from it.
const quelmar::Object* root_of(const Records& records, std::int64_t id) {
  const auto found = records.find(id);
  return found == records.end() ? nullptr : found->second.root();
}

// A name the class table lacks matches no object, whatever the object's tag is.
bool is_class(const quelmar::ClassTable& classes, const quelmar::Object& object,
              std::string_view name) {
  const auto tag = classes.tag_of(name);
  return tag && *tag == object.tag;
}

// A missing field and one that does not read as a finite triple give the same empty result, so
// callers report one reason for both.
std::optional<std::array<double, 3>> xyz_of(const quelmar::Object& object, std::string_view name) {
  const quelmar::ArchiveValue* value = object.field(name);
  return value ? value->finite_xyz() : std::nullopt;
}

// The two values of a bound pair: both flags, or both numbers.
std::optional<std::array<bool, 2>> bool_pair(const quelmar::ArchiveValue& value) {
  const auto* list = value.get_if<quelmar::av::List>();
  if (!list || list->items.size() != 2) return std::nullopt;
  const auto* a = list->items[0].get_if<quelmar::av::Bool>();
  const auto* b = list->items[1].get_if<quelmar::av::Bool>();
  if (!a || !b) return std::nullopt;
  return std::array<bool, 2>{a->value, b->value};
}

// Takes null and passes it on, so a field lookup can be handed straight in. The result points into
// the list itself and lasts no longer than the record that holds it.
const quelmar::ArchiveValue* list_item(const quelmar::ArchiveValue* value, std::size_t i) {
  if (!value) return nullptr;
  const auto* list = value->get_if<quelmar::av::List>();
  return list && i < list->items.size() ? &list->items[i] : nullptr;
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A direction a plan seen from above can have: level, unit length.
bool plan_direction(const std::array<double, 3>& d) {
  // The second test compares the squared length with 1. A section whose up is (0, 0, 1) has unit
  // length but fails the first test.
  return std::abs(d[2]) < 1e-8 && std::abs(dot(d, d) - 1) < 1e-6;
}

// The crop of a rectangular, active crop box, in view feet; none when the
// view is not cropped. A crop the paper cannot reproduce is a reason.
std::expected<std::optional<std::array<double, 4>>, std::string> read_crop(
    const quelmar::Object& viewer, const PlacedPlanFrame& frame) {
  const quelmar::ArchiveValue* space_value = viewer.field("m_boundedSpace");
  const auto* space = space_value ? space_value->get_if<quelmar::av::Obj>() : nullptr;
  if (!space) return std::unexpected(std::string("no crop box"));
  // An unbounded space is a valid answer, unlike a missing one: the empty optional means
  // uncropped, while the error side means the plan is not drawn.
  if (quelmar::bool_field(*space, "m_isOn") != true) return std::nullopt;
  const quelmar::ArchiveValue* active = space->field("m_boundActive");
  const quelmar::ArchiveValue* x_on = list_item(active, 0);
  const quelmar::ArchiveValue* y_on = list_item(active, 1);
  const auto x_flags = x_on ? bool_pair(*x_on) : std::nullopt;
  const auto y_flags = y_on ? bool_pair(*y_on) : std::nullopt;
  if (!x_flags || !y_flags) return std::unexpected(std::string("unreadable crop planes"));
  const bool x_active = (*x_flags)[0] && (*x_flags)[1];
  const bool y_active = (*y_flags)[0] && (*y_flags)[1];
  // Four cleared flags mean the crop was never set, so the whole plan is drawn. A mixture falls
  // through to the refusal below: right bounds (on, on) with up bounds (off, on) is a crop open on
  // one side.
  if (!x_active && !y_active && !(*x_flags)[0] && !(*x_flags)[1] && !(*y_flags)[0] &&
      !(*y_flags)[1])
    return std::nullopt;
  if (!x_active || !y_active) return std::unexpected(std::string("a crop open on one side"));
  // Just a positive id counts as a sketch; the -1 of a viewer without one passes.
  if (const auto sketch = quelmar::positive_field_element_id(viewer, "m_sketchId"))
    return std::unexpected(std::string("a crop that is not a rectangle"));
  if (const quelmar::ArchiveValue* loops = viewer.field("m_nonRectangularCropAreaCurvesLoops")) {
    const auto* list = loops->get_if<quelmar::av::List>();
    if (list && !list->items.empty())
      return std::unexpected(std::string("a crop that is not a rectangle"));
  }
  const auto orig = xyz_of(*space, "m_orig");
  if (!orig) return std::unexpected(std::string("unreadable crop origin"));
  const quelmar::ArchiveValue* basis = space->field("m_basis");
  const quelmar::ArchiveValue* offsets = space->field("m_boundOffset");
  std::array<double, 4> crop{};
  const std::array<double, 3> right{frame.right[0], frame.right[1], 0};
  const std::array<double, 3> up{frame.up[0], frame.up[1], 0};
  // Offsets are measured from the view's origin, as view feet are. The height difference has no
  // effect, because both view axes have a zero third component.
  const std::array<double, 3> from_origin{
      (*orig)[0] - frame.origin[0], (*orig)[1] - frame.origin[1], (*orig)[2] - frame.origin[2]};
  for (std::size_t axis = 0; axis < 2; ++axis) {
    const quelmar::ArchiveValue* b = list_item(basis, axis);
    const quelmar::ArchiveValue* o = list_item(offsets, axis);
    const auto direction = b ? b->finite_xyz() : std::nullopt;
    const auto bounds = o ? o->finite_xy() : std::nullopt;
    if (!direction || !bounds) return std::unexpected(std::string("unreadable crop box"));
    const std::array<double, 3>& view_axis = axis == 0 ? right : up;
    // The crop box runs along the view's axis, in either sense.
    const double sense = dot(*direction, view_axis);
    // Two unit vectors on one line have a dot product of 1 or -1. A basis vector (0.6, 0.8, 0)
    // against right (1, 0, 0) gives 0.6 and is refused, since its edges would not follow the
    // view's axes.
    if (std::abs(std::abs(sense) - 1) > 1e-6)
      return std::unexpected(std::string("a crop box turned against the view"));
    const double centre = dot(from_origin, view_axis);
    // The bounds may come larger first, and a negative sense swaps them too. With the box origin 5
    // ft along right, sense 1 and bounds (10, -10), lo is 15 and hi is -5; the min and max below
    // store -5 and 15.
    const double lo = (*bounds)[0] * sense + centre, hi = (*bounds)[1] * sense + centre;
    if (!std::isfinite(lo) || !std::isfinite(hi) || std::abs(hi - lo) < 0.001)
      return std::unexpected(std::string("an empty crop"));
    crop[axis] = std::min(lo, hi);
    crop[axis + 2] = std::max(lo, hi);
  }
  return crop;
}

// The crop the view's annotations are cut to: the crop, widened on each side
// by the offset the viewer keeps for it (sheet feet, so many model feet at
// the view's scale); none when the viewer turns it off. Offsets that do not
// read widen nothing.
std::optional<std::array<double, 4>> read_annotation_crop(const quelmar::DecodedRecord& viewer,
                                                          const PlacedPlanFrame& frame) {
  // Relies on the caller having set both the crop and the scale in the frame, and on the viewer
  // record having a root.
  if (!frame.crop) return std::nullopt;
  const quelmar::Object& root = *viewer.root();
  const quelmar::ArchiveValue* active = root.field("m_bAnnotationCropActive");
  // The flag has three outcomes: false removes the annotation crop, true widens it, and a flag
  // that is absent or not a boolean leaves the plain crop.
  if (active && active->eq(quelmar::av::Bool{false})) return std::nullopt;
  std::array<double, 4> box = *frame.crop;
  if (!active || !active->eq(quelmar::av::Bool{true})) return box;
  const quelmar::Object* offsets =
      quelmar::single_pointed_object(viewer, 0, "m_pAnnotationCropOffsets");
  const quelmar::ArchiveValue* four =
      offsets ? offsets->field("m_leftRightTopBottomOffsets") : nullptr;
  const auto* list = four ? four->get_if<quelmar::av::List>() : nullptr;
  if (!list || list->items.size() != 4) return box;
  std::array<double, 4> by{};  // left, right, top, bottom
  for (std::size_t i = 0; i < 4; ++i) {
    const auto value = quelmar::number_of(&list->items[i]);
    // One bad offset discards the whole set, so the box is never widened on some sides and not on
    // others.
    if (!value || !std::isfinite(*value) || *value < 0) return box;
    by[i] = *value / frame.scale;
  }
  // The offsets run left, right, top, bottom but the box runs min right, min up, max right, max
  // up, hence the crossed indices. At 1:100, offsets 0.01, 0.02, 0.03, 0.04 become 1, 2, 3, 4 ft
  // and turn {-5, -4, 15, 4} into {-6, -8, 17, 7}.
  const std::array<double, 4> widened{box[0] - by[0], box[1] - by[3], box[2] + by[1],
                                      box[3] + by[2]};
  // Dividing by a very small scale can overflow even when the offset itself is finite.
  if (!std::ranges::all_of(widened, [](double v) { return std::isfinite(v); })) return box;
  return widened;
}

}  // namespace

// Reads the same field as read_placed_plan_frame, so both agree on which viewer belongs to the
// view.
std::optional<std::int64_t> plan_viewer_of(const Records& records, std::int64_t view) {
  const quelmar::Object* root = root_of(records, view);
  return root ? quelmar::positive_field_element_id(*root, "m_viewerId") : std::nullopt;
}

std::expected<PlacedPlanFrame, std::string> read_placed_plan_frame(
    const Records& records, const quelmar::ClassTable& classes, std::int64_t viewport,
    std::int64_t view, bool viewer_needed) {
  const quelmar::Object* port = root_of(records, viewport);
  const quelmar::Object* plan = root_of(records, view);
  if (!port) return std::unexpected(std::string("no viewport record"));
  if (!plan) return std::unexpected(std::string("no view record"));
  PlacedPlanFrame frame;
  frame.viewport = viewport;
  frame.view = view;
  const auto offset = xyz_of(*port, "m_offset");
  if (!offset) return std::unexpected(std::string("no position on the sheet"));
  frame.centre = {(*offset)[0], (*offset)[1]};
  if (const quelmar::ArchiveValue* turn = port->field("m_viewportOrientation")) {
    if (const auto value = quelmar::int_of(turn)) {
      // The range is checked before narrowing to eight bits, where 256 would wrap to 0 and pass as
      // no turn. A field that is absent or not an integer keeps the default of no turn.
      if (*value < 0 || *value > 2) return std::unexpected(std::string("an unknown turn"));
      frame.orientation = static_cast<std::uint8_t>(*value);
    }
  }
  const auto origin = xyz_of(*plan, "m_origin");
  const auto right = xyz_of(*plan, "m_horzDir");
  const auto up = xyz_of(*plan, "m_vertDir");
  const auto scale = quelmar::number_of(plan->field("m_scale"));
  if (!origin || !right || !up) return std::unexpected(std::string("no view frame"));
  // Unit length alone is not enough: right (1, 0, 0) with up (0.6, 0.8, 0) passes both direction
  // tests, but their dot product of 0.6 would skew the drawing.
  if (!plan_direction(*right) || !plan_direction(*up) || std::abs(dot(*right, *up)) > 1e-6)
    return std::unexpected(std::string("not a plan seen from above"));
  // The scale must be above zero because the annotation offsets are later divided by it.
  if (!scale || !std::isfinite(*scale) || *scale <= 0)
    return std::unexpected(std::string("no view scale"));
  frame.origin = *origin;
  frame.right = {(*right)[0], (*right)[1]};
  frame.up = {(*up)[0], (*up)[1]};
  frame.scale = *scale;
  // Title data is optional: an unusable length stays 0 and does not stop the plan from being
  // drawn.
  if (const auto length = quelmar::number_of(port->field("m_labelLength"));
      length && std::isfinite(*length) && *length > 0)
    frame.label_length = *length;
  if (const quelmar::ArchiveValue* number = port->field("m_detailNumber"))
    if (const auto* text = number->get_if<quelmar::av::Str>()) frame.detail_number = text->value;
  const auto viewer_id = quelmar::positive_field_element_id(*plan, "m_viewerId");
  // Leaving out the viewer is excused only when the view names none. Once one is named, its record
  // must read even if the caller did not need it.
  if (!viewer_id && !viewer_needed) return frame;
  if (!viewer_id) return std::unexpected(std::string("no viewer"));
  frame.viewer = *viewer_id;
  const quelmar::Object* viewer = root_of(records, *viewer_id);
  // The viewer must point back at this view, otherwise another view's crop would be applied here.
  if (!viewer || !is_class(classes, *viewer, "Viewer") ||
      quelmar::field_element_id(*viewer, "m_dbViewId") != view)
    return std::unexpected(std::string("no viewer record"));
  // Comes after the origin and axes are stored, since the crop is measured against them.
  auto crop = read_crop(*viewer, frame);
  if (!crop) return std::unexpected(std::move(crop.error()));
  frame.crop = *crop;
  frame.annotation_crop = read_annotation_crop(records.at(*viewer_id), frame);
  return frame;
}

// With sheet y pointing up, orientation 1 sends (1, 0) to (0, -1), which is clockwise, and 2 sends
// it to (0, 1).
SheetXY turned_on_sheet(std::uint8_t orientation, SheetXY v) {
  if (orientation == 1) return {v[1], -v[0]};
  if (orientation == 2) return {-v[1], v[0]};
  return v;
}

// Projects onto the view's axes. For origin (10, 20), right (0, 1) and up (-1, 0), a point at
// (110, 70) ft is (100, 50) from the origin and gives (50, -100).
SheetXY placed_plan_view_point(const PlacedPlanFrame& frame, std::array<double, 2> model_mm) {
  const double qx = model_mm[0] / 304.8 - frame.origin[0];
  const double qy = model_mm[1] / 304.8 - frame.origin[1];
  return {qx * frame.right[0] + qy * frame.right[1], qx * frame.up[0] + qy * frame.up[1]};
}

// The centre is added after the turn so that it is not turned itself. View point (100, 50) at
// scale 0.01 is (1, 0.5), orientation 1 makes it (0.5, -1), and centre (2, 1) puts it at (2.5, 0).
SheetXY placed_plan_sheet_point_of_view(const PlacedPlanFrame& frame, SheetXY v) {
  const SheetXY t = turned_on_sheet(frame.orientation, {v[0] * frame.scale, v[1] * frame.scale});
  return {frame.centre[0] + t[0], frame.centre[1] + t[1]};
}

SheetXY placed_plan_sheet_point(const PlacedPlanFrame& frame, std::array<double, 2> model_mm) {
  return placed_plan_sheet_point_of_view(frame, placed_plan_view_point(frame, model_mm));
}

// Expects min not above max on either axis. For the rectangle (0, 0) to (4, 3) and the segment
// (-1, -1) to (5, 5), x keeps t from 1/6 to 5/6 and y cuts the end to 4/6, leaving (0, 0) to (3,
// 3).
std::optional<std::array<SheetXY, 2>> clip_segment_to_rect(SheetXY min, SheetXY max, SheetXY a,
                                                           SheetXY b) {
  const SheetXY d{b[0] - a[0], b[1] - a[1]};
  // Without this, both axes would be skipped below and a single point inside would come back as a
  // segment.
  if (d[0] == 0 && d[1] == 0) return std::nullopt;
  double t0 = 0, t1 = 1;
  for (std::size_t axis = 0; axis < 2; ++axis) {
    // A segment parallel to this pair of edges cannot be divided by its zero extent; it is either
    // between them, edges included, or outside.
    if (d[axis] == 0) {
      if (a[axis] < min[axis] || a[axis] > max[axis]) return std::nullopt;
      continue;
    }
    double lo = (min[axis] - a[axis]) / d[axis], hi = (max[axis] - a[axis]) / d[axis];
    // A segment running towards smaller values meets the far edge first.
    if (lo > hi) std::swap(lo, hi);
    t0 = std::max(t0, lo);
    t1 = std::min(t1, hi);
    // Equality counts as outside, so a segment that merely touches a corner is dropped: (-1, 2) to
    // (2, 5) enters and leaves at t = 1/3.
    if (t0 >= t1) return std::nullopt;
  }
  return std::array<SheetXY, 2>{SheetXY{a[0] + t0 * d[0], a[1] + t0 * d[1]},
                                SheetXY{a[0] + t1 * d[0], a[1] + t1 * d[1]}};
}

std::size_t paint_placed_plan_view(sheet_paint::SheetPainter& painter, const PlacedPlanFrame& frame,
                                   const std::vector<VectorSegment>& lines,
                                   const SheetToTarget& to_target, const PlanInk& ink) {
  const auto in_view = [&](const DrawingPoint& p) {
    return placed_plan_view_point(frame, {p[0], p[1]});
  };
  const auto on_sheet = [&](SheetXY v) {
    return to_target(placed_plan_sheet_point_of_view(frame, v));
  };
  const auto width = [&](double mm) {
    const double w = mm * ink.units_per_mm;
    // On screen at one unit per millimetre, 0.18 is raised to 0.45 while 0.46 stays as it is.
    return ink.screen ? std::max(w, 0.45) : w;
  };
  const sheet_paint::Stroke seen{width(0.18), sheet_paint::Rgba{0x69, 0x69, 0x69}};
  const sheet_paint::Stroke cut{width(0.46), kSheetInk};
  std::size_t left_out = 0;
  // Two passes over the whole list put cut edges on top whatever order the lines come in.
  for (const bool cut_pass : {false, true}) {
    for (const VectorSegment& line : lines) {
      // Skipping the other pass's lines before the finite test counts each bad line once, not
      // twice.
      if (line.cut != cut_pass) continue;
      const SheetXY a = in_view(line.start), b = in_view(line.end);
      // Comparisons with NaN are false, so the clip would not reject such a line by itself.
      if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(b[0]) ||
          !std::isfinite(b[1])) {
        ++left_out;
        continue;
      }
      std::optional<std::array<SheetXY, 2>> kept = std::array<SheetXY, 2>{a, b};
      if (frame.crop) {
        const auto& c = *frame.crop;
        kept = clip_segment_to_rect({c[0], c[1]}, {c[2], c[3]}, a, b);
      }
      // A line outside the crop is an expected omission and is not counted in the result.
      if (!kept) continue;
      painter.segment(on_sheet((*kept)[0]), on_sheet((*kept)[1]), cut_pass ? cut : seen);
    }
  }
  return left_out;
}

}  // namespace dorvek::native_sheet
