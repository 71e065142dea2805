/*
 * Checks the two head scanners on plain strings, without sockets, through tables of named cases.
 * Each loop prints the case name on a mismatch and goes on to the next row.
 */
#include "src/mcp/http/request_head.hpp"

#include <gtest/gtest.h>

namespace dorvek::mcp {
namespace {

TEST(RequestHeadTest, EndIsTheFirstEmptyLine) {
  struct Case {
    const char* name;
    std::string_view received;
    std::size_t searched;
    std::optional<std::size_t> end;
  };
  // The offsets count the four bytes of the end itself: 14 for the request line, 2 for its line
  // break, 7 for the Host line and 4 for the end give 27. In the second row the body holds the
  // same four bytes again, and the first occurrence at 14 must win, giving 18.
  const Case cases[] = {
      {"whole head", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 0, 27},
      {"head and the start of a body", "GET / HTTP/1.1\r\n\r\n{\"a\r\n\r\n", 0, 18},
      {"not yet ended", "GET / HTTP/1.1\r\nHost: a\r\n", 0, std::nullopt},
      {"bare line feeds do not end it", "GET / HTTP/1.1\n\n", 0, std::nullopt},
      // The end arrived split over two reads: the bytes searched before
      // hold its first three.
      {"end across two reads", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 26, 27},
      {"end across two reads, one byte before", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 24, 27},
      {"nothing", "", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_request_head_end(c.received, c.searched), c.end) << c.name;
  }
}

TEST(RequestHeadTest, KeyIsTheInstanceHeaderValue) {
  constexpr std::string_view kKey = "12-345-0-0123456789abcdef0123456789abcdef";
  const std::string line = "POST /mcp HTTP/1.1\r\n";
  struct Case {
    const char* name;
    // Owns its text, unlike the view in the test above: the rows are joined at run time, and a
    // view of such a temporary would dangle.
    std::string head;
    bool keyed;
  };
  // The rows one character short and one character long rule out a match by prefix in either
  // direction. The X-Other row holds because a line is split at its first colon, and the last row
  // because one matching line is enough, whatever came before it.
  const Case cases[] = {
      {"the header", line + "Host: a\r\nX-DORVEK-Instance: " + std::string(kKey) + "\r\n\r\n",
       true},
      {"any letter case, no space", line + "x-dorvek-INSTANCE:" + std::string(kKey) + "\r\n\r\n",
       true},
      {"value trimmed", line + "X-DORVEK-Instance: \t" + std::string(kKey) + " \r\n\r\n", true},
      {"no header", line + "Host: a\r\n\r\n", false},
      {"another window", line + "X-DORVEK-Instance: 1-2-3\r\n\r\n", false},
      {"a prefix of the key",
       line + "X-DORVEK-Instance: " + std::string(kKey.substr(0, kKey.size() - 1)) + "\r\n\r\n",
       false},
      {"the key and more", line + "X-DORVEK-Instance: " + std::string(kKey) + "0\r\n\r\n", false},
      {"the key under another name", line + "X-DORVEK-Instanc: " + std::string(kKey) + "\r\n\r\n",
       false},
      {"the key as another header's value",
       line + "X-Other: X-DORVEK-Instance: " + std::string(kKey) + "\r\n\r\n", false},
      {"the key in the request line",
       "POST /mcp?X-DORVEK-Instance:" + std::string(kKey) + " HTTP/1.1\r\n\r\n", false},
      {"a wrong copy before the right one",
       line + "X-DORVEK-Instance: 1-2-3\r\nX-DORVEK-Instance: " + std::string(kKey) + "\r\n\r\n",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request_head_carries_key(c.head, kKey), c.keyed) << c.name;
  }
}

}  // namespace
}  // namespace dorvek::mcp
