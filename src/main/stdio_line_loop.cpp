#include "src/main/stdio_line_loop.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include <errno.h>
#include <unistd.h>

namespace dorvek {
namespace {

std::string errno_text(int error) { return std::system_category().message(error); }

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  enum class Status { Line, Oversized, End };

  // Fills `line` with the next line without its line feed. A line longer than
  // the limit is reported as Oversized after the rest of it has been read and
  // dropped, so memory never holds more than the limit plus one byte.
  std::expected<Status, std::string> next(std::vector<char>& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == end_) {
        auto filled = fill();
        if (!filled) return std::unexpected(filled.error());
        if (!*filled) return any ? Status::Line : Status::End;
      }
      any = true;
      const char* start = buffer_ + pos_;
      const char* stop = buffer_ + end_;
      const char* lf = static_cast<const char*>(std::memchr(start, '\n', stop - start));
      const char* chunk_end = lf ? lf : stop;
      std::size_t chunk = static_cast<std::size_t>(chunk_end - start);
      if (line.size() + chunk > kMaxStdioMessageBytes) {
        pos_ = static_cast<std::size_t>(chunk_end - buffer_);
        if (lf) {
          ++pos_;
        } else if (auto skipped = skip_rest_of_line(); !skipped) {
          return std::unexpected(skipped.error());
        }
        line.clear();
        return Status::Oversized;
      }
      append(line, start, chunk);
      pos_ = static_cast<std::size_t>(chunk_end - buffer_);
      if (lf) {
        ++pos_;
        return Status::Line;
      }
    }
  }

 private:
  // Grows by doubling but never past the limit, so the capacity stays within
  // the bound (a string's own growth would double 16 MiB to 32 MiB).
  static void append(std::vector<char>& line, const char* data, std::size_t n) {
    std::size_t needed = line.size() + n;
    if (needed > line.capacity()) {
      line.reserve(std::min(std::max(needed, line.capacity() * 2), kMaxStdioMessageBytes));
    }
    line.insert(line.end(), data, data + n);
  }

  std::expected<bool, std::string> fill() {
    for (;;) {
      ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(errno_text(errno));
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
      return n > 0;
    }
  }

  std::expected<void, std::string> skip_rest_of_line() {
    for (;;) {
      if (pos_ == end_) {
        auto filled = fill();
        if (!filled) return std::unexpected(filled.error());
        if (!*filled) return {};
      }
      const char* start = buffer_ + pos_;
      const void* lf = std::memchr(start, '\n', end_ - pos_);
      if (lf) {
        pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_) + 1;
        return {};
      }
      pos_ = end_;
    }
  }

  int fd_;
  char buffer_[kStdioReadBufferBytes];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

bool is_blank(const std::vector<char>& line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  });
}

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text(errno));
    if (n == 0) return std::unexpected(std::string("write accepted no bytes"));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Writes the reply and its line feed in one call; the descriptor is
// unbuffered, so the line is out (flushed) when this returns.
std::expected<void, std::string> write_reply(int fd, std::string& reply) {
  reply.push_back('\n');
  auto written = write_all(fd, reply);
  reply.pop_back();
  return written;
}

}  // namespace

std::expected<StdioLoopStats, std::string> run_stdio_line_loop(int in_fd, int out_fd,
                                                               StdioMessageHandler& handler) {
  StdioLoopStats stats;
  LineReader reader(in_fd);
  std::vector<char> line;
  std::string oversized_reply(kOversizedMessageReply);
  for (;;) {
    auto status = reader.next(line);
    if (!status) return std::unexpected(status.error());
    if (*status == LineReader::Status::End) return stats;
    if (*status == LineReader::Status::Oversized) {
      ++stats.oversized;
      if (auto w = write_reply(out_fd, oversized_reply); !w) return std::unexpected(w.error());
      ++stats.replies;
      continue;
    }
    if (is_blank(line)) continue;
    ++stats.messages;
    std::optional<std::string> reply =
        handler.handle_message(std::string_view(line.data(), line.size()));
    if (!reply) continue;
    if (auto w = write_reply(out_fd, *reply); !w) return std::unexpected(w.error());
    ++stats.replies;
  }
}

}  // namespace dorvek
