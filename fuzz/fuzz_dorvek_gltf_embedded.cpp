// The text glTF made from GLB bytes: whatever the bytes claim (chunk
// lengths past the end, a JSON chunk that is not JSON, a buffer list of
// another kind), the result is "{}" or JSON that reads back, and nothing is
// read past the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "src/export/mesh_glb/gltf_embedded.hpp"
#include "src/json/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  const std::vector<std::uint8_t> text = gltf_embedded_from_glb(std::span(data, size));
  const std::string_view written(reinterpret_cast<const char*>(text.data()), text.size());
  if (written == "{}") return 0;
  if (!json::parse_json_text(written)) std::abort();
  return 0;
}
