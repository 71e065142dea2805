/*
 * Builds text glTF from GLB bytes by parsing the JSON chunk, putting the binary chunk into the
 * first buffer as a data URI and printing the tree again. The overloads that take a model run
 * write_glb first and hand on its error, while the function that takes bytes answers "{}" for
 * input it cannot read. Sizes are compared with the span before each read, because the small
 * readers at the top check nothing.
 */
#include "src/export/mesh_glb/gltf_embedded.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <openssl/evp.h>

#include "src/export/mesh_glb/glb_writer.hpp"
#include "src/json/document.hpp"
#include "src/json/writer.hpp"

namespace dorvek {

namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;

// Builds the number from its highest byte down, so the host's byte order plays no part: bytes 10
// 02 00 00 (hex) give 0x210, or 528. The caller must know that four bytes exist at `at`.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::string base64(std::span<const std::uint8_t> bytes) {
  // Padded length: 4 input bytes need 4 * ((4 + 2) / 3) = 8 characters. EVP_EncodeBlock also
  // writes a NUL after its output; the last one lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length: encode in blocks of whole triples.
  constexpr std::size_t kBlock = 3 * (1u << 28);
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
    const std::size_t n = std::min(kBlock, bytes.size() - at);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written), bytes.data() + at,
                        static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

std::vector<std::uint8_t> empty_object() { return {'{', '}'}; }

}  // namespace

std::vector<std::uint8_t> gltf_embedded_from_glb(std::span<const std::uint8_t> glb) {
  constexpr std::size_t kFirstChunk = kHeaderBytes + kChunkHeaderBytes;
  // A file without geometry has no binary chunk: it ends after its JSON.
  if (glb.size() < kFirstChunk || std::memcmp(glb.data(), "glTF", 4) != 0) return empty_object();
  const std::size_t json_length = u32_at(glb, kHeaderBytes);
  // Subtracting cannot wrap, as the size was found to be at least 20 above.
  if (json_length > glb.size() - kFirstChunk) return empty_object();
  const std::string_view text(reinterpret_cast<const char*>(glb.data() + kFirstChunk), json_length);
  auto value = json::parse_json_text(text);
  if (!value) return empty_object();

  json::JsonObject* root = value->as_object();
  if (!root) return empty_object();
  if (json::JsonValue* buffers = root->find("buffers")) {
    json::JsonArray* list = buffers->as_array();
    const std::size_t bin_header = kFirstChunk + json_length;
    if (list && !list->empty() && (*list)[0].as_object() &&
        glb.size() >= bin_header + kChunkHeaderBytes) {
      const std::size_t bin_at = bin_header + kChunkHeaderBytes;
      // A declared length beyond the end is clipped: 48 declared with 43 left embeds 43 bytes.
      const std::size_t bin_length =
          std::min<std::size_t>(u32_at(glb, bin_header), glb.size() - bin_at);
      (*list)[0].as_object()->insert("uri",
                                     json::JsonValue("data:application/octet-stream;base64," +
                                                     base64(glb.subspan(bin_at, bin_length))));
    }
  }
  std::string out;
  json::JsonWriter writer(out, json::JsonLayout::Indented);
  writer.value(*value);
  if (!writer.finish()) return empty_object();
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::expected<std::vector<std::uint8_t>, std::string> glb_to_gltf_embedded(const Model& model) {
  MeshLeftOut left_out;
  return glb_to_gltf_embedded(model, left_out);
}

std::expected<std::vector<std::uint8_t>, std::string> glb_to_gltf_embedded(const Model& model,
                                                                           MeshLeftOut& left_out) {
  auto glb = write_glb(model, left_out);
  if (!glb) return std::unexpected(std::move(glb.error()));
  return gltf_embedded_from_glb(*glb);
}

}  // namespace dorvek
