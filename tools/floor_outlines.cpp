// rvt-floor-outlines FILE...: for every floor of each file, one JSON line
// with the boundary loops the native floor reader proves against the floor's
// sketch (or its refusal), and the upward-facing triangles of the floor's
// top as the geometry extraction meshes it from the graphics record. The two
// come from different records, so a checker can hold one against the other
// (floor_outlines_check.py does, with shapely). Lengths in feet.
//   {"file": "...", "id": 305873, "loops": [[[x, y], ...], ...],
//    "refusal": null, "dependent": null, "top": [[x0, y0, x1, y1, x2, y2], ...]}
// "dependent" names why another element may cut the floor's top (it names
// the floor, or it is a shaft whose box reaches the floor, which names
// none), or is null.
// A file that cannot be read prints {"file": "...", "error": "..."}; the
// exit code is 0 unless an argument is missing.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/native_floors/floor_offset.hpp"
#include "quelmar/native_floors/floor_profile.hpp"
#include "quelmar/native_floors/floor_shafts.hpp"
#include "quelmar/schema/file_records.hpp"

namespace {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string number(double v) {
  if (!std::isfinite(v)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The triangles of the element's meshes whose normal points up, at the
// element's highest z (within 1e-4 ft): its top face, projected.
std::string top_triangles(const quelmar::ModelGeometry& model, std::int64_t id) {
  const auto placed = model.instances.find(id);
  if (placed == model.instances.end()) return "[]";
  struct Tri {
    quelmar::Vec3 p[3];
  };
  std::vector<Tri> all;
  double top = -INFINITY;
  for (const quelmar::MeshInstance& instance : placed->second) {
    if (instance.mesh_index >= model.meshes.size()) continue;
    const quelmar::GeometryMesh& mesh = model.meshes[instance.mesh_index];
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      Tri tri;
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = mesh.indices[t + c];
        if (3 * std::size_t{v} + 2 >= mesh.positions.size()) return "[]";
        tri.p[c] = instance.transform.apply_point(
            {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]});
        top = std::max(top, tri.p[c][2]);
      }
      all.push_back(tri);
    }
  }
  std::string out = "[";
  bool first = true;
  for (const Tri& tri : all) {
    const double ux = tri.p[1][0] - tri.p[0][0], uy = tri.p[1][1] - tri.p[0][1],
                 uz = tri.p[1][2] - tri.p[0][2];
    const double vx = tri.p[2][0] - tri.p[0][0], vy = tri.p[2][1] - tri.p[0][1],
                 vz = tri.p[2][2] - tri.p[0][2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length == 0 || std::abs(nz) < 0.999 * length) continue;
    bool at_top = true;
    for (const auto& p : tri.p) at_top = at_top && std::abs(p[2] - top) < 1e-4;
    if (!at_top) continue;
    out += first ? "[" : ", [";
    first = false;
    for (int c = 0; c < 3; ++c)
      out += (c ? ", " : "") + number(tri.p[c][0]) + ", " + number(tri.p[c][1]);
    out += "]";
  }
  return out + "]";
}

std::string loops_json(const std::vector<std::vector<std::array<double, 2>>>& loops) {
  std::string out = "[";
  for (std::size_t l = 0; l < loops.size(); ++l) {
    out += l ? ", [" : "[";
    for (std::size_t k = 0; k < loops[l].size(); ++k)
      out += (k ? ", [" : "[") + number(loops[l][k][0]) + ", " + number(loops[l][k][1]) + "]";
    out += "]";
  }
  return out + "]";
}

void report_file(const char* path) {
  const std::string file_key = json_string(path);
  const auto fail = [&](const quelmar::RvtError& error) {
    std::printf("{\"file\": %s, \"error\": %s}\n", file_key.c_str(),
                json_string(error.display()).c_str());
  };
  auto file = quelmar::RvtFile::open_path(path);
  if (!file) return fail(file.error());
  auto geometry = quelmar::extract_file_geometry(*file);
  if (!geometry) return fail(geometry.error());
  auto classes = quelmar::class_table(*file);
  if (!classes) return fail(classes.error());
  const quelmar::NativeRecordLookup lookup(*file, **classes);
  for (const auto& [id, cls] : geometry->model.classes) {
    if (cls != "Floor") continue;
    auto profile = quelmar::read_native_floor_profile(lookup, id);
    // Another element that names the floor (an opening, a shaft) may cut
    // its top beyond what its own outline says.
    std::string dependent = "null";
    if (profile) {
      const auto sketch_ids = quelmar::collect_floor_sketch_dependencies(
          **classes, profile->sketch, profile->floor, profile->profile.sketch_id,
          profile->profile.sketch_plane_id);
      if (!sketch_ids)
        dependent = json_string("floor sketch dependencies are unresolved");
      else if (auto free = quelmar::check_floor_dependents(lookup, id, *sketch_ids); !free)
        dependent = json_string(free.error().display());
      else if (auto shaft =
                   quelmar::first_shaft_through(lookup, quelmar::floor_space(profile->profile, 0));
               !shaft)
        dependent = json_string(shaft.error().display());
      else if (*shaft)
        dependent = json_string("shaft opening " + std::to_string(**shaft) + " may cut the floor");
    }
    std::printf(
        "{\"file\": %s, \"id\": %lld, \"loops\": %s, \"refusal\": %s, \"dependent\": %s, "
        "\"top\": %s}\n",
        file_key.c_str(), static_cast<long long>(id),
        profile ? loops_json(profile->profile.loops).c_str() : "null",
        profile ? "null" : json_string(profile.error().display()).c_str(), dependent.c_str(),
        top_triangles(geometry->model, id).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rvt-floor-outlines FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) report_file(argv[i]);
  return 0;
}
