#pragma once

// The framing of MCP over standard input and output: one message a line, at
// most 16 MiB, one reply line each, flushed. The loop knows nothing of MCP
// methods; it frames lines, enforces the size limit and hands every non-blank
// message to a handler.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace dorvek {

// 16 MiB without the line feed. At most one byte more is ever held for a line.
inline constexpr std::size_t kMaxStdioMessageBytes = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t kStdioReadBufferBytes = 8192;

// The fixed answer to a line over the limit.
inline constexpr std::string_view kOversizedMessageReply =
    R"({"error":{"code":-32600,"message":"MCP message exceeds 16 MiB"},"id":null,"jsonrpc":"2.0"})";

class StdioMessageHandler {
 public:
  virtual ~StdioMessageHandler() = default;
  // One message that is not blank, without its line feed, at most
  // kMaxStdioMessageBytes long. Returns the reply as one compact JSON text
  // without a line feed, or none when nothing is to be answered.
  virtual std::optional<std::string> handle_message(std::string_view message) = 0;
};

struct StdioLoopStats {
  std::size_t messages = 0;   // lines handed to the handler
  std::size_t oversized = 0;  // lines answered with kOversizedMessageReply
  std::size_t replies = 0;    // reply lines written
};

// Reads `in_fd` until its end, writing replies to `out_fd`. Ends with success
// at the end of the input, or with the text of the first read or write error.
std::expected<StdioLoopStats, std::string> run_stdio_line_loop(int in_fd, int out_fd,
                                                               StdioMessageHandler& handler);

}  // namespace dorvek
