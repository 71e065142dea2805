// The text glTF as a reader takes it: the GLB's JSON with its members in byte
// order and the binary chunk as a base64 data URI that decodes to the same
// bytes; a model without geometry has no buffer to embed; bytes that are not
// a GLB give "{}".

#include "src/export/mesh_glb/gltf_embedded.hpp"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/export/mesh_glb/glb_writer.hpp"
#include "src/json/document.hpp"

namespace dorvek {
namespace {

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

Model one_triangle_model() {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  quelmar::GeometryMesh mesh;
  // 1.5 m along X: the bound prints as 1.5.
  mesh.positions = {0, 0, 0, static_cast<float>(1.5 / 0.3048), 0, 0, 0, 2, 0};
  mesh.indices = {0, 1, 2};
  geometry->meshes = {mesh};
  model.catalog.geometry = geometry;
  Element wall(1, {MeshPlacement{.mesh_index = 0}});
  wall.ifc = "IFCWALL";
  model.elements.emplace(wall.id, wall);
  return model;
}

TEST(GltfEmbedded, TheBufferIsTheBinaryChunkAsADataUri) {
  const Model model = one_triangle_model();
  const std::vector<std::uint8_t> glb = write_glb(model).value();
  const std::string text = text_of(glb_to_gltf_embedded(model).value());
  auto parsed = json::parse_json_text(text);
  ASSERT_TRUE(parsed) << text;
  // Members in byte order, two-space indentation.
  EXPECT_EQ(text.substr(0, 19), "{\n  \"accessors\": [\n");
  EXPECT_LT(text.find("\"asset\""), text.find("\"bufferViews\""));
  EXPECT_LT(text.find("\"buffers\""), text.find("\"materials\""));
  EXPECT_LT(text.find("\"scene\""), text.find("\"scenes\""));

  const json::JsonValue& buffer = (*parsed->find("buffers")->as_array())[0];
  const std::string& uri = *buffer.find("uri")->as_string();
  const std::string prefix = "data:application/octet-stream;base64,";
  ASSERT_EQ(uri.substr(0, prefix.size()), prefix);
  const std::string encoded = uri.substr(prefix.size());
  std::vector<std::uint8_t> decoded(encoded.size() / 4 * 3);
  const int n =
      EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(encoded.data()),
                      static_cast<int>(encoded.size()));
  ASSERT_GE(n, 0);
  std::uint32_t json_length = 0, bin_length = 0;
  std::memcpy(&json_length, glb.data() + 12, 4);
  std::memcpy(&bin_length, glb.data() + 20 + json_length, 4);
  // EVP_DecodeBlock keeps the zero bytes the padding stands for; the buffer's length says
  // how many are data.
  decoded.resize(bin_length);
  EXPECT_EQ(decoded, std::vector<std::uint8_t>(glb.begin() + 28 + json_length, glb.end()));
  EXPECT_EQ(*buffer.find("byteLength"), json::JsonValue(std::uint64_t{bin_length}));

  const json::JsonValue& position = (*parsed->find("accessors")->as_array())[0];
  EXPECT_EQ((*position.find("max")->as_array())[0], json::JsonValue(1.5));
}

TEST(GltfEmbedded, AModelWithoutGeometryHasNoBuffer) {
  const std::string text = text_of(glb_to_gltf_embedded(Model{}).value());
  auto parsed = json::parse_json_text(text);
  ASSERT_TRUE(parsed) << text;
  EXPECT_EQ(parsed->find("buffers"), nullptr);
  EXPECT_EQ(text.find("base64"), std::string::npos);
}

TEST(GltfEmbedded, BytesThatAreNotAGlbGiveAnEmptyObject) {
  const std::vector<std::uint8_t> good = write_glb(one_triangle_model()).value();
  std::vector<std::uint8_t> long_json = good;
  long_json[12] = 0xff;  // a JSON chunk running past the file
  long_json[13] = 0xff;
  std::vector<std::uint8_t> bad_magic = good;
  bad_magic[0] = 'x';
  std::vector<std::uint8_t> broken_json = good;
  broken_json[20] = '[';
  std::vector<std::uint8_t> cut_bin(good.begin(), good.end() - 5);  // clipped, still embeds
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool empty_object;
  };
  const Case cases[] = {
      {"nothing", {}, true},
      {"shorter than the headers", {good.begin(), good.begin() + 19}, true},
      {"another magic", bad_magic, true},
      {"a JSON chunk past the end", long_json, true},
      {"JSON that does not parse", broken_json, true},
      {"a binary chunk cut short", cut_bin, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(gltf_embedded_from_glb(c.bytes)) == "{}", c.empty_object) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
