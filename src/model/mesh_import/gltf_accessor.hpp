#pragma once

// One accessor of a glTF document, found through its buffer view: the bytes
// it starts at and what it says about them. The lookup checks the document's
// references only; whether `count` elements of the component type and
// stride fit in the bytes is for the reader of the elements to check.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/json/value.hpp"

namespace dorvek {

struct GltfAccessorView {
  // From the accessor's start to the end of its buffer (borrowed).
  std::span<const std::uint8_t> bytes;
  std::uint64_t count = 0;
  std::uint64_t component_type = 0;  // the code as written in the document
  std::optional<std::uint64_t> byte_stride;
};

// `accessors` and `buffer_views` are the document's arrays of those names,
// `buffers` its buffers' bytes. Nothing when the accessor or what it refers
// to is missing or not a whole number, or when it starts past its buffer.
std::optional<GltfAccessorView> gltf_accessor_view(
    const json::JsonArray& accessors, const json::JsonArray& buffer_views,
    const std::vector<std::span<const std::uint8_t>>& buffers, std::uint64_t accessor_index);

}  // namespace dorvek
