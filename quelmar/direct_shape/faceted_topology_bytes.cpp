/*
 * Turns a request's triangles into archive bytes in two stages: a plan of the class's fields is
 * worked out from the class table once per call, then each object's facets are sized, allocated
 * and filled on the pool by walking that plan. Sizing and writing go through the same plan in the
 * same order, so a change to how one column is written must be made in both switches. Without a
 * class tag or a plan, the work goes through built objects and the object encoder instead. Tasks
 * read shared inputs and write their own slots; refusals, box and joined bytes are settled
 * afterwards in triangle order.
 */
#include "quelmar/direct_shape/faceted_topology_bytes.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <tbb/parallel_for.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"
#include "quelmar/direct_shape/facets.hpp"

namespace quelmar {
namespace {

using facets::Facet;
using facets::Point;

// What one field of a topology object holds.
enum class Column : std::uint8_t { Fixed, Points, Normals, Facets, Flags };

// One field of the class, kept in archive order within the plan. `column` decides which other
// member counts: `fixed` stays empty for a list, and `width` stays 0 for `Fixed`.
struct FieldPlan {
  Column column = Column::Fixed;
  std::vector<std::uint8_t> fixed;  // the whole field, for `Fixed`
  unsigned width = 0;               // bytes per number of a list's items
};

ArchiveValue f32_list(std::initializer_list<float> values) {
  av::List list;
  for (const float v : values) list.items.emplace_back(av::F32{v});
  return list;
}

ArchiveValue int_list(std::initializer_list<std::int64_t> values) {
  av::List list;
  for (const std::int64_t v : values) list.items.emplace_back(av::Int{v});
  return list;
}

// Appends the low `width` bytes, lowest first, so a sign-extended negative keeps its two's
// complement form: -2 at width 2 gives FE FF. `width` must not exceed 8, as a shift by 64 is
// undefined.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The list field as the object encoder writes two sample items of it: the
// width of their numbers when that is a 32-bit count and then each number
// little-endian at one width (1, 2, 4 or 8 bytes), else none.
std::optional<unsigned> list_width(const ClassTable& table, const FieldDef& field,
                                   const ArchiveValue& samples,
                                   std::span<const std::uint64_t> numbers) {
  // `numbers` must be the flat numbers of `samples`, in order and not empty, as its size is a
  // divisor. Six f32 numbers encoded in 28 bytes give (28 - 4) / 6 = 4.
  std::vector<std::uint8_t> encoded;
  const OverrideLengths none;
  EncodeContext context{table, none, encoded};
  if (!encode_field_value(context, field, samples)) return std::nullopt;
  if (encoded.size() < 4 || (encoded.size() - 4) % numbers.size() != 0) return std::nullopt;
  const auto width = static_cast<unsigned>((encoded.size() - 4) / numbers.size());
  if (width != 1 && width != 2 && width != 4 && width != 8) return std::nullopt;
  std::vector<std::uint8_t> packed;
  put_le(packed, 2, 4);
  for (const std::uint64_t n : numbers) put_le(packed, n, width);
  // A fitting length proves little: item prefixes or another byte order could give the same size.
  // Only equal bytes let the writer skip the encoder for the real items.
  if (packed != encoded) return std::nullopt;
  return width;
}

// The float's bit pattern, not its value, so negative zero stays distinct from zero; 1.5f gives
// 0x3FC00000.
std::uint64_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The fields of class `tag` in archive order as the writer fills them, or
// none for a layout it does not know to the byte.
std::optional<std::vector<FieldPlan>> plan_fields(const ClassTable& table, std::uint16_t tag) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  // The order of this chain becomes the order of the plan's fields, and so of the bytes.
  const std::vector<std::uint16_t> chain =
      lineage ? std::vector<std::uint16_t>(lineage->ancestry.begin(), lineage->ancestry.end())
              : table.ancestry(tag);
  // Sample items of distinct bytes, as the builder makes them: points and
  // normals as f32 triples, facets as triples of 16-bit indices stored
  // signed, flags as small integers.
  const ArchiveValue triples = [] {
    av::List list;
    list.items.push_back(f32_list({1.5f, -2.25f, 3e-3f}));
    list.items.push_back(f32_list({-7e5f, 0.1f, 9.0f}));
    return ArchiveValue(std::move(list));
  }();
  const std::uint64_t triple_numbers[] = {bits(1.5f),  bits(-2.25f), bits(3e-3f),
                                          bits(-7e5f), bits(0.1f),   bits(9.0f)};
  const ArchiveValue indices = [] {
    av::List list;
    // The negative samples tell sign extension from zero extension in fields wider than 16 bits:
    // -2 at width 4 must come out as FE FF FF FF.
    list.items.push_back(int_list({0x0102, -2, 0x7FFF}));
    list.items.push_back(int_list({-32768, 0x0304, 0}));
    return ArchiveValue(std::move(list));
  }();
  const auto as_bits = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
  const std::uint64_t index_numbers[] = {as_bits(0x0102), as_bits(-2),     as_bits(0x7FFF),
                                         as_bits(-32768), as_bits(0x0304), as_bits(0)};
  const ArchiveValue flags = int_list({7, 5});
  const std::uint64_t flag_numbers[] = {7, 5};

  std::vector<FieldPlan> plan;
  std::vector<std::string_view> seen;
  for (const std::uint16_t class_tag : chain) {
    const ClassDef* def = class_tag >= kFirstClassTag ? table.class_def(class_tag) : nullptr;
    if (!def) return std::nullopt;
    for (const FieldDef& field : def->fields) {
      const std::string& name = field.name_text();
      // With names unique and unknown names refused below, the final count of six proves that each
      // expected field is there exactly once.
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) return std::nullopt;
      seen.push_back(name);
      FieldPlan p;
      std::optional<unsigned> width;
      if (name == "m_pointsArr" || name == "m_normalsArr") {
        p.column = name == "m_pointsArr" ? Column::Points : Column::Normals;
        width = list_width(table, field, triples, triple_numbers);
        // `Writer::triple` writes 4 bytes per coordinate whatever the plan says, so no other width
        // may pass. An empty optional also compares unequal to 4.
        if (width != 4u) return std::nullopt;
      } else if (name == "m_facetsArr") {
        p.column = Column::Facets;
        width = list_width(table, field, indices, index_numbers);
        // Indices are 16 bits: a narrower field would not hold them.
        if (!width || *width < 2) return std::nullopt;
      } else if (name == "m_edgeVisFlagsArr") {
        p.column = Column::Flags;
        width = list_width(table, field, flags, flag_numbers);
        if (!width) return std::nullopt;
      } else if (name == "m_commonNormal" || name == "m_normalsFlag") {
        const OverrideLengths none;
        // These two values are the same in every object, so they are encoded once here, by the
        // object encoder itself, and later copied. That is why their stored type needs no check of
        // its own.
        EncodeContext context{table, none, p.fixed};
        const ArchiveValue value =
            name == "m_commonNormal" ? f32_list({0, 0, 0}) : ArchiveValue(av::Int{2});
        if (!encode_field_value(context, field, value)) return std::nullopt;
      } else {
        return std::nullopt;
      }
      if (width) p.width = *width;
      plan.push_back(std::move(p));
    }
  }
  if (plan.size() != 6) return std::nullopt;
  return plan;
}

// The exact byte count `write_object` fills. With 4-byte coordinates, 2-byte indices and 1-byte
// flags, a facet takes 36 + 36 + 6 + 1 = 79 bytes; the four counts and the fixed fields come on
// top.
std::size_t object_size(std::span<const FieldPlan> plan, std::size_t facet_count) {
  std::size_t size = 0;
  for (const FieldPlan& p : plan) {
    switch (p.column) {
      case Column::Fixed: size += p.fixed.size(); break;
      case Column::Points:
      case Column::Normals: size += 4 + facet_count * 9 * p.width; break;
      case Column::Facets: size += 4 + facet_count * 3 * p.width; break;
      case Column::Flags: size += 4 + facet_count * p.width; break;
    }
  }
  return size;
}

// A cursor over a buffer it does not own and whose end it does not know: the caller must have
// sized the buffer with `object_size` for the same plan and facet count.
struct Writer {
  std::uint8_t* at;

  void number(std::uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) *at++ = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void count(std::size_t n) { number(n, 4); }
  void triple(const Point& p) {
    for (const float c : p) number(bits(c), 4);
  }
};

// One object's bytes at `out`, which holds exactly `object_size` of them.
void write_object(std::span<const FieldPlan> plan, std::span<const Facet> facets,
                  std::span<const std::int64_t> visibility, std::uint8_t* out) {
  Writer w{out};
  const std::size_t n = facets.size();
  for (const FieldPlan& p : plan) {
    switch (p.column) {
      case Column::Fixed:
        std::copy(p.fixed.begin(), p.fixed.end(), w.at);
        w.at += p.fixed.size();
        break;
      case Column::Points:
        // The count is of points, not of coordinates or facets: a full object of 21845 facets
        // writes 65535.
        w.count(3 * n);
        for (const Facet& f : facets)
          for (const Point& corner : f.corners) w.triple(corner);
        break;
      case Column::Normals:
        w.count(3 * n);
        // A facet has one normal but the list holds one per point, so it is repeated for each
        // corner.
        for (const Facet& f : facets)
          for (int c = 0; c < 3; ++c) w.triple(f.normal);
        break;
      case Column::Facets:
        w.count(n);
        for (std::size_t f = 0; f < n; ++f)
          for (std::size_t c = 0; c < 3; ++c) {
            // Points are addressed by 16 bits, stored signed.
            const auto index = static_cast<std::int16_t>(static_cast<std::uint16_t>(3 * f + c));
            // Widening through a signed 64-bit value carries the sign into wider fields: facet
            // 10923, corner 0 is point 32769, stored as -32767, which is 01 80 at width 2 and 01
            // 80 FF FF at width 4.
            w.number(static_cast<std::uint64_t>(std::int64_t{index}), p.width);
          }
        break;
      case Column::Flags:
        // `visibility` must hold one value per facet, since both this count and `object_size` use
        // the number of facets.
        w.count(n);
        for (const std::int64_t v : visibility) w.number(static_cast<std::uint64_t>(v), p.width);
        break;
    }
  }
}

// The objects built and encoded: what a layout the writer does not know
// gets, bytes and refusals alike.
RvtResult<FacetedMeshBytes> through_objects(const DirectShapeSchema& schema,
                                            const DirectShapeRequest& request) {
  auto mesh = encode_faceted_topology(schema, request);
  if (!mesh) return fail(mesh.error());
  auto encoded = encode_objects(schema.classes(), mesh->topologies);
  if (!encoded) return fail(encoded.error());
  return FacetedMeshBytes{std::move(*encoded), mesh->bbox_min, mesh->bbox_max};
}

}  // namespace

bool writes_topology_directly(const ClassTable& table) {
  const auto tag = table.tag_of("FacetedTopology8");
  return tag && plan_fields(table, *tag).has_value();
}

RvtResult<FacetedMeshBytes> encode_faceted_topology_bytes(const DirectShapeSchema& schema,
                                                          const DirectShapeRequest& request) {
  if (auto sized = facets::check_triangle_count(request); !sized) return fail(sized.error());
  const auto tag = schema.classes().tag_of("FacetedTopology8");
  // A missing class is not refused here, because the object path reports a bad triangle in the
  // first object before it reports the class. Going through it keeps that order.
  if (!tag) return through_objects(schema, request);
  const auto plan = plan_fields(schema.classes(), *tag);
  if (!plan) return through_objects(schema, request);

  // Each object's facets are checked, flagged and written on the pool; the
  // first refusal in triangle order is the one reported, as one pass over
  // the triangles finds it.
  const std::size_t triangles = request.triangles.size();
  // Rounds up: 21846 triangles make two objects, the second with a single facet.
  const std::size_t count = (triangles + kFacetsPerTopology - 1) / kFacetsPerTopology;
  // The optionals let slots exist before their results do. The loop below fills each one, whether
  // its run succeeds or not, so they can be dereferenced after it.
  std::vector<std::optional<RvtResult<facets::FacetRun>>> runs(count);
  std::vector<std::vector<std::uint8_t>> parts(count);
  tbb::parallel_for(std::size_t{0}, count, [&](std::size_t k) {
    const std::size_t start = k * kFacetsPerTopology;
    auto run = facets::facet_run(request, start, std::min(triangles, start + kFacetsPerTopology));
    if (run) {
      const std::vector<std::int64_t> visibility = facets::edge_visibility(run->facets);
      parts[k].resize(object_size(*plan, run->facets.size()));
      write_object(*plan, run->facets, visibility, parts[k].data());
    }
    // Moved last, since the flags and the bytes above are made from the facets this run owns.
    runs[k] = std::move(run);
  });
  FacetedMeshBytes out;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Starting from an inverted infinite box lets the first run's corners replace every bound.
  out.bbox_min = {kInf, kInf, kInf};
  out.bbox_max = {-kInf, -kInf, -kInf};
  std::size_t size = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // The star opens the optional and the `!` tests the result inside it. A refused run left its
    // part empty, but returning here means no partial bytes get out.
    if (!*runs[k]) return fail(runs[k]->error());
    for (int i = 0; i < 3; ++i) {
      out.bbox_min[i] = std::min(out.bbox_min[i], (*runs[k])->lo[i]);
      out.bbox_max[i] = std::max(out.bbox_max[i], (*runs[k])->hi[i]);
    }
    size += parts[k].size();
  }
  // Objects follow one another with no separator, so joining the parts in index order is enough.
  out.topologies.bytes.reserve(size);
  for (const auto& part : parts)
    out.topologies.bytes.insert(out.topologies.bytes.end(), part.begin(), part.end());
  out.topologies.count = count;
  return out;
}

}  // namespace quelmar
