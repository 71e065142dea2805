/*
 * Turns new wall endpoints and an optional height into three record edits that share one set of
 * cells. The curve edit (kind 1) rewrites the driving line, height and sketch planes and leaves
 * the old axis, old z and height in the cells. The geometry edit (kind 2) rebuilds the solid from
 * them and leaves its world box, which the last edit (kind 0) stores. They depend on that order:
 * without an axis the geometry edit refuses, and without a box the last one changes nothing. A
 * copy runs the same edits after its joins are detached.
 */
#include "quelmar/wall_brep/straight_wall_edit.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/wall_edit_refusal.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/wall_brep/copied_wall_joins.hpp"
#include "quelmar/wall_brep/wall_brep_rebuild.hpp"
#include "quelmar/wall_brep/wall_solid.hpp"
#include "quelmar/wall_csg/field_lookup.hpp"
#include "quelmar/writeback/copy_edit.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {

namespace {

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// A plane origin within this distance of the old wall line counts as lying on the line: it yields
// no offset and is placed at the new start point itself.
constexpr double kPlaneSide = 0.01;

bool finite3(const std::array<double, 3>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The signed plan cross product of (p − start) with the line's direction.
double side_of(const StraightWallLine& line, double x, double y) {
  // With a direction of length 1 the magnitude is the distance from the line. For a line from (0,
  // 0) along (1, 0), the point (5, 2) gives 5 * 0 - 2 * 1 = -2, so points left of the direction
  // are negative.
  return (x - line.start[0]) * line.direction[1] - (y - line.start[1]) * line.direction[0];
}

// Gives nothing unless the field is a list that yields exactly three numbers, so callers can index
// the result freely.
std::optional<std::array<double, 3>> plane_origin(const Object& plane) {
  const ArchiveValue* v = plane.field("m_origin");
  if (!v || !v->is<av::List>()) return std::nullopt;
  const auto n = v->collect_numbers();
  if (n.size() != 3) return std::nullopt;
  return std::array<double, 3>{n[0], n[1], n[2]};
}

// Step 6 of the curve edit: the height written, or the stored one read.
NumbersOrRefusal wall_height(const WallCurveRequest& request, WallEditCells& cells,
                             DecodedRecord& record) {
  // The caller has already put the requested height, or 0, into the cells. A positive request is
  // written to the record; otherwise the stored height is read into the cells, which the sketch
  // planes need next.
  std::vector<std::uint64_t> changed;
  if (request.height && cells.height > 0) {
    // Revit derives the height of a wall whose top is bound to a level from
    // that level: a written height would be undone by its next regeneration.
    if (const auto top = field_element_id(record.objects[0].object, "m_upToLevelId");
        top && *top != -1)
      return refuse("wall height is set by its top constraint");
    // When writing, a wall without this parameter set is left as it is and no change is reported.
    // When reading, further down, the same absence is a refusal, because there is then no height
    // to work with.
    const auto params = single_target(record, 0, "m_pParamValueSetDouble");
    if (!params) return changed;
    ArchiveValue* set = record.objects[*params].object.field("m_paramSet");
    auto* list = set ? set->get_if<av::List>() : nullptr;
    if (!list) return changed;
    for (ArchiveValue& item : list->items) {
      auto* entry = item.get_if<av::Obj>();
      if (!entry) continue;
      const auto id = field_element_id(*entry, "m_paramId");
      // Both height parameters receive the same value, so the two cannot disagree afterwards.
      if (id != kWallUnconnectedHeightParam && id != kWallUserHeightParam) continue;
      ArchiveValue* value = entry->field("m_value");
      if (!value) continue;
      *value = av::F64{cells.height};
      // Pushed once per matching entry, so the same position appears twice when the set holds both
      // parameters.
      changed.push_back(*params);
    }
    return changed;
  }
  const auto params = single_target(record, 0, "m_pParamValueSetDouble");
  if (!params) return refuse("missing wall height parameters");
  const ArchiveValue* set = record.objects[*params].object.field("m_paramSet");
  const auto* list = set ? set->get_if<av::List>() : nullptr;
  if (!list) return refuse("missing wall height values");
  // The unconnected height takes precedence; the user height is read only when the first gives no
  // number.
  auto h = param_set_number(list->items, kWallUnconnectedHeightParam);
  if (!h) h = param_set_number(list->items, kWallUserHeightParam);
  // The negated comparison also turns away NaN, which would pass a plain test for zero or less.
  if (!h || !(*h > 0) || !std::isfinite(*h)) return refuse("wall has no positive height");
  cells.height = *h;
  return changed;
}

// Drops the z of the start point: the line is a plan line, and the elevation goes to the rebuild
// separately as its base.
StraightWallLine new_line_of(const WallCurveRequest& r) {
  return {{r.start[0], r.start[1]}, r.direction, r.length};
}

}  // namespace

// Checks the endpoints and reduces them to start, unit plan direction and plan length. From (0, 0,
// 0) to (3, 4, 9) the length is 5 and the direction (0.6, 0.8); the second point's z plays no part
// beyond having to be finite.
std::expected<WallCurveRequest, std::string> wall_curve_request(std::int64_t wall_id,
                                                                const std::array<double, 3>& p1,
                                                                const std::array<double, 3>& p2,
                                                                std::optional<double> height) {
  if (!finite3(p1) || !finite3(p2)) return refuse("wall endpoints must be finite and apart");
  const double dx = p2[0] - p1[0], dy = p2[1] - p1[1];
  const double length = std::hypot(dx, dy);
  // Endpoints that differ only in z have plan length 0 and are refused here, before the division
  // below. The finite test is still needed for finite endpoints so far apart that their difference
  // overflows.
  if (!(length >= 1e-6) || !std::isfinite(length))
    return refuse("wall endpoints must be finite and apart");
  if (height && (!std::isfinite(*height) || *height < 0))
    return refuse("wall height must be finite and positive");
  WallCurveRequest r;
  r.wall_id = wall_id;
  r.start = p1;
  r.direction = {dx / length, dy / length};
  r.length = length;
  // A height of 0 is accepted but leaves the request without one, which means the wall keeps the
  // height it has.
  if (height && *height > 0) r.height = height;
  return r;
}

// Rewrites the driving line, the height and the sketch planes, and fills the cells for the
// geometry edit. The result lists the changed object positions, the curve first.
NumbersOrRefusal rewrite_wall_curve(const WallCurveRequest& request, WallEditCells& cells,
                                    const ClassTable& table, DecodedRecord& record) {
  if (record.objects.empty()) return refuse("missing element root");
  const Object& root = record.objects[0].object;
  if (!object_class_is(table, root, "SWall") && !object_class_is(table, root, "VWall")) {
    const std::string* name = class_name_of(table, root.tag);
    return refuse(fmt::format("element {} is a {}, not a straight wall", request.wall_id,
                              name ? *name : std::string("?")));
  }
  if (auto tied = native_wall_edit_refusal(table, record, request.wall_id))
    return refuse(std::move(*tied));
  if (auto cutout = wall_cutout_refusal(static_cast<std::uint64_t>(request.wall_id), table, record))
    return refuse(std::move(*cutout));
  const auto driver = single_target(record, 0, "m_pCurveDriver");
  if (!driver) return refuse("missing wall curve driver");
  const auto curve = single_target(record, *driver, "m_pCrv");
  if (!curve) return refuse("missing wall driving curve");
  Object& line_object = record.objects[*curve].object;
  if (!object_class_is(table, line_object, "GLine"))
    return refuse("wall driving curve is not a straight line");
  // The old line has to be read before the writes below overwrite the same object. The sketch
  // planes are later measured against it, and the geometry edit needs it as the original axis.
  const auto old_line = read_straight_wall_line(line_object);
  if (!old_line) return refuse(old_line.error());
  cells.axis = *old_line;
  // Kept so that the geometry edit can move the base of the solid by as much as the line moves in
  // z.
  cells.axis_z = line_object.field("m_origin")->collect_numbers()[2];
  // Zero stands for "no height requested" until the stored height is read into the cell.
  cells.height = request.height.value_or(0);

  const auto& d = request.direction;
  if (auto w = write_xyz_value(line_object.field("m_origin"), request.start); !w)
    return refuse(w.error());
  // The zero z component keeps the driving line horizontal even when the two requested endpoints
  // differ in z.
  if (auto w = write_xyz_value(line_object.field("m_dirVec"), {d[0], d[1], 0}); !w)
    return refuse(w.error());
  // The direction has length 1, so parameter 0 is the start point and the parameter at the far end
  // equals the wall's length.
  if (ArchiveValue* ends = line_object.field("m_endParams"))
    *ends = av::List{{ArchiveValue(av::F64{0.0}), ArchiveValue(av::F64{request.length})}};
  std::vector<std::uint64_t> changed{*curve};

  // Must run before the planes are rewritten, because their envelopes take the height from the
  // cells.
  auto height_changes = wall_height(request, cells, record);
  if (!height_changes) return refuse(height_changes.error());
  changed.insert(changed.end(), height_changes->begin(), height_changes->end());

  // The sketch planes stand beside the wall line; they keep their side and
  // the distance the first of them shows.
  double offset = kDefaultSketchPlaneOffset;
  // This search is a pass of its own because the next loop overwrites the origins it measures. The
  // first plane farther from the old line than the tolerance sets the offset for all of them; if
  // there is none, the default stays.
  for (const ObjectEntry& entry : record.objects) {
    if (!object_class_is(table, entry.object, "Plane")) continue;
    const auto o = plane_origin(entry.object);
    if (!o) continue;
    const double distance = std::abs(side_of(*old_line, (*o)[0], (*o)[1]));
    if (distance > kPlaneSide) {
      offset = distance;
      break;
    }
  }
  // Every plane in the record is rewritten, also one on the line or without a readable origin;
  // such a plane gets the start point as its origin.
  for (std::uint64_t pos = 0; pos < record.objects.size(); ++pos) {
    Object& plane = record.objects[pos].object;
    if (!object_class_is(table, plane, "Plane")) continue;
    std::array<double, 3> origin = request.start;
    if (const auto o = plane_origin(plane)) {
      const double side = side_of(*old_line, (*o)[0], (*o)[1]);
      if (side > kPlaneSide) {
        origin[0] -= offset * d[1];
        origin[1] += offset * d[0];
      } else if (side < -kPlaneSide) {
        origin[0] += offset * d[1];
        origin[1] -= offset * d[0];
      }
    }
    if (auto w = write_xyz_value(plane.field("m_origin"), origin); !w) return refuse(w.error());
    // The plane's x axis runs along the wall and its y axis straight up, so its envelope is
    // measured in wall length and height.
    if (auto w = write_xyz_value(plane.field("m_xVec"), {d[0], d[1], 0}); !w)
      return refuse(w.error());
    if (auto w = write_xyz_value(plane.field("m_yVec"), {0, 0, 1}); !w) return refuse(w.error());
    ArchiveValue* envelope = plane.field("m_Envelope");
    if (auto* embedded = envelope ? envelope->get_if<av::Obj>() : nullptr) {
      ArchiveValue* corners = embedded->field("m_corners");
      // Only the second corner is replaced, by (length, height), and only in an envelope that has
      // exactly two; the first corner stays as stored.
      if (auto* list = corners ? corners->get_if<av::List>() : nullptr;
          list && list->items.size() == 2)
        list->items[1] =
            av::List{{ArchiveValue(av::F64{request.length}), ArchiveValue(av::F64{cells.height})}};
    }
    changed.push_back(pos);
  }
  return changed;
}

// Rebuilds the solid on the new line from the axis the curve edit saved, and leaves the new world
// box in the cells. The base and height come from the request where it gives them and otherwise
// from the present solid.
NumbersOrRefusal rebuild_wall_geometry(const WallCurveRequest& request, WallEditCells& cells,
                                       const ClassTable& table, DecodedRecord& record) {
  if (!cells.axis) return refuse("missing original wall axis");
  double base = 0, height = cells.height;
  if (!request.base_elevation || !request.height) {
    // The present graphics have to be measured before the rebuild changes the record. With both
    // base and height requested the measurement is skipped, so a record without usable graphics is
    // not refused at this point.
    const GrepBuild before = mesh_record_graphics(GrepClasses::borrowing_class_table(table), record);
    const auto bounds = solid_bounds(before.mesh.positions, std::nullopt);
    if (!bounds) return refuse(bounds.error());
    // Keeps the distance between the solid's bottom and the line. With the bottom at 9, the old
    // line at z = 10 and the new start at z = 20, the base becomes 9 + (20 - 10) = 19.
    base = (*bounds)[2] + (request.start[2] - cells.axis_z);
    // Without a requested height the solid keeps its measured extent in z, which replaces the
    // parameter value held in the cells.
    if (!request.height) height = (*bounds)[5] - (*bounds)[2];
  }
  if (request.base_elevation) base = *request.base_elevation;
  auto rebuilt = rebuild_wall_brep(table, record, *cells.axis, new_line_of(request), base, height,
                                   request.solid);
  if (!rebuilt) return refuse(rebuilt.error());
  cells.box = rebuilt->world_box;
  return std::move(rebuilt->changed);
}

// Having no box, no objects or no box object to point at is not an error: the record is reported
// as unchanged. The six numbers of the box are the minimum corner followed by the maximum corner.
NumbersOrRefusal write_wall_box(const WallEditCells& cells, DecodedRecord& record) {
  if (!cells.box || record.objects.empty()) return std::vector<std::uint64_t>{};
  const auto target = record.field_pointer_targets(0, "m_pBBox");
  if (target.empty()) return std::vector<std::uint64_t>{};
  const auto& b = *cells.box;
  if (auto w = write_box_value(record.objects[target.front()].object.field("m_minmax"),
                               Box3{{b[0], b[1], b[2]}, {b[3], b[4], b[5]}});
      !w)
    return refuse(w.error());
  return std::vector<std::uint64_t>{target.front()};
}

namespace {

// A copy starts unjoined and takes its source's solid only when that is a
// box, whatever its ends: a source joined at its ends has them past or short
// of its line, and the stretch maps the box onto the copy's line exactly.
enum class WallEditsFor { Modify, Copy };

std::vector<RecordEdit> wall_record_edits(std::int64_t wall_id, const std::string& label,
                                          const std::array<double, 3>& p1,
                                          const std::array<double, 3>& p2,
                                          std::optional<double> height, WallEditsFor purpose) {
  const auto id = static_cast<std::uint64_t>(wall_id);
  auto request = wall_curve_request(wall_id, p1, p2, height);
  if (request && purpose == WallEditsFor::Copy) request->solid = WallSolidDemand::BoxAnyEnds;
  // A request that fails its checks still yields an edit, one whose function returns the reason.
  // The caller thus learns of it when the edit runs, the same way as any other refusal.
  if (!request) {
    RecordEdit refusal;
    refusal.label = label;
    refusal.element_id = id;
    refusal.record_kind = 1;
    refusal.edit_fn = [text = request.error()](const ClassTable&,
                                               DecodedRecord&) -> NumbersOrRefusal {
      return std::unexpected(text);
    };
    return {std::move(refusal)};
  }
  // Shared ownership, because the edit functions outlive this call and each has to see what the
  // earlier ones left in the cells.
  auto cells = std::make_shared<WallEditCells>();
  auto make = [&](std::uint8_t kind, RecordEditFn fn) {
    RecordEdit e;
    e.label = label;
    e.element_id = id;
    e.record_kind = kind;
    e.edit_fn = std::move(fn);
    e.listed_element_only = true;
    return e;
  };
  // An edit may run more than once (the commit retries a record): each run
  // of the curve edit starts the cells afresh.
  std::vector<RecordEdit> edits;
  edits.push_back(make(1, [r = *request, cells, purpose](const ClassTable& t, DecodedRecord& rec) {
    *cells = {};
    // Positions changed by the detachment are added to those of the curve edit, each only if it is
    // not there yet. A refusal from either step is returned as it is.
    std::vector<std::uint64_t> detached;
    if (purpose == WallEditsFor::Copy) {
      auto done = detach_copied_wall_joins(t, rec);
      if (!done) return done;
      detached = std::move(*done);
    }
    auto changed = rewrite_wall_curve(r, *cells, t, rec);
    if (changed)
      for (const std::uint64_t p : detached)
        if (std::find(changed->begin(), changed->end(), p) == changed->end()) changed->push_back(p);
    return changed;
  }));
  edits.push_back(make(2, [r = *request, cells](const ClassTable& t, DecodedRecord& rec) {
    return rebuild_wall_geometry(r, *cells, t, rec);
  }));
  // Comes last in spite of its lower kind number, since the box exists only once the geometry edit
  // has run.
  edits.push_back(make(
      0, [cells](const ClassTable&, DecodedRecord& rec) { return write_wall_box(*cells, rec); }));
  return edits;
}

}  // namespace

std::vector<RecordEdit> modify_wall_record_edits(std::int64_t wall_id, const std::string& label,
                                                 const std::array<double, 3>& p1,
                                                 const std::array<double, 3>& p2,
                                                 std::optional<double> height) {
  return wall_record_edits(wall_id, label, p1, p2, height, WallEditsFor::Modify);
}

std::vector<RecordEdit> copy_wall_record_edits(
    std::int64_t source_id, std::int64_t new_id, const std::string& label,
    const std::array<double, 3>& p1, const std::array<double, 3>& p2, std::optional<double> height,
    const std::function<void(std::vector<RecordEdit>&)>& wrap) {
  // The edits run on the source's records after the renewal: they look for
  // the copy's own id.
  std::vector<RecordEdit> edits =
      wall_record_edits(new_id, label, p1, p2, height, WallEditsFor::Copy);
  // Runs while the edits still carry the new id. Anything it adds to the list is redirected to the
  // source record along with the rest.
  if (wrap) wrap(edits);
  // Only the address of each edit changes here; the wall id inside the captured request remains
  // that of the copy.
  for (RecordEdit& e : edits) e.element_id = static_cast<std::uint64_t>(source_id);
  return copy_edits_from_move_edits(std::move(edits), new_id, source_id);
}

}  // namespace quelmar
