#include "src/linked_models/linked_element_fingerprint.hpp"

#include <algorithm>
#include <variant>

#include <openssl/evp.h>

#include "quelmar/ifc/msgpack_writer.hpp"

namespace dorvek {
namespace {

void optional_id(quelmar::MsgpackWriter& w, const std::optional<std::int64_t>& id) {
  if (id) {
    w.sint(*id);
  } else {
    w.nil();
  }
}

void param_value(quelmar::MsgpackWriter& w, const ParamValue& value) {
  w.map_header(1);
  std::visit(
      [&w]<class V>(const V& v) {
        if constexpr (std::is_same_v<V, ParamValue::Double>) {
          w.str("Double");
          w.f64(v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Int>) {
          w.str("Int");
          w.sint(v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Text>) {
          w.str("Text");
          w.str(v.value);
        } else {
          w.str("Id");
          w.sint(v.value);
        }
      },
      value.value);
}

}  // namespace

void write_param_value(const ParamValue& value, std::vector<std::uint8_t>& out) {
  quelmar::MsgpackWriter w(out);
  param_value(w, value);
}

std::vector<std::uint8_t> linked_element_record(const Element& element,
                                                std::optional<std::int64_t> category_id,
                                                bool pinned) {
  std::vector<std::uint8_t> out;
  quelmar::MsgpackWriter w(out);
  w.array_header(9);
  w.str(element.name);
  w.str(element.ifc);
  optional_id(w, element.level);
  optional_id(w, element.type_id);
  if (element.insert) {
    w.array_header(4);
    for (double v : *element.insert) w.f64(v);
  } else {
    w.nil();
  }
  if (element.wall_line) {
    w.array_header(4);
    w.point3(element.wall_line->start);
    w.point3(element.wall_line->end);
    w.f64(element.wall_line->height);
    w.f64(element.wall_line->thickness);
  } else {
    w.nil();
  }
  optional_id(w, category_id);
  w.boolean(pinned);
  // The element's own order must not matter, only the (id, value) pairs.
  std::vector<const std::pair<std::int64_t, ParamValue>*> params;
  params.reserve(element.params.size());
  for (const auto& entry : element.params) params.push_back(&entry);
  std::ranges::stable_sort(params, {}, [](const auto* entry) { return entry->first; });
  w.array_header(params.size());
  for (const auto* entry : params) {
    w.array_header(2);
    w.sint(entry->first);
    param_value(w, entry->second);
  }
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

}  // namespace dorvek
