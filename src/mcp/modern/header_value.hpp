#pragma once

// HTTP header values that repeat parts of a request body. A text that is not
// plain printable ASCII travels as "=?base64?" + base64 of its UTF-8 + "?=".

#include <optional>
#include <string>
#include <string_view>

namespace dorvek::mcp {

// No white space at either end and every byte a tab or printable ASCII.
bool is_plain_header_value(std::string_view value);

// Longer than 8 bytes, "=?base64?" at the start and "?=" at the end.
bool looks_encoded_header_value(std::string_view value);

// The text a header value stands for: the decoded form of an encoded value
// (standard alphabet, canonical padding, UTF-8 result), or the value itself
// when it is plain; none when it is neither.
std::optional<std::string> decode_header_value(std::string_view value);

// "=?base64?" + standard base64 with padding + "?=".
std::string encode_header_value(std::string_view text);

// Standard base64 (RFC 4648) with padding; none for anything that is not the
// canonical encoding of some bytes.
std::optional<std::string> decode_base64_strict(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace dorvek::mcp
