// The engine-state snapshot: its layout and sizes, the reader's refusals of
// damaged snapshots, and round trips of models that fill every field.

#include "quelmar/grep_mesh/engine_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/grep_mesh/engine_state_count.hpp"
#include "quelmar/grep_mesh/geometry_body.hpp"
#include "quelmar/grep_mesh/sample_geometry.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The CBOR body alone. Its length depends on the model's content, so tests measure it here and add
// the fixed-width part by hand.
Bytes body_of(const ModelGeometry& model) {
  Bytes body;
  write_geometry_body(model, body);
  return body;
}

// Gives "ok" for a snapshot that reads, so that one table can list accepted and refused inputs
// side by side.
std::string read_error(const Bytes& bytes) {
  auto result = read_engine_state(bytes);
  return result ? std::string("ok") : result.error().text();
}

// Takes the left side by value, so a chain of literals builds one buffer and leaves its operands
// unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Overwrites four bytes in place, so the offsets behind them stay valid; `at + 4` must not pass
// the end.
void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  store_u32le(bytes.data() + at, value);
}

// One mesh with one triangle, one run and no faces, placed once under id 7.
ModelGeometry one_triangle() {
  // The fixed-width part of this model takes 260 bytes: 28 + (16 + 8·9 + 4·3 + 12) for the mesh +
  // 72 + 24 for one basis and one origin + 24 for the placement. Several tests below patch or read
  // bytes at offsets that follow from these counts, so changing the model moves them.
  ModelGeometry m;
  GeometryMesh mesh;
  mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  mesh.indices = {0, 1, 2};
  mesh.material_runs = {{0, 42}};
  m.meshes.push_back(mesh);
  m.instances[7] = {MeshInstance{0, Transform{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 6, 7}}}};
  return m;
}

TEST(EngineStateLayout, EmptyModelIsHeaderCountsAndBody) {
  const ModelGeometry empty;
  const Bytes body = body_of(empty);
  // This length and the count in the head below change with every field added to the body, even an
  // empty one.
  EXPECT_EQ(body.size(), 343u);
  // 0xB8 0x19 opens a map of 25 entries, 0x65 a text of 5 bytes, 0x80 is an empty array, and 0x74
  // opens a text of 20 bytes, the next key.
  const Bytes head{0xB8, 0x19, 0x65, 't', 'e', 'x', 't', 's', 0x80, 0x74};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), body.begin()));
  EXPECT_EQ(std::string(body.begin() + 10, body.begin() + 30), "unresolved_instances");

  const Bytes snapshot = encode_engine_state(empty);
  // 28 bytes of fixed-width part and the 343 of the body; 343 is 0x157, hence the bytes 0x57 0x01
  // of L below.
  ASSERT_EQ(snapshot.size(), 371u);
  EXPECT_EQ(snapshot.capacity(), snapshot.size());
  // Magic, version, then the mesh, basis, origin and placement counts and L.
  const Bytes fixed =
      Bytes{'R', 'V', 'T', 'S', 3, 0, 0, 0} + Bytes(16, 0) + Bytes{0x57, 0x01, 0, 0};
  EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), snapshot.begin()));
  EXPECT_TRUE(std::equal(body.begin(), body.end(), snapshot.begin() + 28));
}

TEST(EngineStateLayout, OneTriangleSitsAtItsOffsets) {
  const ModelGeometry m = one_triangle();
  const Bytes s = encode_engine_state(m);
  const std::size_t body = body_of(m).size();
  // The offsets below add up from the front: 12 bytes of header, 12 of mesh counts, 36 each of
  // positions and normals, 12 of indices, 12 for the run and 4 for F, which puts B at 124.
  ASSERT_EQ(s.size(), 260 + body);
  EXPECT_EQ(load_u32le(&s[8]), 1u);                                    // M
  EXPECT_EQ(load_u32le(&s[12]), 9u);                                   // P
  EXPECT_EQ(load_u32le(&s[16]), 3u);                                   // I
  EXPECT_EQ(load_u32le(&s[20]), 1u);                                   // R
  EXPECT_EQ(std::bit_cast<float>(load_u32le(&s[24 + 12])), 1.0f);      // x of the second vertex
  EXPECT_EQ(std::bit_cast<float>(load_u32le(&s[60 + 8])), 1.0f);       // z of the first normal
  EXPECT_EQ(load_u32le(&s[96 + 8]), 2u);                               // third index
  EXPECT_EQ(load_u32le(&s[108]), 0u);                                  // run first vertex
  // The material id follows its 4-byte vertex number without padding, so a run takes 12 bytes, not
  // the 16 of an aligned struct.
  EXPECT_EQ(static_cast<std::int64_t>(load_u64le(&s[112])), 42);       // run material
  EXPECT_EQ(load_u32le(&s[120]), 0u);                                  // F
  EXPECT_EQ(load_u32le(&s[124]), 1u);                                  // B
  EXPECT_EQ(std::bit_cast<double>(load_u64le(&s[128])), 1.0);          // basis x.x
  EXPECT_EQ(std::bit_cast<double>(load_u64le(&s[128 + 8 * 8])), 1.0);  // basis z.z, ends at 199
  EXPECT_EQ(load_u32le(&s[200]), 1u);                                  // O
  EXPECT_EQ(std::bit_cast<double>(load_u64le(&s[204])), 5.0);          // origin x
  EXPECT_EQ(std::bit_cast<double>(load_u64le(&s[220])), 7.0);          // origin z, ends at 227
  EXPECT_EQ(load_u32le(&s[228]), 1u);                                  // E
  EXPECT_EQ(static_cast<std::int64_t>(load_u64le(&s[232])), 7);        // element id
  EXPECT_EQ(load_u32le(&s[240]), 1u);                                  // C
  EXPECT_EQ(load_u32le(&s[244]), 0u);                                  // mesh index
  EXPECT_EQ(load_u32le(&s[248]), 0u);                                  // basis
  EXPECT_EQ(load_u32le(&s[252]), 0u);                                  // origin
  EXPECT_EQ(load_u32le(&s[256]), body);                                // L
  EXPECT_EQ(s[260], 0xB8);

  // The offsets prove the writer's side; reading back proves that the reader agrees with them.
  auto back = read_engine_state(s);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, m);
}

TEST(EngineStateLayout, SizeFollowsTheFormula) {
  sample::SampleGenerator generator(5, {.meshes = 6, .triangles_per_mesh = 9, .elements = 20});
  const ModelGeometry m = generator.model();
  std::size_t expected = 28 + body_of(m).size();
  for (const auto& mesh : m.meshes) {
    expected +=
        16 + 8 * mesh.positions.size() + 4 * mesh.indices.size() + 12 * mesh.material_runs.size();
    for (const auto& face : mesh.analytic_faces) expected += 12 + 8 * face.boundary_edges.size();
  }
  // The tables' sizes are counted here without the writer's help. The sets compare by value while
  // the snapshot keeps different bits apart, so the expected size holds as long as no two bases
  // differ merely in the sign of a zero.
  std::set<std::array<double, 9>> bases;
  std::set<Vec3> origins;
  for (const auto& [id, list] : m.instances) {
    expected += 12 + 12 * list.size();
    for (const auto& instance : list) {
      // Of the twelve numbers the first nine are the basis; the origin is taken from its own
      // member below.
      const auto numbers = instance.transform.to_array();
      bases.insert(std::array<double, 9>{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                                         numbers[5], numbers[6], numbers[7], numbers[8]});
      origins.insert(instance.transform.origin);
    }
  }
  // With a single basis the formula would also fit a writer that stored one basis whatever the
  // model held.
  ASSERT_GT(bases.size(), 1u);
  expected += 72 * bases.size() + 24 * origins.size();
  EXPECT_EQ(encode_engine_state(m).size(), expected);
}

// The meshes of a large model are written on the pool, each into the place
// the sizes before it give: the same bytes on one thread as on eight, read
// back as the model.
TEST(EngineStateLayout, ManyMeshesWrittenOnThePoolGiveTheSameBytes) {
  sample::SampleGenerator generator(11,
                                    {.meshes = 3000, .triangles_per_mesh = 5, .elements = 4000});
  const ModelGeometry m = generator.model();
  const auto on = [&](int threads) {
    // The limit lasts as long as this object, so it covers the encoding in the next line and is
    // lifted on return, before the other run sets its own.
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, threads);
    return encode_engine_state(m);
  };
  const Bytes one = on(1);
  EXPECT_EQ(one, on(8));
  auto back = read_engine_state(one);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, m);
}

TEST(EngineStateLayout, CapacityTakesHeadroomUpToTheLimit) {
  const ModelGeometry empty;
  // The empty model needs 371 bytes. A limit of 1000 leaves room for all 100 of headroom, which
  // gives 471; a limit of 400 leaves 29, which gives 400; a limit of 10 is below the need, so
  // nothing is added and the snapshot is still written whole.
  EXPECT_EQ(write_engine_state(empty, 100, 1000).capacity(), 471u);
  EXPECT_EQ(write_engine_state(empty, 100, 400).capacity(), 400u);
  EXPECT_EQ(write_engine_state(empty, 100, 10).capacity(), 371u);
  // Vector equality ignores capacity: the headroom must not change the bytes.
  EXPECT_EQ(write_engine_state(empty, 100, 1000), encode_engine_state(empty));
}

TEST(EngineStateLayout, PlacementsAreWrittenInAscendingSignedIdOrder) {
  // The three placements share one transform, so both tables keep a single entry and the first
  // placement stays at 232. Compared as unsigned numbers the ids would come out as 7, the minimum,
  // -5.
  ModelGeometry m = one_triangle();
  m.instances[-5] = m.instances[7];
  m.instances[std::numeric_limits<std::int64_t>::min()] = m.instances[7];
  const Bytes s = encode_engine_state(m);
  // One basis and one origin for all three; an entry is id, count, one instance.
  EXPECT_EQ(static_cast<std::int64_t>(load_u64le(&s[232])),
            std::numeric_limits<std::int64_t>::min());
  // An entry with one instance takes 8 + 4 + 12 = 24 bytes.
  EXPECT_EQ(static_cast<std::int64_t>(load_u64le(&s[232 + 24])), -5);
  EXPECT_EQ(static_cast<std::int64_t>(load_u64le(&s[232 + 48])), 7);
}

TEST(EngineStateLayout, EachDistinctBasisAndOriginIsStoredOnce) {
  ModelGeometry m = one_triangle();
  // Shares its origin with element 7's transform but not its basis, so it adds to the basis table
  // and leaves the origin table as it is.
  const Transform turned{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 6, 7}};
  Transform negative_zero = Transform::identity();
  negative_zero.origin = {-0.0, 0, 0};  // equal to zero, but other bits: kept apart
  m.instances[8] = {MeshInstance{0, turned}, MeshInstance{0, Transform::identity()},
                    MeshInstance{0, negative_zero}};
  m.instances[9] = {MeshInstance{0, turned}};
  const Bytes s = encode_engine_state(m);
  EXPECT_EQ(load_u32le(&s[124]), 2u);  // identity, turned
  // With two bases of 72 bytes the origin count sits at 272, and with three origins of 24 bytes
  // the placement count sits at 348.
  const std::size_t origins_at = 128 + 2 * 72;
  EXPECT_EQ(load_u32le(&s[origins_at]), 3u);  // (5, 6, 7), zero, negative zero
  const std::size_t entries_at = origins_at + 4 + 3 * 24;
  EXPECT_EQ(load_u32le(&s[entries_at]), 3u);
  // Element 8, after 7's entry: turned (basis 1, origin 0), identity (0, 1),
  // negative zero (0, 2); each instance is mesh, basis, origin.
  const std::size_t eight = entries_at + 4 + 24;
  EXPECT_EQ(load_u32le(&s[eight + 8]), 3u);
  // Element 7 comes first and claims basis 0 and origin 0. Element 8's turned transform then adds
  // basis 1 and reuses origin 0, identity reuses basis 0 and adds origin 1, and negative zero adds
  // origin 2. Element 9 repeats a known pair and adds nothing.
  const std::pair<std::uint32_t, std::uint32_t> expected[] = {{1, 0}, {0, 1}, {0, 2}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(load_u32le(&s[eight + 16 + 12 * i]), expected[i].first) << i;
    EXPECT_EQ(load_u32le(&s[eight + 20 + 12 * i]), expected[i].second) << i;
  }
  auto back = read_engine_state(s);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  // Bytes are compared here because -0.0 == 0.0: comparing the models would not notice a lost
  // sign.
  EXPECT_EQ(encode_engine_state(*back), s);
  EXPECT_TRUE(std::signbit(back->instances.at(8)[2].transform.origin[0]));
}

struct RefusalCase {
  const char* behaviour;
  Bytes input;
  std::string message;
};

// Builds the start of a snapshot by hand, including versions the writer never produces. The
// version goes out lowest byte first whatever the host's byte order; `rest` follows as it stands.
Bytes header(std::uint32_t version, std::initializer_list<std::uint8_t> rest) {
  Bytes out{'R', 'V', 'T', 'S'};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  for (const std::uint8_t b : rest) out.push_back(b);
  return out;
}

TEST(EngineStateReader, RefusesWhatIsNotASnapshot) {
  // One mesh of version 2 needs at least 16 bytes, its four counts, and 15 follow, so the mesh
  // count itself is refused. In version 1 the smallest mesh is three counts: 12 of the 15 zero
  // bytes read as an empty mesh, and the 3 left are too few for the placement count.
  Bytes one_mesh_v2 = header(2, {1, 0, 0, 0});
  one_mesh_v2.resize(one_mesh_v2.size() + 15);
  Bytes one_mesh_v1 = header(1, {1, 0, 0, 0});
  one_mesh_v1.resize(one_mesh_v1.size() + 15);
  const RefusalCase cases[] = {
      {"three bytes", {'R', 'V', 'T'}, "state truncated"},
      {"other magic", {'R', 'V', 'T', 'X', 2, 0, 0, 0}, "not an engine state (RVTS)"},
      {"magic and three bytes", {'R', 'V', 'T', 'S', 2, 0, 0}, "state truncated"},
      {"version 0", header(0, {}), "unsupported engine state version"},
      {"version 4", header(4, {}), "unsupported engine state version"},
      {"no mesh count", header(2, {}), "state truncated"},
      {"a mesh count the bytes cannot hold (v2)", one_mesh_v2,
       "state count exceeds available bytes"},
      // Version 1 records are 12 bytes at least: the count passes, the placement count is missing.
      {"the same count in version 1", one_mesh_v1, "state truncated"},
      {"huge mesh count", header(2, {0xFF, 0xFF, 0xFF, 0xFF}),
       "state count exceeds available bytes"},
      {"a basis count the bytes cannot hold", header(3, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}),
       "state count exceeds available bytes"},
      {"an origin count the bytes cannot hold",
       header(3, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}),
       "state count exceeds available bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.input), c.message) << c.behaviour;
}

// The older form of `m`'s snapshot, with every placement's twelve numbers
// in place of the tables (version 2; version 1 also without the face count).
Bytes older_form(const ModelGeometry& m, std::uint32_t version) {
  // The mesh part is the same in versions 2 and 3, so it is copied from a current snapshot, as are
  // L and the body at the end; the placements between them are written anew.
  const Bytes s = encode_engine_state(m);
  // Magic, version and mesh count come before the first mesh.
  std::size_t meshes_end = 12;
  for (const auto& mesh : m.meshes) {
    meshes_end +=
        16 + 8 * mesh.positions.size() + 4 * mesh.indices.size() + 12 * mesh.material_runs.size();
    for (const auto& face : mesh.analytic_faces) meshes_end += 12 + 8 * face.boundary_edges.size();
  }
  Bytes out(s.begin(), s.begin() + static_cast<long>(meshes_end));
  // Writes the low `bytes` bytes of the value, lowest first, so one helper serves the 32-bit
  // counts, the ids and the bits of the doubles.
  auto append = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // In the older forms the placement count follows the meshes directly, with no tables between.
  append(m.instances.size(), 4);
  for (const auto& [id, list] : m.instances) {
    append(static_cast<std::uint64_t>(id), 8);
    append(list.size(), 4);
    for (const auto& instance : list) {
      append(instance.mesh_index, 4);
      for (const double v : instance.transform.to_array())
        append(std::bit_cast<std::uint64_t>(v), 8);
    }
  }
  const std::size_t body = body_of(m).size();
  // The last body + 4 bytes are L and the body it measures.
  out.insert(out.end(), s.end() - static_cast<long>(body + 4), s.end());
  // The copied header still says 3; without this the reader would look for tables where the
  // placements are.
  put_u32(out, 4, version);
  if (version == 1) {
    // Version 1 has no place for faces, so a model with faces could not come back equal from it.
    EXPECT_TRUE(std::all_of(m.meshes.begin(), m.meshes.end(),
                            [](const GeometryMesh& mesh) { return mesh.analytic_faces.empty(); }));
    // Without the face count that follows each mesh's runs: one mesh here.
    out.erase(out.begin() + static_cast<long>(meshes_end) - 4,
              out.begin() + static_cast<long>(meshes_end));
  }
  return out;
}

TEST(EngineStateReader, ReadsTheOlderFormsWithTwelveNumbersAPlacement) {
  ModelGeometry m = one_triangle();
  m.instances[8] = {MeshInstance{0, Transform{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}}}};
  for (const std::uint32_t version : {1u, 2u}) {
    const Bytes older = older_form(m, version);
    // Two distinct placements: their tables (and the two counts) outweigh 2 × 88 numbers' bytes.
    EXPECT_EQ(older.size() + (version == 1 ? 28 : 24), encode_engine_state(m).size()) << version;
    auto back = read_engine_state(older);
    ASSERT_TRUE(back.has_value()) << version << ": " << back.error().text();
    EXPECT_EQ(*back, m) << version;
  }
}

TEST(EngineStateReader, ChecksPlacementTableIndices) {
  struct Case {
    const char* behaviour;
    // Byte offset of the 32-bit field to overwrite.
    std::size_t at;
    std::uint32_t value;
    std::string message;
  };
  // one_triangle: the basis index at 248, the origin index at 252.
  const Case cases[] = {
      {"basis past the table", 248, 1, "placement transform index out of range"},
      {"origin past the table", 252, 1, "placement transform index out of range"},
      {"origin far past the table", 252, 0xFFFFFFFF, "placement transform index out of range"},
      {"instance count the bytes cannot hold", 240, 0x10000, "state count exceeds available bytes"},
  };
  for (const auto& c : cases) {
    // A fresh snapshot for each case, so that one damage does not hide behind another. Both tables
    // have one entry, so 1 is the first index past them; the count 0x10000 would need 65536 · 12
    // bytes.
    Bytes s = encode_engine_state(one_triangle());
    put_u32(s, c.at, c.value);
    EXPECT_EQ(read_error(s), c.message) << c.behaviour;
  }
}

struct FaceCase {
  const char* behaviour;
  // A face is given as its boundary edges, then its first vertex and the vertex just past its
  // last.
  std::vector<AnalyticFace> faces;
  std::string message;
};

TEST(EngineStateReader, ChecksAnalyticFaceRangesAndEdges) {
  const std::string range = "invalid analytic face vertex range";
  const std::string edge = "invalid analytic face boundary edge";
  using E = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // Ranges are half-open, not empty, within the vertices and without overlap: after 0 to 4 the
  // next may start at 4 but not at 3. Within a face from `start` to `end` an edge (a, b) needs
  // start <= a < b < end, and the edges must rise strictly. So in 0 to 4 the edge (1, 4) fails on
  // its second end, and in 4 to 8 the edge (0, 5) on its first.
  const FaceCase cases[] = {
      {"empty range", {{{}, 3, 3}}, range},
      {"end at the vertex count", {{{}, 0, 9}}, "ok"},
      {"end past the vertex count", {{{}, 0, 10}}, range},
      {"adjacent faces", {{{}, 0, 4}, {{}, 4, 8}}, "ok"},
      {"overlapping faces", {{{}, 0, 4}, {{}, 3, 8}}, range},
      {"ascending edges", {{E{{1, 2}, {1, 3}, {2, 3}}, 0, 4}}, "ok"},
      {"descending edges", {{E{{1, 3}, {1, 2}}, 0, 4}}, edge},
      {"repeated edge", {{E{{1, 2}, {1, 2}}, 0, 4}}, edge},
      {"edge to itself", {{E{{2, 2}}, 0, 4}}, edge},
      {"edge to the face end", {{E{{1, 4}}, 0, 4}}, edge},
      {"edge before the face", {{E{{0, 5}}, 4, 8}}, edge},
  };
  for (const auto& c : cases) {
    ModelGeometry m = one_triangle();
    // 27 numbers are nine vertices. The normals must grow along, because the writer aborts when
    // the two lists differ in length.
    m.meshes[0].positions.resize(27);  // nine vertices
    m.meshes[0].normals.resize(27);
    m.meshes[0].analytic_faces = c.faces;
    // The writer stores the faces as they are, so the refusal comes from the reader.
    EXPECT_EQ(read_error(encode_engine_state(m)), c.message) << c.behaviour;
  }
}

TEST(EngineStateReader, RangeChecksIndicesRunsAndMeshIndices) {
  struct Case {
    const char* behaviour;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*damage)(ModelGeometry&);
    std::string message;
  };
  // The mesh has three vertices, so index 3 is the first one out of range. A run may start at 3,
  // the vertex count itself, but not at 4, and a later run may not start before an earlier one.
  const Case cases[] = {
      {"vertex index at the vertex count",
       [](ModelGeometry& m) { m.meshes[0].indices.edit()[2] = 3; }, "vertex index out of range"},
      {"vertex index far past",
       [](ModelGeometry& m) { m.meshes[0].indices.edit()[0] = 0xFFFFFFFF; },
       "vertex index out of range"},
      {"run starting past the vertices",
       [](ModelGeometry& m) { m.meshes[0].material_runs[0].first_vertex = 4; },
       "material run out of range"},
      {"run starting at the vertex count",
       [](ModelGeometry& m) {
         m.meshes[0].material_runs.push_back({3, 5});
       },
       "ok"},
      {"runs out of order",
       [](ModelGeometry& m) {
         m.meshes[0].material_runs = {{2, 1}, {1, 2}};
       },
       "material run out of range"},
      {"mesh index past the mesh list", [](ModelGeometry& m) { m.instances[7][0].mesh_index = 1; },
       "mesh instance index out of range"},
  };
  for (const auto& c : cases) {
    ModelGeometry m = one_triangle();
    c.damage(m);
    EXPECT_EQ(read_error(encode_engine_state(m)), c.message) << c.behaviour;
  }
}

TEST(EngineStateReader, ARepeatedElementIdKeepsTheLaterList) {
  ModelGeometry m = one_triangle();
  m.instances[8] = {MeshInstance{0, Transform::identity()}, MeshInstance{0, Transform::identity()}};
  Bytes s = encode_engine_state(m);
  // One basis (the identity's), two origins: the second entry's id, at
  // 252 + 4 + 24, becomes the first's.
  ASSERT_EQ(load_u32le(&s[200]), 2u);
  store_u64le(&s[280], 7);
  auto back = read_engine_state(s);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  // The later list replaces the earlier one and is not appended to it: id 7 ends up with the two
  // identity instances.
  ASSERT_EQ(back->instances.size(), 1u);
  EXPECT_EQ(back->instances.at(7), m.instances.at(8));
}

TEST(EngineStateReader, IgnoresBytesAfterTheSnapshot) {
  const ModelGeometry m = one_triangle();
  Bytes s = encode_engine_state(m);
  // The last two of these bytes look like a beginning, 0xB8 of a body and 0x52 (the letter R) of a
  // snapshot, and must still be ignored.
  for (const int b : {0xFF, 0x00, 0xB8, 0x52}) s.push_back(static_cast<std::uint8_t>(b));
  auto back = read_engine_state(s);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, m);
}

TEST(EngineStateReader, AnUndecodableBodyGivesTheDecodeErrorText) {
  Bytes s = encode_engine_state(ModelGeometry{});
  // In the empty model the body starts at 28. The byte there was 0xB8, the head of the map the
  // decoder expects.
  s[28] = 0x80;  // the body becomes an empty array
  EXPECT_EQ(read_error(s), "Semantic(None, \"invalid type: sequence, expected map\")");
  Bytes cut = encode_engine_state(ModelGeometry{});
  // L sits at 24 in the empty model, and 343 bytes follow it.
  put_u32(cut, 24, 1000);  // L past the end
  EXPECT_EQ(read_error(cut), "state truncated");
}

TEST(EngineStateWriter, BrokenInvariantsAbort) {
  ModelGeometry m = one_triangle();
  m.meshes[0].normals.pop_back();
  // EXPECT_DEATH runs the statement in a child process and looks for the text in what it prints to
  // standard error, so the abort does not end the test program.
  EXPECT_DEATH((void)encode_engine_state(m), "normals");
  // The count is checked directly, because a real list of 2^32 entries would be needed to reach it
  // through the writer. The next line takes the largest count that still fits.
  EXPECT_DEATH((void)engine_state_count(std::size_t{1} << 32), "32-bit count");
  EXPECT_EQ(engine_state_count(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(EngineStateRoundTrip, SeededModelsComeBackEqual) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    // The moduli share no factor, so the empty cases turn up alone and together: seed 5 asks for
    // no meshes, seed 7 for no triangles, seed 13 for no elements, and seed 35 for neither meshes
    // nor triangles.
    sample::SampleGenerator generator(
        seed, {.meshes = seed % 5, .triangles_per_mesh = seed % 7, .elements = seed % 13});
    const ModelGeometry m = generator.model();
    const Bytes s = encode_engine_state(m);
    auto back = read_engine_state(s);
    ASSERT_TRUE(back.has_value()) << seed << ": " << back.error().text();
    EXPECT_EQ(*back, m) << seed;
  }
}

TEST(EngineStateRoundTrip, AnyFloatBitsComeBackBitForBit) {
  for (std::uint64_t seed = 100; seed < 120; ++seed) {
    sample::SampleGenerator generator(
        seed, {.meshes = 3, .triangles_per_mesh = 4, .elements = 8, .any_float_bits = true});
    const Bytes s = encode_engine_state(generator.model());
    auto back = read_engine_state(s);
    ASSERT_TRUE(back.has_value()) << seed << ": " << back.error().text();
    // Arbitrary bits include NaNs, which do not equal themselves, so the second snapshot is
    // compared with the first instead of the models.
    EXPECT_EQ(encode_engine_state(*back), s) << seed;
  }
}

TEST(EngineStateRoundTrip, NotStoredMembersComeBackEmpty) {
  ModelGeometry m = one_triangle();
  // Fills the members the snapshot does not store; none of them may come back, and the stored mesh
  // must be unaffected.
  m.demolished.meshes.push_back(m.meshes[0]);
  m.demolished.categories[3] = -2000011;
  m.diagnostics.faces_attempted = 9;
  m.diagnostics.failures["no loops"] = 2;
  m.left_out[4] = LeftOutReason::Family;
  auto back = read_engine_state(encode_engine_state(m));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->demolished, DemolishedGeometry{});
  EXPECT_EQ(back->diagnostics, GraphicsDiagnostics{});
  EXPECT_TRUE(back->left_out.empty());
  EXPECT_EQ(back->meshes, m.meshes);
}

// A damaged snapshot is refused or read as a model that itself round-trips;
// never a crash or a read outside the input (the sanitizers watch this).
void expect_refused_or_consistent(const Bytes& damaged) {
  auto back = read_engine_state(damaged);
  // A refusal is one of the two accepted outcomes.
  if (!back) return;
  // The result need not equal `damaged`: a changed byte may leave a table entry unused or a number
  // in a longer form, and writing puts both in order. From then on the bytes must stay the same.
  // Bytes are compared because the damage may have made a NaN.
  const Bytes again = encode_engine_state(*back);
  auto twice = read_engine_state(again);
  ASSERT_TRUE(twice.has_value()) << twice.error().text();
  EXPECT_EQ(encode_engine_state(*twice), again);
}

// One triangle with a face, one placement, and one entry of every record kind.
ModelGeometry small_model() {
  // A record kind without an entry here reaches the prefix and damage tests merely as an empty
  // container. The model is kept small because the damage test reads the snapshot many times for
  // each of its bytes.
  ModelGeometry m = one_triangle();
  m.meshes[0].analytic_faces = {{{{0, 1}, {1, 2}}, 0, 3}};
  ElementInfo info;
  info.level = 5;
  info.pinned = true;
  info.refs = {{"m_hostId", 9}};
  info.params = {{3, ParamValue{ParamValue::Double{0.5}}}};
  // One end without neighbors and one with a single neighbor, so both forms of the list are
  // written.
  info.set_wall_end_neighbors({{}, {8}});
  m.infos[7] = info;
  m.materials[1000] = {1, 2, 3, 255};
  m.level_elevation[5] = 10.0;
  m.class_tags[7] = 300;
  m.param_defs[3] = {"Mark", -1, "", "", "", false, true};
  m.param_bindings = {{3, -2000011, true}};
  m.phases = {{20, "New"}};
  m.compound_types[11] = {
      std::nullopt, 0, 1, {{0.5, 1, 1000, true}}, std::pair<std::uint64_t, std::uint64_t>{0, 1},
      false};
  m.type_params[11] = {{3, TypeParamRaw{false, "a", std::nullopt, 1.5, 2}}};
  m.movable[7] = {1, 2, 3, 0.5};
  return m;
}

TEST(EngineStatePrefix, EveryTruncatedPrefixIsRefused) {
  const Bytes s = encode_engine_state(small_model());
  // The whole length is left out, since that one must read. Any shorter prefix ends inside a
  // count, a list or the L bytes of the body, which the reader measures against what is left.
  for (std::size_t n = 0; n < s.size(); ++n) {
    // The prefix gets a buffer of its own, so a read past its end leaves the allocation and does
    // not land in the rest of the snapshot.
    const Bytes prefix(s.begin(), s.begin() + n);
    auto back = read_engine_state(prefix);
    EXPECT_FALSE(back.has_value()) << n;
  }
}

// Every position, each with the changes that matter there: zero, all ones
// and every single bit flipped; in the fixed-width part also one more and
// one less, in the body every CBOR major type with a short, a
// one-byte and an indefinite argument, the reserved arguments, the simple
// values, the float widths and the break.
// Four slices of the positions, so that the test program's shards share the work.
class EngineStateDamage : public testing::TestWithParam<int> {};

TEST_P(EngineStateDamage, EverySingleByteChangeIsRefusedOrConsistent) {
  const Bytes s = encode_engine_state(small_model());
  const std::size_t body_start = s.size() - body_of(small_model()).size();
  // Rounded up, so that four slices reach the end: 1001 bytes give slices of 251, and the last
  // runs from 753 and is cut at 1001 by the min below.
  const std::size_t slice = (s.size() + 3) / 4;
  const std::size_t from = slice * static_cast<std::size_t>(GetParam());
  const std::size_t to = std::min(s.size(), from + slice);
  // Replacement bytes for the body. The upper three bits of a CBOR head are the major type and the
  // lower five its argument: major 5 with 24 gives 0xB8, a map with a one-byte count, and with 31
  // gives 0xBF, a map of indefinite length. Major 7 with 31 is the break, 0xFF.
  std::vector<std::uint8_t> heads;
  for (unsigned major = 0; major < 8; ++major)
    for (unsigned info : {0u, 24u, 31u})
      heads.push_back(static_cast<std::uint8_t>(major << 5 | info));
  // 0x1C has a reserved argument, 0xF5 to 0xF7 are true, null and undefined, 0xF8 takes a simple
  // value from the next byte, and 0xF9 to 0xFB are the three float widths.
  for (unsigned v : {0x1Cu, 0xF5u, 0xF6u, 0xF7u, 0xF8u, 0xF9u, 0xFAu, 0xFBu})
    heads.push_back(static_cast<std::uint8_t>(v));
  Bytes damaged = s;
  for (std::size_t at = from; at < to; ++at) {
    std::vector<std::uint8_t> values{0x00, 0xFF};
    for (int bit = 0; bit < 8; ++bit)
      values.push_back(static_cast<std::uint8_t>(s[at] ^ (1u << bit)));
    if (at < body_start) {
      // The casts wrap, so 0xFF becomes 0 and 0 becomes 0xFF. For a count or an index this is the
      // nearest wrong value.
      values.push_back(static_cast<std::uint8_t>(s[at] + 1));
      values.push_back(static_cast<std::uint8_t>(s[at] - 1));
    } else {
      values.insert(values.end(), heads.begin(), heads.end());
    }
    for (const std::uint8_t value : values) {
      // The lists overlap with the original byte in places, and writing it again would be no
      // damage.
      if (value == s[at]) continue;
      damaged[at] = value;
      expect_refused_or_consistent(damaged);
    }
    // Put back before moving on, so that one byte at a time differs from the real snapshot.
    damaged[at] = s[at];
  }
}

// The range gives 0 to 3 and must match the four slices the test divides the positions into; with
// fewer the end of the snapshot would go untested.
INSTANTIATE_TEST_SUITE_P(Slices, EngineStateDamage, testing::Range(0, 4));

}  // namespace
}  // namespace quelmar
