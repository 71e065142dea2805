/*
 * Feeds hand-built buffers to split_element_records and compares the ids and bodies that come
 * back. The table covers where a list may end and which framings are refused; the second test
 * covers the content of the bodies.
 */
#include "quelmar/access/record_splitter.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using quelmar::testing::Bytes;
using quelmar::testing::put;

// id | [extra] | L | body of L bytes filled with `fill`.
void record(Bytes& b, std::uint64_t id, std::uint32_t len, bool extra, std::uint8_t fill = 0xAB) {
  put(b, id, 8);
  if (extra) put(b, 0x11223344, 4);
  put(b, len, 4);
  b.insert(b.end(), len, fill);
}

TEST(SplitElementRecords, FramingTable) {
  struct Case {
    const char* what;
    Bytes buffer;
    bool extra;
    std::vector<std::uint64_t> ids;  // empty: none expected
  };
  std::vector<Case> cases;
  {
    Bytes b;
    record(b, 7, 3, false);
    // Any word from 0x7fffffff up ends the list, so this one does too.
    put(b, 0xFFFFFFFF, 4);
    cases.push_back({"one record and its terminator", b, false, {7}});
    Bytes longer = b;
    longer.insert(longer.end(), 5, 0);
    cases.push_back({"5 bytes after the terminator", longer, false, {}});
    Bytes one = b;
    // The terminator's 4 bytes and this one make 5 left over, the smallest count that is refused.
    one.push_back(0);
    cases.push_back({"any byte after the terminator", one, false, {}});
  }
  {
    Bytes b;
    record(b, 7, 4, true);
    // Zero is below the terminator, so the walk goes on to the next record.
    put(b, 0, 4);
    record(b, 8, 2, true);
    cases.push_back({"two records, the last ending the buffer", b, true, {7, 8}});
    // The extra word 0x11223344 is now taken as the length, far more than the buffer holds.
    cases.push_back({"the same read without the extra word", b, false, {}});
  }
  {
    Bytes b;
    record(b, 9, 10, false);
    cases.push_back({"body ends exactly at the end", b, false, {9}});
    b.pop_back();
    cases.push_back({"body runs past the end", b, false, {}});
  }
  cases.push_back({"11 bytes", Bytes(11, 0), false, {}});
  // The walk stops before taking a record, and an empty result counts as none.
  cases.push_back({"all-ones id first", Bytes(16, 0xFF), false, {}});
  {
    Bytes b;
    record(b, 1, 0, false);
    put(b, 0, 4);
    // The empty record before it is valid, but stopping at this id leaves its 8 bytes unread, over
    // the limit of 4.
    put(b, ~std::uint64_t{0}, 8);
    cases.push_back({"an all-ones id leaves 8 bytes", b, false, {}});
  }
  {
    Bytes b;
    put(b, 3, 8);
    put(b, 0xFFFFFFF0u, 4);  // a length far past the end
    cases.push_back({"hostile length", b, false, {}});
  }
  for (const Case& c : cases) {
    const auto split = split_element_records(c.buffer, c.extra);
    ASSERT_EQ(split.has_value(), !c.ids.empty()) << c.what;
    if (!split) continue;
    std::vector<std::uint64_t> ids;
    for (const SplitRecord& r : *split) {
      ids.push_back(r.id);
      // The bodies are views, so they must lie inside the case's own buffer.
      EXPECT_GE(r.body.data(), c.buffer.data()) << c.what;
      EXPECT_LE(r.body.data() + r.body.size(), c.buffer.data() + c.buffer.size()) << c.what;
    }
    EXPECT_EQ(ids, c.ids) << c.what;
  }
}

TEST(SplitElementRecords, BodiesAreTheStoredBytes) {
  Bytes b;
  record(b, 5, 3, true, 0x01);
  put(b, 0, 4);
  record(b, 6, 2, true, 0x02);
  // The smallest value that ends a list.
  put(b, 0x7fffffff, 4);
  const auto split = split_element_records(b, true);
  ASSERT_TRUE(split);
  ASSERT_EQ(split->size(), 2u);
  EXPECT_EQ(Bytes((*split)[0].body.begin(), (*split)[0].body.end()), Bytes(3, 0x01));
  EXPECT_EQ(Bytes((*split)[1].body.begin(), (*split)[1].body.end()), Bytes(2, 0x02));
}

}  // namespace
}  // namespace quelmar
