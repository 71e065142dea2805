/*
 * Turns a model's geometry into one byte snapshot and back: a header, the meshes, the placements
 * by element id, then the encoded body of the remaining facts. Writing works out each part's size
 * first and sizes the buffer once, so that the meshes can be filled in by parallel tasks; the size
 * formulas and the write calls must therefore agree byte for byte. Reading walks the same order
 * through one bounds-checked cursor and refuses ranges and indices that don't fit the meshes or
 * tables read before them. Two older placement layouts can still be read, so a layout change
 * touches the sizes, the writer and a version branch of the reader together.
 */
#include "quelmar/grep_mesh/engine_state.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/grep_mesh/engine_state_count.hpp"
#include "quelmar/grep_mesh/geometry_body.hpp"

namespace quelmar {

// Values are copied and bit-cast at these widths below, and the byte counts 4 and 8 are written
// out as plain numbers.
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

namespace {

// Compared before the version is looked at, so foreign bytes are refused as no engine state rather
// than as an unknown version.
constexpr std::uint8_t kMagic[4] = {'R', 'V', 'T', 'S'};
// Meshes written by one task of the pool: most are a few hundred bytes.
constexpr std::size_t kMeshesPerTask = 256;

// The format holds counts and table positions in 32 bits; each size written below is narrowed here
// rather than by a bare cast.
std::uint32_t count32(std::size_t count) { return engine_state_count(count); }

// Must mirror write_mesh field by field, as the mesh's place in the buffer comes from it. The 16
// bytes are four counts: positions, indices, runs and faces. With 9 position values, 9 normal
// values, 3 indices and one run, a mesh takes 16 + 36 + 36 + 12 + 12 = 112 bytes; a face with two
// boundary edges adds 12 + 16 = 28.
std::size_t mesh_record_bytes(const GeometryMesh& mesh) {
  std::size_t bytes = 16 + 4 * mesh.positions.size() + 4 * mesh.normals.size() +
                      4 * mesh.indices.size() + 12 * mesh.material_runs.size();
  for (const auto& face : mesh.analytic_faces) bytes += 12 + 8 * face.boundary_edges.size();
  return bytes;
}

// Writes into the output sized once to the exact snapshot size.
class Output {
 public:
  explicit Output(std::vector<std::uint8_t>& out)
      : at_(out.data()), end_(out.data() + out.size()) {}
  // The bytes [begin, end) of a larger output, written by one thread.
  Output(std::uint8_t* begin, std::uint8_t* end) : at_(begin), end_(end) {}

  // The fixed-width writers store little-endian whatever the machine, each claiming its bytes
  // before it stores.
  void u32(std::uint32_t v) { store_u32le(claim(4), v); }
  void i64(std::int64_t v) { store_u64le(claim(8), static_cast<std::uint64_t>(v)); }
  void u64(std::uint64_t v) { store_u64le(claim(8), v); }
  // Raw little-endian copy of an array of 32-bit values.
  template <class T>
  void array32(const std::vector<T>& values) {
    static_assert(sizeof(T) == 4);
    // On a little-endian machine the array already lies in memory as the format wants it, so one
    // copy does; elsewhere each value is stored on its own.
    if constexpr (std::endian::native == std::endian::little) {
      raw({reinterpret_cast<const std::uint8_t*>(values.data()), 4 * values.size()});
    } else {
      for (const T v : values) u32(std::bit_cast<std::uint32_t>(v));
    }
  }
  void raw(std::span<const std::uint8_t> bytes) {
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(claim(bytes.size()), bytes.data(), bytes.size());
  }
  // claim() catches writing too much; this catches writing too little, which would leave zero
  // bytes in the middle of the snapshot.
  bool full() const { return at_ == end_; }

 private:
  // Compares with the room left before moving the pointer, since forming a pointer past the end of
  // the buffer is already undefined.
  std::uint8_t* claim(std::size_t n) {
    QUELMAR_CHECK(n <= static_cast<std::size_t>(end_ - at_),
                  "engine state size computed before writing");
    std::uint8_t* p = at_;
    at_ += n;
    return p;
  }

  // Bare pointers into the caller's buffer, which must not be reallocated while an Output over it
  // is in use.
  std::uint8_t* at_;
  std::uint8_t* end_;
};

void write_mesh(Output& out, const GeometryMesh& mesh) {
  // The normal count is not stored; a mesh with another count would read back shifted.
  QUELMAR_CHECK(mesh.normals.size() == mesh.positions.size(),
                "mesh normals are not as many as its positions");
  // The counts come before the arrays, in the order read_mesh takes them. They count 4-byte
  // values, not vertices.
  out.u32(count32(mesh.positions.size()));
  out.u32(count32(mesh.indices.size()));
  out.u32(count32(mesh.material_runs.size()));
  out.array32(mesh.positions);
  out.array32(mesh.normals.items());
  out.array32(mesh.indices.items());
  for (const auto& run : mesh.material_runs) {
    out.u32(run.first_vertex);
    out.i64(run.material_id);
  }
  out.u32(count32(mesh.analytic_faces.size()));
  for (const auto& face : mesh.analytic_faces) {
    out.u32(face.vertex_start);
    out.u32(face.vertex_end);
    out.u32(count32(face.boundary_edges.size()));
    for (const auto& [a, b] : face.boundary_edges) {
      out.u32(a);
      out.u32(b);
    }
  }
}

// The placements' transforms split into bases and origins, each distinct one
// kept once (by its bits, so that every float comes back as it was): copies
// and rotated instances share a basis, stacked ones an origin.
class TransformTables {
 public:
  explicit TransformTables(const InstanceMap& instances) {
    // An element with an empty list counts here too: it gets an entry of its own, though it adds
    // nothing to refs_.
    entries_ = instances.size();
    for (const auto& [id, list] : instances) {
      for (const auto& instance : list) {
        const auto numbers = instance.transform.to_array();
        Basis basis;
        Origin origin;
        // The first nine numbers are the basis and the last three the origin;
        // read_placement_tables puts them back in the same places. Keys of bits rather than
        // doubles keep 0.0 and -0.0 apart and let a NaN match its own copy, which comparing as
        // doubles would not.
        for (std::size_t i = 0; i < 9; ++i) basis[i] = std::bit_cast<std::uint64_t>(numbers[i]);
        for (std::size_t i = 0; i < 3; ++i)
          origin[i] = std::bit_cast<std::uint64_t>(numbers[9 + i]);
        // Three instances with transforms (B, O), (B, P) and (C, O) get the pairs (0, 0), (0, 1)
        // and (1, 0), over two bases and two origins. In one element they take 8 + 144 + 48 + 12 +
        // 36 = 248 bytes with the tables, where twelve numbers each would take 12 + 300.
        refs_.push_back(
            {position(bases_, basis_list_, basis), position(origins_, origin_list_, origin)});
      }
    }
  }

  // The tables' bytes and the placement entries' with them.
  std::size_t bytes() const {
    // The 8 are the two tables' counts. An entry's 12 bytes are its id and instance count, an
    // instance's 12 its mesh index and two positions. The number of entries is not included:
    // write_engine_state adds it.
    return 8 + 72 * basis_list_.size() + 24 * origin_list_.size() + 12 * entries_ +
           12 * refs_.size();
  }

  void write(Output& out) const {
    out.u32(count32(basis_list_.size()));
    for (const auto& basis : basis_list_)
      for (const std::uint64_t bits : basis) out.u64(bits);
    out.u32(count32(origin_list_.size()));
    for (const auto& origin : origin_list_)
      for (const std::uint64_t bits : origin) out.u64(bits);
  }

  // The basis and origin positions of each instance, in the map's order.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& refs() const { return refs_; }

 private:
  using Basis = std::array<std::uint64_t, 9>;
  using Origin = std::array<std::uint64_t, 3>;
  // Picks only the bucket: the map still compares whole keys, so a collision costs time and never
  // merges two transforms. Multiplying carries a difference only towards the higher bits, hence
  // the final shift that folds high bits back down.
  struct Hash {
    template <std::size_t N>
    std::size_t operator()(const std::array<std::uint64_t, N>& bits) const {
      std::uint64_t h = 0x9E3779B97F4A7C15ull;
      for (const std::uint64_t b : bits) h = (h ^ b) * 0xFF51AFD7ED558CCDull;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  template <class Key>
  static std::uint32_t position(std::unordered_map<Key, std::uint32_t, Hash>& positions,
                                std::vector<Key>& list, const Key& key) {
    // The list's size before the insertion is the position a new key will have; for a key already
    // there it is ignored. Appending only when the key was added keeps list[position] equal to the
    // key.
    const auto [it, added] = positions.try_emplace(key, count32(list.size()));
    if (added) list.push_back(key);
    return it->second;
  }

  // The maps serve only the lookup while building. What is written comes from the lists, in order
  // of first appearance, so the bytes don't depend on hash order.
  std::unordered_map<Basis, std::uint32_t, Hash> bases_;
  std::unordered_map<Origin, std::uint32_t, Hash> origins_;
  std::vector<Basis> basis_list_;
  std::vector<Origin> origin_list_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> refs_;
  std::size_t entries_ = 0;
};

// A cursor over the snapshot whose every read checks the bytes left first.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Cannot wrap below zero: offset_ moves only in take(), and only after the length was checked
  // against this.
  std::size_t remaining() const { return bytes_.size() - offset_; }

  // The one place where the cursor moves; on failure it stays put. The result is a view into the
  // snapshot, not a copy. The length is 64 bits wide so that callers can multiply a 32-bit count
  // without overflow, and after both checks the narrowing loses nothing.
  RvtResult<std::span<const std::uint8_t>> take(std::uint64_t n) {
    if (n > std::numeric_limits<std::size_t>::max() - offset_)
      return fail(RvtError::malformed("state length overflow"));
    if (n > remaining()) return fail(RvtError::malformed("state truncated"));
    const auto out = bytes_.subspan(offset_, static_cast<std::size_t>(n));
    offset_ += static_cast<std::size_t>(n);
    return out;
  }
  RvtResult<std::uint32_t> u32() {
    auto b = take(4);
    if (!b) return fail(b.error());
    return load_u32le(b->data());
  }
  RvtResult<std::int64_t> i64() {
    auto b = take(8);
    if (!b) return fail(b.error());
    return static_cast<std::int64_t>(load_u64le(b->data()));
  }
  // A count that must fit the bytes left at `min_element_bytes` per element.
  RvtResult<std::uint32_t> count(std::size_t min_element_bytes) {
    auto n = u32();
    if (!n) return n;
    // Refuses an impossible count before anyone reserves memory for it: with 10 bytes left and 4
    // per element, 2 passes and 3 fails. Dividing avoids the overflow a product could have. This
    // is only a lower bound, so the elements' own reads are still checked.
    if (*n > remaining() / min_element_bytes)
      return fail(RvtError::malformed("state count exceeds available bytes"));
    return n;
  }
  template <class T>
  RvtResult<void> array32(std::uint32_t n, std::vector<T>& out) {
    static_assert(sizeof(T) == 4);
    // Widened before multiplying: in 32 bits, 4 times 2^30 would come out as 0. The vector is
    // resized only once the bytes are known to be there.
    auto b = take(std::uint64_t{4} * n);
    if (!b) return fail(b.error());
    out.resize(n);
    if constexpr (std::endian::native == std::endian::little) {
      if (n != 0) std::memcpy(out.data(), b->data(), b->size());
    } else {
      for (std::uint32_t i = 0; i < n; ++i)
        out[i] = std::bit_cast<T>(load_u32le(b->data() + 4 * i));
    }
    return {};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

RvtResult<void> read_faces(Input& in, GeometryMesh& mesh) {
  // The least a face takes: start, end and edge count, 4 bytes each.
  auto faces = in.count(12);
  if (!faces) return fail(faces.error());
  mesh.analytic_faces.reserve(*faces);
  const std::uint32_t vertices = mesh.vertex_count();
  std::uint32_t previous_end = 0;
  for (std::uint32_t f = 0; f < *faces; ++f) {
    AnalyticFace face;
    auto start = in.u32();
    if (!start) return fail(start.error());
    auto end = in.u32();
    if (!end) return fail(end.error());
    // Faces ascend without overlapping and none is empty, though gaps between them are allowed.
    // With 12 vertices, [0, 4) then [4, 9) passes, and [8, 12) after them fails because 8 is below
    // 9.
    if (*end > vertices || *start < previous_end || *start >= *end)
      return fail(RvtError::malformed("invalid analytic face vertex range"));
    face.vertex_start = *start;
    face.vertex_end = *end;
    previous_end = *end;
    auto edges = in.count(8);
    if (!edges) return fail(edges.error());
    face.boundary_edges.reserve(*edges);
    for (std::uint32_t e = 0; e < *edges; ++e) {
      auto a = in.u32();
      if (!a) return fail(a.error());
      auto b = in.u32();
      if (!b) return fail(b.error());
      const std::pair<std::uint32_t, std::uint32_t> edge{*a, *b};
      // Edges must ascend strictly as pairs, which also rules out repeats. In a face [4, 9), the
      // edges (4, 5), (4, 7), (5, 6) pass; (7, 5) fails for its order, a second (4, 5) as a
      // repeat, and (8, 9) because 9 lies outside the face.
      const bool ordered = face.boundary_edges.empty() || face.boundary_edges.back() < edge;
      if (*a >= *b || *a < *start || *a >= *end || *b >= *end || !ordered)
        return fail(RvtError::malformed("invalid analytic face boundary edge"));
      face.boundary_edges.push_back(edge);
    }
    mesh.analytic_faces.push_back(std::move(face));
  }
  return {};
}

RvtResult<GeometryMesh> read_mesh(Input& in, std::uint32_t version) {
  GeometryMesh mesh;
  // Each count is checked against the bytes left on its own, not against their sum; arrays that
  // together run past the end are caught when they are taken.
  auto positions = in.count(4);
  if (!positions) return fail(positions.error());
  auto indices = in.count(4);
  if (!indices) return fail(indices.error());
  auto runs = in.count(12);
  if (!runs) return fail(runs.error());
  if (auto ok = in.array32(*positions, mesh.positions); !ok) return fail(ok.error());
  // The normals have no count of their own and take that of the positions, the equality write_mesh
  // checks.
  if (auto ok = in.array32(*positions, mesh.normals.edit()); !ok) return fail(ok.error());
  if (auto ok = in.array32(*indices, mesh.indices.edit()); !ok) return fail(ok.error());
  // Everything that draws or exports a mesh indexes its vertices with these:
  // an index past the vertices would read outside the mesh.
  const std::uint32_t vertices = mesh.vertex_count();
  if (std::any_of(mesh.indices.begin(), mesh.indices.end(),
                  [&](std::uint32_t i) { return i >= vertices; }))
    return fail(RvtError::malformed("vertex index out of range"));
  mesh.material_runs.reserve(*runs);
  std::uint32_t previous_first = 0;
  for (std::uint32_t r = 0; r < *runs; ++r) {
    auto first = in.u32();
    if (!first) return fail(first.error());
    auto material = in.i64();
    if (!material) return fail(material.error());
    // Runs cover [first, next first): a start past the vertices or before
    // the previous one would make a run's length negative.
    if (*first > vertices || *first < previous_first)
      return fail(RvtError::malformed("material run out of range"));
    // Equal starts pass and make an empty run, as does a last start equal to the vertex count:
    // with 6 vertices, 0, 4, 4, 6 is accepted, while 4 followed by 3 is not.
    previous_first = *first;
    mesh.material_runs.push_back({*first, *material});
  }
  // A version 1 mesh ends with its runs. Reading a face count there would consume the first bytes
  // of whatever follows.
  if (version >= 2) {
    if (auto ok = read_faces(in, mesh); !ok) return fail(ok.error());
  }
  return mesh;
}

// Reads a count of items, then per_item doubles for each, into one flat vector: two bases give 18
// numbers from 144 bytes, the second starting at index 9.
RvtResult<std::vector<double>> read_numbers(Input& in, std::size_t per_item) {
  auto count = in.count(8 * per_item);
  if (!count) return fail(count.error());
  auto bytes = in.take(std::uint64_t{8} * per_item * *count);
  if (!bytes) return fail(bytes.error());
  std::vector<double> numbers(per_item * *count);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    numbers[i] = std::bit_cast<double>(load_u64le(bytes->data() + 8 * i));
  return numbers;
}

// Placements by distinct basis and origin (version 3).
RvtResult<void> read_placement_tables(Input& in, std::size_t mesh_count, InstanceMap& instances) {
  auto bases = read_numbers(in, 9);
  if (!bases) return fail(bases.error());
  auto origins = read_numbers(in, 3);
  if (!origins) return fail(origins.error());
  const std::size_t basis_count = bases->size() / 9;
  const std::size_t origin_count = origins->size() / 3;
  auto entries = in.count(12);
  if (!entries) return fail(entries.error());
  for (std::uint32_t e = 0; e < *entries; ++e) {
    auto id = in.i64();
    if (!id) return fail(id.error());
    auto count = in.count(12);
    if (!count) return fail(count.error());
    auto records = in.take(std::uint64_t{12} * *count);
    if (!records) return fail(records.error());
    // Sized in full at once, which is sound because the count has already been matched by bytes
    // taken from the snapshot.
    std::vector<MeshInstance> list(*count);
    for (std::uint32_t c = 0; c < *count; ++c) {
      const std::uint8_t* record = records->data() + 12 * c;
      MeshInstance& instance = list[c];
      instance.mesh_index = load_u32le(record);
      const std::uint32_t basis = load_u32le(record + 4);
      const std::uint32_t origin = load_u32le(record + 8);
      if (instance.mesh_index >= mesh_count)
        return fail(RvtError::malformed("mesh instance index out of range"));
      // Must come before the copies below, which index the flat tables with these values. An empty
      // table refuses any instance.
      if (basis >= basis_count || origin >= origin_count)
        return fail(RvtError::malformed("placement transform index out of range"));
      std::array<double, 12> numbers;
      // Position 2 in the basis table starts at number 18, position 2 in the origin table at
      // number 6.
      std::copy_n(bases->data() + 9 * basis, 9, numbers.begin());
      std::copy_n(origins->data() + 3 * origin, 3, numbers.begin() + 9);
      instance.transform = Transform::from_array(numbers);
    }
    // The end hint makes ascending ids cheap to insert; ids in another order still land correctly,
    // and a repeated id keeps the later list.
    instances.insert_or_assign(instances.end(), *id, std::move(list));  // written ascending
  }
  return {};
}

// Placements with their twelve numbers each (versions 1 and 2).
RvtResult<void> read_placements(Input& in, std::size_t mesh_count, InstanceMap& instances) {
  auto entries = in.count(12);
  if (!entries) return fail(entries.error());
  for (std::uint32_t e = 0; e < *entries; ++e) {
    auto id = in.i64();
    if (!id) return fail(id.error());
    // An instance is 100 bytes here: a 4-byte mesh index and twelve doubles of 8.
    auto count = in.count(100);
    if (!count) return fail(count.error());
    std::vector<MeshInstance> list;
    list.reserve(*count);
    for (std::uint32_t c = 0; c < *count; ++c) {
      auto record = in.take(100);
      if (!record) return fail(record.error());
      MeshInstance instance;
      instance.mesh_index = load_u32le(record->data());
      if (instance.mesh_index >= mesh_count)
        return fail(RvtError::malformed("mesh instance index out of range"));
      std::array<double, 12> numbers;
      for (std::size_t i = 0; i < 12; ++i)
        numbers[i] = std::bit_cast<double>(load_u64le(record->data() + 4 + 8 * i));
      instance.transform = Transform::from_array(numbers);
      list.push_back(instance);
    }
    // A repeated element id keeps the later list.
    instances.insert_or_assign(instances.end(), *id, std::move(list));  // written ascending
  }
  return {};
}

}  // namespace

std::vector<std::uint8_t> write_engine_state(const ModelGeometry& model, std::size_t headroom,
                                             std::size_t capacity_limit) {
  // The body's pieces and the placements' tables are made side by side, and
  // the pieces go straight into place.
  std::vector<std::vector<std::uint8_t>> body;
  // Optional because the tables have no default constructor and are built inside the task.
  // parallel_invoke returns only when both tasks are done, so the dereference after it finds them
  // made.
  std::optional<TransformTables> tables;
  tbb::parallel_invoke([&] { body = geometry_body_pieces(model); },
                       [&] { tables.emplace(model.instances); });
  const TransformTables& transforms = *tables;
  std::size_t body_size = 0;
  for (const auto& piece : body) body_size += piece.size();
  // Each mesh's place, from the sizes of those before it: the meshes are
  // most of a large project's state (300 MB of a 300 MB file's), and are
  // written side by side, each into its own place.
  std::vector<std::size_t> mesh_at(model.meshes.size() + 1);
  // The header's 12 bytes: magic, version and mesh count. The array has one entry more than there
  // are meshes, its last being where the meshes end and the transform tables begin: records of 112
  // and 140 bytes give 12, 124, 264.
  mesh_at[0] = 12;
  for (std::size_t m = 0; m < model.meshes.size(); ++m)
    mesh_at[m + 1] = mesh_at[m] + mesh_record_bytes(model.meshes[m]);
  // The 8 are the number of placement entries and the body's length.
  const std::size_t need = mesh_at.back() + transforms.bytes() + 8 + body_size;

  std::vector<std::uint8_t> bytes;
  // Headroom is cut to what the limit leaves: a need of 100 with headroom 50 and limit 120 gives
  // 20. The comparison comes first because the unsigned subtraction would wrap for a limit below
  // the need.
  const std::size_t spare = capacity_limit > need ? std::min(headroom, capacity_limit - need) : 0;
  // Reserving before resizing makes one allocation, with the spare left as capacity beyond the
  // snapshot's size. The buffer must not grow after this, as the Outputs below point into it.
  bytes.reserve(need + spare);
  bytes.resize(need);
  Output head(bytes.data(), bytes.data() + mesh_at[0]);
  head.raw(kMagic);
  head.u32(kEngineStateVersion);
  head.u32(count32(model.meshes.size()));
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, model.meshes.size(), kMeshesPerTask),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      // A task's range of meshes is one unbroken stretch of the buffer that no
                      // other task touches, so no locking is needed: meshes 256 to 511 fill
                      // mesh_at[256] up to mesh_at[512].
                      Output place(bytes.data() + mesh_at[r.begin()],
                                   bytes.data() + mesh_at[r.end()]);
                      for (std::size_t m = r.begin(); m != r.end(); ++m)
                        write_mesh(place, model.meshes[m]);
                      QUELMAR_CHECK(place.full(), "engine state size computed before writing");
                    });
  Output out(bytes.data() + mesh_at.back(), bytes.data() + bytes.size());
  transforms.write(out);
  out.u32(count32(model.instances.size()));
  // The pairs carry no ids; they match the instances only because this loop walks the same map in
  // the same order as the TransformTables constructor. The iterator must advance once for each
  // instance.
  auto ref = transforms.refs().begin();
  for (const auto& [id, list] : model.instances) {  // ascending id: InstanceMap is ordered
    out.i64(id);
    out.u32(count32(list.size()));
    for (const auto& instance : list) {
      out.u32(instance.mesh_index);
      out.u32(ref->first);
      out.u32(ref->second);
      ++ref;
    }
  }
  // The pieces are written as one stretch under a single length, so the reader sees no borders
  // between them.
  out.u32(count32(body_size));
  for (const auto& piece : body) out.raw(piece);
  QUELMAR_CHECK(out.full(), "engine state size computed before writing");
  return bytes;
}

// With a limit of 0 no spare capacity is asked for.
std::vector<std::uint8_t> encode_engine_state(const ModelGeometry& model) {
  return write_engine_state(model, 0, 0);
}

RvtResult<ModelGeometry> read_engine_state(std::span<const std::uint8_t> bytes) {
  // The magic and version are read by hand, each after its own length check, so short input fails
  // before it is indexed; the cursor starts behind them.
  if (bytes.size() < 4) return fail(RvtError::malformed("state truncated"));
  if (!std::equal(bytes.begin(), bytes.begin() + 4, std::begin(kMagic)))
    return fail(RvtError::malformed("not an engine state (RVTS)"));
  if (bytes.size() < 8) return fail(RvtError::malformed("state truncated"));
  const std::uint32_t version = load_u32le(bytes.data() + 4);
  if (version < 1 || version > 3)
    return fail(RvtError::malformed("unsupported engine state version"));
  Input in(bytes.subspan(8));

  // The smallest mesh record is its counts alone: four since faces were added in version 2, three
  // before.
  auto mesh_count = in.count(version >= 2 ? 16 : 12);
  if (!mesh_count) return fail(mesh_count.error());
  std::vector<GeometryMesh> meshes;
  meshes.reserve(*mesh_count);
  for (std::uint32_t i = 0; i < *mesh_count; ++i) {
    auto mesh = read_mesh(in, version);
    if (!mesh) return fail(mesh.error());
    meshes.push_back(std::move(*mesh));
  }
  InstanceMap instances;
  // Placements are read after the meshes because each mesh index is checked against the number of
  // meshes read.
  if (auto ok = version >= 3 ? read_placement_tables(in, meshes.size(), instances)
                             : read_placements(in, meshes.size(), instances);
      !ok)
    return fail(ok.error());

  auto body_length = in.u32();
  if (!body_length) return fail(body_length.error());
  auto body = in.take(*body_length);
  if (!body) return fail(body.error());
  auto model = read_geometry_body(*body);
  // A failure inside the body is reported as a malformed state, keeping the inner error's text.
  if (!model) return fail(RvtError::malformed(model.error().display()));
  // The model comes from the body; its meshes and instances are then replaced by those read above.
  model->meshes = std::move(meshes);
  model->instances = std::move(instances);
  // Moved explicitly: the dereferenced result is not a local variable, so a plain return would
  // copy the whole model.
  return std::move(*model);
}

}  // namespace quelmar
