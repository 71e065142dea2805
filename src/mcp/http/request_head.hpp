#pragma once

// What the listener reads of a request head before the connection gets a
// thread of its own: where the head ends, and whether it carries the
// window's key. The full checks of the head come later, on the connection's
// thread (HttpRequestReader and the endpoint's checks); these two only decide
// how long a connection may wait and which share of the slots it may take.

#include <cstddef>
#include <optional>
#include <string_view>

#include "src/mcp/http/http_request.hpp"

namespace dorvek::mcp {

// The longest head the reader accepts: the request line and the header
// block, each at its limit. Bytes beyond this without the end of the head
// cannot become a request.
inline constexpr std::size_t kMaxRequestHeadBytes = kMaxRequestLineBytes + kMaxHeaderBlockBytes;

// The offset just past the empty line that ends the head (the first
// CR LF CR LF), if `received` holds it. `searched` bytes were looked at
// before and hold no end, so a head that arrives in pieces is scanned once.
std::optional<std::size_t> find_request_head_end(std::string_view received,
                                                 std::size_t searched = 0);

// True when a header line of `head` (the lines after the request line) is
// X-DORVEK-Instance, in any letter case, with exactly `key` as its trimmed
// value. Compared in constant time, like the endpoint's own check.
bool request_head_carries_key(std::string_view head, std::string_view key);

}  // namespace dorvek::mcp
