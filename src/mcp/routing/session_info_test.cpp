/*
 * Fixes the exact text of a descriptor, the forms that are accepted, the message for each
 * malformed one, and the handling of files. The table tests use in-memory text and need no set-up.
 * The file tests work on real descriptors and need /dev/full and a writable temporary folder.
 */
#include "src/mcp/routing/session_info.hpp"

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/python_reading.hpp"

namespace dorvek::mcp {
namespace {

TEST(SessionInfoTest, WritesOneCompactLine) {
  const SessionInfo info{"http://127.0.0.1:26780/mcp", 26780, 4242, "4242-1765000000000000000-1"};
  const std::string text = session_info_text(info);
  EXPECT_EQ(text, R"({"url":"http://127.0.0.1:26780/mcp","port":26780,"pid":4242,)"
                  R"("instance":"4242-1765000000000000000-1"})");
  // The expected reading lists the members alphabetically, while the written text above keeps the
  // order of the record: url, port, pid, instance.
  EXPECT_EQ(json::python_json_reading(text),
            R"({"instance":"4242-1765000000000000000-1","pid":4242,"port":26780,)"
            R"("url":"http://127.0.0.1:26780/mcp"})");
  EXPECT_EQ(read_session_info(text), info);
}

TEST(SessionInfoTest, ExtremesAndEscapesReadBackUnchanged) {
  // Port and pid stand at both ends of their ranges, 0 and the largest 16-bit and 32-bit values.
  // The second instance mixes a quote, a backslash, a control byte and a non-ASCII letter.
  const SessionInfo cases[] = {
      {"u", 0, 0, ""},
      {"u", 65535, 4294967295u, "q\"b\\c\x01д"},
  };
  for (const SessionInfo& info : cases) {
    const std::string text = session_info_text(info);
    EXPECT_EQ(read_session_info(text), info) << text;
  }
  EXPECT_EQ(session_info_text(cases[1]),
            R"({"url":"u","port":65535,"pid":4294967295,"instance":"q\"b\\c\u0001д"})");
}

TEST(SessionInfoTest, AcceptedForms) {
  const SessionInfo full{"u", 1, 2, "i"};
  const SessionInfo bare{"u", 1, 2, ""};
  // Member order and whitespace do not matter, and unknown members such as "x" and "z" are skipped
  // with their values. In the array form position decides, and only the last value, the instance,
  // may be left out.
  const std::pair<const char*, SessionInfo> cases[] = {
      {R"({"instance":"i","pid":2,"port":1,"url":"u"})", full},
      {" {\"url\" : "
       "\"u\",\n\t\"x\":{\"y\":[null]},\"port\":1,\"pid\":2,\"instance\":\"i\",\"z\":null}\r\n",
       full},
      {R"(["u",1,2,"i"])", full},
      {R"({"url":"u","port":1,"pid":2})", bare},
      {R"(["u",1,2])", bare},
  };
  for (const auto& [text, expected] : cases) {
    auto info = read_session_info(text);
    // Has to be an ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(info.has_value()) << text << ": " << info.error();
    EXPECT_EQ(*info, expected) << text;
  }
}

TEST(SessionInfoTest, MalformedDescriptorsFailWithTheirMessage) {
  // Columns count from 1 and show where reading stopped. In {"url":"u","port":65536 the last digit
  // is the 23rd character, hence column 23; a duplicate key is reported at its closing quote, and
  // a missing field at the closing brace.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"url":"u","port":1,"pid":2,"instance":null})",
       "invalid type: null, expected a string at line 1 column 43"},
      {R"({"url":"u","port":65536,"pid":2})",
       "invalid value: integer `65536`, expected u16 at line 1 column 23"},
      {R"({"url":"u","port":1,"pid":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 28"},
      {R"({"url":"u","port":26780.0,"pid":2})",
       "invalid type: floating point `26780.0`, expected u16 at line 1 column 25"},
      {R"({"url":"u","port":"26780","pid":2})",
       "invalid type: string \"26780\", expected u16 at line 1 column 25"},
      {R"({"url":"u","url":"v","port":1,"pid":2})", "duplicate field `url` at line 1 column 16"},
      {R"({"port":1,"pid":2})", "missing field `url` at line 1 column 18"},
      {R"({"url":"u","pid":2})", "missing field `port` at line 1 column 19"},
      {R"(["u",1])",
       "invalid length 2, expected struct SessionInfo with 4 elements at line 1 column 7"},
      {R"(["u",1,2,"i",5])", "trailing characters at line 1 column 14"},
      {R"({"url":"u","port":1,"pid":2}{"url":"u","port":1,"pid":2})",
       "trailing characters at line 1 column 29"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [text, message] : cases) {
    auto info = read_session_info(text);
    ASSERT_FALSE(info.has_value()) << text;
    EXPECT_EQ(info.error(), message);
  }
}

TEST(SessionInfoTest, WriteErrorEndsTheWriteAtOnce) {
  // /dev/full refuses every write with ENOSPC.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  auto written = write_session_info(full, {"u", 1, 2, "i"});
  ::close(full);
  ASSERT_FALSE(written.has_value());
  // The text comes from the operating system, so the test asks only that there is one.
  EXPECT_FALSE(written.error().empty());
}

TEST(SessionInfoTest, WritesIntoAFileAndReadsItBack) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("dorvek_session_" + std::to_string(::getpid()) + ".session.json");
  // The process id in the name keeps parallel runs apart, and O_EXCL makes the test fail rather
  // than reuse a file left under that name.
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  const SessionInfo info{"http://127.0.0.1:1/mcp", 1, 77, "77-5-0"};
  ASSERT_TRUE(write_session_info(fd, info).has_value());
  ::close(fd);
  // Opened afresh so that reading starts at offset 0; the first descriptor stood at the end of the
  // written text.
  const int reading = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(reading, 0);
  EXPECT_EQ(read_session_info(json::DocumentFile(reading)), info);
  // The reader owns what it was handed and closes it.
  EXPECT_EQ(::fcntl(reading, F_GETFD), -1);

  // Not a descriptor past 64 KiB, however it ends.
  std::filesystem::resize_file(path, kMaxSessionInfoBytes + 1);
  // The added bytes are zeros, so the text is no longer valid JSON either; the expected message
  // requires the size to be reported, not a parse error.
  EXPECT_EQ(read_session_info(*json::DocumentFile::open(path)).error(),
            "file is larger than 65536 bytes");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace dorvek::mcp
