#include "src/linked_models/linked_element_fingerprint.hpp"

#include <algorithm>
#include <variant>

#include <openssl/evp.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"
#include "src/model/snapshot/snapshot_records.hpp"

namespace dorvek {

// The snapshot's value forms, one implementation for the cache and the
// fingerprints alike.
void write_param_value(const ParamValue& value, std::vector<std::uint8_t>& out) {
  snapshot::SnapshotEncoder e(out);
  snapshot::write_value(e, value);
}

std::vector<std::uint8_t> linked_element_record(const Element& element,
                                                std::optional<std::int64_t> category_id,
                                                bool pinned) {
  std::vector<std::uint8_t> out;
  snapshot::SnapshotEncoder e(out);
  e.array_header(9);
  snapshot::write_value(e, element.name);
  snapshot::write_value(e, element.ifc);
  snapshot::write_value(e, element.level);
  snapshot::write_value(e, element.type_id);
  snapshot::write_value(e, element.insert);
  snapshot::write_value(e, element.wall_line);
  snapshot::write_value(e, category_id);
  snapshot::write_value(e, pinned);
  // The element's own order must not matter, only the (id, value) pairs.
  std::vector<const std::pair<std::int64_t, ParamValue>*> params;
  params.reserve(element.params.size());
  for (const auto& entry : element.params) params.push_back(&entry);
  std::ranges::stable_sort(params, {}, [](const auto* entry) { return entry->first; });
  e.array_header(params.size());
  for (const auto* entry : params) snapshot::write_value(e, *entry);
  return out;
}

ElementFingerprint sha256_of(std::span<const std::uint8_t> bytes) {
  ElementFingerprint digest{};
  unsigned int length = 0;
  // One-shot digest: cannot fail for an in-memory buffer short of a broken
  // OpenSSL, which the check below turns into an abort.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    std::abort();
  }
  return digest;
}

ElementFingerprint linked_element_fingerprint(const Element& element,
                                              std::optional<std::int64_t> category_id,
                                              bool pinned) {
  return sha256_of(linked_element_record(element, category_id, pinned));
}

ElementFingerprint linked_element_fingerprint(const Model& model, const Element& element) {
  std::optional<std::int64_t> category_id;
  if (model.catalog.geometry) {
    const auto& categories = model.catalog.geometry->element_categories;
    if (const auto it = categories.find(element.id); it != categories.end())
      category_id = it->second;
  }
  return linked_element_fingerprint(element, category_id, model.pinned.contains(element.id));
}

}  // namespace dorvek
