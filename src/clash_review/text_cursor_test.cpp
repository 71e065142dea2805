// The cursor must leave exactly the bytes that plain appends would, across
// every piece length its copy treats apart and across its growth steps.

#include "src/clash_review/text_cursor.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/clash_review/fixed_number_text.hpp"

namespace dorvek {
namespace {

TEST(TextCursor, WritesWhatPlainAppendsWriteThroughGrowthAndFinish) {
  std::string source;
  for (int i = 0; i < 64; ++i) source += static_cast<char>('A' + i % 26);
  std::string text = "kept;";
  std::string expected = text;
  {
    TextCursor out(text);
    for (int round = 0; round < 300; ++round) {
      for (std::size_t n = 0; n <= source.size(); ++n) {
        out.put(std::string_view(source).substr(round % 7, n / 2 + n % 3));
        expected += std::string_view(source).substr(round % 7, n / 2 + n % 3);
      }
      out.put(';');
      expected += ';';
      out.put_integer(-round * 1'000'003LL);
      expected += std::to_string(-round * 1'000'003LL);
      out.put_fixed(round * 0.0125 - 1.0, 3);
      append_fixed(expected, round * 0.0125 - 1.0, 3);
      out.put_fixed(1e300, 2);  // the long way
      append_fixed(expected, 1e300, 2);
      out.put_csv_field("a;\"b\"");
      expected += "\"a;\"\"b\"\"\"";
    }
    out.finish();
    ASSERT_EQ(text, expected);
    out.put("tail");  // writing on after a finish, then the cursor goes
    expected += "tail";
  }
  EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace dorvek
