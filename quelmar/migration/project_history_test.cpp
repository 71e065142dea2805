/*
 * Feeds hand-built history headers to the parser, so no Revit file is needed. A helper builds a
 * well-formed header, and the cases spoil one property at a time, because several rules share one
 * error text and the text alone would not show which rule refused. The all-zero id is built
 * separately at the end, since the helper cannot produce it.
 */
#include "quelmar/migration/project_history.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// Filler 0xAA marks the bytes the parser should ignore. The size must be at least 2, as the
// version bytes are written unconditionally.
std::vector<std::uint8_t> header(std::uint16_t version, std::uint8_t id_byte,
                                 std::size_t size = 70) {
  std::vector<std::uint8_t> h(size, 0xAA);
  h[0] = static_cast<std::uint8_t>(version & 0xff);
  h[1] = static_cast<std::uint8_t>(version >> 8);
  // The bound on the last copy covers all three: with size 69 the loop stops after i = 14, leaving
  // the sixteenth byte of each copy as filler.
  for (std::size_t i = 0; i < 16 && 54 + i < size; ++i)
    h[22 + i] = h[38 + i] = h[54 + i] = static_cast<std::uint8_t>(id_byte + i);
  return h;
}

// Each rule of the header on its own, against a valid header of exactly the
// least length.
TEST(ProjectHistoryTest, EveryRuleOfTheHeaderRefusesOnItsOwn) {
  const std::string unknown = "Неизвестная версия заголовка или история проекта.";
  std::vector<std::uint8_t> repeated_wrong = header(1244, 1);
  // Byte 60 is the seventh of the third copy (54 + 6), so a comparison that looked only at the
  // start would miss it.
  repeated_wrong[60] ^= 1;
  std::vector<std::uint8_t> first_repeat_wrong = header(1244, 1);
  first_repeat_wrong[38] ^= 1;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t year;
    std::string error;  // empty: accepted
  };
  // The 2014 and 2028 cases carry the nearest supported year's version, so the refusal comes from
  // the year alone.
  for (const Case& c : {
           Case{"valid, 70 bytes", header(1244, 1), 2023, ""},
           Case{"valid 2027", header(1362, 9, 200), 2027, ""},
           Case{"69 bytes", header(1244, 1, 69), 2023, "Нет заголовка истории проекта."},
           Case{"the 2024 version in a 2023 file", header(1279, 1), 2023, unknown},
           Case{"a pre-release 2022 build", header(1156, 1), 2022, unknown},
           Case{"a pre-release 2025 build", header(1304, 1), 2025, unknown},
           Case{"an id whose first byte is zero", header(1244, 0), 2023, ""},
           Case{"second repetition differs", repeated_wrong, 2023, unknown},
           Case{"first repetition differs", first_repeat_wrong, 2023, unknown},
           Case{"2014", header(1049, 1), 2014,
                "Версия Revit 2014 не проверена для переноса правок."},
           Case{"2028", header(1362, 1), 2028,
                "Версия Revit 2028 не проверена для переноса правок."},
       }) {
    SCOPED_TRACE(c.name);
    auto history = parse_project_history(c.bytes, c.year);
    if (c.error.empty()) {
      ASSERT_TRUE(history) << history.error();
      EXPECT_EQ(history->revit_year, c.year);
      EXPECT_EQ(history->history_id[0], c.bytes[22]);
    } else {
      ASSERT_FALSE(history);
      EXPECT_EQ(history.error(), c.error);
    }
  }
  std::vector<std::uint8_t> zero = header(1244, 0);
  // An id_byte of 0 yields 0, 1, 2 and so on, which is valid, hence the overwrite. The copies
  // still agree, leaving only the zero rule to refuse.
  for (std::size_t i = 0; i < 16; ++i) zero[22 + i] = zero[38 + i] = zero[54 + i] = 0;
  auto refused = parse_project_history(zero, 2023);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), unknown);
}

}  // namespace
}  // namespace quelmar
