#include "src/view3d/mesh_edges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <tuple>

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
// This is std::round's answer for every float, without its library call:
// three calls per corner were a good part of the time on a large mesh.
std::int64_t weld_coordinate(float v) {
  const float q = v * 2000.0f;
  if (std::fabs(q) < 8388608.0f) {                         // below 2^23, so it may have a fraction
    const auto whole = static_cast<std::int32_t>(q);       // toward zero
    const float fraction = q - static_cast<float>(whole);  // exact
    return std::int64_t{whole} + (fraction >= 0.5f) - (fraction <= -0.5f);
  }
  if (std::isnan(q)) return 0;
  if (q >= 9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::max();
  if (q <= -9.2233720368547758e18f) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(q);  // already whole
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

// What identifies an edge: the welded corners at its two ends, the lesser
// first. Two sides are one edge exactly when their ends weld pairwise, so
// the corners' rounded coordinates serve as well as the first vertex each
// welds to, and no welding pass over all vertices has to run first. A side
// whose two ends weld together is its own edge, known by its own vertex
// numbers (`own`), so that it joins no other.
struct EdgeKey {
  WeldKey low, high;
  bool own = false;
  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};
struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& k) const {
    const std::uint64_t low = WeldKeyHash{}(k.low), high = WeldKeyHash{}(k.high);
    std::uint64_t h = (low ^ (high * 0xFF51AFD7ED558CCDull) ^ std::uint64_t{k.own}) + (high >> 7);
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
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
  WeldKey weld_key(std::uint32_t v) const {
    const float* p = mesh.positions.data() + std::size_t{v} * 3;
    return {weld_coordinate(p[0]), weld_coordinate(p[1]), weld_coordinate(p[2])};
  }
  EdgeKey edge_key(std::uint32_t a, std::uint32_t b) const {
    return edge_key(a, b, weld_key(a), weld_key(b));
  }
  static EdgeKey edge_key(std::uint32_t a, std::uint32_t b, const WeldKey& ka, const WeldKey& kb) {
    if (ka == kb) return {{std::min(a, b), std::max(a, b), 0}, {}, true};
    const auto order = [](const WeldKey& k) { return std::tie(k.x, k.y, k.z); };
    return order(ka) < order(kb) ? EdgeKey{ka, kb, false} : EdgeKey{kb, ka, false};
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

// An open-addressing table from keys to numbers, for the edge pass:
// std::unordered_map allocated a node per key and spent most of its time.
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

// The shard an edge falls to: the top bits of its mixed hash, so that
// neighbouring keys spread.
std::uint8_t shard_of(std::uint64_t hash, std::uint32_t shard_bits) {
  if (shard_bits == 0) return 0;
  return static_cast<std::uint8_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - shard_bits));
}

// Large scratch arrays every element of which is written before it is read:
// left unfilled, since zeroing them on the calling thread cost a good part
// of a many-threaded run.
template <typename T>
std::unique_ptr<T[]> unfilled(std::size_t count) {
  return std::make_unique_for_overwrite<T[]>(count);
}

// A range of items cut into chunks of `chunk`, each chunk's items grouped by
// shard in item order within the chunk's own slice of `items`: a chunk is
// sorted on its own, so no pass over the whole range has to run before the
// shards can start, and a shard that walks the chunks in order meets its
// items in item order.
class ChunkedShards {
 public:
  ChunkedShards(std::size_t item_count, std::size_t chunk_size, std::uint32_t shard_count)
      : count_(item_count),
        chunk_(chunk_size),
        shards_(shard_count),
        items_(unfilled<std::uint32_t>(item_count)),
        starts_(unfilled<std::uint32_t>(chunks() * (shard_count + 1))) {}
  std::size_t chunks() const { return (count_ + chunk_ - 1) / chunk_; }
  std::size_t begin_of(std::size_t c) const { return c * chunk_; }
  std::size_t end_of(std::size_t c) const { return std::min(count_, (c + 1) * chunk_); }

  // Sorts chunk `c`'s `kept` items (chunk-relative, ascending) by `shard`.
  void sort_chunk(std::size_t c, const std::uint16_t* kept, const std::uint8_t* shard,
                  std::size_t kept_count) {
    std::uint32_t* at = starts_.get() + c * (shards_ + 1);
    std::fill(at, at + shards_ + 1, 0);
    for (std::size_t i = 0; i < kept_count; ++i) ++at[shard[i] + 1];
    for (std::uint32_t s = 0; s < shards_; ++s) at[s + 1] += at[s];
    std::array<std::uint32_t, 64> place;
    std::copy(at, at + shards_, place.begin());
    std::uint32_t* own = items_.get() + begin_of(c);
    for (std::size_t i = 0; i < kept_count; ++i) own[place[shard[i]]++] = kept[i];
  }
  // Shard `s`'s items of chunk `c`, ascending and chunk-relative.
  std::span<const std::uint32_t> of(std::size_t c, std::uint32_t s) const {
    const std::uint32_t* at = starts_.get() + c * (shards_ + 1);
    return {items_.get() + begin_of(c) + at[s], at[s + 1] - at[s]};
  }
  // Shard `s`'s items as (chunk, items) pairs for the chunks that hold
  // any, and how many there are in all.
  std::pair<std::vector<std::pair<std::size_t, std::span<const std::uint32_t>>>, std::size_t>
  parts_of(std::uint32_t s) const {
    std::pair<std::vector<std::pair<std::size_t, std::span<const std::uint32_t>>>, std::size_t> out{
        {}, 0};
    for (std::size_t c = 0, k = chunks(); c < k; ++c)
      if (const auto own = of(c, s); !own.empty()) {
        out.first.emplace_back(c, own);
        out.second += own.size();
      }
    return out;
  }

 private:
  std::size_t count_, chunk_;
  std::uint32_t shards_;
  std::unique_ptr<std::uint32_t[]> items_;
  std::unique_ptr<std::uint32_t[]> starts_;  // per chunk, shards + 1 offsets into its slice
};

// Runs `f(i)` for i in [0, count): on the pool for a sharded mesh, in
// place for a small one (whose caller has the pool busy with other meshes).
template <typename F>
void for_each_index(bool on_pool, std::size_t count, F f) {
  if (!on_pool || count == 1) {
    for (std::size_t i = 0; i < count; ++i) f(i);
    return;
  }
  tbb::parallel_for(std::size_t{0}, count, f);
}

// Judges the edges of one shard: the sides are added in ascending order and
// each edge's verdict depends only on its own sides, met in triangle order,
// so shards judged apart agree with one pass over everything.
class EdgePass {
 public:
  EdgePass(const MeshView& m, const std::vector<std::uint32_t>& part_starts, const Vec* normals,
           std::size_t sides)
      : m_(m), part_starts_(part_starts), normals_(normals), table_(sides / 2 + 1) {
    entries_.reserve(sides / 2 + 1);
  }

  void add(std::size_t side) {
    const std::size_t t = side / 3;
    const std::size_t k = side % 3;
    const std::uint32_t* index = m_.mesh.indices.data();
    const std::uint32_t a = index[3 * t + k], b = index[3 * t + (k + 1) % 3],
                        c = index[3 * t + (k + 2) % 3];
    const std::pair<std::uint32_t, std::uint32_t> own{std::min(a, b), std::max(a, b)};
    const Vec& normal = normals_[t];
    const Vec side_dir = cross(normal, sub(m_.position(b), m_.position(a)));
    const auto [number, fresh] =
        table_.try_emplace(m_.edge_key(a, b), static_cast<std::uint32_t>(entries_.size()));
    if (fresh) {
      entries_.push_back({{own, c, normal, side_dir, false, false}, side});
      return;
    }
    EdgeEntry& e = entries_[number].entry;
    const bool opposite = dot(side_dir, e.side) < 0;
    if (opposite) e.opposite_seen = true;
    if (e.crease || !(std::fabs(dot(normal, e.normal)) <= 0.8290376f)) return;
    if (opposite && e.edge == own &&
        in_one_part(part_starts_, {own.first, own.second, e.opposite, c}))
      e.crease = sliver_corrected_crease(m_, e, c, normal);
    else
      e.crease = true;
  }

  // Calls `f(first side, edge)` for each drawn edge, in the order of their
  // first sides.
  template <typename F>
  void for_each_drawn(F f) const {
    for (const auto& [e, side] : entries_)
      if (!e.opposite_seen || e.crease) f(side, e.edge);
  }

 private:
  struct Entry {
    EdgeEntry entry;
    std::size_t first_side;
  };
  const MeshView& m_;
  const std::vector<std::uint32_t>& part_starts_;
  const Vec* normals_;                      // per triangle, unit
  FirstIndex<EdgeKey, EdgeKeyHash> table_;  // key -> entry number
  std::vector<Entry> entries_;
};

// Which sides of the triangles within a face of known outline may be drawn:
// only the outline's. A triangle with fewer than two corners on any outline
// is turned down at once, without a search: the inside of a finely divided
// curved face is most of its triangles.
class OutlineFilter {
 public:
  OutlineFilter(const std::vector<quelmar::AnalyticFace>& faces, std::uint32_t vertex_count)
      : faces_(faces) {
    if (faces.empty()) return;
    on_outline_.assign((std::size_t{vertex_count} + 63) / 64, 0);
    for (const auto& f : faces)
      for (const auto& [a, b] : f.boundary_edges) {
        if (a < vertex_count) on_outline_[a / 64] |= std::uint64_t{1} << (a % 64);
        if (b < vertex_count) on_outline_[b / 64] |= std::uint64_t{1} << (b % 64);
      }
  }

  // The face whose vertex range holds the triangle's vertices [lowest,
  // highest], or none. `hint` is the face of the previous triangle: a face's
  // triangles mostly follow each other.
  const quelmar::AnalyticFace* face_of(std::uint32_t lowest, std::uint32_t highest,
                                       const quelmar::AnalyticFace*& hint) const {
    if (faces_.empty()) return nullptr;
    const quelmar::AnalyticFace* f = hint;
    if (!(f && f->vertex_start <= lowest && lowest < f->vertex_end)) {
      const auto it = std::upper_bound(
          faces_.begin(), faces_.end(), lowest,
          [](std::uint32_t v, const quelmar::AnalyticFace& face) { return v < face.vertex_end; });
      if (it == faces_.end()) return nullptr;
      f = hint = &*it;
    }
    return f->vertex_start <= lowest && f->vertex_end > highest ? f : nullptr;
  }

  // Which of a triangle's corners lie on some outline, a bit each. A side
  // can be on its face's outline only when both its ends are.
  unsigned corners_on_outline(const std::array<std::uint32_t, 3>& i) const {
    return unsigned(marked(i[0])) | unsigned(marked(i[1])) << 1 | unsigned(marked(i[2])) << 2;
  }
  // Whether the side `own` (lower end first) of a triangle within `face`
  // lies on the face's outline.
  static bool on_outline(const quelmar::AnalyticFace& face,
                         std::pair<std::uint32_t, std::uint32_t> own) {
    return std::binary_search(face.boundary_edges.begin(), face.boundary_edges.end(), own);
  }

 private:
  bool marked(std::uint32_t v) const { return (on_outline_[v / 64] >> (v % 64)) & 1; }
  const std::vector<quelmar::AnalyticFace>& faces_;
  std::vector<std::uint64_t> on_outline_;
};

// Below this many triangles a mesh is one shard: the pool's start-up would
// cost more than the work.
constexpr std::size_t kShardedTriangles = 4096;
constexpr std::uint32_t kShards = 64;
// Chunks of a sharded mesh: small enough that eight threads get a few
// dozen of them on the smallest sharded mesh and none waits long on the
// last, large enough that the per-chunk offsets stay a small table.
constexpr std::size_t kTriangleChunk = 256;
// Chunks per stretch of the final gathering.
constexpr std::size_t kChunksPerStretch = 8;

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
  const bool on_pool = shards > 1;

  std::vector<std::uint32_t> part_starts;
  part_starts.reserve(mesh.material_runs.size());
  for (const auto& run : mesh.material_runs) part_starts.push_back(run.first_vertex);
  const OutlineFilter outlines(mesh.analytic_faces, n);

  // Every drawable side, sorted into shards by its key chunk by chunk of
  // triangles, and its triangle's normal.
  const auto normals = unfilled<Vec>(triangles);
  ChunkedShards sides(3 * triangles, 3 * kTriangleChunk, shards);
  for_each_index(on_pool, sides.chunks(), [&](std::size_t c) {
    const std::size_t first_side = sides.begin_of(c), end_side = sides.end_of(c);
    std::array<std::uint16_t, 3 * kTriangleChunk> kept;
    std::array<std::uint8_t, 3 * kTriangleChunk> shard;
    std::size_t kept_count = 0;
    const quelmar::AnalyticFace* hint = nullptr;
    for (std::size_t t = first_side / 3; t < end_side / 3; ++t) {
      const std::array<std::uint32_t, 3> i{mesh.indices[3 * t], mesh.indices[3 * t + 1],
                                           mesh.indices[3 * t + 2]};
      const std::uint32_t lowest = std::min({i[0], i[1], i[2]});
      const std::uint32_t highest = std::max({i[0], i[1], i[2]});
      if (highest >= n) continue;
      std::array<bool, 3> drawable{true, true, true};
      if (const quelmar::AnalyticFace* face = outlines.face_of(lowest, highest, hint)) {
        const unsigned on = outlines.corners_on_outline(i);
        if ((on & (on - 1)) == 0) continue;  // at most one corner on an outline
        for (std::size_t k = 0; k < 3; ++k) {
          const std::uint32_t a = i[k], b = i[(k + 1) % 3];
          drawable[k] = ((on >> k) & (on >> ((k + 1) % 3)) & 1) &&
                        OutlineFilter::on_outline(*face, {std::min(a, b), std::max(a, b)});
        }
        if (!drawable[0] && !drawable[1] && !drawable[2]) continue;
      }
      const Vec p0 = m.position(i[0]), p1 = m.position(i[1]), p2 = m.position(i[2]);
      const Vec normal = cross(sub(p1, p0), sub(p2, p0));
      const float inv = 1.0f / std::sqrt(dot(normal, normal));
      if (!(std::isfinite(inv) && inv > 0)) continue;
      normals[t] = scaled(normal, inv);
      const std::array<WeldKey, 3> corner{m.weld_key(i[0]), m.weld_key(i[1]), m.weld_key(i[2])};
      for (std::size_t k = 0; k < 3; ++k) {
        if (!drawable[k]) continue;
        const EdgeKey key =
            MeshView::edge_key(i[k], i[(k + 1) % 3], corner[k], corner[(k + 1) % 3]);
        kept[kept_count] = static_cast<std::uint16_t>(3 * t + k - first_side);
        shard[kept_count++] = shard_of(EdgeKeyHash{}(key), bits);
      }
    }
    sides.sort_chunk(c, kept.data(), shard.data(), kept_count);
  });

  // The edges of each shard, each at the side that first met it, then all of
  // them in the order the triangles first met them.
  const auto judge = [&](std::uint32_t shard, auto drawn) {
    const auto [parts, count] = sides.parts_of(shard);
    EdgePass pass(m, part_starts, normals.get(), count);
    for (const auto& [c, own] : parts)
      for (const std::uint32_t i : own) pass.add(sides.begin_of(c) + i);
    pass.for_each_drawn(drawn);
  };
  MeshEdgeList out;
  if (shards == 1) {
    judge(0, [&](std::size_t, auto edge) { out.push_back(edge); });
    return out;
  }
  // Each shard keeps its edges with their first sides, ascending, and where
  // each stretch of the mesh's sides starts among them; each stretch then
  // gathers its edges from every shard, sorts them by side, and writes them
  // to its own part of the list. A stretch is several chunks, so that the
  // table of where they start stays small: it is summed on one thread.
  struct Drawn {
    std::size_t side;
    std::pair<std::uint32_t, std::uint32_t> edge;
  };
  const std::size_t stretch_sides = 3 * kTriangleChunk * kChunksPerStretch;
  const std::size_t stretches = (3 * triangles + stretch_sides - 1) / stretch_sides;
  std::vector<std::vector<Drawn>> drawn(shards);
  const auto drawn_start = unfilled<std::size_t>(std::size_t{shards} * (stretches + 1));
  for_each_index(on_pool, shards, [&](std::size_t s) {
    judge(static_cast<std::uint32_t>(s), [&](std::size_t side, auto edge) {
      drawn[s].push_back({side, edge});
    });
    std::size_t* start = drawn_start.get() + s * (stretches + 1);
    std::size_t k = 0;
    for (std::size_t r = 0; r < stretches; ++r) {
      start[r] = k;
      while (k < drawn[s].size() && drawn[s][k].side / stretch_sides == r) ++k;
    }
    start[stretches] = k;
  });
  std::vector<std::size_t> first(stretches + 1, 0);
  for (std::uint32_t s = 0; s < shards; ++s) {  // shard by shard: the table's own order
    const std::size_t* start = drawn_start.get() + s * (stretches + 1);
    for (std::size_t r = 0; r < stretches; ++r) first[r + 1] += start[r + 1] - start[r];
  }
  for (std::size_t r = 0; r < stretches; ++r) first[r + 1] += first[r];
  out.resize(first[stretches]);
  for_each_index(on_pool, stretches, [&](std::size_t r) {
    if (first[r] == first[r + 1]) return;
    std::vector<Drawn> own;
    own.reserve(first[r + 1] - first[r]);
    for (std::uint32_t s = 0; s < shards; ++s) {
      const std::size_t* start = drawn_start.get() + s * (stretches + 1);
      own.insert(own.end(), drawn[s].begin() + std::ptrdiff_t(start[r]),
                 drawn[s].begin() + std::ptrdiff_t(start[r + 1]));
    }
    std::sort(own.begin(), own.end(),
              [](const Drawn& x, const Drawn& y) { return x.side < y.side; });
    for (std::size_t k = 0; k < own.size(); ++k) out[first[r] + k] = own[k].edge;
  });
  return out;
}

}  // namespace dorvek
