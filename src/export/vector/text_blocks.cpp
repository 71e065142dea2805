#include "src/export/vector/text_blocks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

BlockWriter::BlockWriter(std::string& buffer) : buffer_(buffer) {
  buffer_.clear();
  grow();
}

BlockWriter::~BlockWriter() { buffer_.resize(static_cast<std::size_t>(at_ - buffer_.data())); }

// The buffer's size is always its whole room; the bytes past the written
// ones are left as they are rather than cleared.
void BlockWriter::grow() {
  const std::size_t used = at_ ? static_cast<std::size_t>(at_ - buffer_.data()) : 0;
  const std::size_t room = std::max({buffer_.capacity(), 2 * used, used + 4 * kItemRoom});
  buffer_.resize_and_overwrite(room, [room](char*, std::size_t) { return room; });
  at_ = buffer_.data() + used;
  end_ = buffer_.data() + buffer_.size();
}

namespace {

// Block buffers between files, up to a total size that a view's largest
// files need; a larger one is let go.
constexpr std::size_t kKeptBytes = std::size_t{64} << 20;
std::mutex kept_mutex;
std::vector<std::string> kept_buffers;

std::vector<std::string> take_buffers(std::size_t n) {
  std::vector<std::string> taken;
  {
    const std::lock_guard lock(kept_mutex);
    while (taken.size() < n && !kept_buffers.empty()) {
      taken.push_back(std::move(kept_buffers.back()));
      kept_buffers.pop_back();
    }
  }
  taken.resize(n);
  return taken;
}

void keep_buffers(std::vector<std::string>& buffers) {
  const std::lock_guard lock(kept_mutex);
  std::size_t kept = 0;
  for (const std::string& b : kept_buffers) kept += b.capacity();
  for (std::string& b : buffers) {
    if (kept + b.capacity() > kKeptBytes) break;
    kept += b.capacity();
    kept_buffers.push_back(std::move(b));
  }
}

}  // namespace

std::string write_in_blocks(
    std::string_view head, std::size_t count, std::size_t block_size,
    const std::function<void(std::size_t first, std::size_t last, BlockWriter& writer)>& write,
    std::string_view tail) {
  const std::size_t blocks = (count + block_size - 1) / block_size;
  std::vector<std::string> texts = take_buffers(blocks);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    BlockWriter writer(texts[b]);
    write(b * block_size, std::min(count, (b + 1) * block_size), writer);
  });
  std::vector<std::size_t> offsets(blocks + 1, head.size());
  for (std::size_t b = 0; b < blocks; ++b) offsets[b + 1] = offsets[b] + texts[b].size();
  const std::size_t total = offsets.back() + tail.size();
  std::string file;
  // The callback returns `total` rather than its size argument: g++ 12's
  // library passes the grown capacity there, which may be larger.
  file.resize_and_overwrite(total, [&](char* data, std::size_t) {
    put_text(data, head);
    tbb::parallel_for(std::size_t{0}, blocks,
                      [&](std::size_t b) { put_text(data + offsets[b], texts[b]); });
    put_text(data + offsets.back(), tail);
    return total;
  });
  keep_buffers(texts);
  return file;
}

}  // namespace dorvek
