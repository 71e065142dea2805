/*
 * Hashes each element of a linked model in two stages, so that shared work is done once.
 * linked_model_digests runs first and digests every mesh and every type with raw parameters;
 * linked_element_fingerprint then runs per element, reusing those results together with the
 * element's own record and placements. Lists whose order carries no meaning are sorted before
 * hashing. Byte layout, field order and number widths are all part of the result: altering any of
 * them gives unchanged elements new fingerprints, which no longer match ones made earlier.
 */
#include "src/linked_models/linked_element_fingerprint.hpp"

#include <algorithm>
#include <bit>
#include <string_view>
#include <thread>
#include <variant>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/json/sink.hpp"
#include "src/model/model.hpp"
#include "src/model/snapshot/snapshot_records.hpp"

namespace dorvek {

namespace {

// Feeds little-endian numbers to a running SHA-256.
class DigestWriter {
 public:
  // Adds no length of its own, so a caller that writes lists of varying size one after another has
  // to write their counts too.
  void bytes(std::span<const std::uint8_t> data) {
    (void)sink_.write(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  void u32(std::uint32_t v) {
    std::uint8_t b[4];
    quelmar::store_u32le(b, v);
    bytes(b);
  }
  void u64(std::uint64_t v) {
    std::uint8_t b[8];
    quelmar::store_u64le(b, v);
    bytes(b);
  }
  // Hashes the bit pattern rather than the numeric value, so 0.0 and -0.0 give different digests
  // although they compare equal.
  void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
  void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
  ElementFingerprint finish() { return sink_.finish(); }

 private:
  json::Sha256Sink sink_;
};

// The (id, value) entries in id order, equal ids in their own order: what
// counts is the pairs, not the order the record lists them in.
template <typename Value>
std::vector<const std::pair<std::int64_t, Value>*> sorted_by_id(
    const std::vector<std::pair<std::int64_t, Value>>& entries) {
  // Holds pointers into `entries`, not copies: the source list must outlive the result and must
  // not be resized while it is in use.
  std::vector<const std::pair<std::int64_t, Value>*> sorted;
  sorted.reserve(entries.size());
  for (const auto& entry : entries) sorted.push_back(&entry);
  std::ranges::stable_sort(sorted, {}, [](const auto* entry) { return entry->first; });
  return sorted;
}

}  // namespace

// The snapshot's value forms, one implementation for the cache and the
// fingerprints alike.
void write_param_value(const ParamValue& value, std::vector<std::uint8_t>& out) {
  snapshot::SnapshotEncoder e(out);
  snapshot::write_value(e, value);
}

std::vector<std::uint8_t> encode_link_content_record(const Element& element,
                                                     std::optional<std::int64_t> category_id,
                                                     bool pinned) {
  std::vector<std::uint8_t> out;
  snapshot::SnapshotEncoder e(out);
  // Must equal the number of values that follow: eight written one by one plus the parameter
  // array. Adding a field means raising this too, or the record stops being one well-formed array.
  e.array_header(9);
  snapshot::write_value(e, element.name);
  snapshot::write_value(e, element.ifc);
  snapshot::write_value(e, element.level);
  snapshot::write_value(e, element.type_id);
  snapshot::write_value(e, element.insert);
  snapshot::write_value(e, element.wall_line);
  snapshot::write_value(e, category_id);
  snapshot::write_value(e, pinned);
  const auto params = sorted_by_id(element.params.items());
  e.array_header(params.size());
  for (const auto* entry : params) snapshot::write_value(e, *entry);
  return out;
}

ElementFingerprint linked_element_fingerprint(const Element& element,
                                              std::optional<std::int64_t> category_id,
                                              bool pinned) {
  return sha256_of(encode_link_content_record(element, category_id, pinned));
}

ElementFingerprint mesh_content_digest(const quelmar::GeometryMesh& mesh) {
  DigestWriter d;
  // Counts floats, not vertices: a triangle gives 9. The count fixes where positions end and
  // indices begin, so bytes cannot pass from one list to the other unnoticed.
  d.u64(mesh.positions.size());
  for (float v : mesh.positions) d.f32(v);
  d.u64(mesh.indices.size());
  for (std::uint32_t i : mesh.indices) d.u32(i);
  for (const quelmar::MaterialRun& run : mesh.material_runs) {
    d.u32(run.first_vertex);
    // The cast keeps a negative id's two's complement bits, so -1 is hashed as eight 0xFF bytes.
    d.u64(static_cast<std::uint64_t>(run.material_id));
  }
  return d.finish();
}

ElementFingerprint mesh_part_digest(const ElementFingerprint& mesh,
                                    const quelmar::Transform& placement) {
  DigestWriter d;
  d.bytes(mesh);
  // The order is fixed and each vector has three values, so the input is always 32 + 12 * 8 = 128
  // bytes and needs no counts.
  for (const quelmar::Vec3* v :
       {&placement.origin, &placement.basis_x, &placement.basis_y, &placement.basis_z})
    for (double c : *v) d.f64(c);
  return d.finish();
}

ElementFingerprint type_params_digest(
    const std::optional<std::string>& name,
    const std::vector<std::pair<std::int64_t, quelmar::TypeParamRaw>>& params) {
  const auto sorted = sorted_by_id(params);
  std::vector<std::uint8_t> out;
  snapshot::SnapshotEncoder e(out);
  e.array_header(2);
  snapshot::write_value(e, name);
  e.array_header(sorted.size());
  for (const auto* entry : sorted) {
    const quelmar::TypeParamRaw& raw = entry->second;
    e.array_header(2);
    snapshot::write_value(e, entry->first);
    // Five values per parameter, nested as [id, [five values]]; the header must match the writes
    // below.
    e.array_header(5);
    snapshot::write_value(e, raw.formula);
    snapshot::write_value(e, raw.text);
    snapshot::write_value(e, raw.elem);
    snapshot::write_value(e, raw.real);
    snapshot::write_value(e, raw.int_value);
  }
  return sha256_of(out);
}

LinkedModelDigests linked_model_digests(const Model& model) {
  LinkedModelDigests out;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  // With no geometry both tables stay empty, so an element that has parts is later refused, while
  // one without parts still gets a fingerprint.
  if (!geometry) return out;
  // Each mesh once, however many instances place it; a large link has
  // tens of thousands, hashed side by side.
  out.meshes.resize(geometry->meshes.size());
  // Taken before the loop because TBB may run blocks on the calling thread as well as on pool
  // threads.
  const std::thread::id caller = std::this_thread::get_id();
  // Blocks of 64 meshes or fewer are not split further. Each index belongs to one block and
  // `meshes` already has its full size, so the threads write separate slots without a lock. The
  // call returns only when all blocks are done, which keeps the captured references valid.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, geometry->meshes.size(), 64),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i)
                        out.meshes[i] = mesh_content_digest(geometry->meshes[i]);
                      // A pool thread outlives the reading, and what the
                      // digest library keeps for it would be left behind
                      // when the process ends while the pool still runs.
                      // The caller gives its own back when its job ends.
                      if (std::this_thread::get_id() != caller) json::release_thread_digest_state();
                    });
  for (const auto& [type_id, params] : quelmar::all_facts(*geometry).type_params) {
    std::optional<std::string> name;
    // A type without a name keeps nullopt and is hashed as nil, which differs from an empty name.
    if (const std::string* found = quelmar::find_name(*geometry, type_id)) name = *found;
    out.types.emplace(type_id, type_params_digest(name, params));
  }
  return out;
}

std::expected<ElementFingerprint, std::string> linked_element_fingerprint(
    const Model& model, const Element& element, const LinkedModelDigests& digests) {
  std::optional<std::int64_t> category_id;
  if (model.catalog.geometry) {
    const auto& categories = model.catalog.geometry->element_categories;
    if (const auto it = categories.find(element.id); it != categories.end())
      category_id = it->second;
  }
  std::vector<ElementFingerprint> parts;
  parts.reserve(element.parts.size());
  for (const MeshPlacement& part : element.parts) {
    // `digests` must come from this same `model`: the check catches an index out of range, not a
    // table built from another model.
    if (part.mesh_index >= digests.meshes.size())
      return std::unexpected(std::string("Invalid linked mesh index"));
    parts.push_back(mesh_part_digest(digests.meshes[part.mesh_index],
                                     quelmar::Transform::from_array(part.transform)));
  }
  // Duplicates stay: two identical instances add the same digest twice, so removing one of them
  // still changes the result.
  std::ranges::sort(parts);
  DigestWriter d;
  for (const ElementFingerprint& part : parts) d.bytes(part);
  d.bytes(encode_link_content_record(element, category_id, model.pinned.contains(element.id)));
  // A type with no digest adds nothing here, but its id is already in the record, so moving the
  // element to another type still shows.
  if (element.type_id) {
    if (const auto it = digests.types.find(*element.type_id); it != digests.types.end())
      d.bytes(it->second);
  }
  return d.finish();
}

}  // namespace dorvek
