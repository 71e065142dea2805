#pragma once

// Fixtures of the meshing tests: a class table with the graphics classes,
// and decoded records built object by object, with pointer targets and the
// slot table filled as the record decoder fills them.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_builder_test_support.hpp"
#include "quelmar/grep_mesh/face_loops.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"

namespace quelmar::testing {

struct GraphicsSchema {
  std::uint16_t group, filter, brep, poly_mesh, instance, cond_cut, cond_dir, cond_int,
      cond_selected;
  std::uint16_t plane, cylinder, cone, revolution, ruled, hermite, spline, arc, line, ellipse;
  std::uint16_t face, loop, edge, info, topology, element, sub_filter, plane_child, plain;
  GrepClasses grep;
};

// A class table with the header plain records begin with, and the body of
// such a record: the category and the family the plain pass reads of it.
// A body that does not encode is empty.
struct HeaderRecords {
  std::shared_ptr<const ClassTable> table;
  std::uint16_t header = 0;

  HeaderRecords() {
    TableBuilder b;
    b.add("Element", {});
    b.add("GRep", {});
    header = b.add("ElementHeader",
                   {field("m_categroryId", type_word(4)), field("m_familyId", type_word(4))});
    table = std::make_shared<const ClassTable>(b.build());
  }

  std::vector<std::uint8_t> body(std::int64_t category, std::int64_t family = -1) const {
    DecodedRecord record;
    record.objects.push_back({std::nullopt, Object{header,
                                                   {named("m_categroryId", av::Int{category}),
                                                    named("m_familyId", av::Int{family})}}});
    return encode_record_body(*table, OverrideLengths{}, record)
        .value_or(std::vector<std::uint8_t>{});
  }
};

inline GraphicsSchema graphics_schema() {
  TableBuilder b;
  GraphicsSchema s{};
  s.element = b.add("GRep", {});
  s.group = b.add("GGroup", {}, s.element);
  s.filter = b.add("GFilter", {}, s.group);
  s.brep = b.add("GBRep", {}, s.element);
  s.poly_mesh = b.add("GPolyMesh", {}, s.element);
  s.instance = b.add("GInstance", {}, s.element);
  s.cond_cut = b.add("GConditionCut", {});
  s.cond_dir = b.add("GConditionDir", {});
  s.cond_int = b.add("GConditionInt", {});
  s.cond_selected = b.add("GConditionSelected", {});
  s.plane = b.add("Plane", {});
  s.cylinder = b.add("CylSurf", {});
  s.cone = b.add("ConeSurf", {});
  s.revolution = b.add("SurfRev", {});
  s.ruled = b.add("RuledSurf", {});
  s.hermite = b.add("HermiteSurf", {});
  s.spline = b.add("GHermiteSpline", {});
  s.arc = b.add("GArc", {});
  s.line = b.add("GLine", {});
  s.ellipse = b.add("GEllipse", {});
  s.face = b.add("GFace", {});
  s.loop = b.add("GLoop", {});
  s.edge = b.add("GEdge", {});
  s.info = b.add("InstanceInfo", {});
  s.topology = b.add("FacetedTopology", {});
  s.sub_filter = b.add("GSpecialFilter", {}, s.filter);
  s.plane_child = b.add("PlaneChild", {}, s.plane);
  s.plain = b.add("Unrelated", {});
  s.grep = GrepClasses::from_class_table(b.build());
  return s;
}

// A value as a decoder asked for compact number lists gives it: every
// non-empty list whose items are all `Int`, all `F32` or all `F64` becomes
// one `av::Numbers` of the same items, at any depth. (An empty list of
// numbers comes compact too, which only the class table tells: a fixture
// that needs one writes `av::Numbers{}`.)
inline ArchiveValue compact_number_lists(ArchiveValue value) {
  if (auto* object = value.get_if<av::Obj>()) {
    for (ObjectField& field : object->fields)
      field.value = compact_number_lists(std::move(field.value));
    return value;
  }
  auto* list = value.get_if<av::List>();
  if (!list) return value;
  const auto all = [&](auto kind) {
    return std::ranges::all_of(list->items,
                               [](const ArchiveValue& item) { return item.is<decltype(kind)>(); });
  };
  const auto pack = [&](av::Numbers::Kind kind, auto bits) {
    av::Numbers numbers(kind, list->items.size());
    for (std::size_t i = 0; i < list->items.size(); ++i) numbers.data()[i] = bits(list->items[i]);
    return ArchiveValue(std::move(numbers));
  };
  if (list->items.empty()) return value;
  if (all(av::Int{}))
    return pack(av::Numbers::Kind::Int, [](const ArchiveValue& v) {
      return static_cast<std::uint64_t>(v.get_if<av::Int>()->value);
    });
  if (all(av::F32{}))
    return pack(av::Numbers::Kind::F32, [](const ArchiveValue& v) {
      return std::uint64_t{std::bit_cast<std::uint32_t>(v.get_if<av::F32>()->value)};
    });
  if (all(av::F64{}))
    return pack(av::Numbers::Kind::F64, [](const ArchiveValue& v) {
      return std::bit_cast<std::uint64_t>(v.get_if<av::F64>()->value);
    });
  for (ArchiveValue& item : list->items) item = compact_number_lists(std::move(item));
  return value;
}

inline DecodedRecord compact_number_lists(DecodedRecord record) {
  for (ObjectEntry& entry : record.objects)
    for (ObjectField& field : entry.object.fields)
      field.value = compact_number_lists(std::move(field.value));
  return record;
}

inline ObjectField face_info(std::int64_t flags = 0x80000) {
  return named("m_GInfo", obj({named("m_flags", integer(flags))}));
}

// A plane's origin, x axis and y axis.
using PlaneAxes = std::array<std::array<double, 3>, 3>;
inline constexpr PlaneAxes kUnitPlane{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};

// One edge of a face built edge by edge: its start, interior and end points
// (u, v), as stored (an edge may run against its loop).
struct FaceEdge {
  ParamPoint start;
  std::vector<ParamPoint> interior = {};
  ParamPoint end;
};

// Changes an edge's fields as it is stored (loop, edge, fields): they are
// `m_pFace`, `m_next`, `m_firstAndLastEdgePnts`, `m_interiorEdgePnts`.
using EdgeFieldsAlter = std::function<void(std::size_t, std::size_t, FieldList&)>;

// A planar face whose loops are the given edges, each loop's edges chained
// by `m_next` in order, on the plane `axes`; `alter` may change an edge's
// fields. Its surface is the object just before it. Returns the face
// position.
inline std::uint64_t add_face_of_edges(RecordBuilder& b, const GraphicsSchema& s,
                                       const std::vector<std::vector<FaceEdge>>& loops,
                                       const PlaneAxes& axes = kUnitPlane,
                                       const EdgeFieldsAlter& alter = {}, bool orient = true,
                                       std::int64_t flags = 0x80000) {
  const auto vector = [](const std::array<double, 3>& v) { return point(v[0], v[1], v[2]); };
  const auto surface =
      b.add(s.plane, {named("m_origin", vector(axes[0])), named("m_xVec", vector(axes[1])),
                      named("m_yVec", vector(axes[2]))});
  const auto face = b.reserve();
  std::vector<std::uint64_t> loop_positions;
  for (std::size_t l = 0; l < loops.size(); ++l) loop_positions.push_back(b.reserve());
  const auto item = [](const ParamPoint& p) {
    return list({num(p[0]), num(p[1]), num(0), num(0)});
  };
  for (std::size_t l = 0; l < loops.size(); ++l) {
    std::vector<std::uint64_t> edges;
    for (std::size_t i = 0; i < loops[l].size(); ++i) edges.push_back(b.reserve());
    for (std::size_t i = 0; i < loops[l].size(); ++i) {
      const FaceEdge& e = loops[l][i];
      std::vector<ArchiveValue> interior;
      for (const ParamPoint& p : e.interior) interior.push_back(item(p));
      FieldList fields{named("m_pFace", RecordBuilder::ref(face)),
                       named("m_next", RecordBuilder::ref(edges[(i + 1) % edges.size()])),
                       named("m_firstAndLastEdgePnts", list({item(e.start), item(e.end)})),
                       named("m_interiorEdgePnts", list(std::move(interior)))};
      if (alter) alter(l, i, fields);
      b.set(edges[i], s.edge, std::move(fields));
    }
    FieldList lf{named("m_next", RecordBuilder::ref(edges.front()))};
    if (l + 1 < loops.size())
      lf.push_back(named("m_nextLoop", RecordBuilder::ptr(loop_positions[l + 1])));
    b.set(loop_positions[l], s.loop, std::move(lf));
  }
  FieldList ff{face_info(flags), named("m_pSurf", RecordBuilder::ptr(surface, s.plane)),
               named("m_orientFlag", boolean(orient))};
  if (!loops.empty()) ff.push_back(named("m_pFirstLoop", RecordBuilder::ptr(loop_positions[0])));
  b.set(face, s.face, std::move(ff));
  return face;
}

// The edges of a polygon, each from one corner to the next.
inline std::vector<FaceEdge> polygon_edges(const std::vector<ParamPoint>& corners) {
  std::vector<FaceEdge> out;
  for (std::size_t i = 0; i < corners.size(); ++i)
    out.push_back({corners[i], {}, corners[(i + 1) % corners.size()]});
  return out;
}

// One planar face whose loops are the given polygons (u, v on the plane
// `axes`, by default z = 0 with unit axes), each loop a cycle of straight
// edges stored with no interior points' field at all. Its surface is the
// object just before it. Returns the face position.
inline std::uint64_t add_planar_face(RecordBuilder& b, const GraphicsSchema& s,
                                     const std::vector<std::vector<ParamPoint>>& loops,
                                     bool orient = true, std::int64_t flags = 0x80000,
                                     const PlaneAxes& axes = kUnitPlane) {
  std::vector<std::vector<FaceEdge>> edges;
  for (const std::vector<ParamPoint>& polygon : loops) edges.push_back(polygon_edges(polygon));
  return add_face_of_edges(
      b, s, edges, axes, [](std::size_t, std::size_t, FieldList& fields) { fields.pop_back(); },
      orient, flags);
}

inline std::vector<ParamPoint> rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A band of a cylinder of radius 2 around z, u from u0 over `span` and v
// from 0 to 3; u is stored wrapped into [0, 2π) as Revit stores it, so a
// band across u = 0 has loop points on both sides of the seam. Its surface
// is the object just before it.
inline std::uint64_t add_cylinder_face(RecordBuilder& b, const GraphicsSchema& s, double u0,
                                       double span) {
  const auto wrap = [](double u) {
    const double t = 2 * std::numbers::pi;
    return u - std::floor(u / t) * t;
  };
  const auto surface =
      b.add(s.cylinder, {named("m_center", point(0, 0, 0)), named("m_xVec", point(1, 0, 0)),
                         named("m_yVec", point(0, 1, 0)), named("m_zVec", point(0, 0, 1)),
                         named("m_radius", num(2))});
  const auto face = b.reserve();
  const auto loop = b.reserve();
  const double u1 = u0 + span;
  const std::vector<ParamPoint> poly{{u0, 0}, {u1, 0}, {u1, 3}, {u0, 3}};
  std::vector<std::uint64_t> edges;
  for (std::size_t i = 0; i < poly.size(); ++i) edges.push_back(b.reserve());
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    const auto& c = poly[(i + 1) % poly.size()];
    std::vector<ArchiveValue> interior;
    if (a[1] == c[1])  // arcs carry their interior points
      for (int k = 1; k < 8; ++k) {
        const double u = a[0] + (c[0] - a[0]) * k / 8;
        interior.push_back(list({num(wrap(u)), num(a[1]), num(0), num(0)}));
      }
    b.set(edges[i], s.edge,
          {named("m_pFace", RecordBuilder::ref(face)),
           named("m_next", RecordBuilder::ref(edges[(i + 1) % edges.size()])),
           named("m_firstAndLastEdgePnts",
                 list({list({num(wrap(a[0])), num(a[1]), num(0), num(0)}),
                       list({num(wrap(c[0])), num(c[1]), num(0), num(0)})})),
           named("m_interiorEdgePnts", list(interior))});
  }
  b.set(loop, s.loop, {named("m_next", RecordBuilder::ref(edges[0]))});
  b.set(face, s.face,
        {face_info(), named("m_pSurf", RecordBuilder::ptr(surface, s.cylinder)),
         named("m_pFirstLoop", RecordBuilder::ptr(loop))});
  return face;
}

// An instance node under `trf` (none: the parent's placement): of the
// embedded graphics at `embedded`, or else of the symbol `symbol`.
inline std::uint64_t add_instance(RecordBuilder& b, const GraphicsSchema& s,
                                  std::optional<ArchiveValue> trf,
                                  std::optional<std::uint64_t> embedded = {},
                                  std::int64_t symbol = 77) {
  FieldList info{named("m_symbolId", obj({named("m_id", integer(symbol))})),
                 named("m_GRepId", integer(5))};
  if (trf) info.push_back(named("m_Trf", *trf));
  const auto info_pos = b.add(s.info, info);
  FieldList node{named("m_instanceInfo", RecordBuilder::ptr(info_pos))};
  if (embedded) node.push_back(named("m_oEmbeddedSymbolGRep", RecordBuilder::ptr(*embedded)));
  return b.add(s.instance, node);
}

inline ArchiveValue translation(double x, double y, double z) {
  return obj({named("m_3x3",
                    list({num(1), num(0), num(0), num(0), num(1), num(0), num(0), num(0), num(1)})),
              named("m_or", point(x, y, z))});
}

}  // namespace quelmar::testing
