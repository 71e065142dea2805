#include "src/model/ifc_import/ifc_mesh_difference.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <tuple>

#include "src/model/ifc_import/ifc_convex_difference.hpp"
#include "src/model/ifc_import/ifc_item_geometry.hpp"
#include "src/model/ifc_import/ifc_vec3.hpp"

namespace dorvek {

using namespace ifc_vec;

namespace {

struct Box {
  IfcVec3 lo{INFINITY, INFINITY, INFINITY};
  IfcVec3 hi{-INFINITY, -INFINITY, -INFINITY};
  void take(const IfcVec3& p) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  bool holds(const IfcVec3& p, double eps) const {
    for (int k = 0; k < 3; ++k)
      if (p[k] < lo[k] - eps || p[k] > hi[k] + eps) return false;
    return true;
  }
  bool meets(const Box& o, double eps) const {
    for (int k = 0; k < 3; ++k)
      if (lo[k] > o.hi[k] + eps || o.lo[k] > hi[k] + eps) return false;
    return true;
  }
};

// One triangle of the other mesh with what the splitting and the tests ask
// of it again and again.
struct Face {
  IfcTriangle t{};
  IfcVec3 normal{};  // unit; zero for a sliver, which splits nothing
  Box box;
};

// Whether the mesh is one closed surface, not several laid over one
// another: every edge meets its reverse in exactly one other triangle
// (corners equal to the bit), and those pairs join all triangles into one
// piece.
bool is_one_surface(std::span<const IfcTriangle> mesh) {
  struct Edge {
    IfcVec3 from, to;
    std::size_t triangle;
    bool operator<(const Edge& o) const { return std::tie(from, to) < std::tie(o.from, o.to); }
  };
  std::vector<Edge> edges;
  edges.reserve(3 * mesh.size());
  for (std::size_t t = 0; t < mesh.size(); ++t)
    for (int k = 0; k < 3; ++k) edges.push_back({mesh[t][k], mesh[t][(k + 1) % 3], t});
  std::sort(edges.begin(), edges.end());
  std::vector<std::size_t> root(mesh.size());
  for (std::size_t t = 0; t < root.size(); ++t) root[t] = t;
  const auto find = [&](std::size_t t) {
    while (root[t] != t) t = root[t] = root[root[t]];
    return t;
  };
  std::size_t pieces = mesh.size();
  for (auto at = edges.begin(); at != edges.end();) {
    const auto same = std::upper_bound(at, edges.end(), *at);
    const auto [lo, hi] = std::equal_range(edges.begin(), edges.end(), Edge{at->to, at->from, 0});
    if (same - at != 1 || hi - lo != 1) return false;  // an edge of more than two faces
    for (auto e = lo; e != hi; ++e)
      if (const std::size_t a = find(at->triangle), b = find(e->triangle); a != b) {
        root[a] = b;
        --pieces;
      }
    at = same;
  }
  return pieces == 1;
}

std::vector<Face> faces_of(std::span<const IfcTriangle> mesh) {
  std::vector<Face> out;
  out.reserve(mesh.size());
  for (const IfcTriangle& t : mesh) {
    Face f{t, normalised_or_zero(cross(sub(t[1], t[0]), sub(t[2], t[0]))), {}};
    for (const IfcVec3& p : t) f.box.take(p);
    out.push_back(f);
  }
  return out;
}

// The faces of a closed surface by the cells of a grid over y and z that
// their boxes reach, so that the faces a ray along +x may cross are found
// without looking at the others.
struct RayIndex {
  double y0 = 0, z0 = 0, step_y = 1, step_z = 1;
  std::size_t ny = 0, nz = 0;
  std::vector<std::uint32_t> start;  // per cell, into `faces`; one more at the end
  std::vector<std::uint32_t> faces;

  std::size_t cell(double v, double v0, double step, std::size_t n) const {
    const double at = (v - v0) / step;
    return at <= 0 ? 0 : std::min(n - 1, static_cast<std::size_t>(at));
  }

  void build(const std::vector<Face>& all, const Box& box) {
    const std::size_t side = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::sqrt(static_cast<double>(all.size()) / 2)), 1, 256);
    ny = nz = side;
    y0 = box.lo[1];
    z0 = box.lo[2];
    step_y = std::max((box.hi[1] - box.lo[1]) / static_cast<double>(ny), 1e-12);
    step_z = std::max((box.hi[2] - box.lo[2]) / static_cast<double>(nz), 1e-12);
    std::vector<std::uint32_t> count(ny * nz + 1, 0);
    const auto each_cell = [&](const Face& f, auto&& visit) {
      const std::size_t y_lo = cell(f.box.lo[1], y0, step_y, ny);
      const std::size_t y_hi = cell(f.box.hi[1], y0, step_y, ny);
      const std::size_t z_lo = cell(f.box.lo[2], z0, step_z, nz);
      const std::size_t z_hi = cell(f.box.hi[2], z0, step_z, nz);
      for (std::size_t y = y_lo; y <= y_hi; ++y)
        for (std::size_t z = z_lo; z <= z_hi; ++z) visit(y * nz + z);
    };
    for (const Face& f : all) each_cell(f, [&](std::size_t c) { ++count[c + 1]; });
    for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
    start = count;
    faces.resize(count.back());
    for (std::uint32_t i = 0; i < all.size(); ++i)
      each_cell(all[i], [&](std::size_t c) { faces[count[c]++] = i; });
  }

  // The faces a ray from (y, z) may cross.
  std::span<const std::uint32_t> near(double y, double z) const {
    const std::size_t c = cell(y, y0, step_y, ny) * nz + cell(z, z0, step_z, nz);
    return std::span(faces).subspan(start[c], start[c + 1] - start[c]);
  }
};

// One of the two meshes with its faces, its box and whether it is one
// closed surface.
struct Solid {
  std::vector<IfcTriangle> mesh;
  std::vector<Face> faces;
  Box box;
  bool one_surface = false;
  std::vector<IfcPlane> planes;  // when convex: inside is behind every one
  RayIndex rays;                  // when not
  explicit Solid(std::vector<IfcTriangle> triangles)
      : mesh(std::move(triangles)),
        faces(faces_of(mesh)),
        one_surface(is_one_surface(mesh)),
        planes(ifc_convex_planes(mesh)) {
    for (const Face& f : faces) {
      box.take(f.box.lo);
      box.take(f.box.hi);
    }
    if (planes.empty() && !faces.empty()) rays.build(faces, box);
  }
};

struct Budget {
  std::uint64_t left;
  bool spend(std::uint64_t n) {
    if (n > left) {
      left = 0;
      return false;
    }
    left -= n;
    return true;
  }
};

// Whether a piece is thinner than the tolerance: clipping leaves such
// slivers (two corners a rounding apart), whose direction means nothing.
bool sliver(const IfcTriangle& t, double eps) {
  double longest = 0;
  for (int k = 0; k < 3; ++k) {
    const IfcVec3 e = sub(t[(k + 1) % 3], t[k]);
    longest = std::max(longest, dot(e, e));
  }
  const IfcVec3 w = cross(sub(t[1], t[0]), sub(t[2], t[0]));
  return !(dot(w, w) > eps * eps * longest);  // twice the area over the base is the height
}

// The pieces of one triangle as it is split, each with its box.
struct Pieces {
  std::vector<IfcTriangle> triangles;
  std::vector<Box> boxes;
  std::vector<IfcTriangle> scratch;
  void reset(const IfcTriangle& t) {
    triangles.assign(1, t);
    boxes.assign(1, box_of(t));
  }
  static Box box_of(const IfcTriangle& t) {
    Box b;
    for (const IfcVec3& v : t) b.take(v);
    return b;
  }
};

// Splits every piece near `near` that crosses the plane through `o` with
// normal `n` into its two sides, in place; pieces on one side, or away from
// `near` (which they cannot cross there), stay as they are. Splitting only
// near the face whose plane it is keeps a round cutter of a hundred faces
// from cutting a wall face into thousands of cells.
void split_by(Pieces& pieces, const IfcVec3& o, const IfcVec3& n, double eps, const Box& near) {
  const std::size_t count = pieces.triangles.size();
  bool dropped = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!pieces.boxes[i].meets(near, eps)) continue;
    const IfcTriangle p = pieces.triangles[i];
    double lo = INFINITY, hi = -INFINITY;
    for (const IfcVec3& v : p) {
      const double d = dot(sub(v, o), n);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    if (lo >= -eps || hi <= eps) continue;
    const IfcTriangle one[1] = {p};
    pieces.scratch.clear();
    for (const IfcTriangle& q : clip_triangles_by_plane(one, o, n))
      if (!sliver(q, eps)) pieces.scratch.push_back(q);
    for (const IfcTriangle& q : clip_triangles_by_plane(one, o, scale(n, -1)))
      if (!sliver(q, eps)) pieces.scratch.push_back(q);
    if (pieces.scratch.empty()) {
      // Nothing but slivers: the piece goes (marked by an empty box).
      pieces.boxes[i] = Box{};
      dropped = true;
      continue;
    }
    pieces.triangles[i] = pieces.scratch[0];
    pieces.boxes[i] = Pieces::box_of(pieces.scratch[0]);
    for (std::size_t k = 1; k < pieces.scratch.size(); ++k) {
      pieces.triangles.push_back(pieces.scratch[k]);
      pieces.boxes.push_back(Pieces::box_of(pieces.scratch[k]));
    }
  }
  if (!dropped) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pieces.triangles.size(); ++i)
    if (pieces.boxes[i].lo[0] <= pieces.boxes[i].hi[0]) {
      pieces.triangles[kept] = pieces.triangles[i];
      pieces.boxes[kept++] = pieces.boxes[i];
    }
  pieces.triangles.resize(kept);
  pieces.boxes.resize(kept);
}

// The triangles of `mesh` split so that no piece crosses the surface of
// `other`: along the plane of each face of `other` that reaches the
// triangle's plane, and along the edges of a face lying in it.
bool split_against(std::span<const IfcTriangle> mesh, const Solid& solid, double eps,
                   Budget& budget, std::vector<IfcTriangle>& out) {
  const std::vector<Face>& other = solid.faces;
  Pieces pieces;
  for (const IfcTriangle& t : mesh) {
    const Box box = Pieces::box_of(t);
    if (!box.meets(solid.box, eps)) {
      out.push_back(t);  // nowhere near the other
      continue;
    }
    const IfcVec3 n = normalised_or_zero(cross(sub(t[1], t[0]), sub(t[2], t[0])));
    pieces.reset(t);
    if (!budget.spend(other.size())) return false;
    for (const Face& f : other) {
      if (dot(f.normal, f.normal) < 0.5 || !box.meets(f.box, eps)) continue;
      double t_lo = INFINITY, t_hi = -INFINITY;
      for (const IfcVec3& p : t) {
        const double d = dot(sub(p, f.t[0]), f.normal);
        t_lo = std::min(t_lo, d);
        t_hi = std::max(t_hi, d);
      }
      if (t_lo > eps || t_hi < -eps) continue;  // wholly on one side of the face's plane
      if (!budget.spend(pieces.triangles.size())) return false;
      if (t_lo >= -eps && t_hi <= eps) {
        // In the face's plane: split along its three edges.
        for (int k = 0; k < 3; ++k) {
          const IfcVec3 edge = sub(f.t[(k + 1) % 3], f.t[k]);
          const IfcVec3 across = normalised_or_zero(cross(f.normal, edge));
          if (dot(across, across) > 0.5) split_by(pieces, f.t[k], across, eps, f.box);
        }
        continue;
      }
      // The face reaches the triangle's plane only where its corners are
      // on both sides of it (or on it).
      double f_lo = INFINITY, f_hi = -INFINITY;
      for (const IfcVec3& p : f.t) {
        const double d = dot(sub(p, t[0]), n);
        f_lo = std::min(f_lo, d);
        f_hi = std::max(f_hi, d);
      }
      if (dot(n, n) > 0.5 && (f_lo > eps || f_hi < -eps)) continue;
      split_by(pieces, f.t[0], f.normal, eps, f.box);
    }
    out.insert(out.end(), pieces.triangles.begin(), pieces.triangles.end());
  }
  return true;
}

IfcVec3 middle(const IfcTriangle& t) { return scale(add(add(t[0], t[1]), t[2]), 1.0 / 3.0); }

// +1 or −1 when the piece lies on a face of `other` facing its way or the
// opposite way, 0 when it lies on none.
int on_surface(const IfcTriangle& piece, const std::vector<Face>& other, double eps) {
  const IfcVec3 c = middle(piece);
  const IfcVec3 n = normalised_or_zero(cross(sub(piece[1], piece[0]), sub(piece[2], piece[0])));
  Box point;
  point.take(c);
  for (const Face& f : other) {
    if (!point.meets(f.box, eps) || std::abs(dot(sub(c, f.t[0]), f.normal)) > eps) continue;
    const double facing = dot(n, f.normal);
    if (std::abs(facing) < 1 - 1e-6) continue;
    bool inside = true;
    for (int k = 0; k < 3 && inside; ++k) {
      const IfcVec3 edge = sub(f.t[(k + 1) % 3], f.t[k]);
      inside = dot(cross(edge, sub(c, f.t[k])), f.normal) >= -eps * std::sqrt(dot(edge, edge));
    }
    if (inside) return facing > 0 ? 1 : -1;
  }
  return 0;
}

// The number of times the closed, outward-wound surface winds around `p`:
// the sum of the solid angles its triangles subtend, over 4π (1 inside, 0
// outside). Slow, but it holds where a surface has small gaps.
double solid_angle_winding(const IfcVec3& p, const std::vector<Face>& surface) {
  double sum = 0;
  for (const Face& f : surface) {
    const IfcVec3 a = sub(f.t[0], p), b = sub(f.t[1], p), c = sub(f.t[2], p);
    const double la = std::sqrt(dot(a, a)), lb = std::sqrt(dot(b, b)), lc = std::sqrt(dot(c, c));
    const double det = dot(a, cross(b, c));
    const double div = la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
    sum += 2 * std::atan2(det, div);
  }
  return sum / (4 * std::numbers::pi);
}

// Whether the closed, outward-wound surface winds around `p` (once, or
// more where solids laid over one another overlap): the faces a line
// through `p` along x leaves through, less those it enters through, counted
// on each side of `p`. The line passes a fraction of `eps` off `p`, at no
// round figure, so that it meets no edge of a modelled shape exactly. Where
// the two sides disagree (a gap the line slipped through), or `p` lies on a
// face the line crosses, the solid angles decide. `looked` counts the faces
// looked at.
bool winds_around(const IfcVec3& p, const Solid& s, double eps, std::uint64_t& looked) {
  const double y = p[1] + 0.3183098861837907 * eps, z = p[2] + 0.2718281828459045 * eps;
  int ahead = 0, behind = 0;
  bool on_face = false;
  const auto candidates = s.rays.near(y, z);
  looked += candidates.size();
  for (const std::uint32_t i : candidates) {
    const Face& f = s.faces[i];
    if (y < f.box.lo[1] || y > f.box.hi[1] || z < f.box.lo[2] || z > f.box.hi[2]) continue;
    const IfcVec3 &a = f.t[0], &b = f.t[1], &c = f.t[2];
    // Twice the face's area seen along x: the x of its (unnormalised) normal.
    const double d = (b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]);
    if (d == 0) continue;  // edge-on to the line
    const auto edge = [&](const IfcVec3& u, const IfcVec3& v) {
      return (u[1] - y) * (v[2] - z) - (u[2] - z) * (v[1] - y);
    };
    const double wa = edge(b, c), wb = edge(c, a), wc = edge(a, b);
    if (d > 0 ? (wa < 0 || wb < 0 || wc < 0) : (wa > 0 || wb > 0 || wc > 0)) continue;
    const double x = (wa * a[0] + wb * b[0] + wc * c[0]) / d;
    if (std::abs(x - p[0]) <= eps) {
      on_face = true;  // no side to count it on
      break;
    }
    if (x > p[0])
      ahead += d > 0 ? 1 : -1;
    else
      behind += d < 0 ? 1 : -1;
  }
  if (!on_face && ahead == behind) return ahead > 0;
  looked += s.faces.size();
  return solid_angle_winding(p, s.faces) >= 0.5;
}

std::vector<IfcTriangle> outward(std::span<const IfcTriangle> mesh) {
  std::vector<IfcTriangle> out(mesh.begin(), mesh.end());
  if (ifc_enclosed_volume(mesh) < 0)
    for (IfcTriangle& t : out) std::swap(t[1], t[2]);
  return out;
}

}  // namespace

std::vector<IfcTriangle> ifc_half_space_box(std::span<const IfcTriangle> mesh, const IfcVec3& o,
                                            const IfcVec3& n) {
  Box box;
  for (const IfcTriangle& t : mesh)
    for (const IfcVec3& p : t) box.take(p);
  if (mesh.empty()) return {};
  const IfcVec3 centre = scale(add(box.lo, box.hi), 0.5);
  const double height = dot(sub(centre, o), n);
  const double reach =
      std::hypot(box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]) +
      std::abs(height) + 1;
  // Two axes in the plane, from the world axis least along the normal.
  int least = 0;
  for (int k = 1; k < 3; ++k)
    if (std::abs(n[k]) < std::abs(n[least])) least = k;
  IfcVec3 axis{0, 0, 0};
  axis[least] = 1;
  const IfcVec3 u = normalised_or_zero(cross(n, axis)), v = cross(n, u);
  const IfcVec3 foot = sub(centre, scale(n, height));
  const auto corner = [&](int i, int j, int k) {
    return add(add(add(foot, scale(u, i ? reach : -reach)), scale(v, j ? reach : -reach)),
               scale(n, k ? reach : 0));
  };
  std::vector<IfcTriangle> out;
  const auto quad = [&](const IfcVec3& a, const IfcVec3& b, const IfcVec3& c, const IfcVec3& d) {
    out.push_back({a, b, c});
    out.push_back({a, c, d});
  };
  // (u, v, n) is right-handed: each face wound outwards.
  quad(corner(0, 0, 0), corner(0, 1, 0), corner(1, 1, 0), corner(1, 0, 0));
  quad(corner(0, 0, 1), corner(1, 0, 1), corner(1, 1, 1), corner(0, 1, 1));
  quad(corner(0, 0, 0), corner(1, 0, 0), corner(1, 0, 1), corner(0, 0, 1));
  quad(corner(0, 1, 0), corner(0, 1, 1), corner(1, 1, 1), corner(1, 1, 0));
  quad(corner(0, 0, 0), corner(0, 0, 1), corner(0, 1, 1), corner(0, 1, 0));
  quad(corner(1, 0, 0), corner(1, 1, 0), corner(1, 1, 1), corner(1, 0, 1));
  return out;
}

bool ifc_mesh_encloses(std::span<const IfcTriangle> mesh) {
  if (mesh.size() < 4) return false;
  // Measured about the first corner, so that far-off coordinates lose no
  // precision to the volume sum.
  const IfcVec3 o = mesh[0][0];
  IfcVec3 area{0, 0, 0};
  double total = 0, volume = 0;
  Box box;
  for (const IfcTriangle& t : mesh) {
    const IfcVec3 a = sub(t[0], o), b = sub(t[1], o), c = sub(t[2], o);
    const IfcVec3 w = cross(sub(b, a), sub(c, a));
    area = add(area, w);
    total += std::sqrt(dot(w, w));
    volume += dot(a, cross(b, c));
    for (const IfcVec3& p : t) box.take(p);
  }
  const double size =
      std::hypot(box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]);
  if (!std::isfinite(total) || !std::isfinite(volume) || !(total > 0)) return false;
  return std::sqrt(dot(area, area)) <= 1e-6 * total && std::abs(volume) > 1e-9 * total * size;
}

std::optional<std::vector<IfcTriangle>> ifc_subtract_solid(std::span<const IfcTriangle> mesh,
                                                           std::span<const IfcTriangle> solid,
                                                           std::uint64_t& work_left) {
  if (!ifc_mesh_encloses(solid)) return std::nullopt;
  const double eps = ifc_on_plane_tolerance(mesh, solid);
  const bool closed_body = ifc_mesh_encloses(mesh);
  const Solid body(closed_body ? outward(mesh)
                               : std::vector<IfcTriangle>(mesh.begin(), mesh.end()));
  const Solid cutter(outward(solid));
  Budget budget{work_left};
  // Whatever way it ends, the work done is spent.
  struct Settle {
    Budget& budget;
    std::uint64_t& left;
    ~Settle() { left = budget.left; }
  } settle{budget, work_left};

  std::vector<IfcTriangle> body_pieces, cutter_pieces, out;
  if (!split_against(body.mesh, cutter, eps, budget, body_pieces)) return std::nullopt;
  bool enough = true;
  const auto inside = [&](const Solid& s, const IfcVec3& p) {
    if (!s.box.holds(p, eps)) return false;  // a closed surface winds round nothing outside
    if (!s.planes.empty())
      return std::ranges::all_of(
          s.planes, [&](const IfcPlane& q) { return dot(sub(p, q.point), q.normal) < 0; });
    std::uint64_t looked = 1;
    const bool in = winds_around(p, s, eps, looked);
    if (!budget.spend(looked)) enough = false;
    return in && enough;
  };
  if (!closed_body) {
    // No inside to close the cut against: the body's surface outside the
    // cutter, a face shared with it one way going with it.
    for (const IfcTriangle& p : body_pieces) {
      const int on = on_surface(p, cutter.faces, eps);
      if (on < 0 || (on == 0 && !inside(cutter, middle(p)))) out.push_back(p);
    }
    return enough ? std::optional(std::move(out)) : std::nullopt;
  }
  if (!split_against(cutter.mesh, body, eps, budget, cutter_pieces)) return std::nullopt;
  // A piece bounds the result where the result lies on one side of it and
  // not on the other, looked at a little off its middle: this also drops
  // what lies inside where either mesh is several solids laid over one
  // another (as a union of two solids is), and the faces of both on one
  // plane. A mesh whose every edge meets its reverse is one surface, and
  // its own pieces have it on their inner side only. A cutter's piece on
  // the body's surface would be a second copy of the body's own piece
  // there.
  const double off = 8 * eps;
  const auto take = [&](IfcTriangle p, const Solid& own, bool own_is_body) {
    const IfcVec3 n = normalised_or_zero(cross(sub(p[1], p[0]), sub(p[2], p[0])));
    if (dot(n, n) < 0.5 || sliver(p, eps)) return;
    const Solid& other = own_is_body ? cutter : body;
    const IfcVec3 c = middle(p), below = sub(c, scale(n, off)), above = add(c, scale(n, off));
    // The other mesh first: most pieces lie wholly outside or inside it,
    // which decides them without looking at their own mesh.
    const bool other_below = inside(other, below), other_above = inside(other, above);
    bool inner = false, outer = false;
    if (own_is_body && !other_below && !other_above) {
      inner = true;  // the body's own surface, away from the cut: as it was
    } else if (own_is_body ? other_below != other_above : other_below || other_above) {
      const bool own_below = own.one_surface || inside(own, below);
      const bool own_above = !own.one_surface && inside(own, above);
      inner = own_is_body ? own_below && !other_below : !own_below && other_below;
      outer = own_is_body ? own_above && !other_above : !own_above && other_above;
    }
    if (inner == outer) return;
    if (outer) std::swap(p[1], p[2]);  // facing out of the result
    out.push_back(p);
  };
  for (const IfcTriangle& p : body_pieces) take(p, body, true);
  for (const IfcTriangle& p : cutter_pieces)
    if (on_surface(p, body.faces, eps) == 0) take(p, cutter, false);
  return enough ? std::optional(std::move(out)) : std::nullopt;
}

bool ifc_cut_out(std::vector<IfcTriangle>& body, std::span<const IfcTriangle> cutter,
                 std::uint64_t& work_left) {
  // Two convex solids, as the wedges and boxes that cut walls under stairs
  // and roofs are, and the first opening of a plain wall, go by the
  // cutter's planes alone; every other pair by the general difference,
  // which closes the cut also in a non-convex body.
  // Telling convexity, and clipping by a convex cutter's planes, cost about
  // a triangle of the one mesh against each face of the other; they are
  // paid from the same work as the general difference.
  Budget budget{work_left};
  const auto settle = [&](bool done) {
    work_left = budget.left;
    return done;
  };
  if (!budget.spend(cutter.size() * cutter.size() +
                    body.size() * std::min<std::size_t>(body.size(), 64)))
    return settle(false);
  const bool convex_cutter = !ifc_convex_planes(cutter).empty();
  const auto by_planes = [&] {
    if (!budget.spend(body.size() * cutter.size())) return false;
    body = ifc_subtract_convex(body, cutter);
    return true;
  };
  // A body of many triangles is taken for non-convex untested: the test
  // grows with the square of its faces, and cut bodies are seldom convex.
  if (convex_cutter && body.size() <= 4096 && !ifc_convex_planes(body).empty())
    return settle(by_planes());
  work_left = budget.left;
  if (auto cut = ifc_subtract_solid(body, cutter, work_left)) {
    body = std::move(*cut);
    return true;
  }
  budget.left = work_left;
  // The cut left open, but made.
  return settle(convex_cutter && by_planes());
}

}  // namespace dorvek
