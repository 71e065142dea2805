// The stored plan edges: they read back equal, vertex numbers take 2 or 4
// bytes by the mesh's size, and damaged or mismatched bytes give no cache
// (never a read past the end).

#include "src/plan_view/plan_edge_snapshot.hpp"

#include <gtest/gtest.h>

#include "quelmar/container/crc32.hpp"
#include "src/plan_view/plan_test_models.hpp"

namespace dorvek {
namespace {

// Collects a snapshot in memory through a sink that takes every byte it is offered. The default
// budget is the largest 64-bit value, so only tests that pass their own meet the limit.
std::vector<std::uint8_t> write(std::span<const quelmar::GeometryMesh> meshes,
                                const PlanEdgeCache* cache, std::uint64_t budget = ~0ull) {
  std::vector<std::uint8_t> out;
  const auto ok = write_plan_edge_snapshot(
      [&](std::span<const std::uint8_t> b) -> std::expected<std::size_t, std::string> {
        out.insert(out.end(), b.begin(), b.end());
        return b.size();
      },
      meshes, cache, budget);
  // The message is evaluated only when the expectation fails, which is when error() may be read.
  EXPECT_TRUE(ok) << ok.error();
  return out;
}

// The empty mesh sits between two boxes because lists are matched to meshes by position: a reader
// or writer that skipped it would pair the second box with the wrong record.
std::vector<quelmar::GeometryMesh> some_meshes() {
  std::vector<quelmar::GeometryMesh> meshes;
  meshes.push_back(plan_test::box_mesh({0, 0, 0}, {1, 2, 3}));
  meshes.emplace_back();  // an empty mesh
  meshes.push_back(plan_test::box_mesh({5, 0, 0}, {6, 1, 1}));
  return meshes;
}

// A mesh of `vertices` finite vertices and one triangle, so that a count of
// one edge is allowed.
quelmar::GeometryMesh big_mesh(std::size_t vertices) {
  quelmar::GeometryMesh m;
  // All vertices coincide, so callers hand in an edge of their own instead of deriving one.
  m.positions.assign(vertices * 3, 0.5f);
  m.normals.assign(vertices * 3, 0.0f);
  m.indices = {0, 1, 2};
  return m;
}

TEST(PlanEdgeSnapshot, RoundTripsAndMatchesItsSize) {
  const auto meshes = some_meshes();
  const auto cache = build_plan_edges(meshes);
  // Each box takes 4 + 12 × 2 × 2 = 52 bytes, the empty mesh 4 and the trailer 12, so 120 in all.
  const auto bytes = write(meshes, cache.get());
  EXPECT_EQ(bytes.size(), plan_edge_snapshot_size(meshes, cache.get()));
  const auto back = read_plan_edge_snapshot(meshes, bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *cache);
  // Without a cache the writer derives the same edges.
  EXPECT_EQ(write(meshes, nullptr), bytes);
  // The reader needs only the range that ends with the snapshot.
  std::vector<std::uint8_t> prefixed{1, 2, 3};
  // The three bytes in front must be passed over: the start is found by counting the trailer's
  // total back from the end.
  prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
  EXPECT_TRUE(read_plan_edge_snapshot(meshes, prefixed));
}

TEST(PlanEdgeSnapshot, TrailerOfEmptyAndEdgelessModels) {
  const auto none = write({}, nullptr);
  EXPECT_EQ(none, (std::vector<std::uint8_t>{12, 0, 0, 0, 0, 0, 0, 0, 'R', 'V', 'E', '2'}));
  EXPECT_TRUE(read_plan_edge_snapshot({}, none));
  // Two empty meshes still write a count of 0 each: 2 × 4 bytes of records and 12 of trailer make
  // 20, and the total starts at byte 8.
  const std::vector<quelmar::GeometryMesh> two(2);
  const auto twenty = write(two, nullptr);
  ASSERT_EQ(twenty.size(), 20u);
  EXPECT_EQ(twenty[8], 20);
  const std::uint8_t zeros[8] = {};
  // The checksum covers the eight zero bytes of the two counts and is read back lowest byte first.
  EXPECT_EQ(quelmar::crc32(zeros),
            std::uint32_t(twenty[12] | twenty[13] << 8 | twenty[14] << 16 | twenty[15] << 24));
}

TEST(PlanEdgeSnapshot, VertexWidthFollowsThePositionCount) {
  struct Case {
    std::size_t positions;
    std::uint64_t size;
  };
  // 196608 values are 65536 vertices, whose highest number 65535 just fits 2 bytes. 196610 adds no
  // whole vertex, while 196611 makes vertex 65536 possible and so doubles the edge from 4 to 8
  // bytes.
  for (const Case& c :
       {Case{196608, 12 + 4 + 4}, Case{196610, 12 + 4 + 4}, Case{196611, 12 + 4 + 8}}) {
    // Built one vertex larger than needed, so that the resize below only trims, also to a count
    // that is no multiple of three.
    std::vector<quelmar::GeometryMesh> meshes{big_mesh(c.positions / 3 + 1)};
    meshes[0].positions.resize(c.positions, 0.5f);
    // One list for the one mesh, holding the single edge 0–1.
    const PlanEdgeCache cache{{{0, 1}}};
    EXPECT_EQ(plan_edge_snapshot_size(meshes, &cache), c.size) << c.positions;
    const auto bytes = write(meshes, &cache);
    EXPECT_EQ(bytes.size(), c.size);
    const auto back = read_plan_edge_snapshot(meshes, bytes);
    ASSERT_TRUE(back) << c.positions;
    EXPECT_EQ(*back, cache);
  }
}

TEST(PlanEdgeSnapshot, EveryDamageGivesNoCache) {
  const auto meshes = some_meshes();
  const auto bytes = write(meshes, nullptr);
  // Cuts the end off, from nothing left to one byte missing. The reader starts from the trailer,
  // so a single lost byte is enough to hide the snapshot.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(read_plan_edge_snapshot(meshes, std::span(bytes).first(n))) << n;
  // Stops before the trailer, so each pass flips one bit of a mesh record, a change CRC-32 always
  // detects.
  for (std::size_t k = 0; k + 12 < bytes.size(); ++k) {
    auto flipped = bytes;
    flipped[k] ^= 0x40;
    EXPECT_FALSE(read_plan_edge_snapshot(meshes, flipped)) << k;
  }
  auto more = meshes;
  more.emplace_back();
  EXPECT_FALSE(read_plan_edge_snapshot(more, bytes)) << "one record fewer than meshes";
  EXPECT_FALSE(read_plan_edge_snapshot(std::span(meshes).first(2), bytes)) << "bytes left over";
  auto big_total = bytes;
  // The total becomes at least 65535, far beyond the bytes given. The checksum does not cover the
  // trailer, so the length check itself must refuse this.
  big_total[bytes.size() - 12] = 0xff;
  big_total[bytes.size() - 11] = 0xff;
  EXPECT_FALSE(read_plan_edge_snapshot(meshes, big_total));
}

// A one-mesh snapshot with the given edges written by hand (a valid checksum).
std::vector<std::uint8_t> hand_made(std::vector<std::pair<std::uint32_t, std::uint32_t>> edges,
                                    std::uint32_t count_override = 0) {
  std::vector<std::uint8_t> r;
  // An override of 0 means none, so the count is then the number of edges given.
  const std::uint32_t count = count_override ? count_override : std::uint32_t(edges.size());
  for (int k = 0; k < 4; ++k) r.push_back(std::uint8_t(count >> (8 * k)));
  // Vertex numbers are written in 2 bytes, so this suits only meshes below the wide limit and
  // numbers up to 65535.
  for (const auto& [a, b] : edges)
    for (const std::uint32_t v : {a, b})
      r.push_back(std::uint8_t(v)), r.push_back(std::uint8_t(v >> 8));
  // Both values are taken before the trailer is appended: the total adds its 12 bytes in advance,
  // and the checksum must see the records alone.
  const std::uint32_t total = std::uint32_t(r.size() + 12), crc = quelmar::crc32(r);
  for (const std::uint32_t v : {total, crc})
    for (int k = 0; k < 4; ++k) r.push_back(std::uint8_t(v >> (8 * k)));
  for (const char c : {'R', 'V', 'E', '2'}) r.push_back(std::uint8_t(c));
  return r;
}

TEST(PlanEdgeSnapshot, EdgesAreCheckedAgainstTheirMesh) {
  std::vector<quelmar::GeometryMesh> meshes{plan_test::box_mesh({0, 0, 0}, {1, 1, 1})};
  // The valid edge comes first, to show that the refusals below come from the edge or count and
  // not from the hand-made framing.
  EXPECT_TRUE(read_plan_edge_snapshot(meshes, hand_made({{3, 7}})));
  EXPECT_FALSE(read_plan_edge_snapshot(meshes, hand_made({{5, 5}})));
  EXPECT_FALSE(read_plan_edge_snapshot(meshes, hand_made({{7, 3}})));
  EXPECT_FALSE(read_plan_edge_snapshot(meshes, hand_made({{3, 24}})));  // 24 vertices
  EXPECT_FALSE(read_plan_edge_snapshot(meshes, hand_made({}, 37))) << "more edges than indices";
  // The largest count would need 4 × (2^32 − 1) bytes, more than 32 bits can hold, so the check
  // must not wrap round.
  EXPECT_FALSE(read_plan_edge_snapshot(meshes, hand_made({}, 0xffffffff)));
  // Value 22 is the y of vertex 7; the edge 3–7 accepted above must now fail.
  meshes[0].positions[3 * 7 + 1] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(read_plan_edge_snapshot(meshes, hand_made({{3, 7}})));
}

TEST(PlanEdgeSnapshot, BudgetAndShortWrites) {
  const auto meshes = some_meshes();
  const std::uint64_t size = plan_edge_snapshot_size(meshes, nullptr);
  std::size_t calls = 0;
  const SnapshotSink count_calls =
      [&](std::span<const std::uint8_t>) -> std::expected<std::size_t, std::string> {
    return ++calls, 1;
  };
  EXPECT_EQ(write_plan_edge_snapshot(count_calls, meshes, nullptr, 11).error(),
            kSnapshotBudgetError);
  EXPECT_EQ(calls, 0u) << "a budget below 12 fails before anything is written";
  // The records' 108 bytes would fit into 119, but the budget must also hold the trailer, so the
  // last box's record is refused.
  EXPECT_EQ(write_plan_edge_snapshot(count_calls, meshes, nullptr, size - 1).error(),
            kSnapshotBudgetError);
  // One byte per write still writes everything.
  std::vector<std::uint8_t> out;
  const SnapshotSink one_byte =
      [&](std::span<const std::uint8_t> b) -> std::expected<std::size_t, std::string> {
    // Reads the first byte unconditionally, so the sink relies on never being given an empty span.
    out.push_back(b[0]);
    return 1;
  };
  ASSERT_TRUE(write_plan_edge_snapshot(one_byte, meshes, nullptr, size));
  EXPECT_EQ(out, write(meshes, nullptr));
  // Accepting nothing has to count as a failure, or the writer would retry the same bytes for
  // ever.
  const SnapshotSink stuck =
      [](std::span<const std::uint8_t>) -> std::expected<std::size_t, std::string> { return 0; };
  EXPECT_FALSE(write_plan_edge_snapshot(stuck, meshes, nullptr, size));
  const SnapshotSink failing =
      [](std::span<const std::uint8_t>) -> std::expected<std::size_t, std::string> {
    return std::unexpected("disk full");
  };
  EXPECT_EQ(write_plan_edge_snapshot(failing, meshes, nullptr, size).error(), "disk full");
}

}  // namespace
}  // namespace dorvek
