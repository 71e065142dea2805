/*
 * Turns the byte stream of one connection into an HttpRequest and refuses it as soon as its form
 * or size breaks a rule. One buffer is refilled first from the bytes handed over at construction,
 * then from the socket; the line and exact-count readers consume it, and the head, chunk and
 * trailer readers are built on those two. Bytes are consumed in order, so the head must be read
 * before the body, whose framing its headers choose. A time-out or an early end of the stream is
 * reported as Malformed.
 */
#include "src/mcp/http/http_request.hpp"

#include <algorithm>
#include <cstring>

#include "src/i18n/unicode_text.hpp"
#include "src/json/utf8.hpp"
#include "src/mcp/routing/decimal_text.hpp"
#include "src/mcp/routing/loopback_socket.hpp"

namespace dorvek::mcp {

namespace {

std::unexpected<HttpRefusal> malformed() { return std::unexpected(HttpRefusal::Malformed); }
std::unexpected<HttpRefusal> too_large() { return std::unexpected(HttpRefusal::TooLarge); }

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_header_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Expects a lower-case name, which read_headers produces before it asks.
bool may_repeat(std::string_view name) {
  return name == "accept" || name == "accept-encoding" || name == "accept-language";
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

// The time allowed for the whole request starts here, not at the first byte read.
HttpRequestReader::HttpRequestReader(int fd, const HttpReadLimits& limits, std::string received)
    : fd_(fd),
      limits_(limits),
      deadline_(std::chrono::steady_clock::now() + limits.request_timeout),
      received_(std::move(received)) {}

void HttpRequestReader::end_by(std::chrono::steady_clock::time_point deadline) {
  deadline_ = std::min(deadline_, deadline);
}

// Overwrites the buffer, so it may be called only once pos_ has reached len_. On success at least
// one byte is available.
bool HttpRequestReader::fill() {
  if (received_pos_ < received_.size()) {
    const std::size_t take = std::min(sizeof buffer_, received_.size() - received_pos_);
    std::memcpy(buffer_, received_.data() + received_pos_, take);
    received_pos_ += take;
    pos_ = 0;
    len_ = take;
    return true;
  }
  const auto now = std::chrono::steady_clock::now();
  // Whichever comes first ends the wait: the limit for one read, or the deadline for the whole
  // request.
  const auto wait_until = std::min(deadline_, now + limits_.read_timeout);
  auto n = receive_some(fd_, buffer_, sizeof buffer_, wait_until);
  if (!n || *n == 0) return false;  // time-out, error or the end of the stream
  pos_ = 0;
  len_ = *n;
  return true;
}

bool HttpRequestReader::read_line(std::size_t limit, std::string& line) {
  line.clear();
  bool ended = false;
  // Takes up to one byte more than the limit, so that a line that is too long shows up as size >
  // limit below. Bytes after the newline stay in the buffer for the next reader.
  while (!ended && line.size() < limit + 1) {
    if (pos_ == len_ && !fill()) return false;
    const std::size_t take = std::min(len_ - pos_, limit + 1 - line.size());
    const char* start = buffer_ + pos_;
    const void* newline = std::memchr(start, '\n', take);
    const std::size_t n =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1 : take;
    line.append(start, n);
    pos_ += n;
    ended = newline != nullptr;
  }
  // The limit includes the CR LF. A line ending in a bare newline is refused, so "abc\n" fails and
  // "abc\r\n" gives "abc".
  if (!ended || line.size() > limit || line.size() < 2 || line[line.size() - 2] != '\r') {
    return false;
  }
  line.resize(line.size() - 2);
  return json::is_valid_utf8(line);
}

bool HttpRequestReader::read_exact(std::size_t count, std::string& out) {
  while (count > 0) {
    if (pos_ == len_ && !fill()) return false;
    const std::size_t take = std::min(len_ - pos_, count);
    out.append(buffer_ + pos_, take);
    pos_ += take;
    count -= take;
  }
  return true;
}

std::expected<void, HttpRefusal> HttpRequestReader::read_headers(HttpRequest& request) {
  std::size_t budget = kMaxHeaderBlockBytes;
  std::string line;
  for (;;) {
    if (!read_line(budget, line)) return malformed();
    // read_line has removed the CR LF, so its two bytes are added back. It counted them against
    // the same budget, so this cannot go below zero.
    budget -= line.size() + 2;
    if (line.empty()) return {};
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return malformed();
    std::string name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), is_header_name_char)) return malformed();
    const std::string_view raw_value = std::string_view(line).substr(colon + 1);
    // Without the unsigned cast, bytes of non-ASCII UTF-8 text would be negative where char is
    // signed, and would count as control characters.
    const bool control = std::any_of(raw_value.begin(), raw_value.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 && c != '\t';
    });
    if (control) return malformed();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    const std::string_view value = trim_unicode_whitespace(raw_value);
    // A repeated name leaves the first value in place. Two accept lines "a" and "b" become "a, b",
    // while a second content-length is refused, so the body length stays unambiguous.
    auto [it, inserted] = request.headers.try_emplace(name, value);
    if (!inserted) {
      if (!may_repeat(name)) return malformed();
      it->second += ", ";
      it->second += value;
    }
  }
}

bool HttpRequestReader::skip_trailers() {
  std::size_t budget = kMaxHeaderBlockBytes;
  std::string line;
  for (;;) {
    if (!read_line(budget, line)) return false;
    // Trailers are discarded, but their total size is still bounded.
    budget -= line.size() + 2;
    if (line.empty()) return true;
  }
}

std::expected<void, HttpRefusal> HttpRequestReader::read_chunked_body(std::string& body) {
  std::string line;
  for (;;) {
    if (!read_line(kMaxChunkSizeLineBytes, line)) return malformed();
    // Anything after a semicolon is a chunk extension and is ignored: "1A;x=1" gives 1A, which is
    // 26 bytes.
    const std::string_view size_text = trim_ascii(std::string_view(line).substr(0, line.find(';')));
    const auto size = parse_u64_hex(size_text);
    if (!size) return malformed();
    if (*size == 0) {
      if (!skip_trailers()) return malformed();
      return {};
    }
    // Subtracting from the limit avoids the overflow that adding a huge chunk size to body.size()
    // could cause. The body never grows past the limit here, so the difference does not wrap.
    if (*size > kMaxRequestBodyBytes - body.size()) return too_large();
    // Geometric growth, bounded by the limit: many small chunks must not
    // copy the body once per chunk.
    const std::size_t needed = body.size() + static_cast<std::size_t>(*size);
    if (needed > body.capacity()) {
      // With a capacity of 4096 and 5000 bytes needed, this reserves 8192.
      body.reserve(std::min(kMaxRequestBodyBytes, std::max(needed, 2 * body.capacity())));
    }
    if (!read_exact(static_cast<std::size_t>(*size), body)) return malformed();
    // Chunk data must be followed by exactly CR LF; a limit of 2 leaves room for nothing else.
    if (!read_line(2, line) || !line.empty()) return malformed();
  }
}

std::expected<HttpRequest, HttpRefusal> HttpRequestReader::read_head() {
  HttpRequest request;
  std::string line;
  if (!read_line(kMaxRequestLineBytes, line)) return malformed();
  std::vector<std::string_view> tokens;
  // Splits on runs of whitespace, so repeated spaces do not produce empty tokens. The tokens are
  // views into line, which must stay unchanged until they are copied below.
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && is_ascii_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_ascii_space(line[i])) ++i;
    if (i > start) tokens.push_back(std::string_view(line).substr(start, i - start));
  }
  if (tokens.size() != 3) return malformed();
  if (tokens[2] != "HTTP/1.1" && tokens[2] != "HTTP/1.0") return malformed();
  request.method = tokens[0];
  request.target = tokens[1];
  request.path = request.target.substr(0, request.target.find('?'));
  request.version = tokens[2];
  if (auto read = read_headers(request); !read) return std::unexpected(read.error());
  return request;
}

std::expected<void, HttpRefusal> HttpRequestReader::read_body(HttpRequest& request) {
  const auto transfer = request.headers.find("transfer-encoding");
  const auto length = request.headers.find("content-length");
  if (transfer != request.headers.end()) {
    // The two headers could give different ends for the body, so a request with both is refused.
    if (length != request.headers.end()) return malformed();
    if (!equals_ignoring_ascii_case(transfer->second, "chunked")) return malformed();
    if (auto read = read_chunked_body(request.body); !read) return std::unexpected(read.error());
  } else if (length != request.headers.end()) {
    const auto size = parse_u64_decimal(length->second);
    if (!size) return malformed();
    if (*size > kMaxRequestBodyBytes) return too_large();
    // The announced length is checked, so the buffer is taken once at it
    // instead of doubling while the bytes come in.
    request.body.reserve(static_cast<std::size_t>(*size));
    if (!read_exact(static_cast<std::size_t>(*size), request.body)) return malformed();
  }
  // With neither header the body is empty and nothing is read from the socket.
  return {};
}

std::expected<HttpRequest, HttpRefusal> HttpRequestReader::read_request() {
  auto request = read_head();
  if (!request) return request;
  if (auto body = read_body(*request); !body) return std::unexpected(body.error());
  return request;
}

}  // namespace dorvek::mcp
