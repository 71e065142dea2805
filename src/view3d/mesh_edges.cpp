#include "src/view3d/mesh_edges.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <tuple>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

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
  // The unit normal of triangle `t`, or none when it is degenerate or not finite.
  std::optional<Vec> unit_normal(std::size_t t) const {
    const std::uint32_t* i = mesh.indices.data() + 3 * t;
    const Vec p0 = position(i[0]), p1 = position(i[1]), p2 = position(i[2]);
    const Vec n = cross(sub(p1, p0), sub(p2, p0));
    const float inv = 1.0f / std::sqrt(dot(n, n));
    if (!(std::isfinite(inv) && inv > 0)) return std::nullopt;
    return scaled(n, inv);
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
    // Without the table the normal is worked out again: the triangle kept a
    // side, so it has one.
    const Vec normal = normals_ ? normals_[t] : *m_.unit_normal(t);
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
  const Vec* normals_;                      // per triangle, unit; may be absent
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

// What every pass over one mesh reads. Passes keep references into it, so
// it stays where it was made.
struct MeshSetup {
  explicit MeshSetup(const quelmar::GeometryMesh& mesh)
      : view{mesh, static_cast<std::uint32_t>(std::min<std::size_t>(
                       mesh.positions.size() / 3, std::numeric_limits<std::uint32_t>::max()))},
        outlines(mesh.analytic_faces, view.vertex_count) {
    part_starts.reserve(mesh.material_runs.size());
    for (const auto& run : mesh.material_runs) part_starts.push_back(run.first_vertex);
  }
  MeshSetup(const MeshSetup&) = delete;
  MeshSetup& operator=(const MeshSetup&) = delete;

  MeshView view;  // vertex numbers are 32-bit: a mesh past that has no addressable tail
  std::vector<std::uint32_t> part_starts;
  OutlineFilter outlines;
};

// The sides of triangles [first, end) that may be drawn, ascending: calls
// `keep(side, key)` for each and, given `normals`, stores the unit normal of
// every triangle that keeps one.
template <typename F>
void drawable_sides(const MeshSetup& s, std::size_t first, std::size_t end, Vec* normals, F keep) {
  const MeshView& m = s.view;
  const std::uint32_t* index = m.mesh.indices.data();
  const quelmar::AnalyticFace* hint = nullptr;
  for (std::size_t t = first; t < end; ++t) {
    const std::array<std::uint32_t, 3> i{index[3 * t], index[3 * t + 1], index[3 * t + 2]};
    const std::uint32_t lowest = std::min({i[0], i[1], i[2]});
    const std::uint32_t highest = std::max({i[0], i[1], i[2]});
    if (highest >= m.vertex_count) continue;
    std::array<bool, 3> drawable{true, true, true};
    if (const quelmar::AnalyticFace* face = s.outlines.face_of(lowest, highest, hint)) {
      const unsigned on = s.outlines.corners_on_outline(i);
      if ((on & (on - 1)) == 0) continue;  // at most one corner on an outline
      for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t a = i[k], b = i[(k + 1) % 3];
        drawable[k] = ((on >> k) & (on >> ((k + 1) % 3)) & 1) &&
                      OutlineFilter::on_outline(*face, {std::min(a, b), std::max(a, b)});
      }
      if (!drawable[0] && !drawable[1] && !drawable[2]) continue;
    }
    const std::optional<Vec> normal = m.unit_normal(t);
    if (!normal) continue;
    if (normals) normals[t] = *normal;
    const std::array<WeldKey, 3> corner{m.weld_key(i[0]), m.weld_key(i[1]), m.weld_key(i[2])};
    for (std::size_t k = 0; k < 3; ++k)
      if (drawable[k])
        keep(3 * t + k, MeshView::edge_key(i[k], i[(k + 1) % 3], corner[k], corner[(k + 1) % 3]));
  }
}

// One pass over all sides in triangle order: the answer every split of the
// work must give.
MeshEdgeList derive_whole(const quelmar::GeometryMesh& mesh) {
  const std::size_t triangles = mesh.indices.size() / 3;
  if (mesh.positions.size() < 3 || triangles == 0) return {};
  const MeshSetup s(mesh);
  const auto normals = unfilled<Vec>(triangles);
  std::vector<std::size_t> sides;
  drawable_sides(s, 0, triangles, normals.get(),
                 [&](std::size_t side, const EdgeKey&) { sides.push_back(side); });
  EdgePass pass(s.view, s.part_starts, normals.get(), sides.size());
  for (const std::size_t side : sides) pass.add(side);
  MeshEdgeList out;
  pass.for_each_drawn([&](std::size_t, auto edge) { out.push_back(edge); });
  return out;
}

// Below this many triangles a mesh is derived whole by one task: the
// hand-offs between the passes below would cost more than its work.
constexpr std::size_t kChunkedTriangles = 4096;
// A large mesh's triangles are handed out in blocks of 64. A task of the
// first pass takes a run of blocks, which the pool sizes to its threads, and
// files its part of each mesh as records of at most 256 blocks, so that a
// side's number within its record fits 16 bits. Few records mean few places
// a judging task has to look, each filled on another thread.
constexpr std::size_t kBlockTriangles = 64;
constexpr std::size_t kRecordBlocks = 256;
// The drawable sides are spread over 64 shards by edge key, all sides of an
// edge in one; the judging tasks take the shards in groups of neighbours.
constexpr std::uint32_t kShardBits = 6;
constexpr std::uint32_t kShards = std::uint32_t{1} << kShardBits;
// Drawable sides a judging task should have to be worth its hand-off.
constexpr std::size_t kSidesPerGroup = 128;
// With fewer drawable sides than this in all, the edges are written out on
// the calling thread.
constexpr std::size_t kSerialGatherSides = 16384;

std::uint32_t power_of_two_at_most(std::size_t value, std::uint32_t limit) {
  std::uint32_t p = 1;
  while (p < limit && std::size_t{p} * 2 <= value) p *= 2;
  return p;
}

// Runs `f(i)` for i in [0, count): a single task in place, more on the pool.
template <typename F>
void on_pool(std::size_t count, F f) {
  if (count == 1) return f(std::size_t{0});
  if (count > 1) tbb::parallel_for(std::size_t{0}, count, f);
}

// The edges of many meshes in three passes over the pool, each spread over
// all meshes at once, so that a model of one large mesh and a few small ones
// keeps every thread busy:
// 1. per run of blocks of triangles of the large meshes (and per small mesh,
//    derived whole): the drawable sides, kept in triangle order and sorted
//    into shards by edge key;
// 2. per group of shards of a large mesh: every edge judged from its own
//    sides, which it meets in triangle order, and the first side of each
//    drawn edge marked;
// 3. per record: the marked sides' edges written in triangle order.
// The verdicts and their order depend neither on how the pool cut the work,
// nor on the shards or the threads, so neither does the result.
class EdgeDerivation {
 public:
  EdgeDerivation(std::span<const quelmar::GeometryMesh> meshes, std::uint32_t forced_groups)
      : meshes_(meshes), forced_groups_(forced_groups), out_(meshes.size()) {
    std::size_t blocks = 0, triangles = 0;
    for (std::size_t k = 0; k < meshes.size(); ++k) {
      const std::size_t t = meshes[k].indices.size() / 3;
      if (meshes[k].positions.size() < 3 || t == 0) continue;
      if (forced_groups == 0 && t < kChunkedTriangles) {
        // As many units as the blocks it would have, its first one doing
        // the work, so that the pool cuts the units by triangle count.
        whole_units_.push_back(k + 1);
        whole_units_.resize(whole_units_.size() + (t - 1) / kBlockTriangles, 0);
        continue;
      }
      const std::size_t n = (t + kBlockTriangles - 1) / kBlockTriangles;
      large_.push_back({k,
                        t,
                        blocks,
                        blocks + n,
                        3 * triangles,
                        1,
                        std::make_unique<const MeshSetup>(meshes[k]),
                        {}});
      blocks += n, triangles += t;
    }
    if (blocks == 0) return;
    block_mesh_.resize(blocks);
    for (std::size_t j = 0; j < large_.size(); ++j)
      std::fill(block_mesh_.begin() + std::ptrdiff_t(large_[j].first_block),
                block_mesh_.begin() + std::ptrdiff_t(large_[j].end_block), j);
    records_ = std::make_unique<Record[]>(blocks);
    shard_starts_ = unfilled<std::uint32_t>(blocks * (kShards + 1));
    in_order_ = unfilled<std::uint16_t>(3 * triangles);
    by_shard_ = unfilled<std::uint16_t>(3 * triangles);
    shard_ = unfilled<std::uint8_t>(3 * triangles);
    marked_ = unfilled<std::uint8_t>(3 * triangles);
  }

  std::vector<MeshEdgeList> run() && {
    const std::size_t units = whole_units_.size() + block_mesh_.size();
    if (large_.empty() && units <= kChunkedTriangles / kBlockTriangles) {
      // Less work in all than one large mesh: not worth the pool.
      for (const std::size_t k : whole_units_)
        if (k) out_[k - 1] = derive_whole(meshes_[k - 1]);
      return std::move(out_);
    }
    // About sixteen runs per thread: enough to even out the threads' shares,
    // few enough that the judging tasks have few records to visit.
    const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
    const std::size_t grain = std::max<std::size_t>(1, units / (16 * threads));
    if (units > 0)
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, units, grain),
                        [&](const tbb::blocked_range<std::size_t>& r) { first_pass(r); });
    if (large_.empty()) return std::move(out_);

    std::vector<std::pair<std::size_t, std::uint32_t>> groups;  // (large mesh, group)
    std::size_t kept = 0;
    for (std::size_t j = 0; j < large_.size(); ++j) {
      Large& l = large_[j];
      std::size_t sides = 0;
      // Only records with drawable sides are visited again: every judging
      // task looks at each of them, and inside a face of known outline many
      // have none.
      for (std::size_t b = l.first_block; b < l.end_block; b += records_[b].blocks)
        if (records_[b].kept) {
          l.records.push_back(b);
          sides += records_[b].kept;
        }
      kept += sides;
      l.groups =
          forced_groups_ ? forced_groups_ : power_of_two_at_most(sides / kSidesPerGroup, kShards);
      for (std::uint32_t g = 0; g < l.groups; ++g) groups.emplace_back(j, g);
    }
    // With few edges in all, the calling thread writes them out in one walk
    // and the judging tasks only mark them and count them on their own: per
    // record counts kept from many threads at once would share cache lines,
    // which costs more than the walk.
    const bool serial_gather = kept < kSerialGatherSides;
    std::vector<std::size_t> drawn(groups.size());
    on_pool(groups.size(), [&](std::size_t i) {
      drawn[i] = judge(groups[i].first, groups[i].second, !serial_gather);
    });
    if (serial_gather) {
      std::vector<std::size_t> total(large_.size());
      for (std::size_t i = 0; i < groups.size(); ++i) total[groups[i].first] += drawn[i];
      for (std::size_t j = 0; j < large_.size(); ++j) {
        MeshEdgeList& out = out_[large_[j].mesh];
        out.reserve(total[j]);
        for (const std::size_t b : large_[j].records)
          write_record(large_[j], b, std::back_inserter(out));
      }
      return std::move(out_);
    }

    std::vector<std::pair<std::size_t, std::size_t>> records;  // (large mesh, first block)
    for (std::size_t j = 0; j < large_.size(); ++j) {
      std::size_t count = 0;
      for (const std::size_t b : large_[j].records) {
        records.emplace_back(j, b);
        records_[b].at = count;
        count += records_[b].drawn.load(std::memory_order_relaxed);
      }
      out_[large_[j].mesh].resize(count);
    }
    tbb::parallel_for(std::size_t{0}, records.size(), [&](std::size_t i) {
      const Large& l = large_[records[i].first];
      const std::size_t b = records[i].second;
      write_record(l, b, out_[l.mesh].begin() + std::ptrdiff_t(records_[b].at));
    });
    return std::move(out_);
  }

 private:
  struct Large {
    std::size_t mesh, triangles;
    std::size_t first_block, end_block;  // in block_mesh_ and records_
    std::size_t first_side;              // in the per-side arrays
    std::uint32_t groups;
    std::unique_ptr<const MeshSetup> setup;
    std::vector<std::size_t> records;  // first blocks of those with drawable sides, ascending
  };
  // Filed at its first block.
  struct Record {
    std::uint32_t blocks = 0;
    std::uint32_t kept = 0;               // drawable sides
    std::atomic<std::uint32_t> drawn{0};  // drawn edges first met here
    std::size_t at = 0;                   // where they go in the mesh's list
  };

  void first_pass(const tbb::blocked_range<std::size_t>& r) {
    std::size_t u = r.begin();
    for (; u < r.end() && u < whole_units_.size(); ++u)
      if (const std::size_t k = whole_units_[u]) out_[k - 1] = derive_whole(meshes_[k - 1]);
    if (u == r.end()) return;
    const std::size_t blocks_from = whole_units_.size();
    for (std::size_t b = u - blocks_from, e = r.end() - blocks_from; b < e;) {
      const Large& l = large_[block_mesh_[b]];
      const std::size_t end = std::min({e, l.end_block, b + kRecordBlocks});
      file_record(l, b, end);
      b = end;
    }
  }

  void file_record(const Large& l, std::size_t first_block, std::size_t end_block) {
    const std::size_t first = (first_block - l.first_block) * kBlockTriangles;
    const std::size_t end = std::min(l.triangles, (end_block - l.first_block) * kBlockTriangles);
    const std::size_t slot = l.first_side + 3 * first;
    std::uint16_t* order = in_order_.get() + slot;
    std::uint8_t* shard = shard_.get() + slot;
    std::uint8_t* marked = marked_.get() + slot;
    std::size_t n = 0;
    drawable_sides(*l.setup, first, end, nullptr, [&](std::size_t side, const EdgeKey& key) {
      const auto own = static_cast<std::uint16_t>(side - 3 * first);
      order[n] = own;
      marked[own] = 0;
      shard[n++] = shard_of(EdgeKeyHash{}(key), kShardBits);
    });
    Record& rec = records_[first_block];
    rec.blocks = static_cast<std::uint32_t>(end_block - first_block);
    rec.kept = static_cast<std::uint32_t>(n);
    std::uint32_t* at = shard_starts_.get() + first_block * (kShards + 1);
    std::fill(at, at + kShards + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++at[shard[i] + 1];
    for (std::uint32_t s = 0; s < kShards; ++s) at[s + 1] += at[s];
    std::array<std::uint32_t, kShards> place;
    std::copy(at, at + kShards, place.begin());
    std::uint16_t* sorted = by_shard_.get() + slot;
    for (std::size_t i = 0; i < n; ++i) sorted[place[shard[i]]++] = order[i];
  }

  // Judges the edges of one group of shards of large mesh `j`, marks the
  // first side of each drawn one and, with `count_per_record`, counts it in
  // its record. Returns how many were drawn.
  std::size_t judge(std::size_t j, std::uint32_t group, bool count_per_record) {
    const Large& l = large_[j];
    const std::uint32_t width = kShards / l.groups;
    const std::uint32_t s0 = group * width, s1 = s0 + width;
    const auto starts = [&](std::size_t b) { return shard_starts_.get() + b * (kShards + 1); };
    std::size_t count = 0;
    for (const std::size_t b : l.records) count += starts(b)[s1] - starts(b)[s0];
    if (count == 0) return 0;
    const MeshSetup& s = *l.setup;
    // Each triangle's normal is worked out again here: reading it from the
    // first pass would fetch it from another thread's cache, which is slower.
    EdgePass pass(s.view, s.part_starts, nullptr, count);
    for (const std::size_t b : l.records) {
      const std::size_t base = 3 * (b - l.first_block) * kBlockTriangles;
      const std::uint16_t* sorted = by_shard_.get() + l.first_side + base;
      for (std::uint32_t i = starts(b)[s0], e = starts(b)[s1]; i < e; ++i)
        pass.add(base + sorted[i]);
    }
    std::size_t drawn = 0;
    pass.for_each_drawn([&](std::size_t side, auto) {
      ++drawn;
      marked_[l.first_side + side] = 1;
      if (!count_per_record) return;
      const std::size_t block = l.first_block + side / (3 * kBlockTriangles);
      const auto in = std::upper_bound(l.records.begin(), l.records.end(), block) - 1;
      records_[*in].drawn.fetch_add(1, std::memory_order_relaxed);
    });
    return drawn;
  }

  // Writes the drawn edges first met in the record at `first_block` to
  // `at`, in triangle order.
  template <typename Out>
  void write_record(const Large& l, std::size_t first_block, Out at) const {
    const Record& rec = records_[first_block];
    const std::uint32_t* index = meshes_[l.mesh].indices.data();
    const std::size_t base = 3 * (first_block - l.first_block) * kBlockTriangles;
    const std::uint16_t* order = in_order_.get() + l.first_side + base;
    const std::uint8_t* marked = marked_.get() + l.first_side + base;
    for (std::size_t i = 0; i < rec.kept; ++i) {
      if (!marked[order[i]]) continue;
      const std::size_t side = base + order[i], t = side / 3, k = side % 3;
      const std::uint32_t a = index[3 * t + k], b = index[3 * t + (k + 1) % 3];
      *at++ = {std::min(a, b), std::max(a, b)};
    }
  }

  std::span<const quelmar::GeometryMesh> meshes_;
  std::uint32_t forced_groups_;  // 0: chosen by each mesh's drawable sides
  std::vector<MeshEdgeList> out_;
  // The units of the small meshes, derived whole: at each one's first unit
  // its number + 1, at the others 0.
  std::vector<std::size_t> whole_units_;
  std::vector<Large> large_;
  // Per block of the large meshes, all meshes' blocks in one row:
  std::vector<std::size_t> block_mesh_;            // its mesh, in large_
  std::unique_ptr<Record[]> records_;              // the record filed there, if any
  std::unique_ptr<std::uint32_t[]> shard_starts_;  // kShards + 1 offsets into by_shard_
  // Per side of the large meshes, each record's from its first side on:
  std::unique_ptr<std::uint16_t[]> in_order_;  // its drawable sides, ascending, record-relative
  std::unique_ptr<std::uint8_t[]> shard_;      // their shards, in the same order
  std::unique_ptr<std::uint16_t[]> by_shard_;  // its drawable sides grouped by shard
  std::unique_ptr<std::uint8_t[]> marked_;     // per drawable side: first side of a drawn edge
};

}  // namespace

MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh) {
  return std::move(derive_mesh_edges(std::span(&mesh, 1)).front());
}

MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh, std::uint32_t shard_count) {
  if (shard_count <= 1) return derive_whole(mesh);
  return std::move(EdgeDerivation(std::span(&mesh, 1), power_of_two_at_most(shard_count, kShards))
                       .run()
                       .front());
}

std::vector<MeshEdgeList> derive_mesh_edges(std::span<const quelmar::GeometryMesh> meshes) {
  return EdgeDerivation(meshes, 0).run();
}

}  // namespace dorvek
