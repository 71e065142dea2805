/*
 * Takes a request through the writer's steps in memory: the mesh is encoded, its checksum goes
 * into the application data, and the element and graphics records are built from that same mesh,
 * encoded and decoded again. Because the checksum and the records share one mesh, a payload given
 * to build_shape verifies until a test changes the facets. A step that fails gives an empty
 * result, so callers check it before use. The points can then be read back from either record,
 * given the position of its graphics element.
 */
#pragma once

// A DirectShape's element and graphics records as the writer builds them,
// decoded as a reader would: the fixtures of the tests of the edits that
// read and rewrite such records.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/direct_shape/app_data.hpp"
#include "quelmar/direct_shape/direct_shape_test_support.hpp"
#include "quelmar/direct_shape/element_record.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"
#include "quelmar/direct_shape/graphics_node.hpp"

namespace quelmar::testing {

struct BuiltShape {
  DecodedRecord element;
  DecodedRecord graphics;
};

inline std::optional<BuiltShape> build_shape(const DirectShapeSchema& schema,
                                             const DirectShapeRequest& request, std::int64_t id,
                                             const std::optional<std::string>& payload) {
  auto mesh = encode_faceted_topology(schema, request);
  EXPECT_TRUE(mesh.has_value()) << (mesh ? "" : mesh.error().display());
  if (!mesh) return std::nullopt;
  std::string app_data = plain_direct_shape_app_data(id);
  if (payload) {
    auto text = format_direct_shape_app_data(id, *topology_checksum(mesh->topologies), *payload);
    // A payload the format refuses, such as an empty string, ends here without a recorded test
    // failure; only std::nullopt asks for the plain text.
    if (!text) return std::nullopt;
    app_data = *text;
  }
  auto in_element =
      build_direct_shape_graphics(schema, id, *mesh, GraphicsCopy::ElementRecord, request.material);
  auto in_graphics = build_direct_shape_graphics(schema, id, *mesh, GraphicsCopy::GraphicsRecord,
                                                 request.material);
  if (!in_element || !in_graphics) return std::nullopt;
  // The element's graphics are moved into the record, so in_element must not be read after this
  // call.
  auto element = build_direct_shape_record(schema, id, request, std::move(*in_element), app_data);
  auto graphics = encode_verified_archive(schema.classes(), *in_graphics);
  EXPECT_TRUE(element.has_value() && graphics.has_value());
  if (!element || !graphics) return std::nullopt;
  return BuiltShape{decode_built_body(schema.classes(), *element),
                    decode_built_body(schema.classes(), *graphics)};
}

// The points of the first facet object a graphics element reaches.
inline std::vector<std::array<float, 3>> first_facet_points(const DecodedRecord& record,
                                                            std::uint64_t graphics_element) {
  std::vector<std::array<float, 3>> out;
  // Follows the first target at each step, from element to sub-node to facet object; a missing
  // link gives an empty list.
  const auto nodes = record.field_pointer_targets(graphics_element, "m_subNodes");
  if (nodes.empty()) return out;
  const auto facets = record.field_pointer_targets(nodes.front(), "m_pFacetedTopology");
  if (facets.empty()) return out;
  for (const ArchiveValue& p :
       record.objects[facets.front()].object.field("m_pointsArr")->get_if<av::List>()->items) {
    const auto& items = p.get_if<av::List>()->items;
    out.push_back({items[0].get_if<av::F32>()->value, items[1].get_if<av::F32>()->value,
                   items[2].get_if<av::F32>()->value});
  }
  return out;
}

}  // namespace quelmar::testing
