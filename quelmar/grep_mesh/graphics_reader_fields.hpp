#pragma once

// The fields the geometry readers take of a graphics record's objects, by
// name: the mesh walk (graphics_walk.cpp), the face loops and their
// triangulation, the surface and curve readers, the faceted meshes, the
// node and condition tests and the small field readers they share. The
// graphics pass decodes each record keeping only these (wanted_fields.hpp
// says what else every object keeps), so a name a reader takes and this
// list lacks would mesh the record wrongly: a test reads the readers' own
// sources and fails on any field name in them not listed here.

#include <memory>
#include <span>
#include <string_view>

#include "quelmar/archive/wanted_fields.hpp"

namespace quelmar {

std::span<const std::string_view> graphics_reader_field_names();
// Whether `name` is one of those.
bool is_graphics_reader_field(std::string_view name);
// Fields the objects embedded in the listed ones are decoded without: no
// reader takes them, so none of the readers' sources may name them.
std::span<const std::string_view> graphics_fields_left_out_below();
// Fields of some classes the graphics pass decodes without: the readers
// take them of other classes' objects only.
std::span<const ClassField> graphics_fields_left_out_of();
// Whether those leave the field `name` out of the objects of class `tag`
// (one of those classes or derived from one): a byte layout of the class
// need not read it.
bool graphics_field_left_out_of_class(const ClassTable& table, std::uint16_t tag,
                                      std::string_view name);

// Over `table`, which it keeps. Where the table's edges, planes or faces
// can be read from their bytes (edge_byte_layout.hpp, plane_byte_layout.hpp,
// face_byte_layout.hpp), they keep no values but their owning pointers: a
// record decoded so is meshed given its bytes (`mesh_record_graphics`'s
// `node_bytes`).
std::shared_ptr<const WantedFields> graphics_reader_fields(std::shared_ptr<const ClassTable> table);

struct EdgeByteLayout;
struct PlaneByteLayout;
struct FaceByteLayout;
// The same from the layouts of that table the mesh walk reads by (none
// where the table's objects do not have them), for an open that builds them
// once for both.
std::shared_ptr<const WantedFields> graphics_reader_fields(std::shared_ptr<const ClassTable> table,
                                                           const EdgeByteLayout* edges,
                                                           const PlaneByteLayout* planes,
                                                           const FaceByteLayout* faces);

}  // namespace quelmar
