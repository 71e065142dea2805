#include "src/model/mesh_import/gltf_accessor.hpp"

namespace dorvek {

namespace {

// A member that is a whole number: a JSON number read as an unsigned
// integer. Negative numbers, fractions (4.0 included), texts and missing
// members do not count.
std::optional<std::uint64_t> whole_member(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* member = object.find(key);
  const std::uint64_t* number = member ? member->as_u64() : nullptr;
  return number ? std::optional(*number) : std::nullopt;
}

}  // namespace

std::optional<GltfAccessorView> gltf_accessor_view(
    const json::JsonArray& accessors, const json::JsonArray& buffer_views,
    const std::vector<std::span<const std::uint8_t>>& buffers, std::uint64_t accessor_index) {
  if (accessor_index >= accessors.size()) return std::nullopt;
  const json::JsonValue& accessor = accessors[accessor_index];
  const auto view_index = whole_member(accessor, "bufferView");
  if (!view_index || *view_index >= buffer_views.size()) return std::nullopt;
  const json::JsonValue& view = buffer_views[*view_index];
  const std::uint64_t buffer_index = whole_member(view, "buffer").value_or(0);
  if (buffer_index >= buffers.size()) return std::nullopt;
  const std::span<const std::uint8_t> buffer = buffers[buffer_index];
  const std::uint64_t view_offset = whole_member(view, "byteOffset").value_or(0);
  const std::uint64_t accessor_offset = whole_member(accessor, "byteOffset").value_or(0);
  const auto count = whole_member(accessor, "count");
  const auto component_type = whole_member(accessor, "componentType");
  if (!count || !component_type) return std::nullopt;
  // Two offsets from a hostile document may sum past 2^64: that is past
  // every buffer too.
  if (view_offset > buffer.size() || accessor_offset > buffer.size() - view_offset)
    return std::nullopt;
  return GltfAccessorView{buffer.subspan(view_offset + accessor_offset), *count, *component_type,
                          whole_member(view, "byteStride")};
}

}  // namespace dorvek
