/*
 * Stores each mesh's edge list as a compact run of bytes and rebuilds the lists from it. The
 * records follow mesh order and carry no mesh identity, so reading needs the same meshes in the
 * same order as writing. A trailer after the records holds the total size, a checksum of the
 * records and a magic mark, and the reader starts from it at the end of its range. The writer
 * returns an error text on failure, while the reader returns null and never a partial cache.
 */
#include "src/plan_view/plan_edge_snapshot.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "quelmar/container/crc32.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"

namespace dorvek {
namespace {

// The index width isn't stored in the record: writer and reader both derive it here from the mesh,
// so a change to this rule makes existing snapshots unreadable. The size counts floats, three to a
// vertex.
std::uint32_t width_of(const quelmar::GeometryMesh& mesh) {
  return mesh.positions.size() < kWideVertexPositions ? 2 : 4;
}

// Overflow sticks at the maximum instead of wrapping to a small number that would pass the budget
// check.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  return __builtin_add_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}
std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  return __builtin_mul_overflow(a, b, &out) ? std::numeric_limits<std::uint64_t>::max() : out;
}

// A four-byte edge count, then two indices per edge: 3 edges at width 2 take 4 + 3 × 4 = 16 bytes.
std::uint64_t record_size(std::uint64_t count, std::uint32_t w) {
  return add_sat(4, mul_sat(count, 2ull * w));
}

// Lowest byte first whatever the host's byte order, matching get_u32: 0x0102 becomes 02 01 00 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
std::uint32_t get_u32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// The sink may take only part of the bytes, so the rest is offered again. Accepting none counts as
// an error, or the loop would never end.
std::expected<void, std::string> write_all(const SnapshotSink& sink,
                                           std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto wrote = sink(bytes);
    if (!wrote) return std::unexpected(wrote.error());
    if (*wrote == 0) return std::unexpected(std::string("write accepted no bytes"));
    // The clamp keeps subspan within bounds if the sink reports more than it was offered.
    bytes = bytes.subspan(std::min(*wrote, bytes.size()));
  }
  return {};
}

bool vertex_finite(const quelmar::GeometryMesh& mesh, std::uint32_t v) {
  const float* p = mesh.positions.data() + std::size_t{v} * 3;
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

std::uint64_t plan_edge_snapshot_size(std::span<const quelmar::GeometryMesh> meshes,
                                      const PlanEdgeCache* cache) {
  std::uint64_t total = kPlanEdgeSnapshotTrailerBytes;
  for (std::size_t k = 0; k < meshes.size(); ++k) {
    // A mesh beyond the cache's end has its edges derived just to count them, as the writer does,
    // so both arrive at the same total.
    const std::uint64_t count =
        cache && k < cache->size() ? (*cache)[k].size() : derive_mesh_edges(meshes[k]).size();
    total = add_sat(total, record_size(count, width_of(meshes[k])));
  }
  return total;
}

std::expected<void, std::string> write_plan_edge_snapshot(
    const SnapshotSink& sink, std::span<const quelmar::GeometryMesh> meshes,
    const PlanEdgeCache* cache, std::uint64_t budget) {
  const auto over_budget = [] { return std::unexpected(std::string(kSnapshotBudgetError)); };
  if (budget < kPlanEdgeSnapshotTrailerBytes) return over_budget();
  std::uint32_t crc = 0;
  std::uint64_t total = kPlanEdgeSnapshotTrailerBytes;
  std::vector<std::uint8_t> record;
  // Declared outside the loop because `edges` may point to it until the record is written.
  MeshEdgeList derived;
  for (std::size_t k = 0; k < meshes.size(); ++k) {
    const MeshEdgeList* edges = nullptr;
    if (cache && k < cache->size()) {
      edges = &(*cache)[k];
    } else {
      derived = derive_mesh_edges(meshes[k]);
      edges = &derived;
    }
    const std::uint32_t w = width_of(meshes[k]);
    total = add_sat(total, record_size(edges->size(), w));
    // Checked before the record is built, so the count cast below loses nothing. Earlier records
    // have already gone to the sink by then, but without a trailer.
    if (total > budget || edges->size() > std::numeric_limits<std::uint32_t>::max())
      return over_budget();
    record.clear();
    put_u32(record, static_cast<std::uint32_t>(edges->size()));
    for (const auto& [a, b] : *edges) {
      for (const std::uint32_t v : {a, b}) {
        record.push_back(static_cast<std::uint8_t>(v));
        record.push_back(static_cast<std::uint8_t>(v >> 8));
        if (w == 4) {
          record.push_back(static_cast<std::uint8_t>(v >> 16));
          record.push_back(static_cast<std::uint8_t>(v >> 24));
        }
      }
    }
    crc = quelmar::crc32_update(crc, record);
    if (auto ok = write_all(sink, record); !ok) return ok;
  }
  // Total fits in 32 bits only for snapshots under 4 GiB; the cache's body
  // limit (512 MiB) keeps it there, and a larger budget is refused here.
  if (total > std::numeric_limits<std::uint32_t>::max()) return over_budget();
  std::vector<std::uint8_t> trailer;
  put_u32(trailer, static_cast<std::uint32_t>(total));
  put_u32(trailer, crc);
  trailer.insert(trailer.end(), std::begin(kPlanEdgeSnapshotMagic),
                 std::end(kPlanEdgeSnapshotMagic));
  return write_all(sink, trailer);
}

std::shared_ptr<const PlanEdgeCache> read_plan_edge_snapshot(
    std::span<const quelmar::GeometryMesh> meshes, std::span<const std::uint8_t> range) {
  if (range.size() < kPlanEdgeSnapshotTrailerBytes) return nullptr;
  const std::uint8_t* end = range.data() + range.size();
  if (std::memcmp(end - 4, kPlanEdgeSnapshotMagic, 4) != 0) return nullptr;
  const std::uint32_t total = get_u32(end - 12);
  if (total < kPlanEdgeSnapshotTrailerBytes || total > range.size()) return nullptr;
  // Counted back from the end, so the range may hold other bytes before the snapshot.
  const std::span<const std::uint8_t> records(end - total, total - kPlanEdgeSnapshotTrailerBytes);
  if (quelmar::crc32(records) != get_u32(end - 8)) return nullptr;

  auto cache = std::make_shared<PlanEdgeCache>();
  cache->reserve(meshes.size());
  std::size_t at = 0;
  for (const quelmar::GeometryMesh& mesh : meshes) {
    if (records.size() - at < 4) return nullptr;
    const std::uint32_t count = get_u32(records.data() + at);
    at += 4;
    // Bounds the reserve below by the mesh's own size, whatever count the record claims.
    if (count > mesh.indices.size()) return nullptr;
    const std::uint32_t w = width_of(mesh);
    // Dividing avoids overflow in the product: with 10 bytes left at width 2, 10 / 4 gives room
    // for 2 edges, so a count of 3 is refused.
    if ((records.size() - at) / (2ull * w) < count) return nullptr;
    const std::uint32_t vertices = mesh.vertex_count();
    MeshEdgeList list;
    list.reserve(count);
    for (std::uint32_t e = 0; e < count; ++e) {
      std::uint32_t v[2];
      for (std::uint32_t& x : v) {
        const std::uint8_t* p = records.data() + at;
        x = w == 2 ? std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) : get_u32(p);
        at += w;
      }
      // Indices must ascend, so the one upper bound covers both, and a pair such as (5, 5) fails.
      // This must come before vertex_finite, which reads positions without a bounds check.
      if (!(v[0] < v[1] && v[1] < vertices)) return nullptr;
      if (!vertex_finite(mesh, v[0]) || !vertex_finite(mesh, v[1])) return nullptr;
      list.emplace_back(v[0], v[1]);
    }
    cache->push_back(std::move(list));
  }
  // Leftover bytes mean the records were not written for these meshes.
  if (at != records.size()) return nullptr;
  return cache;
}

}  // namespace dorvek
