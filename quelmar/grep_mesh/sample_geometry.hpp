/*
 * Fills geometry models from one seeded engine, mixing ordinary values with ones at the edges of
 * their ranges. A model draws its meshes first, then the instances that point into them, then the
 * per-element records, through small helpers that turn engine output into numbers, ids and
 * strings. The helpers all advance the same engine, so the order of draws is part of what a seed
 * means: a draw added, dropped or moved changes the values after it. A second model from one
 * generator goes on where the first stopped.
 */
#pragma once

// Seeded sample geometry models that fill every stored field of
// ModelGeometry, for the snapshot's tests, benchmark and fuzz seeds. The
// same seed gives the same model. Meshes keep the invariants extraction
// keeps (indices below the vertex count, ascending runs, ordered faces), so
// every sample is a model the snapshot must carry bit for bit.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar::sample {

struct SampleSize {
  std::size_t meshes = 4;
  std::size_t triangles_per_mesh = 6;
  // An upper bound: the maps are keyed by drawn ids, and a repeated one, such as the -1 that about
  // one draw in six gives, overwrites its entry.
  std::size_t elements = 12;  // entries of each per-element map
  // Floats from random bit patterns too (NaNs with payloads, subnormals),
  // which compare unequal with ==: compare such models by their bytes.
  bool any_float_bits = false;
};

class SampleGenerator {
 public:
  SampleGenerator(std::uint64_t seed, SampleSize size) : random_(seed), size_(size) {}

  ModelGeometry model() {
    ModelGeometry m;
    for (std::size_t i = 0; i < size_.meshes; ++i) m.meshes.push_back(mesh());
    for (std::size_t e = 0; e < size_.elements; ++e) {
      // One to three instances an element where there are meshes. Without any, the transforms are
      // still drawn but the list is dropped, since no mesh index could be valid.
      std::vector<MeshInstance> list(below(3) + (m.meshes.empty() ? 0 : 1));
      for (auto& instance : list) {
        instance.mesh_index =
            m.meshes.empty() ? 0 : static_cast<std::uint32_t>(below(m.meshes.size()));
        std::array<double, 12> numbers;
        for (auto& v : numbers) v = real();
        instance.transform = Transform::from_array(numbers);
      }
      if (!m.meshes.empty()) m.instances[id()] = std::move(list);
    }
    for (std::size_t i = 0, n = below(size_.elements + 1); i < n; ++i)
      m.unresolved_ids.push_back(id());
    // Must equal the list's length, unlike the counters drawn freely around it.
    m.unresolved_instances = m.unresolved_ids.size();
    m.decode_errors = count();
    for (std::size_t e = 0; e < size_.elements; ++e) {
      // Shared by the class, info, category and tag, so that these four speak of one element; the
      // other maps draw keys of their own, which need not match it.
      const std::int64_t element = id();
      m.materials[id()] = {byte(), byte(), byte(), byte()};
      m.classes[element] = text();
      m.infos[element] = info();
      m.names[id()] = text();
      m.type_family[id()] = id();
      m.param_spec[id()] = text();
      m.param_defs[id()] = ParamDefMeta{text(), id(), text(), text(), text(), flip(), flip()};
      m.param_bindings.push_back({id(), id(), flip()});
      m.phases.emplace_back(id(), text());
      m.compound_types[id()] = compound_type();
      m.element_categories[element] = id();
      std::vector<std::pair<std::int64_t, TypeParamRaw>> params(below(4));
      for (auto& [param, raw] : params) {
        param = id();
        raw.formula = flip();
        if (flip()) raw.text = text();
        if (flip()) raw.elem = id();
        raw.real = real();
        raw.int_value = id();
      }
      m.type_params[id()] = std::move(params);
      m.level_elevation[id()] = real();
      m.host_level_ids.insert(id());
      m.class_tags[element] = static_cast<std::uint16_t>(random_());
      m.types.insert(id());
      m.types_with_graphics.insert(id());
      m.movable[id()] = {real(), real(), real(), real()};
    }
    m.family_editor_elements = count();
    m.hidden_by_default = count();
    m.not_placed = count();
    return m;
  }

  GeometryMesh mesh() {
    GeometryMesh mesh;
    const std::size_t vertices = 3 * size_.triangles_per_mesh;
    // Three floats a vertex: the default 6 triangles give 18 vertices, so 54 positions and 54
    // normals.
    for (std::size_t v = 0; v < 3 * vertices; ++v) {
      mesh.positions.push_back(static_cast<float>(real()));
      // The bits go straight into the float, as narrowing a double would quieten a signalling NaN.
      mesh.normals.push_back(size_.any_float_bits ? std::bit_cast<float>(std::uint32_t(random_()))
                                                  : static_cast<float>(real()));
    }
    for (std::size_t i = 0; i < vertices; ++i)
      mesh.indices.push_back(static_cast<std::uint32_t>(below(vertices)));
    std::uint32_t first = 0;
    for (std::size_t r = 0, n = below(4); r < n; ++r) {
      mesh.material_runs.push_back({first, flip() ? kNoMaterial : id()});
      // Starts never descend and stop at the index count, which equals the vertex count. With 18,
      // a start of 10 and a step of 12 give 18, not 22; a step of 0 leaves an empty run.
      first =
          static_cast<std::uint32_t>(std::min<std::size_t>(vertices, first + below(vertices + 1)));
    }
    // Faces over consecutive vertex ranges, each with a few ascending edges.
    std::uint32_t start = 0;
    while (start + 2 <= vertices && flip()) {
      // Two to six vertices, never past the last: with 18 vertices, a start of 14 allows an end of
      // 16 to 18, and a start of 16 only 18. The loop's bound keeps the subtraction from wrapping.
      const auto end = static_cast<std::uint32_t>(
          start + 2 + below(std::min<std::size_t>(vertices - start - 1, 5)));
      AnalyticFace face;
      face.vertex_start = start;
      face.vertex_end = end;
      // At most one edge from each vertex, to a later one of the same face: in a face over 0 to 3,
      // vertex 1 can join 2 or 3.
      for (std::uint32_t a = start; a + 1 < end; ++a)
        if (flip())
          face.boundary_edges.emplace_back(a,
                                           a + 1 + static_cast<std::uint32_t>(below(end - a - 1)));
      mesh.analytic_faces.push_back(std::move(face));
      // Leaves a gap of one vertex or none, so faces never overlap.
      start = end + static_cast<std::uint32_t>(below(2));
    }
    return mesh;
  }

 private:
  // From 0 to n - 1. For n of 0 it gives 0 and draws nothing, so the engine does not advance.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random_() % n); }
  bool flip() { return (random_() & 1) != 0; }
  std::uint8_t byte() { return static_cast<std::uint8_t>(random_()); }
  std::uint64_t count() {
    switch (below(4)) {
      case 0: return below(24);
      case 1: return std::numeric_limits<std::uint64_t>::max();
      // The shift, 0 to 63, spreads values over every magnitude: 63 leaves just 0 or 1.
      default: return random_() >> below(64);
    }
  }
  std::int64_t id() {
    switch (below(6)) {
      case 0: return -1;
      case 1: return std::numeric_limits<std::int64_t>::min() + static_cast<std::int64_t>(below(2));
      case 2: return std::numeric_limits<std::int64_t>::max();
      case 3: return -static_cast<std::int64_t>(below(5000));
      // An unshifted draw may have its top bit set and so come out negative.
      default: return static_cast<std::int64_t>(random_() >> below(64));
    }
  }
  // Without `any_float_bits` case 6 is out of reach, and no NaN is made.
  double real() {
    switch (below(size_.any_float_bits ? 7 : 6)) {
      case 0: return 0.5 * static_cast<double>(below(40)) - 10;  // half precision
      case 1:
        // Shifting by 11 leaves 53 bits, which a double holds exactly; scaled, they lie from 0 to
        // 8192 and are then rounded to a float's precision.
        return static_cast<double>(static_cast<float>(std::ldexp(double(random_() >> 11), -40)));
      case 2: return -0.0;
      // Equal to 0.0 under ==, so only a comparison of bytes notices a lost sign.
      case 3: return std::numeric_limits<double>::infinity() * (flip() ? 1 : -1);
      case 6: return std::bit_cast<double>(random_());
      // Between -4096 and -4088, mostly with more digits than a float can hold.
      default: return std::ldexp(double(random_() >> 11), -50) - 4096;
    }
  }
  std::string text() {
    static constexpr const char* kWords[] = {"",
                                             "Walls",
                                             "Стена",
                                             "Basic Wall: Generic - 200mm",
                                             "壁",
                                             "m_elemArr",
                                             "quote\"back\\slash",
                                             "\t\n"};
    std::string out = kWords[below(std::size(kWords))];
    if (flip()) out += std::string(below(40), 'x');
    return out;
  }
  std::optional<std::int64_t> maybe_id() { return flip() ? std::optional(id()) : std::nullopt; }
  // Absent half the time, otherwise true or false, so all three states occur.
  std::optional<bool> maybe_flag() { return flip() ? std::optional(flip()) : std::nullopt; }
  ParamValue value() {
    switch (below(4)) {
      case 0: return {ParamValue::Double{real()}};
      // Draws from the same numbers as Id, so only the alternative held tells the two apart.
      case 1: return {ParamValue::Int{id()}};
      case 2: return {ParamValue::Text{text()}};
      default: return {ParamValue::Id{id()}};
    }
  }
  ElementInfo info() {
    ElementInfo info;
    info.level = maybe_id();
    info.pinned = maybe_flag();
    info.set_direct_shape_category(maybe_id());
    if (flip()) info.set_direct_shape_anchor(std::array{real(), real(), real()});
    if (flip()) info.set_direct_shape_app_data(text());
    if (flip())
      info.wall_axis =
          std::array{std::array{real(), real(), real()}, std::array{real(), real(), real()}};
    info.native_wall_has_cutout = flip();
    info.native_wall_isolated = maybe_flag();
    info.native_wall_tied = flip();
    for (std::size_t i = 0, n = below(4); i < n; ++i) info.refs.emplace_back(text(), id());
    for (std::size_t i = 0, n = below(4); i < n; ++i) info.params.emplace_back(id(), value());
    info.created_phase = maybe_id();
    info.set_demolished_phase(maybe_id());
    info.set_design_option(maybe_id());
    info.wall_flipped = maybe_flag();
    WallEndNeighbors neighbors;
    for (std::size_t i = 0, n = below(3); i < n; ++i) neighbors.first.push_back(id());
    for (std::size_t i = 0, n = below(3); i < n; ++i) neighbors.second.push_back(id());
    info.set_wall_end_neighbors(std::move(neighbors));
    return info;
  }
  CompoundTypeInfo compound_type() {
    CompoundTypeInfo type;
    type.wall_function = maybe_id();
    type.end_cap = id();
    type.opening_wrapping = id();
    for (std::size_t i = 0, n = below(5); i < n; ++i)
      type.layers.push_back({real(), id(), id(), flip()});
    // Not tied to the layers above: it may run backwards or far past them, so it must not be used
    // to index them.
    if (flip()) type.core_layer_range = std::pair{count(), count()};
    type.simple_layer_stack = flip();
    return type;
  }

  // The standard fixes this engine's sequence but not the results of the library's distributions,
  // which could differ between platforms for one seed.
  std::mt19937_64 random_;
  SampleSize size_;
};

}  // namespace quelmar::sample
