// The PartAtom parser over hostile bytes: the XML itself, or, when the input
// is a whole Revit file, its "PartAtom" stream.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/schema/part_atom.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kCfbMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (size >= sizeof kCfbMagic && std::memcmp(data, kCfbMagic, sizeof kCfbMagic) == 0) {
    auto file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(data, data + size));
    if (!file) return 0;
    const auto bytes = file->read_stream_payload("PartAtom", 64u << 20);
    if (bytes) (void)quelmar::parse_part_atom(*bytes);
    return 0;
  }
  (void)quelmar::parse_part_atom(std::span(data, size));
  return 0;
}
