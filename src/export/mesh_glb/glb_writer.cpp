/*
 * Walks the model's elements, puts each triangle into one of two groups by the opacity of its
 * colour, and lays the groups out as a GLB file. If the triangles could pass the 32-bit length,
 * the same walk runs once before in a counting mode, so that a model too large is refused before
 * the groups grow. The binary chunk is filled ahead of the JSON, which needs its offsets and
 * sizes, and the file header is put together last because it needs both padded lengths.
 */
#include "src/export/mesh_glb/glb_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "quelmar/base/check.hpp"
#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/export/mesh_walk/placement.hpp"
#include "src/export/mesh_walk/triangle_bound.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/wall_joints/solid_layers/wall_layer_solids.hpp"

namespace dorvek {

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// Doubles as the mark for "no colour found": run_colour goes on to the category whenever it still
// holds this value, so a material stored as exactly this grey is coloured by category too.
constexpr Rgba kDefault = {200, 200, 200, 255};
// The alpha of 90 is what sends these triangles to the blended group.
constexpr Rgba kGlass = {170, 192, 204, 90};
constexpr Rgba kRoof = {115, 91, 81, 255};
using quelmar::kMetresPerFoot;

// Triangles of one material group; vertices are never shared, so each
// triangle has its own face normal.
struct Group {
  // Parallel arrays: each vertex has three floats in positions, three in normals and four bytes in
  // colours. They must grow together, since all are written with the same vertex count.
  std::vector<float> positions, normals;
  std::vector<std::uint8_t> colours;
  std::vector<std::uint32_t> indices;
  // Starts at infinity so that the first coordinate replaces it; the bounds mean something only
  // once the group has a vertex.
  std::array<float, 3> min{std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::infinity()};
  std::array<float, 3> max{-std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  std::uint32_t vertices() const { return static_cast<std::uint32_t>(positions.size() / 3); }
};

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// The first rule that matches wins, so the order matters: glass comes before roof, both come
// before the material's stored colour, and the category is asked last. A wall whose material is
// named "Clear GLASS" is therefore glass, while one with no stored colour and no telling name gets
// the colour of its category.
Rgba run_colour(const quelmar::ModelGeometry* geometry, std::int64_t material,
                std::string_view ifc) {
  Rgba colour = kDefault;
  std::string name;
  // Without geometry there are no names or stored colours, but the rules on the material id, the
  // class and the category still apply.
  if (geometry) {
    if (auto found = geometry->materials.find(material); found != geometry->materials.end()) {
      colour = found->second;
    }
    if (const std::string* found = quelmar::find_name(*geometry, material)) {
      name = to_lower_unicode(*found);
    }
  }
  if (contains_any(name, {"стекл", "glass"})) return kGlass;
  if (material == 27 || material == 274493 || material == 331392 || material == 332409) {
    return kGlass;
  }
  if (ifc.starts_with("IFCROOF")) return kRoof;
  if (contains_any(name, {"кровл", "roof", "черепиц"}) || material == 303592) return kRoof;
  // These two colours need the id -1 and are taken ahead of any stored colour; a window or door
  // with another id goes on to the rules below.
  if (ifc.starts_with("IFCWINDOW") && material == -1) return {190, 205, 220, 255};
  if (ifc.starts_with("IFCDOOR") && material == -1) return {180, 145, 110, 255};
  if (colour != kDefault) return colour;
  const std::string_view label = category_label_for_ifc_class(ifc);
  if (label == "Окна") return kGlass;
  if (label == "Перекрытия") return {186, 186, 190, 255};
  if (label == "Топография") return {72, 92, 54, 255};
  if (label == "Стены") return {222, 165, 130, 255};
  if (label == "Двери") return {178, 138, 102, 255};
  return {195, 200, 208, 255};
}

// A run reaches from its first vertex to the start of the next one, so runs must be in ascending
// order: in a mesh of 10 vertices, runs starting at 0 and 6 cover 0 to 5 and 6 to 9. Vertices
// before the first run, or in a mesh without runs, keep kDefault and do not go through run_colour.
std::vector<Rgba> vertex_colours(const quelmar::ModelGeometry* geometry,
                                 const quelmar::GeometryMesh& mesh, std::string_view ifc) {
  std::vector<Rgba> colours(mesh.positions.size() / 3, kDefault);
  const auto& runs = mesh.material_runs;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // Cut to the vertex count, so a run that claims more vertices than the mesh has does not write
    // past the end of colours.
    const std::size_t end = std::min<std::size_t>(
        r + 1 < runs.size() ? runs[r + 1].first_vertex : colours.size(), colours.size());
    const Rgba colour = run_colour(geometry, runs[r].material_id, ifc);
    for (std::size_t v = runs[r].first_vertex; v < end; ++v) colours[v] = colour;
  }
  return colours;
}

// World feet, Z up -> glTF metres, Y up.
std::array<float, 3> corner(const quelmar::GeometryMesh& mesh, std::uint32_t index,
                            const std::array<double, 12>& t) {
  // The index is not checked here; callers compare it with the vertex count first.
  const std::array<double, 3> world = place_point(
      t, mesh.positions[3 * index], mesh.positions[3 * index + 1], mesh.positions[3 * index + 2]);
  // (x, y, z) becomes (x, z, -y), so 5 ft along Y ends at -1.524 on Z. This is a rotation, not a
  // reflection, so the winding of a triangle stays as it was.
  return {static_cast<float>(world[0] * kMetresPerFoot),
          static_cast<float>(world[2] * kMetresPerFoot),
          static_cast<float>(-world[1] * kMetresPerFoot)};
}

// The cross product of the edges a to b and a to c, so the order of the corners decides which side
// the normal points to. With corners (0,0,0), (1.524,0,0) and (0,0,-1.524) it gives (0,1,0).
std::array<float, 3> face_normal(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                 const std::array<float, 3>& c) {
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  std::array<float, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                            u[0] * v[1] - u[1] * v[0]};
  // A triangle of no area has length 0 and an infinite inverse; one whose squares overflow has an
  // inverse of 0. Both fail the test below and end with the upward normal, as glTF wants normals
  // of unit length.
  const float inverse = 1.0f / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (std::isfinite(inverse) && inverse > 0) {
    for (float& component : n) component *= inverse;
  } else {
    n = {0, 0, 0};
  }
  if (n[0] == 0 && n[1] == 0 && n[2] == 0) n = {0, 1, 0};
  return n;
}

void add_triangle(Group& group, const std::array<std::array<float, 3>, 3>& corners,
                  const std::array<float, 3>& normal, const Rgba& colour) {
  // Taken before the corners are appended, so it is the index of the first of the three new
  // vertices.
  const std::uint32_t first = group.vertices();
  for (const auto& p : corners) {
    for (int axis = 0; axis < 3; ++axis) {
      group.positions.push_back(p[axis]);
      group.normals.push_back(normal[axis]);
      if (!std::isnan(p[axis])) {
        group.min[axis] = std::min(group.min[axis], p[axis]);
        group.max[axis] = std::max(group.max[axis], p[axis]);
      }
    }
    group.colours.insert(group.colours.end(), colour.begin(), colour.end());
  }
  for (std::uint32_t i = 0; i < 3; ++i) group.indices.push_back(first + i);
}

template <class T>
void append_le(std::vector<std::uint8_t>& out, const std::vector<T>& values) {
  // Every supported target is little-endian, as the file is.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
  // The values go out as they lie in memory, without any padding: two floats add 8 bytes.
  out.insert(out.end(), bytes, bytes + values.size() * sizeof(T));
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Lowest byte first, so 28 is written as 1C 00 00 00.
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Adds up to three zero bytes: 10 bytes become 12, and 12 stay 12.
void pad4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// The shortest text that a reader turns back into the same 32-bit float, so
// the bounds equal the float data exactly: a validator compares them bit for
// bit, and rounded decimals fall inside or outside the positions they bound.
std::string shortest_float(float value) {
  char buffer[64];
  // No terminating zero is written, so the text is cut at the returned end.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  QUELMAR_CHECK(error == std::errc(), "a float always fits 64 characters");
  return std::string(buffer, end);
}

// Needs finite bounds, since an infinity would be written as a word that JSON does not know.
// Callers ask for it only for a group that has vertices, and those come from finite corners.
std::string bound_array(const std::array<float, 3>& bound) {
  return "[" + shortest_float(bound[0]) + "," + shortest_float(bound[1]) + "," +
         shortest_float(bound[2]) + "]";
}

// Looks at the corners after placement and conversion, so a coordinate that is finite as a double
// but too large for a float is caught too.
bool finite_corners(const std::array<std::array<float, 3>, 3>& corners) {
  for (const auto& p : corners) {
    for (float component : p) {
      if (!std::isfinite(component)) return false;
    }
  }
  return true;
}

// The 12-byte header, the JSON chunk, and the binary chunk when it holds
// any bytes (both payloads already padded to 4 bytes).
std::uint64_t glb_file_length(std::uint64_t padded_json_bytes, std::uint64_t padded_bin_bytes) {
  // 20 is the header plus the 8 bytes of length and type before the JSON; the binary chunk has 8
  // such bytes of its own. With no JSON counted and 4320000000 binary bytes the result is
  // 4320000028.
  return 20 + padded_json_bytes + (padded_bin_bytes > 0 ? 8 + padded_bin_bytes : 0);
}

// Binary chunk bytes per triangle: three positions and normals (12 bytes
// each), three colours (4) and three indices (4); the file holds at least
// these.
constexpr std::uint64_t kBinBytesPerTriangle = 3 * (12 + 12 + 4 + 4);

std::unexpected<std::string> too_long(std::uint64_t length) {
  return std::unexpected(
      tr_format("Файл GLB занял бы {0} байт: его длины 32-битные, больше 4 ГиБ он не вмещает.",
                std::to_string(length)));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_glb(const Model& model) {
  MeshLeftOut left_out;
  return write_glb(model, left_out);
}

std::expected<std::vector<std::uint8_t>, std::string> write_glb(const Model& model,
                                                                MeshLeftOut& left_out) {
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  // Opaque first, then glass. The position here is also the material number in the JSON, so it
  // must match the order of the materials list.
  Group groups[2];
  // The first walk of a model too large for the file only counts.
  bool counting = false;
  std::size_t counted = 0;
  // A pointer, so that the counting walk can send its tallies elsewhere.
  MeshLeftOut* tally = &left_out;
  // Handles one placed mesh in either mode. The two modes must agree on which triangles are kept,
  // or the size worked out beforehand would not be that of the file.
  const auto add_mesh = [&](const quelmar::GeometryMesh* mesh, const Placement& transform,
                            const std::string& ifc) {
    if (!mesh) return;
    const auto count = static_cast<std::uint32_t>(mesh->positions.size() / 3);
    // Rounded down to whole triangles: of 8 indices the first 6 are used.
    const std::size_t corners = mesh->indices.size() / 3 * 3;
    if (counting) {
      // Each vertex placed once, not once per triangle that uses it.
      std::vector<char> finite(count);
      for (std::uint32_t v = 0; v < count; ++v) {
        const std::array<float, 3> p = corner(*mesh, v, transform);
        finite[v] = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
      }
      for (std::size_t i = 0; i < corners; i += 3) {
        const std::uint32_t a = mesh->indices[i], b = mesh->indices[i + 1],
                            c = mesh->indices[i + 2];
        // The range is tested first because the indices are then used to look into finite.
        if (a >= count || b >= count || c >= count)
          ++tally->outside_mesh;
        else if (finite[a] && finite[b] && finite[c])
          ++counted;
        else
          ++tally->non_finite;
      }
      return;
    }
    const std::vector<Rgba> colours = vertex_colours(geometry, *mesh, ifc);
    const bool mirrored = placement_mirrors(transform);
    for (std::size_t i = 0; i < corners; i += 3) {
      std::uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
      if (a >= count || b >= count || c >= count) {
        ++tally->outside_mesh;
        continue;
      }
      // A mirroring placement turns the winding round; swapping two corners turns it back, so that
      // the face normal keeps to the same side of the surface.
      if (mirrored) std::swap(b, c);
      const std::array<std::array<float, 3>, 3> points = {
          corner(*mesh, a, transform), corner(*mesh, b, transform), corner(*mesh, c, transform)};
      // glTF allows no NaN or infinite position: such a triangle is left out.
      if (!finite_corners(points)) {
        ++tally->non_finite;
        continue;
      }
      // The whole triangle takes the colour of its first corner, even if its other corners lie in
      // another run. The swap above leaves that corner in place.
      const Rgba& colour = colours[mesh->indices[i]];
      // An alpha of 245 or more counts as opaque.
      add_triangle(groups[colour[3] > 244 ? 0 : 1], points,
                   face_normal(points[0], points[1], points[2]), colour);
    }
  };
  // Walls a join changed are written as their joined solids: their stored
  // boxes would run through the walls they meet.
  const WallSolids joined = build_wall_layer_solids(model, {});
  const auto walk = [&] {
    for (const auto& [id, element] : model.elements) {
      // An element with a joined solid is written from it alone; its stored parts are skipped.
      if (const auto solid = joined.find(id); solid != joined.end()) {
        quelmar::GeometryMesh drawn;
        drawn.positions = solid->second.positions;
        drawn.normals = solid->second.normals;
        drawn.indices = solid->second.indices;
        // One run from vertex 0 gives the whole solid a single material.
        drawn.material_runs = {
            quelmar::MaterialRun{0, solid->second.material.value_or(quelmar::kNoMaterial)}};
        const auto& o = solid->second.translation;
        // The solid's positions are relative to its translation, so the placement only shifts them
        // and does not turn them.
        add_mesh(&drawn, {1, 0, 0, 0, 1, 0, 0, 0, 1, o[0], o[1], o[2]}, element.ifc);
        continue;
      }
      // Each placement writes its own copy of the triangles, so 45 placements of one mesh take 45
      // times its bytes.
      for (const MeshPlacement& part : element.parts)
        add_mesh(model.mesh(part.mesh_index), part.transform, element.ifc);
    }
  };
  // A file past its 32-bit lengths is refused before its buffers are built
  // (they would take as much memory as the file). Only a model whose meshes
  // hold enough triangles to pass the limit is walked twice, to count the
  // ones the file would hold.
  const std::size_t bound = export_triangle_bound(model, joined);
  // At 96 bytes a triangle, up to 44739242 triangles fit and go straight to the writing walk. The
  // bound may include triangles that are later left out, so passing it is no reason yet to refuse.
  if (glb_file_length(0, kBinBytesPerTriangle * bound) >
      std::numeric_limits<std::uint32_t>::max()) {
    // The writing walk meets the same triangles again; adding both walks to left_out would count
    // each one twice.
    MeshLeftOut ignored;
    counting = true;
    tally = &ignored;
    walk();
    counting = false;
    tally = &left_out;
    // The JSON is taken as 0 bytes here, so this is a lower limit; the full length is tested once
    // more when the JSON is known.
    const std::uint64_t least = glb_file_length(0, kBinBytesPerTriangle * counted);
    if (least > std::numeric_limits<std::uint32_t>::max()) return too_long(least);
  }
  walk();

  std::vector<std::uint8_t> bin;
  std::string views, accessors, primitives;
  int view = 0, accessor = 0;
  // Offsets count from the start of the binary chunk. The returned number is the view's place in
  // the list, which accessors refer to, so views must be added in the order they are numbered.
  auto add_view = [&](std::size_t offset, std::size_t length, int target) {
    if (!views.empty()) views += ',';
    views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
             ",\"byteLength\":" + std::to_string(length) + ",\"target\":" + std::to_string(target) +
             "}";
    return view++;
  };
  for (int g = 0; g < 2; ++g) {
    const Group& group = groups[g];
    // A group without triangles gets no primitive. In a model of glass alone the single primitive
    // still has material 1, because g is not renumbered.
    if (group.vertices() == 0) continue;
    pad4(bin);
    int block_views[4];
    std::size_t start = bin.size();
    append_le(bin, group.positions);
    block_views[0] = add_view(start, bin.size() - start, 34962);
    start = bin.size();
    append_le(bin, group.normals);
    block_views[1] = add_view(start, bin.size() - start, 34962);
    start = bin.size();
    append_le(bin, group.colours);
    block_views[2] = add_view(start, bin.size() - start, 34962);
    start = bin.size();
    append_le(bin, group.indices);
    block_views[3] = add_view(start, bin.size() - start, 34963);
    const std::string vertices = std::to_string(group.vertices());
    // The counter runs on through both groups: the first one written takes accessors 0 to 3, the
    // second 4 to 7.
    auto add_accessor = [&](std::string body) {
      if (!accessors.empty()) accessors += ',';
      accessors += body;
      return accessor++;
    };
    // glTF requires min and max on the positions, which is why this accessor alone has them.
    const int position = add_accessor("{\"bufferView\":" + std::to_string(block_views[0]) +
                                      ",\"componentType\":5126,\"count\":" + vertices +
                                      ",\"type\":\"VEC3\",\"min\":" + bound_array(group.min) +
                                      ",\"max\":" + bound_array(group.max) + "}");
    const int normal =
        add_accessor("{\"bufferView\":" + std::to_string(block_views[1]) +
                     ",\"componentType\":5126,\"count\":" + vertices + ",\"type\":\"VEC3\"}");
    // Normalized bytes are read as 0 to 1, so an alpha of 90 becomes about 0.35.
    const int colour =
        add_accessor("{\"bufferView\":" + std::to_string(block_views[2]) +
                     ",\"componentType\":5121,\"normalized\":true,\"count\":" + vertices +
                     ",\"type\":\"VEC4\"}");
    const int index =
        add_accessor("{\"bufferView\":" + std::to_string(block_views[3]) +
                     ",\"componentType\":5125,\"count\":" + std::to_string(group.indices.size()) +
                     ",\"type\":\"SCALAR\"}");
    if (!primitives.empty()) primitives += ',';
    primitives +=
        "{\"attributes\":{\"POSITION\":" + std::to_string(position) +
        ",\"NORMAL\":" + std::to_string(normal) + ",\"COLOR_0\":" + std::to_string(colour) +
        "},\"indices\":" + std::to_string(index) + ",\"material\":" + std::to_string(g) + "}";
  }
  pad4(bin);
  // Without a primitive there is nothing to list: glTF forbids empty arrays
  // and a buffer of no bytes, so the scene holds no nodes and the file ends
  // after its JSON chunk.
  const bool any = !primitives.empty();
  std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"DORVEK 2026\"},\"scene\":0,";
  json += any ? "\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0,\"name\":\"Model\"}],"
                "\"meshes\":[{\"name\":\"DORVEK_Model\",\"primitives\":[" +
                    primitives + "]}],"
              : "\"scenes\":[{}],";
  // Written even for an empty scene. The glass material needs its blend mode for the alpha of the
  // vertex colours to show.
  json +=
      "\"materials\":[{\"name\":\"Opaque\",\"pbrMetallicRoughness\":{\"metallicFactor\":0.05,"
      "\"roughnessFactor\":0.82},\"doubleSided\":true},{\"name\":\"Glass\","
      "\"pbrMetallicRoughness\":{\"metallicFactor\":0.15,\"roughnessFactor\":0.15},"
      "\"alphaMode\":\"BLEND\",\"doubleSided\":true}]";
  if (any) {
    // The buffer names no source, which in a GLB means the binary chunk that follows the JSON. Its
    // length is taken after the last padding.
    json += ",\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],";
    json += "\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "]";
  }
  // The JSON is padded with spaces, not zeros, because it must stay valid JSON text up to the end
  // of its chunk.
  json += '}';
  while (json.size() % 4 != 0) json += ' ';

  const std::uint64_t length = glb_file_length(json.size(), any ? bin.size() : 0);
  // Catches a file that passed the earlier test on its triangles but goes over the limit with its
  // JSON added. From here on the lengths fit the 32-bit casts below.
  if (length > std::numeric_limits<std::uint32_t>::max()) return too_long(length);
  std::vector<std::uint8_t> out;
  out.reserve(length);
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  append_u32(out, 2);
  append_u32(out, static_cast<std::uint32_t>(length));
  append_u32(out, static_cast<std::uint32_t>(json.size()));
  out.insert(out.end(), {'J', 'S', 'O', 'N'});
  out.insert(out.end(), json.begin(), json.end());
  if (any) {
    append_u32(out, static_cast<std::uint32_t>(bin.size()));
    // The chunk type takes four bytes, so the three letters are filled up with a zero.
    out.insert(out.end(), {'B', 'I', 'N', 0});
    out.insert(out.end(), bin.begin(), bin.end());
  }
  return out;
}

}  // namespace dorvek
