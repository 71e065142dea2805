// One request head from outside bytes, as the listener of a window's MCP
// endpoint and then the connection's reader see it: where the head ends
// (searched at once and in two pieces), whether it carries the key, and the
// whole request read from those bytes alone. A head the reader accepts must
// be one the listener found the end of, or the listener would wait on it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/mcp/http/http_request.hpp"
#include "src/mcp/http/request_head.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek::mcp;
  using namespace std::chrono_literals;
  if (size > kMaxRequestHeadBytes + 1024) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto end = find_request_head_end(bytes);
  // Found in two pieces, split anywhere, the end is the same.
  const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
  if (find_request_head_end(bytes.substr(0, split)).has_value()) {
    if (find_request_head_end(bytes.substr(0, split)) != end) std::abort();
  } else if (find_request_head_end(bytes, split) != end) {
    std::abort();
  }
  static_cast<void>(request_head_carries_key(bytes, "1-2-0-00112233445566778899aabbccddeeff"));
  // No socket behind the bytes: a read past them ends at once.
  HttpRequestReader reader(-1, HttpReadLimits{0ms, 0ms, 0ms}, bytes);
  auto head = reader.read_head();
  if (head && (!end || *end > kMaxRequestHeadBytes)) std::abort();
  if (head) static_cast<void>(reader.read_body(*head));
  return 0;
}
