#include "src/view3d/mesh_edges.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <tuple>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "src/view3d/coplanar_seams.hpp"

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

// Numbers keys in the order they first come, in an open-addressing table
// of 8-byte slots (a number and a few bits of its key's hash) beside the
// keys themselves: std::unordered_map allocated a node per key and spent
// most of the edge pass's time, and slots holding whole keys made the table
// of even a small judging task a large block to allocate and clear.
template <typename Key, typename Hash>
class FirstIndex {
 public:
  explicit FirstIndex(std::size_t expected) { clear(expected); }
  // Empties the table for about `expected` keys, keeping its room.
  void clear(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity *= 2;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    keys_.clear();
    keys_.reserve(expected);
  }
  // The number of `key`, and whether it is new (numbered now).
  std::pair<std::uint32_t, bool> try_emplace(const Key& key) {
    if (2 * (keys_.size() + 1) > slots_.size()) grow();
    const std::uint64_t hash = Hash{}(key);
    const std::uint64_t tag = hash >> 32 << 32;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      std::uint64_t& slot = slots_[i];
      if (slot == 0) {
        const auto number = static_cast<std::uint32_t>(keys_.size());
        slot = tag | (std::uint64_t{number} + 1);
        keys_.push_back(key);
        return {number, true};
      }
      if ((slot >> 32 << 32) == tag) {
        const auto number = static_cast<std::uint32_t>(slot - tag - 1);
        if (keys_[number] == key) return {number, false};
      }
    }
  }

 private:
  // A slot is 0 when empty, else the top half of its key's hash above its
  // number + 1.
  void grow() {
    slots_.assign(2 * slots_.size(), 0);
    mask_ = slots_.size() - 1;
    for (std::size_t number = 0; number < keys_.size(); ++number) {
      const std::uint64_t hash = Hash{}(keys_[number]);
      std::size_t i = hash & mask_;
      while (slots_[i] != 0) i = (i + 1) & mask_;
      slots_[i] = (hash >> 32 << 32) | (std::uint64_t{number} + 1);
    }
  }
  std::vector<std::uint64_t> slots_;
  std::vector<Key> keys_;  // by number
  std::size_t mask_ = 0;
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
      : m_(&m), part_starts_(&part_starts), normals_(normals), table_(sides / 2 + 1) {
    entries_.reserve(sides / 2 + 1);
  }
  // Starts another pass, over about `sides` sides of the same or another
  // mesh, in the room of this one.
  void restart(const MeshView& m, const std::vector<std::uint32_t>& part_starts, const Vec* normals,
               std::size_t sides) {
    m_ = &m, part_starts_ = &part_starts, normals_ = normals;
    table_.clear(sides / 2 + 1);
    entries_.clear();
    entries_.reserve(sides / 2 + 1);
  }

  void add(std::size_t side) {
    const std::size_t t = side / 3;
    const std::size_t k = side % 3;
    const MeshView& m = *m_;
    const std::uint32_t* index = m.mesh.indices.data();
    const std::uint32_t a = index[3 * t + k], b = index[3 * t + (k + 1) % 3],
                        c = index[3 * t + (k + 2) % 3];
    const std::pair<std::uint32_t, std::uint32_t> own{std::min(a, b), std::max(a, b)};
    // Without the table the normal is worked out again: the triangle kept a
    // side, so it has one.
    const Vec normal = normals_ ? normals_[t] : *m.unit_normal(t);
    const Vec side_dir = cross(normal, sub(m.position(b), m.position(a)));
    const auto [number, fresh] = table_.try_emplace(m.edge_key(a, b));
    if (fresh) {
      entries_.push_back({{own, c, normal, side_dir, false, false}, side});
      return;
    }
    EdgeEntry& e = entries_[number].entry;
    const bool opposite = dot(side_dir, e.side) < 0;
    if (opposite) e.opposite_seen = true;
    if (e.crease || !(std::fabs(dot(normal, e.normal)) <= 0.8290376f)) return;
    if (opposite && e.edge == own &&
        in_one_part(*part_starts_, {own.first, own.second, e.opposite, c}))
      e.crease = sliver_corrected_crease(m, e, c, normal);
    else
      e.crease = true;
  }

  // Calls `f(first side, edge)` for each drawn edge, in the order their
  // first sides were added.
  template <typename F>
  void for_each_drawn(F f) const {
    for (const auto& [e, side] : entries_)
      if (drawn(e)) f(side, e.edge);
  }
  std::size_t drawn_count() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const Entry& x) { return drawn(x.entry); }));
  }

 private:
  struct Entry {
    EdgeEntry entry;
    std::size_t first_side;
  };
  static bool drawn(const EdgeEntry& e) { return !e.opposite_seen || e.crease; }
  const MeshView* m_;
  const std::vector<std::uint32_t>* part_starts_;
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
// The triangles of the large meshes are taken in blocks of 64, and a small
// mesh counts as many units as the blocks it would have, so that work is
// handed out by triangle count. Each worker of the first pass claims runs of
// units in turn from one counter, about this many runs each: enough that a
// run of costly triangles (a faceted part, all of whose sides are drawable,
// beside a finely divided curved face, most of whose are not) does not hold
// one worker up, few enough that the counter is not fought over.
constexpr std::size_t kBlockTriangles = 64;
constexpr std::size_t kClaimsPerWorker = 12;
// The drawable sides are spread over 64 shards by edge key, all sides of an
// edge in one; the judging tasks take the shards in groups of neighbours.
constexpr std::uint32_t kShardBits = 6;
constexpr std::uint32_t kShards = std::uint32_t{1} << kShardBits;
// Drawable sides a judging task should have, on the whole: enough to be
// worth its hand-off, few enough that the tasks even out over the threads
// (a side costs more to judge on another thread than on the one that filed
// it).
constexpr std::size_t kSidesPerGroup = 64;
// A filer puts its sides in buckets whenever this many have gathered at the
// end of a claim, not only once it runs out of claims: the claims of a
// faceted part carry far more drawable sides than the rest, and their
// filers, sorting them all at the end, finished last.
constexpr std::size_t kSidesPerBatch = 512;

std::uint32_t power_of_two_at_most(std::size_t value, std::uint32_t limit) {
  std::uint32_t p = 1;
  while (p < limit && std::size_t{p} * 2 <= value) p *= 2;
  return p;
}

constexpr std::size_t kCacheLine = 64;

// How long a worker spins on the others before it yields its core, and the
// spin's pause.
constexpr std::uint32_t kSpinsBeforeYield = 1024;
void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Runs `f(i)` for i in [0, count), each its own task: a single one in place.
template <typename F>
void each_on_pool(std::size_t count, F f) {
  if (count == 1) return f(std::size_t{0});
  if (count > 1)
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t i = r.begin(); i < r.end(); ++i) f(i);
        },
        tbb::simple_partitioner());
}

// Calls `f(v)` for every value of the ascending runs, in ascending order.
// The runs interleave in stretches (the claims of the workers that filed
// them), so each step takes values from the lowest run up to the next run's
// head at once.
template <typename F>
void merge_runs(std::vector<std::pair<const std::uint32_t*, const std::uint32_t*>>& runs, F f) {
  while (!runs.empty()) {
    std::size_t low = 0;
    for (std::size_t r = 1; r < runs.size(); ++r)
      if (*runs[r].first < *runs[low].first) low = r;
    std::uint32_t next = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t r = 0; r < runs.size(); ++r)
      if (r != low) next = std::min(next, *runs[r].first);
    auto& [at, end] = runs[low];
    do f(*at++);
    while (at < end && *at < next);
    if (at == end) {
      runs[low] = runs.back();
      runs.pop_back();
    }
  }
}

// The edges of many meshes in three passes, each spread over all meshes at
// once, so that a model of one large mesh and a few small ones keeps every
// thread busy:
// 1. a worker per thread claims runs of units in turn: it derives the small
//    meshes whole, and files the drawable sides of the large meshes' blocks
//    by large mesh and shard;
// 2. per group of shards of a large mesh: every edge judged from its own
//    sides, against the first of them in triangle order, shard by shard;
// 3. per group: its drawn edges copied to their place in the mesh's list,
//    by the worker that judged it.
// The workers go from one pass to the next without leaving the pool: a
// hand-out and gathering of tasks per pass cost as much as a tenth of a
// large mesh's derivation on many threads. The last filer to finish plans
// the judging, and the last judge of a mesh makes room for its list.
// A large mesh's list is thus in the order of the shards, each shard's
// edges in the order of their first sides. Neither the verdicts nor that
// order depend on which worker filed what, nor on how the shards are
// grouped or on the threads, so neither does the result. (Putting the
// edges back in triangle order took a sort of all of them by one thread
// after the last judge: a tenth of the derivation on eight threads, for an
// order nothing reads.)
class EdgeDerivation {
 public:
  EdgeDerivation(std::span<const quelmar::GeometryMesh> meshes, std::uint32_t forced_groups)
      : meshes_(meshes), forced_groups_(forced_groups), out_(meshes.size()) {
    std::size_t blocks = 0;
    for (std::size_t k = 0; k < meshes.size(); ++k) {
      const std::size_t t = meshes[k].indices.size() / 3;
      if (meshes[k].positions.size() < 3 || t == 0) continue;
      // Sides are numbered in 32 bits within their mesh.
      const bool numbered = 3 * t <= std::numeric_limits<std::uint32_t>::max();
      if ((forced_groups == 0 && t < kChunkedTriangles) || !numbered) {
        // Its first unit does the work.
        whole_units_.push_back(k + 1);
        whole_units_.resize(whole_units_.size() + (t - 1) / kBlockTriangles, 0);
        continue;
      }
      const std::size_t n = (t + kBlockTriangles - 1) / kBlockTriangles;
      large_.push_back({k, t, blocks, nullptr, 1});
      blocks += n;
    }
    blocks_ = blocks;
  }

  std::vector<MeshEdgeList> run() && {
    const std::size_t units = whole_units_.size() + blocks_;
    if (large_.empty() && units <= kChunkedTriangles / kBlockTriangles) {
      // Less work in all than one large mesh: not worth the pool.
      for (const std::size_t k : whole_units_)
        if (k) out_[k - 1] = derive_whole(meshes_[k - 1]);
      return std::move(out_);
    }
    if (units == 0) return std::move(out_);
    const auto threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
    claim_units_ = std::max<std::size_t>(1, units / (kClaimsPerWorker * threads));
    filed_.resize(std::min(threads, (units + claim_units_ - 1) / claim_units_));
    tail_share_ = 2 * filed_.size();
    // A batch is made at the end of a claim, of a unit or more, or of a
    // worker's filing.
    batch_room_ = units + filed_.size();
    batch_list_ = unfilled<const std::uint32_t*>(batch_room_);
    mesh_sides_ = std::make_unique<std::atomic<std::size_t>[]>(large_.size());
    caller_ = std::this_thread::get_id();
    each_on_pool(filed_.size(), [&](std::size_t w) { take_part(w); });
    if (failure_) std::rethrow_exception(failure_);
    return std::move(out_);
  }

 private:
  static constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();
  struct Large {
    std::size_t mesh, triangles;
    std::size_t first_block;                 // in the units after the small meshes'
    std::unique_ptr<const MeshSetup> setup;  // made by the first worker
    std::uint32_t groups;
    std::size_t first_group = kNoGroup;  // in drawn_
    std::size_t sides = 0;               // filed, once filing is over
  };
  // What one worker of the first pass filed: its drawable sides in batches,
  // each grouped by large mesh and shard, bucket b from starts[b] to
  // starts[b + 1], in one block with the starts first; none for a worker
  // that filed nothing. Each batch's sides follow the previous batch's. The
  // worker frees them itself once every group is judged: freeing a block
  // from another thread's heap costs the thread that does it.
  struct Filed {
    std::vector<std::unique_ptr<std::uint32_t[]>> batches;
  };
  // What one judging task drew, and where it goes in its mesh's list once
  // every group of the mesh is judged. The worker that judged it copies it
  // there and frees it.
  struct alignas(kCacheLine) Drawn {  // apart from its neighbours, judged elsewhere
    MeshEdgeList edges;
    std::size_t at = 0;
  };
  enum class Stage : std::uint8_t { filing, planning, judging };
  // What a worker's judging tasks work in, kept from task to task so that
  // each does not allocate its own.
  struct JudgeRoom {
    std::optional<EdgePass> pass;
    std::vector<std::pair<const std::uint32_t*, const std::uint32_t*>> runs;
    std::vector<std::uint32_t> sides;
  };

  // One worker's share of all three passes. A worker the pool starts late
  // finds the units claimed and joins the later passes. What one worker
  // throws (memory running out) ends every worker's share, so that none
  // waits for it, and reaches the caller once all have stopped.
  void take_part(std::size_t w) {
    try {
      share(w);
    } catch (...) {
      if (!failed_.exchange(true)) failure_ = std::current_exception();
    }
  }

  // Waits for `ready()` to hold, letting other threads run meanwhile; false
  // when a worker failed instead. Only work already under way is waited
  // for, never work still to be handed out, so the wait ends however many
  // of the pool's threads take part.
  template <typename Ready>
  bool wait_until(Ready ready) const {
    // A few microseconds of spinning first: the other workers' tasks are
    // that short, and a yield is a system call, slow to come back from.
    for (std::uint32_t spins = 0; !ready(); ++spins) {
      if (failed_.load(std::memory_order_relaxed)) return false;
      if (spins < kSpinsBeforeYield)
        cpu_relax();
      else
        std::this_thread::yield();
    }
    return true;
  }

  void share(std::size_t w) {
    // The meshes' set-up is made by the first worker to come, while the pool
    // wakes the others.
    if (!large_.empty()) {
      bool expected = false;
      if (setting_up_.compare_exchange_strong(expected, true, std::memory_order_relaxed)) {
        for (Large& l : large_) l.setup = std::make_unique<const MeshSetup>(meshes_[l.mesh]);
        make_room_for_judging();
        set_up_.store(true, std::memory_order_release);
      } else if (!wait_until([&] { return set_up_.load(std::memory_order_acquire); })) {
        return;
      }
    }
    // Every claim is made by a worker counted here, which leaves the count
    // only once its sides are filed: when the count falls to nothing with
    // every unit claimed, filing is over (and whoever saw it fall sees all
    // that was filed, through the count).
    filing_.fetch_add(1, std::memory_order_acq_rel);
    file_sides(filed_[w]);
    if (filing_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Stage expected = Stage::filing;
      if (stage_.compare_exchange_strong(expected, Stage::planning, std::memory_order_acq_rel)) {
        plan_judging();
        stage_.store(Stage::judging, std::memory_order_release);
      }
    }
    if (!wait_until([&] { return stage_.load(std::memory_order_acquire) == Stage::judging; }))
      return;
    std::vector<std::size_t> judged_here;
    JudgeRoom room;
    while (!failed_.load(std::memory_order_relaxed)) {
      const std::size_t i = next_task_.fetch_add(1, std::memory_order_relaxed);
      if (i >= groups_.size()) break;
      const auto [j, group] = groups_[i];
      judge(large_[j], j, group, room, drawn_[i]);
      judged_here.push_back(i);
      if (groups_left_[j].fetch_sub(1, std::memory_order_acq_rel) == 1) make_room(j);
      judged_.fetch_add(1, std::memory_order_release);
    }
    // Once every group is judged, every list has its room and nobody reads
    // the filed sides. What this worker made is copied and freed here, where
    // it was made: each group's edges by the worker that has them in its
    // cache, and only then freed, while the calling thread goes. That thread
    // waits for the last copy, so that it need not be woken from the pool.
    if (!wait_until([&] { return judged_.load(std::memory_order_acquire) == groups_.size(); }))
      return;
    for (const std::size_t i : judged_here) {
      const Drawn& d = drawn_[i];
      std::copy(d.edges.begin(), d.edges.end(),
                out_[large_[groups_[i].first].mesh].begin() + std::ptrdiff_t(d.at));
    }
    copied_.fetch_add(judged_here.size(), std::memory_order_release);
    if (std::this_thread::get_id() == caller_)
      wait_until([&] { return copied_.load(std::memory_order_acquire) == groups_.size(); });
    for (const std::size_t i : judged_here) drawn_[i] = {};
    filed_[w] = {};
  }

  // Once filing is over: how many judging tasks each large mesh gets, by the
  // sides it has to judge, the meshes with the most sides first so that the
  // last tasks to finish are short. Only the filers' counts are read here,
  // never their batches: every other worker waits for this.
  void plan_judging() {
    batch_count_ = batches_made_.load(std::memory_order_relaxed);
    std::vector<std::size_t>& order = mesh_order_;
    for (std::size_t j = 0; j < large_.size(); ++j) {
      large_[j].sides = mesh_sides_[j].load(std::memory_order_relaxed);
      if (large_[j].sides > 0) order.push_back(j);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return std::pair(large_[b].sides, a) < std::pair(large_[a].sides, b);
    });
    for (const std::size_t j : order) {
      Large& l = large_[j];
      l.groups =
          forced_groups_ ? forced_groups_ : power_of_two_at_most(l.sides / kSidesPerGroup, kShards);
      l.first_group = groups_.size();
      groups_left_[j].store(l.groups, std::memory_order_relaxed);
      for (std::uint32_t g = 0; g < l.groups; ++g) groups_.emplace_back(j, g);
    }
    if (groups_.size() > drawn_room_) std::abort();
  }

  // What the planning fills, made with the meshes' set-up while the pool
  // wakes, so that the planning, which every worker waits for, makes
  // nothing: room for as many judging tasks as the meshes' sides could ask.
  void make_room_for_judging() {
    std::size_t most_groups = 0;
    for (const Large& l : large_)
      most_groups += forced_groups_
                         ? forced_groups_
                         : power_of_two_at_most(3 * l.triangles / kSidesPerGroup, kShards);
    groups_.reserve(most_groups);
    drawn_ = std::make_unique<Drawn[]>(most_groups);
    drawn_room_ = most_groups;
    groups_left_ = std::make_unique<std::atomic<std::uint32_t>[]>(large_.size());
    mesh_order_.reserve(large_.size());
  }

  // The buckets [b0, b1) of one group of shards of large mesh `j`, the
  // groups in the order of their shards. Of g groups, the first g/4 take
  // half the shards and the last g/2 a quarter, so that the tasks taken
  // last, when the workers run out of them, are the shortest.
  std::pair<std::size_t, std::size_t> buckets_of(std::size_t j, std::uint32_t group) const {
    const std::uint32_t groups = large_[j].groups, width = kShards / groups;
    const std::size_t first = j * kShards;
    if (groups < 4 || width < 2) return {first + group * width, first + (group + 1) * width};
    const std::uint32_t quarter = groups / 4;
    if (group < quarter) return {first + group * 2 * width, first + (group + 1) * 2 * width};
    if (group < 2 * quarter) {
      const std::size_t b0 = first + kShards / 2 + (group - quarter) * width;
      return {b0, b0 + width};
    }
    const std::size_t b0 = first + 3 * kShards / 4 + (group - 2 * quarter) * (width / 2);
    return {b0, b0 + width / 2};
  }

  // Once every group of large mesh `j` is judged: room for its list, and
  // each group's place in it, in the order of the groups.
  void make_room(std::size_t j) {
    const Large& l = large_[j];
    std::size_t count = 0;
    for (std::uint32_t g = 0; g < l.groups; ++g) {
      Drawn& d = drawn_[l.first_group + g];
      d.at = count;
      count += d.edges.size();
    }
    out_[l.mesh].resize(count);
  }

  void file_sides(Filed& filed) {
    // Each drawable side with its bucket above it, filed as claimed; room is
    // made for every side of a claim, most of which are not drawable, so it
    // is not filled first.
    std::unique_ptr<std::uint64_t[]> kept;
    std::size_t n = 0, room = 0;
    bool claimed = false;
    // The sides filed for one large mesh so far, told once the filer moves
    // on: its claims come in ascending order, so it meets each mesh once.
    std::pair<std::size_t, std::size_t> counted{0, 0};
    const std::size_t units = whole_units_.size() + blocks_;
    for (;;) {
      const auto [u0, u1] = claim(units);
      if (u0 >= units) break;
      claimed = true;
      std::size_t u = u0;
      for (; u < u1 && u < whole_units_.size(); ++u)
        if (const std::size_t k = whole_units_[u]) out_[k - 1] = derive_whole(meshes_[k - 1]);
      if (u == u1) continue;
      const std::size_t b1 = u1 - whole_units_.size();
      std::size_t b = u - whole_units_.size();
      auto j = static_cast<std::size_t>(
          std::upper_bound(large_.begin(), large_.end(), b,
                           [](std::size_t v, const Large& l) { return v < l.first_block; }) -
          large_.begin() - 1);
      for (; b < b1; ++j) {
        const Large& l = large_[j];
        const std::size_t end_block =
            std::min(b1, l.first_block + (l.triangles + kBlockTriangles - 1) / kBlockTriangles);
        const std::size_t first = (b - l.first_block) * kBlockTriangles;
        const std::size_t end =
            std::min(l.triangles, (end_block - l.first_block) * kBlockTriangles);
        if (n + 3 * (end - first) > room) {
          room = std::max(2 * room, n + 3 * (end - first));
          auto more = unfilled<std::uint64_t>(room);
          std::copy(kept.get(), kept.get() + n, more.get());
          kept = std::move(more);
        }
        std::uint64_t* at = kept.get();
        const std::uint64_t bucket = j * kShards;
        const std::size_t before = n;
        drawable_sides(*l.setup, first, end, nullptr, [&](std::size_t side, const EdgeKey& key) {
          at[n++] = (bucket + shard_of(EdgeKeyHash{}(key), kShardBits)) << 32 | side;
        });
        count_sides(counted, j, n - before);
        b = end_block;
      }
      if (n >= kSidesPerBatch) {
        keep_batch(filed, {kept.get(), n});
        n = 0;
      }
    }
    // A worker that came when every unit was claimed writes nothing: the
    // judging may already be reading the others' sides.
    if (!claimed || large_.empty()) return;
    count_sides(counted, large_.size(), 0);
    if (n > 0) keep_batch(filed, {kept.get(), n});
  }

  // The next run of units [u0, u1) to file, or u0 = units when none is
  // left. The last runs are shorter, so that the filers finish together:
  // each the share of the units left it would have among twice the
  // workers.
  std::pair<std::size_t, std::size_t> claim(std::size_t units) {
    std::size_t u0 = next_unit_.load(std::memory_order_relaxed);
    while (u0 < units) {
      const std::size_t u1 =
          u0 + std::clamp<std::size_t>((units - u0) / tail_share_, 1, claim_units_);
      if (next_unit_.compare_exchange_weak(u0, u1, std::memory_order_relaxed)) return {u0, u1};
    }
    return {units, units};
  }

  // Adds `sides` filed for large mesh `j` to `counted`, telling the count
  // of the mesh before it once `j` moves on.
  void count_sides(std::pair<std::size_t, std::size_t>& counted, std::size_t j, std::size_t sides) {
    if (j != counted.first) {
      if (counted.second > 0)
        mesh_sides_[counted.first].fetch_add(counted.second, std::memory_order_relaxed);
      counted = {j, 0};
    }
    counted.second += sides;
  }

  // Puts filed sides in their buckets, in a batch of this worker's that
  // every judge finds in the list of all batches.
  void keep_batch(Filed& filed, std::span<const std::uint64_t> kept) {
    filed.batches.push_back(in_buckets(kept));
    const std::size_t k = batches_made_.fetch_add(1, std::memory_order_relaxed);
    if (k >= batch_room_) std::abort();
    batch_list_[k] = filed.batches.back().get();
  }

  // Filed sides, each with its bucket above it, put in their buckets. Each
  // bucket's start serves as its cursor while the sides are placed, which
  // leaves it at the next bucket's start: the starts move back one place
  // after.
  std::unique_ptr<std::uint32_t[]> in_buckets(std::span<const std::uint64_t> kept) const {
    const std::size_t buckets = large_.size() * kShards;
    auto batch = unfilled<std::uint32_t>(buckets + 1 + kept.size());
    std::uint32_t* starts = batch.get();
    std::uint32_t* sides = starts + buckets + 1;
    std::fill(starts, starts + buckets + 1, 0);
    for (const std::uint64_t k : kept) ++starts[(k >> 32) + 1];
    for (std::size_t k = 1; k <= buckets; ++k) starts[k] += starts[k - 1];
    for (const std::uint64_t k : kept) sides[starts[k >> 32]++] = static_cast<std::uint32_t>(k);
    std::copy_backward(starts, starts + buckets, starts + buckets + 1);
    starts[0] = 0;
    return batch;
  }

  // Judges the edges of one group of shards of large mesh `j` and keeps the
  // drawn ones, shard by shard. Each worker filed its sides of a shard in
  // ascending order, in runs as it claimed them: merged, every edge meets
  // its sides in triangle order, as in one pass over the mesh.
  void judge(const Large& l, std::size_t j, std::uint32_t group, JudgeRoom& room,
             Drawn& out) const {
    const auto [b0, b1] = buckets_of(j, group);
    const std::size_t buckets = large_.size() * kShards;
    std::size_t count = 0;
    for (std::size_t k = 0; k < batch_count_; ++k) count += batch_list_[k][b1] - batch_list_[k][b0];
    if (count == 0) return;
    const MeshSetup& s = *l.setup;
    // Each triangle's normal is worked out again here: reading it from the
    // first pass would fetch it from another thread's cache, which is slower.
    if (!room.pass)
      room.pass.emplace(s.view, s.part_starts, nullptr, count);
    else
      room.pass->restart(s.view, s.part_starts, nullptr, count);
    EdgePass& pass = *room.pass;
    auto& runs = room.runs;
    auto& sides = room.sides;
    sides.clear();
    sides.reserve(count);
    for (std::size_t b = b0; b < b1; ++b) {
      runs.clear();
      for (std::size_t k = 0; k < batch_count_; ++k) {
        const std::uint32_t* starts = batch_list_[k];
        const std::uint32_t* filed = starts + buckets + 1;
        if (starts[b] < starts[b + 1]) runs.emplace_back(filed + starts[b], filed + starts[b + 1]);
      }
      merge_runs(runs, [&](std::uint32_t side) { sides.push_back(side); });
    }
    // The sides' triangles lie all over the mesh, mostly in other threads'
    // caches: their corners are fetched a few sides ahead.
    const std::uint32_t* index = s.view.mesh.indices.data();
    const float* positions = s.view.mesh.positions.data();
    constexpr std::size_t kRowsAhead = 8, kCornersAhead = 4;
    for (std::size_t i = 0; i < std::min(sides.size(), kRowsAhead); ++i)
      __builtin_prefetch(index + 3 * (sides[i] / 3));
    for (std::size_t i = 0; i < sides.size(); ++i) {
      if (i + kRowsAhead < sides.size())
        __builtin_prefetch(index + 3 * (sides[i + kRowsAhead] / 3));
      if (i + kCornersAhead < sides.size()) {
        const std::uint32_t* row = index + 3 * (sides[i + kCornersAhead] / 3);
        for (int k = 0; k < 3; ++k)
          if (row[k] < s.view.vertex_count) __builtin_prefetch(positions + std::size_t{row[k]} * 3);
      }
      pass.add(sides[i]);
    }
    out.edges.reserve(pass.drawn_count());
    pass.for_each_drawn([&](std::size_t, auto edge) { out.edges.push_back(edge); });
  }

  std::span<const quelmar::GeometryMesh> meshes_;
  std::uint32_t forced_groups_;  // 0: chosen by each mesh's drawable sides
  std::vector<MeshEdgeList> out_;
  // The units of the small meshes, derived whole: at each one's first unit
  // its number + 1, at the others 0; the large meshes' blocks follow them.
  std::vector<std::size_t> whole_units_;
  std::vector<Large> large_;
  std::size_t blocks_ = 0;
  std::size_t claim_units_ = 1;  // at most, in one claim
  std::size_t tail_share_ = 1;
  // The counts the workers write often and those they spin on each have a
  // cache line of their own: a spinning worker that shares a line with a
  // count the others take from slows every take.
  alignas(kCacheLine) std::atomic<bool> setting_up_{false}, set_up_{false};
  std::atomic<bool> failed_{false};
  alignas(kCacheLine) std::atomic<std::size_t> next_unit_{0};
  alignas(kCacheLine) std::atomic<std::size_t> filing_{0};  // workers filing now
  alignas(kCacheLine) std::atomic<Stage> stage_{Stage::filing};
  std::vector<Filed> filed_;  // per worker of the first pass
  // Every batch of every worker, as each was made, so that a judge finds
  // them in one list rather than through each worker's own.
  std::unique_ptr<const std::uint32_t*[]> batch_list_;
  std::size_t batch_room_ = 0;
  alignas(kCacheLine) std::atomic<std::size_t> batches_made_{0};
  std::size_t batch_count_ = 0;  // once filing is over
  // Planned once filing is over: the judging tasks (large mesh, group),
  // taken in turn from one count.
  std::vector<std::pair<std::size_t, std::uint32_t>> groups_;
  std::vector<std::size_t> mesh_order_;  // the large meshes with sides to judge, most first
  alignas(kCacheLine) std::atomic<std::size_t> next_task_{0};
  alignas(kCacheLine) std::atomic<std::size_t> judged_{0};  // judging tasks done
  alignas(kCacheLine) std::atomic<std::size_t> copied_{0};  // and copied
  alignas(kCacheLine) std::thread::id caller_;
  std::exception_ptr failure_;                                 // the first worker's, set once
  std::unique_ptr<std::atomic<std::uint32_t>[]> groups_left_;  // per large mesh
  std::size_t drawn_room_ = 0;
  std::unique_ptr<Drawn[]> drawn_;                          // per judging task
  std::unique_ptr<std::atomic<std::size_t>[]> mesh_sides_;  // filed, per large mesh
};

}  // namespace

MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh) {
  return std::move(derive_mesh_edges(std::span(&mesh, 1)).front());
}

MeshEdgeList derive_mesh_edges(const quelmar::GeometryMesh& mesh, std::uint32_t shard_count) {
  MeshEdgeList edges = shard_count <= 1
                           ? derive_whole(mesh)
                           : std::move(EdgeDerivation(std::span(&mesh, 1),
                                                      power_of_two_at_most(shard_count, kShards))
                                           .run()
                                           .front());
  drop_coplanar_seams(mesh, edges);
  return edges;
}

std::vector<MeshEdgeList> derive_mesh_edges(std::span<const quelmar::GeometryMesh> meshes) {
  std::vector<MeshEdgeList> edges = EdgeDerivation(meshes, 0).run();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, meshes.size()),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i)
                        drop_coplanar_seams(meshes[i], edges[i]);
                    });
  return edges;
}

}  // namespace dorvek
