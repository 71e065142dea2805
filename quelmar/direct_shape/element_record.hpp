#pragma once

// The element record (frame kind 102) of a new DirectShape: the
// "DirectShape" object with every field of its class and bases, one
// "ParamValueSet<kind>" per parameter kind in use (Double, Int, AString,
// ElementId, in this order, each holding its values by ascending id), the
// "DirectShapeCell" that points at the embedded graphics, the
// "DirectShapeDataCell" with the application data, then the element-record
// copy of the graphics objects.
//
// Refusals (`MalformedData`), before anything is encoded:
// "duplicate DirectShape parameter" (one id twice, whatever the kinds),
// "nonfinite DirectShape parameter", "DirectShape integer parameter exceeds
// its native range" (outside signed 32 bits), and the schema refusals.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/direct_shape/direct_shape_request.hpp"
#include "quelmar/direct_shape/schema_objects.hpp"

namespace quelmar {

// The application data of a shape that carries no payload.
std::string plain_direct_shape_app_data(std::int64_t element_id);

// `graphics` is the element-record copy of the graphics objects;
// `app_data` the shape's application-data text.
[[nodiscard]] RvtResult<std::vector<std::uint8_t>> build_direct_shape_record(
    const DirectShapeSchema& schema, std::int64_t element_id, const DirectShapeRequest& request,
    std::vector<Object> graphics, std::string app_data);
// The same with the graphics objects given as their head (the "GElement"
// and "GPolyMesh" objects) and the mesh's topology objects, which are
// encoded from where they are (the graphics record holds them too).
[[nodiscard]] RvtResult<std::vector<std::uint8_t>> build_direct_shape_record(
    const DirectShapeSchema& schema, std::int64_t element_id, const DirectShapeRequest& request,
    std::vector<Object> graphics_head, std::span<const ArchiveValue> topologies,
    std::string app_data);
// The same with the topology objects encoded ahead (`encode_objects`).
[[nodiscard]] RvtResult<std::vector<std::uint8_t>> build_direct_shape_record(
    const DirectShapeSchema& schema, std::int64_t element_id, const DirectShapeRequest& request,
    std::vector<Object> graphics_head, const EncodedObjects& topologies, std::string app_data);

}  // namespace quelmar
