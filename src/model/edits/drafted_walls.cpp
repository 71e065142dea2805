#include "src/model/edits/drafted_walls.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/mesh_builder.hpp"
#include "src/model/edits/wall_pieces.hpp"
#include "src/model/element_build.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kCurveElemLength = -1004005;     // CURVE_ELEM_LENGTH
constexpr std::int64_t kHostAreaComputed = -1012805;    // HOST_AREA_COMPUTED
constexpr std::int64_t kHostVolumeComputed = -1012806;  // HOST_VOLUME_COMPUTED

using Vec3 = MeshPoint;

double axis_length(const WallLayout& layout) {
  const auto& [a, b] = layout.axis;
  return std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
}

// The sorted breaks 0, `end` and both ends of every opening along one
// direction, each value once.
template <typename Ends>
std::vector<double> breaks(const WallLayout& layout, double end, Ends ends) {
  std::vector<double> out{0.0, end};
  for (const WallOpening& o : layout.openings) {
    const auto [lo, hi] = ends(o);
    out.push_back(lo);
    out.push_back(hi);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// A point of the wall's own frame: u along the axis, w across it to the
// left, v above the base.
struct AxisFrame {
  Vec3 origin;
  double dx, dy;  // along the axis, in plan
  double nx, ny;  // across it, to the left
  Vec3 at(double u, double w, double v) const {
    return {origin[0] + u * dx + w * nx, origin[1] + u * dy + w * ny, origin[2] + v};
  }
};

AxisFrame axis_frame(const WallLayout& layout) {
  const auto& [a, b] = layout.axis;
  const double plan = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double dx = (b[0] - a[0]) / plan, dy = (b[1] - a[1]) / plan;
  return {{a[0], a[1], a[2]}, dx, dy, -dy, dx};
}

// The unit normal (P1 - P0) x (P2 - P0) of a flat face, worked out in
// double precision and rounded to single.
MeshCorner quad_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const Vec3 u{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const Vec3 w{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  const Vec3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double length = std::hypot(n[0], n[1], n[2]);
  return {static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
          static_cast<float>(n[2] / length)};
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// Where the faces of a wall go: the three lists already hold their final
// size, and each face is written in place. A wall with many openings has
// hundreds of faces; growing the lists face by face cost more than the
// faces themselves.
struct FaceSink {
  float* positions;
  float* normals;
  std::uint32_t* indices;
  std::uint32_t next_vertex;
  // The box of the positions written, as `mesh_box` finds it.
  MeshBox box{kInf, kInf, kInf, -kInf, -kInf, -kInf};

  // Takes `p` into the box: in the order the positions are written, so that
  // ties keep the value `mesh_box` keeps; a corner written again changes
  // nothing.
  void include(const MeshCorner& p) {
    for (std::size_t k = 0; k < 3; ++k) {
      box[k] = std::min(box[k], p[k]);
      box[3 + k] = std::max(box[3 + k], p[k]);
    }
  }

  // The face a, b, c, d: `at` are the corners, `stored` the same corners
  // as the single-precision positions written.
  void quad(std::array<const Vec3*, 4> at, std::array<const MeshCorner*, 4> stored) {
    const MeshCorner n = quad_normal(*at[0], *at[1], *at[2]);
    for (const MeshCorner* p : stored)
      for (std::size_t k = 0; k < 3; ++k) {
        *positions++ = (*p)[k];
        *normals++ = n[k];
      }
    const std::uint32_t f = next_vertex;
    for (const std::uint32_t index : {f, f + 1, f + 2, f, f + 2, f + 3}) *indices++ = index;
    next_vertex += 4;
  }
};

MeshCorner narrow(const Vec3& p) {
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

// The faces of one box in the wall's frame, in the order and with the
// corner order `mesh_add_wall_box` gives them; the eight corners are worked
// out once.
void add_framed_box(FaceSink& sink, const AxisFrame& f, std::array<double, 2> along,
                    std::array<double, 2> above, std::array<double, 2> across, WallBoxFaces faces) {
  const auto [u0, u1] = along;
  const auto [v0, v1] = above;
  const auto [w0, w1] = across;
  // Corner names: along (0 start, 1 end), across, above; each also as the
  // single-precision position written.
  const Vec3 c000 = f.at(u0, w0, v0), c100 = f.at(u1, w0, v0), c001 = f.at(u0, w0, v1),
             c101 = f.at(u1, w0, v1), c010 = f.at(u0, w1, v0), c110 = f.at(u1, w1, v0),
             c011 = f.at(u0, w1, v1), c111 = f.at(u1, w1, v1);
  const MeshCorner s000 = narrow(c000), s100 = narrow(c100), s001 = narrow(c001),
                   s101 = narrow(c101), s010 = narrow(c010), s110 = narrow(c110),
                   s011 = narrow(c011), s111 = narrow(c111);
  // The two sides hold all eight corners: the box takes them in the
  // sides' order.
  for (const MeshCorner* p : {&s000, &s100, &s101, &s001, &s010, &s011, &s111, &s110})
    sink.include(*p);
  sink.quad({&c000, &c100, &c101, &c001}, {&s000, &s100, &s101, &s001});
  sink.quad({&c010, &c011, &c111, &c110}, {&s010, &s011, &s111, &s110});
  if (faces.start) sink.quad({&c000, &c001, &c011, &c010}, {&s000, &s001, &s011, &s010});
  if (faces.end) sink.quad({&c100, &c110, &c111, &c101}, {&s100, &s110, &s111, &s101});
  if (faces.bottom) sink.quad({&c000, &c010, &c110, &c100}, {&s000, &s010, &s110, &s100});
  if (faces.top) sink.quad({&c001, &c101, &c111, &c011}, {&s001, &s101, &s111, &s011});
}

std::size_t face_count(WallBoxFaces faces) {
  return 2 + static_cast<std::size_t>(faces.start) + faces.end + faces.bottom + faces.top;
}

// A sink writing `quads` faces at the end of `mesh`'s lists.
FaceSink sink_for(MeshBuilder& mesh, std::size_t quads) {
  const std::size_t at = mesh.positions.size(), first = mesh.indices.size();
  mesh.positions.resize(at + quads * 12);
  mesh.normals.resize(at + quads * 12);
  mesh.indices.resize(first + quads * 6);
  return {mesh.positions.data() + at, mesh.normals.data() + at, mesh.indices.data() + first,
          static_cast<std::uint32_t>(at / 3)};
}

// A digest of a mesh's three lists: four interleaved FNV-style lanes over
// 64-bit words, fast enough to check a wall's mesh in a fraction of the
// time building it takes.
std::uint64_t mesh_digest(const quelmar::GeometryMesh& mesh) {
  std::array<std::uint64_t, 4> lane{0xcbf29ce484222325ull, 0x84222325cbf29ce4ull,
                                    0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full};
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  const auto take = [&](const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t k = 0;
    for (; k + 32 <= bytes; k += 32)
      for (std::size_t l = 0; l < 4; ++l) {
        std::uint64_t word;
        std::memcpy(&word, p + k + 8 * l, 8);
        lane[l] = (lane[l] ^ word) * kPrime;
      }
    for (; k < bytes; ++k) lane[0] = (lane[0] ^ p[k]) * kPrime;
    lane[1] = (lane[1] ^ bytes) * kPrime;
  };
  take(mesh.positions.data(), mesh.positions.size() * sizeof(float));
  take(mesh.normals.data(), mesh.normals.size() * sizeof(float));
  take(mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t));
  std::uint64_t out = 0;
  for (std::uint64_t l : lane) out = (out ^ l) * kPrime + (out >> 29);
  return out;
}

// Whether the mesh's runs and faces are those a built wall mesh has.
bool is_single_run(const quelmar::GeometryMesh& mesh, std::int64_t material) {
  return mesh.analytic_faces.empty() && mesh.material_runs.size() == 1 &&
         mesh.material_runs.front() == quelmar::MaterialRun{0, material};
}

// The material of the wall's first mesh, else none.
std::int64_t first_mesh_material(const Model& model, const Element& wall) {
  if (wall.parts.empty()) return quelmar::kNoMaterial;
  const quelmar::GeometryMesh* mesh = model.mesh(wall.parts.front().mesh_index);
  if (mesh == nullptr || mesh->material_runs.empty()) return quelmar::kNoMaterial;
  return mesh->material_runs.front().material_id;
}

struct BuiltWall {
  MeshBuilder lists;
  MeshBox box;
};

BuiltWall build_wall(const WallLayout& layout, MeshBuilder room) {
  const double length = axis_length(layout);
  const double height = layout.height, half = layout.thickness / 2;

  const std::vector<double> us = breaks(layout, length, [](const WallOpening& o) {
    return std::pair{o.from, o.to};
  });
  const std::vector<double> vs = breaks(layout, height, [](const WallOpening& o) {
    return std::pair{o.bottom, o.top};
  });
  const std::size_t columns = us.size() - 1, rows = vs.size() - 1;
  // A cell is void when its centre lies strictly inside an opening.
  std::vector<char> solid(columns * rows, 1);
  for (std::size_t i = 0; i < columns; ++i)
    for (std::size_t j = 0; j < rows; ++j) {
      const double u = (us[i] + us[i + 1]) / 2, v = (vs[j] + vs[j + 1]) / 2;
      for (const WallOpening& o : layout.openings)
        if (o.from < u && u < o.to && o.bottom < v && v < o.top) solid[i * rows + j] = 0;
    }
  const auto is_solid = [&](std::size_t i, std::size_t j) { return solid[i * rows + j] != 0; };

  const auto faces_of = [&](std::size_t i, std::size_t j) {
    return WallBoxFaces{i == 0 || !is_solid(i - 1, j), i + 1 == columns || !is_solid(i + 1, j),
                        j == 0 || !is_solid(i, j - 1), j + 1 == rows || !is_solid(i, j + 1)};
  };
  std::size_t quads = 0;
  for (std::size_t i = 0; i < columns; ++i)
    for (std::size_t j = 0; j < rows; ++j)
      if (is_solid(i, j)) quads += face_count(faces_of(i, j));
  MeshBuilder built = std::move(room);
  make_room_to_overwrite(built.positions, quads * 12);
  make_room_to_overwrite(built.normals, quads * 12);
  make_room_to_overwrite(built.indices, quads * 6);
  FaceSink sink{built.positions.data(), built.normals.data(), built.indices.data(), 0};
  const AxisFrame frame = axis_frame(layout);
  for (std::size_t i = 0; i < columns; ++i)
    for (std::size_t j = 0; j < rows; ++j)
      if (is_solid(i, j))
        add_framed_box(sink, frame, {us[i], us[i + 1]}, {vs[j], vs[j + 1]}, {-half, half},
                       faces_of(i, j));
  return {std::move(built), sink.box};
}

struct BuiltWallMesh {
  quelmar::GeometryMesh mesh;
  MeshBox box;
};

BuiltWallMesh build_wall_mesh(const WallLayout& layout, std::int64_t material_id,
                              quelmar::GeometryMesh room) {
  BuiltWall built = build_wall(
      layout, {std::move(room.positions), std::move(room.normals), std::move(room.indices)});
  quelmar::GeometryMesh mesh = std::move(room);
  mesh.clear();
  mesh.start_material_run(material_id);
  mesh.positions = std::move(built.lists.positions);
  mesh.normals = std::move(built.lists.normals);
  mesh.indices = std::move(built.lists.indices);
  return {std::move(mesh), built.box};
}

// The built mesh takes its place: appended, the wall's one part, its
// bounds and quantities.
void place_drafted_wall_mesh(Model& model, const WallLayout& layout, Element& wall,
                             quelmar::GeometryMesh mesh, const MeshBox& box) {
  const std::uint32_t index = append_catalog_mesh(model, std::move(mesh), box);
  wall.parts = {MeshPlacement{index}};
  std::tie(wall.lo, wall.hi) = element_bounds_from_parts(wall.parts, *model.mesh_boxes);
  set_drafted_wall_quantities(layout, wall);
}

}  // namespace

void mesh_add_wall_quad(MeshBuilder& mesh, const std::array<MeshPoint, 4>& p) {
  FaceSink sink = sink_for(mesh, 1);
  const std::array<MeshCorner, 4> stored{narrow(p[0]), narrow(p[1]), narrow(p[2]), narrow(p[3])};
  sink.quad({&p[0], &p[1], &p[2], &p[3]}, {&stored[0], &stored[1], &stored[2], &stored[3]});
}

void mesh_add_wall_box(MeshBuilder& mesh, const WallLayout& layout, std::array<double, 2> along,
                       std::array<double, 2> above, std::array<double, 2> across,
                       WallBoxFaces faces) {
  FaceSink sink = sink_for(mesh, face_count(faces));
  add_framed_box(sink, axis_frame(layout), along, above, across, faces);
}

MeshBuilder drafted_wall_buffers(const WallLayout& layout, MeshBuilder room) {
  return build_wall(layout, std::move(room)).lists;
}

quelmar::GeometryMesh drafted_wall_mesh(const WallLayout& layout, std::int64_t material_id,
                                        quelmar::GeometryMesh room) {
  return build_wall_mesh(layout, material_id, std::move(room)).mesh;
}

void set_drafted_wall_quantities(const WallLayout& layout, Element& wall) {
  double cut = 0;
  for (const WallOpening& o : layout.openings) cut += (o.to - o.from) * (o.top - o.bottom);
  const double length = axis_length(layout);
  const double area = layout.height * length - cut;
  // Parameters the wall does not have are not added.
  set_double_param(wall, kCurveElemLength, length, false);
  set_double_param(wall, kHostAreaComputed, area, false);
  set_double_param(wall, kHostVolumeComputed, layout.thickness * area, false);
}

void rebuild_drafted_wall_mesh(Model& model, const WallLayout& layout, Element& wall,
                               SpareMeshes* spares) {
  if (!is_valid_wall_layout(layout)) return;
  BuiltWallMesh built =
      build_wall_mesh(layout, first_mesh_material(model, wall), take_spare_mesh(spares));
  place_drafted_wall_mesh(model, layout, wall, std::move(built.mesh), built.box);
}

void rebuild_drafted_wall_meshes(Model& model, std::span<const DraftedWallRebuild> walls,
                                 SpareMeshes* spares, std::span<const DraftedMeshNote> notes) {
  // What each mesh needs is read first, in order, so that the meshes built
  // side by side are the ones the walls would get one after another.
  struct Job {
    const DraftedWallRebuild* wall;
    std::int64_t material;
    quelmar::GeometryMesh mesh;
    const DraftedMeshNote* note = nullptr;  // what the spare was built from
    MeshBox box{};
    std::uint64_t digest = 0;
  };
  const auto note_at = [&](const std::optional<std::uint64_t>& index) -> const DraftedMeshNote* {
    if (!index) return nullptr;
    const auto found = std::lower_bound(
        notes.begin(), notes.end(), *index,
        [](const DraftedMeshNote& note, std::uint64_t at) { return note.mesh_index < at; });
    return found != notes.end() && found->mesh_index == *index ? &*found : nullptr;
  };
  std::vector<Job> jobs;
  jobs.reserve(walls.size());
  for (const DraftedWallRebuild& wall : walls) {
    if (!is_valid_wall_layout(*wall.layout)) continue;
    std::optional<std::uint64_t> from;
    quelmar::GeometryMesh spare = take_spare_mesh(spares, from);
    jobs.push_back(
        {&wall, first_mesh_material(model, *wall.wall), std::move(spare), note_at(from)});
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, jobs.size(), 16), [&](const auto& range) {
    for (std::size_t k = range.begin(); k != range.end(); ++k) {
      Job& job = jobs[k];
      if (job.note && job.note->material == job.material && job.note->layout == *job.wall->layout &&
          is_single_run(job.mesh, job.material) && mesh_digest(job.mesh) == job.note->digest) {
        job.box = job.note->box;
        job.digest = job.note->digest;
        continue;
      }
      BuiltWallMesh built = build_wall_mesh(*job.wall->layout, job.material, std::move(job.mesh));
      job.mesh = std::move(built.mesh);
      job.box = built.box;
      job.digest = mesh_digest(job.mesh);
    }
  });
  for (Job& job : jobs) {
    const std::uint64_t index = catalog_mesh_count(model);
    const WallLayout& layout = *job.wall->layout;
    place_drafted_wall_mesh(model, layout, *job.wall->wall, std::move(job.mesh), job.box);
    model.drafted_mesh_notes.push_back({index, layout, job.material, job.box, job.digest});
  }
}

}  // namespace dorvek
