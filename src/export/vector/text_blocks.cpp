#include "src/export/vector/text_blocks.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <tbb/parallel_for.h>

namespace dorvek {

namespace fixed3_detail {

namespace {

std::size_t long_way(char* buffer, double value) {
  const auto [end, error] = std::to_chars(buffer, buffer + 400, value, std::chars_format::fixed, 3);
  return error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0;
}

}  // namespace

std::size_t long_way_length(double value) {
  char buffer[400];
  return long_way(buffer, value);
}

char* put_long_way(char* at, double value) {
  char buffer[400];
  const std::size_t size = long_way(buffer, value);
  std::memcpy(at, buffer, size);
  return at + size;
}

}  // namespace fixed3_detail

char* put_hex(char* at, std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::size_t size = hex_length(value);
  for (std::size_t i = size; i-- > 0; value >>= 4) at[i] = kDigits[value & 15];
  return at + size;
}

std::string write_in_blocks(std::string_view head, std::size_t count, std::size_t block_size,
                            const BlockWalk& walk, std::string_view tail) {
  const std::size_t blocks = (count + block_size - 1) / block_size;
  const auto last_of = [&](std::size_t b) { return std::min(count, (b + 1) * block_size); };
  std::vector<std::size_t> offsets(blocks + 1, head.size());
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    TextCounter counter;
    walk.count(b * block_size, last_of(b), counter);
    offsets[b + 1] = counter.size;
  });
  for (std::size_t b = 0; b < blocks; ++b) offsets[b + 1] += offsets[b];
  const std::size_t total = offsets.back() + tail.size();
  std::string file;
  // The callback returns `total` rather than its size argument: g++ 12's
  // library passes the grown capacity there, which may be larger.
  file.resize_and_overwrite(total, [&](char* data, std::size_t) {
    put_text(data, head);
    tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
      TextWriter writer{data + offsets[b]};
      walk.write(b * block_size, last_of(b), writer);
      // A walk that wrote other text than it counted has already run over
      // its neighbour's place: never hand such a file on.
      if (writer.at != data + offsets[b + 1]) std::abort();
    });
    put_text(data + offsets.back(), tail);
    return total;
  });
  return file;
}

}  // namespace dorvek
