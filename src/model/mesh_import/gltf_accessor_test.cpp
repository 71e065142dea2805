// Finding a glTF accessor's bytes through its buffer view.

#include "src/model/mesh_import/gltf_accessor.hpp"

#include <gtest/gtest.h>

#include "src/json/document.hpp"

namespace dorvek {
namespace {

json::JsonArray array_of(std::string_view text) {
  auto value = json::parse_json_text(text);
  EXPECT_TRUE(value.has_value());
  return value && value->as_array() ? *value->as_array() : json::JsonArray{};
}

TEST(GltfAccessor, FindsTheBytesOrNothing) {
  const std::vector<std::uint8_t> first(16, 1), second(8, 2);
  const std::vector<std::span<const std::uint8_t>> buffers = {first, second};
  const json::JsonArray views = array_of(R"([
    {"buffer": 0, "byteOffset": 4, "byteStride": 12},
    {"byteLength": 8},
    {"buffer": 1, "byteOffset": 8},
    {"buffer": 1, "byteOffset": 9},
    {"buffer": 2},
    {"buffer": 1, "byteOffset": 18446744073709551615}
  ])");
  const json::JsonArray accessors = array_of(R"([
    {"bufferView": 0, "byteOffset": 2, "count": 3, "componentType": 5126},
    {"bufferView": 1, "count": 2, "componentType": 5123},
    {"bufferView": 2, "count": 0, "componentType": 5126},
    {"bufferView": 3, "count": 0, "componentType": 5126},
    {"bufferView": 0, "count": 4.0, "componentType": 5126},
    {"bufferView": 0, "count": -1, "componentType": 5126},
    {"bufferView": 0, "count": 1},
    {"bufferView": 4, "count": 1, "componentType": 5126},
    {"bufferView": 6, "count": 1, "componentType": 5126},
    {"bufferView": "0", "count": 1, "componentType": 5126},
    {"bufferView": 5, "byteOffset": 2, "count": 1, "componentType": 5126},
    {"bufferView": 0, "byteOffset": -2, "count": 1, "componentType": 5126}
  ])");
  struct Expected {
    bool found;
    std::size_t offset_in_buffer, size;
    const std::vector<std::uint8_t>* buffer;
  };
  const Expected expected[] = {
      {true, 6, 10, &first},   // the two offsets add up
      {true, 0, 16, &first},   // no buffer or offsets: buffer 0 from its start
      {true, 8, 0, &second},   // starting at the end: zero bytes
      {false, 0, 0, nullptr},  // one byte past the end
      {false, 0, 0, nullptr},  // count 4.0 is no whole number
      {false, 0, 0, nullptr},  // nor is -1
      {false, 0, 0, nullptr},  // no component type
      {false, 0, 0, nullptr},  // no such buffer
      {false, 0, 0, nullptr},  // no such buffer view
      {false, 0, 0, nullptr},  // a text is no index
      {false, 0, 0, nullptr},  // offsets that would wrap around
      {true, 4, 12, &first},   // a negative offset counts as none
  };
  ASSERT_EQ(std::size(expected), accessors.size());
  for (std::size_t i = 0; i < accessors.size(); ++i) {
    const auto view = gltf_accessor_view(accessors, views, buffers, i);
    ASSERT_EQ(view.has_value(), expected[i].found) << "accessor " << i;
    if (!view) continue;
    EXPECT_EQ(view->bytes.data(), expected[i].buffer->data() + expected[i].offset_in_buffer) << i;
    EXPECT_EQ(view->bytes.size(), expected[i].size) << i;
  }
  const auto first_view = gltf_accessor_view(accessors, views, buffers, 0);
  ASSERT_TRUE(first_view);
  EXPECT_EQ(first_view->count, 3u);
  EXPECT_EQ(first_view->component_type, 5126u);
  EXPECT_EQ(first_view->byte_stride, 12u);
  EXPECT_EQ(gltf_accessor_view(accessors, views, buffers, 1)->byte_stride, std::nullopt);
  EXPECT_FALSE(gltf_accessor_view(accessors, views, buffers, accessors.size()));
}

}  // namespace
}  // namespace dorvek
