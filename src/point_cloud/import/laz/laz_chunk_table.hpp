#pragma once

// The chunk table of chunked LAZ point data: a u32 version and a u32 chunk
// count, then per chunk its point count (variable chunks only) and its byte
// count, each coded against the previous chunk's value.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/point_cloud/import/laz/laz_decoder.hpp"

namespace dorvek::laz {

struct ChunkEntry {
  std::uint64_t point_count = 0;  // 0 for chunks of the record's fixed size
  std::uint64_t byte_count = 0;
};

struct ChunkTable {
  std::uint32_t version = 0;
  std::vector<ChunkEntry> entries;
};

// Reads the table from its start. The count is refused above `max_chunks`
// before anything is reserved for it.
std::expected<ChunkTable, std::string> read_chunk_table(ByteSource& source, bool variable_chunks,
                                                        std::uint32_t max_chunks);

}  // namespace dorvek::laz
