/*
 * Runs the line loop on real descriptors: in-memory files take the place of standard input and
 * output, while a directory and a pipe without a reader bring about the read and write errors. A
 * recording handler notes what the loop hands over and answers with its length, so one run shows
 * framing, reply order and counters together.
 */
#include "src/main/stdio_line_loop.hpp"

#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace dorvek {
namespace {

// An in-memory file holding `content`, positioned at its start.
int memory_file(std::string_view content) {
  int fd = ::memfd_create("stdio_loop_test", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  std::size_t done = 0;
  // One write may take fewer bytes than asked, so this goes on until the whole content is in.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    EXPECT_GT(n, 0);
    done += static_cast<std::size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// The loop's writes leave the offset at the end of the file, so it is rewound before reading.
std::string read_all(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  return out;
}

// Answers each message with its length and first byte, so a test sees
// exactly what the loop handed over.
class RecordingHandler : public StdioMessageHandler {
 public:
  std::optional<std::string> handle_message(std::string_view message) override {
    // Keeps at most 64 bytes of a long message; `lengths` has the full size. Both arms become a
    // string_view, and the temporary string lives until emplace_back has copied from it.
    seen.emplace_back(message.size() > 64 ? std::string(message.substr(0, 64)) : message);
    lengths.push_back(message.size());
    if (message == "silent") return std::nullopt;
    return "len=" + std::to_string(message.size());
  }
  std::vector<std::string> seen;
  std::vector<std::size_t> lengths;
};

struct LoopRun {
  std::expected<StdioLoopStats, std::string> result;
  std::string output;
};

LoopRun run_loop(std::string_view input, RecordingHandler& handler) {
  int in = memory_file(input);
  int out = memory_file("");
  LoopRun r{run_stdio_line_loop(in, out, handler), ""};
  r.output = read_all(out);
  ::close(in);
  ::close(out);
  return r;
}

TEST(StdioLineLoopTest, FramesLinesAndSkipsBlankOnes) {
  RecordingHandler h;
  // Seven lines, of which three are blank and never reach the handler. Of the four messages
  // "silent" gets no reply, which leaves three; "b" keeps its carriage return and so counts as 2
  // bytes.
  LoopRun r = run_loop("a\n\n   \n\t \r\nsilent\nb\r\nlast-without-lf", h);
  ASSERT_TRUE(r.result.has_value()) << r.result.error();
  EXPECT_EQ(h.seen, (std::vector<std::string>{"a", "silent", "b\r", "last-without-lf"}));
  EXPECT_EQ(r.output, "len=1\nlen=2\nlen=15\n");
  EXPECT_EQ(r.result->messages, 4u);
  EXPECT_EQ(r.result->replies, 3u);
}

TEST(StdioLineLoopTest, EmptyInputEndsAtOnce) {
  RecordingHandler h;
  LoopRun r = run_loop("", h);
  ASSERT_TRUE(r.result.has_value());
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(h.seen.empty());
}

TEST(StdioLineLoopTest, LimitIsSixteenMebibytesWithoutTheLineFeed) {
  const std::size_t limit = kMaxStdioMessageBytes;
  struct Case {
    std::size_t length;
    bool with_lf;
    bool accepted;
  };
  // The limit is exactly 2048 full read buffers of 8192 bytes, so with full reads the byte that
  // decides comes with the next fill. At limit + 1 that fill starts with the extra byte; at limit
  // + 100000 it holds no line feed, so the reader must skip through further fills to find "next".
  const Case cases[] = {
      {limit, true, true},       {limit, false, true},          {limit + 1, true, false},
      {limit + 1, false, false}, {limit + 100000, true, false},
  };
  for (const Case& c : cases) {
    std::string input(c.length, 'x');
    if (c.with_lf) input += "\nnext\n";
    RecordingHandler h;
    LoopRun r = run_loop(input, h);
    ASSERT_TRUE(r.result.has_value()) << r.result.error();
    SCOPED_TRACE(testing::Message() << c.length << (c.with_lf ? " with" : " without") << " LF");
    std::string expected = c.accepted ? "len=" + std::to_string(c.length) + "\n"
                                      : std::string(kOversizedMessageReply) + "\n";
    if (c.with_lf) expected += "len=4\n";  // the next line is still served
    EXPECT_EQ(r.output, expected);
    EXPECT_EQ(r.result->oversized, c.accepted ? 0u : 1u);
    if (!c.accepted) {
      for (std::size_t len : h.lengths) EXPECT_LE(len, limit);
    }
  }
}

TEST(StdioLineLoopTest, ReadErrorEndsTheLoopWithItsText) {
  // A directory can be opened for reading, but read() on it fails with EISDIR.
  int dir = ::open("/", O_RDONLY | O_DIRECTORY);
  int out = memory_file("");
  RecordingHandler h;
  auto result = run_stdio_line_loop(dir, out, h);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Is a directory");
  ::close(dir);
  ::close(out);
}

TEST(StdioLineLoopTest, WriteErrorEndsTheLoopWithItsText) {
  ::signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);  // nobody reads our replies any more
  // Two messages are waiting, so a loop that went on after the failed write would show the handler
  // a second one.
  int in = memory_file("a\nb\n");
  RecordingHandler h;
  auto result = run_stdio_line_loop(in, pipe_fds[1], h);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Broken pipe");
  EXPECT_EQ(h.seen.size(), 1u);  // stopped at the first failed reply
  ::close(in);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace dorvek
