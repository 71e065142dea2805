#include "src/view3d/mesh_edges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace dorvek {
namespace {

using Vec = std::array<float, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec scaled(const Vec& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// The welding quantum is 1/2000 ft (0.15 mm): coordinates are multiplied in
// single precision, as they are stored, and rounded half away from zero.
std::int64_t weld_coordinate(float v) {
  const float q = std::round(v * 2000.0f);
  if (std::isnan(q)) return 0;
  if (q >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
  if (q <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(q);
}

struct WeldKey {
  std::int64_t x, y, z;
  friend bool operator==(const WeldKey&, const WeldKey&) = default;
};
struct WeldKeyHash {
  std::size_t operator()(const WeldKey& k) const {
    std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.z) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

struct EdgeEntry {
  std::pair<std::uint32_t, std::uint32_t> edge;
  std::uint32_t opposite = 0;
  Vec normal{};
  Vec side{};
  bool opposite_seen = false;
  bool crease = false;
};

struct MeshView {
  const quelmar::GeometryMesh& mesh;
  std::uint32_t vertex_count;

  Vec position(std::uint32_t v) const {
    const float* p = mesh.positions.data() + std::size_t{v} * 3;
    return {p[0], p[1], p[2]};
  }
  // The unit vertex normal, or none when it is missing or does not normalise.
  std::optional<Vec> vertex_normal(std::uint32_t v) const {
    if (std::size_t{v} * 3 + 3 > mesh.normals.size()) return std::nullopt;
    const float* p = mesh.normals.data() + std::size_t{v} * 3;
    const Vec n{p[0], p[1], p[2]};
    const float inv = 1.0f / std::sqrt(dot(n, n));
    if (!(std::isfinite(inv) && inv > 0)) return std::nullopt;
    return scaled(n, inv);
  }
};

// A nearly flat triangle of a curved face gets a face normal that says
// nothing about the surface; when its three vertex normals agree, their
// mean stands in for it. Returns whether the normal was replaced.
bool correct_sliver(const MeshView& m, std::array<std::uint32_t, 3> v, Vec& normal) {
  const Vec a = m.position(v[0]), b = m.position(v[1]), c = m.position(v[2]);
  const float l2 =
      std::max({dot(sub(b, a), sub(b, a)), dot(sub(c, b), sub(c, b)), dot(sub(a, c), sub(a, c))});
  const Vec n = cross(sub(b, a), sub(c, a));
  const float limit = 0.001f * l2;
  if (!(dot(n, n) <= limit * limit)) return false;
  std::array<Vec, 3> vn;
  for (int i = 0; i < 3; ++i) {
    const auto got = m.vertex_normal(v[i]);
    if (!got) return false;
    vn[i] = *got;
  }
  if (dot(vn[0], vn[1]) < 0.999f || dot(vn[1], vn[2]) < 0.999f || dot(vn[0], vn[2]) < 0.999f)
    return false;
  const Vec sum{vn[0][0] + vn[1][0] + vn[2][0], vn[0][1] + vn[1][1] + vn[2][1],
                vn[0][2] + vn[1][2] + vn[2][2]};
  const float inv = 1.0f / std::sqrt(dot(sum, sum));
  if (!(std::isfinite(inv) && inv > 0)) return false;
  const Vec mean = scaled(sum, inv);
  if (!(std::fabs(dot(mean, normal)) < 0.5f)) return false;
  normal = mean;
  return true;
}

// Two triangles on opposite sides of one edge, meeting at more than 34°
// only because one of them is a sliver: a crease unless the corrected
// normals are nearly parallel.
bool sliver_corrected_crease(const MeshView& m, const EdgeEntry& e, std::uint32_t third,
                             const Vec& normal) {
  Vec n1 = e.normal, n2 = normal;
  const bool c1 = correct_sliver(m, {e.edge.first, e.edge.second, e.opposite}, n1);
  const bool c2 = correct_sliver(m, {e.edge.first, e.edge.second, third}, n2);
  if (!c1 && !c2) return true;
  return std::fabs(dot(n1, n2)) < 0.995f;
}

bool in_one_part(const std::vector<std::uint32_t>& part_starts, std::array<std::uint32_t, 4> v) {
  const std::uint32_t lo = *std::min_element(v.begin(), v.end());
  const std::uint32_t hi = *std::max_element(v.begin(), v.end());
  const auto k = static_cast<std::size_t>(
      std::upper_bound(part_starts.begin(), part_starts.end(), lo) - part_starts.begin());
  return k == part_starts.size() || hi < part_starts[k];
}

// An open-addressing table from keys to numbers, for the welding and edge
// passes: std::unordered_map allocated a node per key and spent most of the
// time of both.
template <typename Key, typename Hash>
class FirstIndex {
 public:
  explicit FirstIndex(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
  }
  // The number stored with `key`, storing `value` first when it is new.
  std::pair<std::uint32_t, bool> try_emplace(const Key& key, std::uint32_t value) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    for (std::size_t i = Hash{}(key)&mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.value == kEmpty) {
        s = {key, value};
        ++size_;
        return {value, true};
      }
      if (s.key == key) return {s.value, false};
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    Key key{};
    std::uint32_t value = kEmpty;
  };
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(2 * old.size(), Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.value == kEmpty) continue;
      std::size_t i = Hash{}(s.key) & mask_;
      while (slots_[i].value != kEmpty) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0, size_ = 0;
};

struct EdgeKeyHash {
  std::size_t operator()(std::uint64_t k) const {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
};

// The shard an edge or a welding key falls to: the top bits of a mixed hash,
// so that neighbouring keys spread.
std::uint8_t shard_of(std::uint64_t hash, std::uint32_t shard_bits) {
  if (shard_bits == 0) return 0;
  return static_cast<std::uint8_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - shard_bits));
}

constexpr std::uint8_t kNoShard = 0xff;

// Large scratch arrays every element of which is written before it is read:
// left unfilled, since zeroing them on the calling thread cost a good part
// of a many-threaded run.
template <typename T>
std::unique_ptr<T[]> unfilled(std::size_t count) {
  return std::make_unique_for_overwrite<T[]>(count);
}

// Items [0, count) sorted into shards, each shard's items ascending.
struct ShardLists {
  std::vector<std::size_t> starts;  // per shard, and the end
  std::unique_ptr<std::size_t[]> items;
  std::span<const std::size_t> of(std::uint32_t shard) const {
    return {items.get() + starts[shard], starts[shard + 1] - starts[shard]};
  }
};

// `mark(begin, end, shards)` writes the shard of each item of a block (or
// kNoShard to leave it out); blocks are marked in parallel, then the items
// are counted and placed block by block, so each shard's list comes out
// in item order.
template <typename Mark>
ShardLists shard_items(std::size_t count, std::uint32_t shards, std::size_t block, Mark mark) {
  const std::size_t blocks = (count + block - 1) / block;
  const auto shard = unfilled<std::uint8_t>(count);
  std::vector<std::size_t> counts(blocks * shards, 0);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    const std::size_t begin = b * block, end = std::min(count, begin + block);
    mark(begin, end, shard);
    std::size_t* c = counts.data() + b * shards;
    for (std::size_t i = begin; i < end; ++i)
      if (shard[i] != kNoShard) ++c[shard[i]];
  });
  ShardLists out;
  out.starts.assign(shards + 1, 0);
  // Turn the counts into each block's first place within its shard.
  std::size_t at = 0;
  for (std::uint32_t s = 0; s < shards; ++s) {
    out.starts[s] = at;
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t n = counts[b * shards + s];
      counts[b * shards + s] = at;
      at += n;
    }
  }
  out.starts[shards] = at;
  out.items = unfilled<std::size_t>(at);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    const std::size_t begin = b * block, end = std::min(count, begin + block);
    std::size_t* place = counts.data() + b * shards;
    for (std::size_t i = begin; i < end; ++i)
      if (shard[i] != kNoShard) out.items[place[shard[i]]++] = i;
  });
  return out;
}

struct EdgePass {
  const MeshView& m;
  const std::vector<std::uint32_t>& part_starts;
  const Vec* normals;         // per triangle, unit
  const std::uint64_t* keys;  // per side (3 per triangle), welded ends

  // The drawn edges among `sides` (ascending) with the side that first met
  // each. Each edge's verdict depends only on its own sides, met in triangle
  // order, so shards judged apart agree with one pass over everything.
  std::vector<std::pair<std::size_t, std::pair<std::uint32_t, std::uint32_t>>> run(
      std::span<const std::size_t> sides) const {
    std::vector<EdgeEntry> entries;
    std::vector<std::size_t> first_side;
    FirstIndex<std::uint64_t, EdgeKeyHash> table(sides.size() / 2 + 1);  // key -> entry number
    entries.reserve(sides.size() / 2 + 1);
    first_side.reserve(sides.size() / 2 + 1);
    const std::uint32_t* index = m.mesh.indices.data();
    for (const std::size_t side : sides) {
      const std::size_t t = side / 3;
      const std::size_t k = side % 3;
      const std::uint32_t a = index[3 * t + k], b = index[3 * t + (k + 1) % 3],
                          c = index[3 * t + (k + 2) % 3];
      const std::pair<std::uint32_t, std::uint32_t> own{std::min(a, b), std::max(a, b)};
      const Vec& normal = normals[t];
      const Vec side_dir = cross(normal, sub(m.position(b), m.position(a)));
      const auto [number, fresh] =
          table.try_emplace(keys[side], static_cast<std::uint32_t>(entries.size()));
      if (fresh) {
        entries.push_back({own, c, normal, side_dir, false, false});
        first_side.push_back(side);
        continue;
      }
      EdgeEntry& e = entries[number];
      const bool opposite = dot(side_dir, e.side) < 0;
      if (opposite) e.opposite_seen = true;
      if (e.crease || !(std::fabs(dot(normal, e.normal)) <= 0.8290376f)) continue;
      if (opposite && e.edge == own &&
          in_one_part(part_starts, {own.first, own.second, e.opposite, c}))
        e.crease = sliver_corrected_crease(m, e, c, normal);
      else
        e.crease = true;
    }
    std::vector<std::pair<std::size_t, std::pair<std::uint32_t, std::uint32_t>>> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (!entries[i].opposite_seen || entries[i].crease)
        out.emplace_back(first_side[i], entries[i].edge);
    return out;
  }
};

// Below this many triangles a mesh is one shard: the pool's start-up would
// cost more than the work.
constexpr std::size_t kShardedTriangles = 4096;
constexpr std::uint32_t kShards = 64;
constexpr std::size_t kVertexBlock = 4096, kTriangleBlock = 2048;

}  // namespace

MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh) {
  return derive_mesh_edges(mesh, mesh.indices.size() / 3 < kShardedTriangles ? 1 : kShards);
}

MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh, std::uint32_t shard_count) {
  const std::size_t n64 = mesh.positions.size() / 3;
  const std::size_t triangles = mesh.indices.size() / 3;
  if (n64 == 0 || triangles == 0) return {};
  // Vertex numbers are 32-bit: a mesh past that has no addressable tail.
  const auto n = static_cast<std::uint32_t>(
      std::min<std::size_t>(n64, std::numeric_limits<std::uint32_t>::max()));
  const MeshView m{mesh, n};
  std::uint32_t bits = 0;
  while (bits < 6 && (std::uint32_t{1} << (bits + 1)) <= shard_count) ++bits;
  const std::uint32_t shards = std::uint32_t{1} << bits;

  // Each vertex welds to the first vertex with its rounded coordinates; the
  // keys are sorted into shards, each shard walking its vertices in order.
  const auto weld_keys = unfilled<WeldKey>(n);
  const ShardLists vertices =
      shard_items(n, shards, kVertexBlock, [&](std::size_t begin, std::size_t end, auto& shard) {
        for (std::size_t v = begin; v < end; ++v) {
          const Vec p = m.position(static_cast<std::uint32_t>(v));
          weld_keys[v] = {weld_coordinate(p[0]), weld_coordinate(p[1]), weld_coordinate(p[2])};
          shard[v] = shard_of(WeldKeyHash{}(weld_keys[v]), bits);
        }
      });
  const auto welded = unfilled<std::uint32_t>(n);
  tbb::parallel_for(std::uint32_t{0}, shards, [&](std::uint32_t s) {
    const auto own = vertices.of(s);
    FirstIndex<WeldKey, WeldKeyHash> first(own.size());
    for (const std::size_t v : own)
      welded[v] = first.try_emplace(weld_keys[v], static_cast<std::uint32_t>(v)).first;
  });

  std::vector<std::uint32_t> part_starts;
  part_starts.reserve(mesh.material_runs.size());
  for (const auto& run : mesh.material_runs) part_starts.push_back(run.first_vertex);
  const auto& faces = mesh.analytic_faces;

  // Every triangle's normal and every side's welded key, sorted into shards.
  const auto normals = unfilled<Vec>(triangles);
  const auto keys = unfilled<std::uint64_t>(3 * triangles);
  const std::size_t side_block = 3 * kTriangleBlock;
  const ShardLists sides = shard_items(
      3 * triangles, shards, side_block, [&](std::size_t begin, std::size_t end, auto& shard) {
        for (std::size_t t = begin / 3; t < end / 3; ++t) {
          for (std::size_t k = 0; k < 3; ++k) shard[3 * t + k] = kNoShard;
          const std::array<std::uint32_t, 3> i{mesh.indices[3 * t], mesh.indices[3 * t + 1],
                                               mesh.indices[3 * t + 2]};
          const std::uint32_t lowest = std::min({i[0], i[1], i[2]});
          const std::uint32_t highest = std::max({i[0], i[1], i[2]});
          const std::vector<std::pair<std::uint32_t, std::uint32_t>>* allowed = nullptr;
          if (!faces.empty()) {
            const auto f = std::upper_bound(faces.begin(), faces.end(), lowest,
                                            [](std::uint32_t v, const quelmar::AnalyticFace& face) {
                                              return v < face.vertex_end;
                                            });
            if (f != faces.end() && f->vertex_start <= lowest && f->vertex_end > highest)
              allowed = &f->boundary_edges;
          }
          if (highest >= n) continue;
          const Vec p0 = m.position(i[0]), p1 = m.position(i[1]), p2 = m.position(i[2]);
          const Vec normal = cross(sub(p1, p0), sub(p2, p0));
          const float inv = 1.0f / std::sqrt(dot(normal, normal));
          if (!(std::isfinite(inv) && inv > 0)) continue;
          normals[t] = scaled(normal, inv);
          for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t a = i[k], b = i[(k + 1) % 3];
            const std::pair<std::uint32_t, std::uint32_t> own{std::min(a, b), std::max(a, b)};
            if (allowed && !std::binary_search(allowed->begin(), allowed->end(), own)) continue;
            std::uint32_t wa = welded[a], wb = welded[b];
            if (wa == wb) wa = a, wb = b;
            const std::uint64_t key =
                (std::uint64_t{std::min(wa, wb)} << 32) | std::uint64_t{std::max(wa, wb)};
            keys[3 * t + k] = key;
            shard[3 * t + k] = shard_of(key, bits);
          }
        }
      });

  // The edges of each shard, each at the side that first met it, then all of
  // them in the order the triangles first met them: counted and copied out
  // block by block of sides on the pool.
  const EdgePass pass{m, part_starts, normals.get(), keys.get()};
  MeshEdgeList out;
  if (shards == 1) {
    for (const auto& [side, edge] : pass.run(sides.of(0))) out.push_back(edge);
    return out;
  }
  struct Edge {
    std::uint32_t low, high;
  };
  const auto edge_at = unfilled<Edge>(3 * triangles);
  std::vector<std::uint8_t> drawn_at(3 * triangles, 0);
  tbb::parallel_for(std::uint32_t{0}, shards, [&](std::uint32_t s) {
    for (const auto& [side, edge] : pass.run(sides.of(s))) {
      edge_at[side] = {edge.first, edge.second};
      drawn_at[side] = 1;
    }
  });
  const std::size_t blocks = (3 * triangles + side_block - 1) / side_block;
  std::vector<std::size_t> first(blocks + 1, 0);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    const std::size_t end = std::min(3 * triangles, (b + 1) * side_block);
    std::size_t n = 0;
    for (std::size_t side = b * side_block; side < end; ++side) n += drawn_at[side];
    first[b + 1] = n;
  });
  for (std::size_t b = 0; b < blocks; ++b) first[b + 1] += first[b];
  out.resize(first[blocks]);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    const std::size_t end = std::min(3 * triangles, (b + 1) * side_block);
    std::size_t at = first[b];
    for (std::size_t side = b * side_block; side < end; ++side)
      if (drawn_at[side]) out[at++] = {edge_at[side].low, edge_at[side].high};
  });
  return out;
}

}  // namespace dorvek
