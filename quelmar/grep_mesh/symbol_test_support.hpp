/*
 * Builds the inputs of the symbol tests in memory: `symbol_schema` makes a class table and keeps
 * the tag of each class, and the node builders return field lists that a test can put under one of
 * those tags.
 */
#pragma once

// Fixtures of the 2D symbol tests: a class table with the annotation node
// classes (matched by exact name) beside the graphics classes, and small
// builders of categorised nodes and curves.

#include <cstdint>
#include <vector>

#include "quelmar/grep_mesh/grep_mesh_test_support.hpp"

namespace quelmar::testing {

struct SymbolSchema {
  std::uint16_t element, group, filter, geometry, rich_text, line, arc, ellipse, cond_dir, plane,
      face, loop, edge, filling, derived_element, other;
  GrepClasses grep;
};

inline SymbolSchema symbol_schema() {
  TableBuilder b;
  SymbolSchema s{};
  // Added first, because a derived class is declared with the tag its base was given.
  const auto base = b.add("GNode", {});
  s.group = b.add("GGroup", {}, base);
  s.element = b.add("GElement", {}, s.group);
  s.filter = b.add("GFilter", {}, s.group);
  s.geometry = b.add("Geometry", {}, base);
  s.rich_text = b.add("GRichText", {}, base);
  // The curve, plane and face classes get no base, so they do not derive from "GNode".
  s.line = b.add("GLine", {});
  s.arc = b.add("GArc", {});
  s.ellipse = b.add("GEllipse", {});
  s.cond_dir = b.add("GConditionDir", {});
  s.plane = b.add("Plane", {});
  s.face = b.add("GFace", {});
  s.loop = b.add("GLoop", {});
  s.edge = b.add("GEdge", {});
  s.filling = b.add("GFilling", {});
  // Derives from "GElement" under another name, for the case where matching by exact name must
  // refuse what matching by descent would accept.
  s.derived_element = b.add("GElementOfMine", {}, s.element);
  s.other = b.add("GSomethingElse", {}, base);
  s.grep = GrepClasses::from_class_table(b.build());
  // The direction `extract_paper_symbols` requires.
  s.grep.direction = {0, 0, 1};
  return s;
}

// Nested as `graphics_category_id` walks it: "m_GInfo", then "m_categoryId", then the id value.
inline ObjectField category_info(std::int64_t id) {
  return named("m_GInfo", obj({named("m_categoryId", obj({named("m_id", integer(id))}))}));
}

// `dir` is stored as given, without being scaled to unit length.
inline FieldList line_node(std::int64_t category, Vec3 origin, Vec3 dir, double t0, double t1) {
  return {category_info(category), named("m_origin", point(origin[0], origin[1], origin[2])),
          named("m_dirVec", point(dir[0], dir[1], dir[2])),
          named("m_endParams", list({num(t0), num(t1)}))};
}

// Centre and axes are fixed, so the arc lies in the plane z = 0 around the origin.
inline FieldList arc_node(std::int64_t category, double radius, double t0, double t1) {
  return {category_info(category),         named("m_center", point(0, 0, 0)),
          named("m_xVec", point(1, 0, 0)), named("m_yVec", point(0, 1, 0)),
          named("m_radius", num(radius)),  named("m_endParams", list({num(t0), num(t1)}))};
}

}  // namespace quelmar::testing
