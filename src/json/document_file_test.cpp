/*
 * Runs the descriptor-based document reader against regular files, a FIFO, a folder and a socket
 * pair, working in a scratch folder per process. Tests that check ownership note the descriptor
 * number before handing the file over, then ask the kernel whether that number is still open.
 * Loops over kReadings hold both read sizes to the same result.
 */
#include "src/json/document_file.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/json/document.hpp"

namespace dorvek::json {
namespace {

namespace fs = std::filesystem;

struct Listed {
  std::string name;
  std::vector<double> values;
  friend bool operator==(const Listed&, const Listed&) = default;
};

// Both fields are required, which the missing `values` case below relies on; a key not listed
// here, like `extra` in long_document, is skipped.
constexpr auto json_record(Tag<Listed>) {
  return record("Listed", field("name", &Listed::name), field("values", &Listed::values));
}

// F_GETFD fails with EBADF once the number is closed. The kernel hands out the lowest free number
// again, so this must be asked before anything else opens a descriptor.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

class DocumentFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dorvek_document_file_" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream is destroyed at the end of its statement, so the bytes are flushed and
  // the file closed before the path is returned. An existing file of that name is replaced.
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    return path;
  }

  fs::path dir_;
};

constexpr FileReading kReadings[] = {FileReading::Buffered, FileReading::ByteAtATime};

// Several buffers long, with two-byte letters across every buffer boundary, so
// a chunked read that split or dropped a byte would show.
std::string long_document() {
  // The opening is 9 bytes and each round adds 11, so the loop ends at 24583 bytes, 7 past the
  // third buffer.
  std::string text = "{\"name\":\"";
  while (text.size() < 3 * kDocumentReadBuffer + 7) text += "стена ";
  text += "\",\"values\":[1.5,-0.0,1e300],\"extra\":{\"deep\":[[[]]]}}\n\t \r\n";
  return text;
}

TEST_F(DocumentFileTest, BothReadingsGiveWhatTheTextGives) {
  const std::string text = long_document();
  const fs::path path = write("long.json", text);
  const auto expected = parse<Listed>(text);
  ASSERT_TRUE(expected.has_value()) << expected.error().display();
  for (const FileReading reading : kReadings) {
    auto file = DocumentFile::open(path);
    ASSERT_TRUE(file.has_value()) << file.error().display();
    // Taken before the move, which leaves -1 in `file`.
    const int fd = file->fd();
    const auto read = parse_file<Listed>(std::move(*file), reading);
    EXPECT_FALSE(is_open(fd)) << "the entry point closes the file it was handed";
    ASSERT_TRUE(read.has_value()) << read.error().display();
    EXPECT_EQ(*read, *expected);
  }
}

// The same failures, with the same positions, as the text reader, and the file
// closed in every case.
TEST_F(DocumentFileTest, FailuresAreTheReadersAndCloseTheFile) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  // Columns count bytes from 1: in the first case the object ends at column 24 and the stray `x`
  // is column 26. The bad byte 0xff is column 10, but the error is reported at the closing quote,
  // column 11.
  const std::vector<Case> cases = {
      {"{\"name\":\"a\",\"values\":[]} x", "trailing characters at line 1 column 26"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
      {"{\"name\":\"a\"}", "missing field `values` at line 1 column 12"},
      {"{\"name\":\"\xff\",\"values\":[]}", "invalid unicode code point at line 1 column 11"},
      {long_document() + "]", "trailing characters at line 3 column 1"},
  };
  for (const Case& c : cases) {
    const fs::path path = write("case.json", c.bytes);
    EXPECT_EQ(parse<Listed>(c.bytes).error().display(), c.message) << "text reader agrees";
    for (const FileReading reading : kReadings) {
      auto file = DocumentFile::open(path);
      ASSERT_TRUE(file.has_value());
      const int fd = file->fd();
      const auto read = parse_file<Listed>(std::move(*file), reading);
      EXPECT_FALSE(is_open(fd));
      ASSERT_FALSE(read.has_value()) << c.message;
      EXPECT_EQ(read.error().display(), c.message);
    }
  }
}

TEST_F(DocumentFileTest, OnlyRegularFilesOpenAndNothingBlocks) {
  EXPECT_EQ(DocumentFile::open(dir_ / "missing.json").error(),
            (JsonError{"No such file or directory", 0, 0}));
  EXPECT_EQ(DocumentFile::open(dir_).error().display(), "Is a directory");
  // A FIFO under a store's name must not hang the editor until some writer
  // appears.
  const fs::path fifo = dir_ / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A non-blocking open of a FIFO for reading succeeds without a writer, so the refusal comes from
  // the file type check that follows.
  EXPECT_EQ(DocumentFile::open(fifo).error().display(), "not a regular file");
  EXPECT_EQ(parse_file<Listed>(fifo).error().display(), "not a regular file");
}

TEST_F(DocumentFileTest, IoFailuresCarryTheSystemMessageWithoutPosition) {
  for (const FileReading reading : kReadings) {
    // A folder opens as a descriptor, but reading it fails.
    const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // Wrapping the raw descriptor bypasses DocumentFile::open, which would refuse the folder
    // itself; here the error has to come from the read.
    const auto from_folder = read_document_file(DocumentFile(folder), reading);
    EXPECT_FALSE(is_open(folder));
    EXPECT_EQ(from_folder.error(), (JsonError{"Is a directory", 0, 0}));

    // Size and position can be queried on a write-only descriptor, so this too gets as far as the
    // read, which fails with EBADF although the descriptor is open.
    const int write_only = ::open(write("w.json", "{}").c_str(), O_WRONLY);
    ASSERT_GE(write_only, 0);
    EXPECT_EQ(read_document_file(DocumentFile(write_only), reading).error().display(),
              "Bad file descriptor");
    EXPECT_FALSE(is_open(write_only));
  }
}

TEST_F(DocumentFileTest, LimitsHoldForFilesAndEndlessStreams) {
  // 5002 bytes in all: over 4096 by its size alone, while a limit of exactly 5002 still passes.
  const fs::path path = write("big.json", std::string(5000, ' ') + "{}");
  for (const FileReading reading : kReadings) {
    EXPECT_EQ(read_document_file(*DocumentFile::open(path), reading, 4096).error().display(),
              "file is larger than 4096 bytes");
    EXPECT_EQ(read_document_file(*DocumentFile::open(path), reading, 5002).value().size(), 5002u);
  }
  // A stream has no size to check first; it is refused as it grows past the
  // limit, without the reader holding more.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // Sends up to 100000 bytes, well past the limit of 20000. It needs its own thread because a send
  // blocks when the socket buffer is full and nobody reads.
  std::thread writer([fd = ends[1]] {
    const std::string block(1000, ' ');
    for (int i = 0; i < 100; ++i) {
      // MSG_NOSIGNAL: once the reader gives up, a send fails instead of
      // raising SIGPIPE.
      if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::close(fd);
  });
  EXPECT_EQ(
      read_document_file(DocumentFile(ends[0]), FileReading::Buffered, 20000).error().display(),
      "file is larger than 20000 bytes");
  // Joined only after the read: giving up closes the reading end, which makes a blocked or later
  // send fail and lets the writer finish.
  writer.join();
}

TEST_F(DocumentFileTest, AFileIsReadFromItsPositionToItsEnd) {
  const fs::path path = write("offset.json", "junk[1,2]");
  auto file = DocumentFile::open(path);
  ASSERT_TRUE(file.has_value());
  // Skips the 4 bytes of `junk`, which would be a syntax error if the reader went back to the
  // start.
  ASSERT_EQ(::lseek(file->fd(), 4, SEEK_SET), 4);
  EXPECT_EQ(parse_file<std::vector<int>>(std::move(*file), FileReading::ByteAtATime).value(),
            (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace dorvek::json
