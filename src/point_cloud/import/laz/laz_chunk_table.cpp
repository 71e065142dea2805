/*
 * Reads the chunk table by taking its plain 8-byte head from a buffered input and then decoding
 * the entries from the same input with one arithmetic decoder.
 */
#include "src/point_cloud/import/laz/laz_chunk_table.hpp"

#include <cstring>

namespace dorvek::laz {

std::expected<ChunkTable, std::string> read_chunk_table(ByteSource& source, bool variable_chunks,
                                                        std::uint32_t max_chunks) {
  BufferedInput input(source, 65'536);
  std::uint8_t head[8];
  if (!input.read(head, sizeof head)) return std::unexpected(input.error());
  ChunkTable table;
  std::uint32_t count;
  std::memcpy(&table.version, head, 4);
  std::memcpy(&count, head + 4, 4);
  if (count > max_chunks)
    return std::unexpected("LAZ chunk table of " + std::to_string(count) + " chunks");
  table.entries.resize(count);
  // An empty table ends here because starting the decoder would consume four more bytes.
  if (count == 0) return table;
  ArithmeticDecoder dec(input);
  dec.init();
  IntegerDecompressor ic(dec, 32, 2);
  std::uint32_t points = 0;
  std::uint32_t bytes = 0;
  for (ChunkEntry& e : table.entries) {
    if (variable_chunks) {
      // Point counts use context 0 and byte counts context 1, so each adapts to its own values.
      // Both predict from the previous chunk, starting at 0.
      points = static_cast<std::uint32_t>(ic.decompress(static_cast<std::int32_t>(points), 0));
      e.point_count = points;
    }
    bytes = static_cast<std::uint32_t>(ic.decompress(static_cast<std::int32_t>(bytes), 1));
    e.byte_count = bytes;
  }
  // One check after the loop is enough: the input's error stays set, and count bounds the loop.
  if (input.failed()) return std::unexpected(input.error());
  return table;
}

}  // namespace dorvek::laz
