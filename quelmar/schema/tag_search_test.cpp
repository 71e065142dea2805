#include "quelmar/schema/tag_search.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

struct Found {
  std::uint64_t at = 0;
  std::uint64_t trials = 0;
  friend bool operator==(const Found&, const Found&) = default;
};

using Search = std::uint64_t (*)(const TagTable&, const std::uint8_t*, std::uint64_t, std::uint64_t,
                                 std::uint64_t&, std::uint64_t);

Found search_with(Search search, const TagTable& table, const std::vector<std::uint8_t>& bytes,
                  std::uint64_t from, std::uint64_t end, std::uint64_t trials,
                  std::uint64_t most_trials) {
  const std::uint64_t at = search(table, bytes.data(), from, end, trials, most_trials);
  return {at, trials};
}

// What any form of the search must answer, whatever words it asks
// together: it counts exactly the entries of the words it passes, stops
// only at a word that has one, never passes a tag that is tried, and never
// counts the trials up to the limit (the walk stops there in its turn).
void expect_sound(const TagTable& table, const std::vector<std::uint8_t>& bytes, std::uint64_t from,
                  std::uint64_t end, std::uint64_t trials, std::uint64_t most_trials,
                  const Found& found, const std::string& where) {
  const auto entry = [&](std::uint64_t at) { return table.entries()[load_u16le(&bytes[at])]; };
  std::uint64_t passed = 0;
  for (std::uint64_t at = from; at < found.at && at < end; at += 2) {
    passed += entry(at);
    EXPECT_NE(entry(at), kTagAsked) << where << " passes a tried tag at " << at;
  }
  EXPECT_EQ(found.trials - trials, passed) << where;
  EXPECT_EQ((found.at - from) % 2, 0u) << where;
  if (found.at < end) {
    EXPECT_NE(entry(found.at), 0) << where;
  } else {
    EXPECT_LT(found.at, end + 2) << where;
  }
  if (passed != 0) {
    EXPECT_LT(found.trials, most_trials) << where;
  }
}

// Both forms, where the processor runs both, give the same answers and
// counts, and each is sound.
void expect_forms_agree(const TagTable& table, const std::vector<std::uint8_t>& bytes,
                        std::uint64_t from, std::uint64_t end, std::uint64_t trials,
                        std::uint64_t most_trials, const std::string& where) {
  const Found by_4 =
      search_with(next_tagged_word_by_4, table, bytes, from, end, trials, most_trials);
  expect_sound(table, bytes, from, end, trials, most_trials, by_4, where);
  EXPECT_EQ(search_with(next_tagged_word, table, bytes, from, end, trials, most_trials), by_4)
      << where;
  if (!wide_tag_search_runs()) return;
  const Found by_16 =
      search_with(next_tagged_word_by_16, table, bytes, from, end, trials, most_trials);
  EXPECT_EQ(by_16, by_4) << where << ": by 16 at " << by_16.at << " with " << by_16.trials
                         << ", by 4 at " << by_4.at << " with " << by_4.trials;
}

void put_word(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t w) {
  b[at] = static_cast<std::uint8_t>(w & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

// Words of 0x2020 and 0xFFFF, no tag, with the given words at the given
// offsets; three bytes more than the search may ask, as the walk holds.
std::vector<std::uint8_t> words_with(
    std::size_t size, const std::vector<std::pair<std::size_t, std::uint16_t>>& placed) {
  std::vector<std::uint8_t> b(size + 3);
  for (std::size_t at = 0; at + 1 < b.size(); at += 2)
    put_word(b, at, at % 6 == 0 ? 0xFFFF : 0x2020);
  for (const auto& [at, w] : placed) put_word(b, at, w);
  return b;
}

// Counted tags 40 and 41 (two classes), a tried tag 300, the edges of the
// tags' range 13 and 451 counted: words just outside it are none.
TagTable schema_like_table() {
  TagTable t;
  t.at(13) = 1;
  t.at(40) = 1;
  t.at(41) = 2;
  t.at(300) = kTagAsked;
  t.at(451) = 1;
  return t;
}

TEST(TagSearch, FindsAndCountsTagsWhereverTheyLie) {
  const TagTable table = schema_like_table();
  struct Case {
    const char* what;
    std::size_t size;
    std::vector<std::pair<std::size_t, std::uint16_t>> placed;
    std::uint64_t from;
    std::uint64_t most_trials;
    Found expected;
  };
  const Case cases[] = {
      {"no tag at all", 96, {}, 0, 1000, {96, 0}},
      {"no tag, an end within a block", 90, {}, 0, 1000, {90, 0}},
      {"no tag, from an offset not of a block", 90, {}, 6, 1000, {90, 0}},
      {"nothing to search", 0, {}, 0, 1000, {0, 0}},
      {"a tried tag in the first word", 64, {{0, 300}}, 0, 1000, {0, 0}},
      {"a tried tag in the last word of a block", 96, {{30, 300}}, 0, 1000, {30, 0}},
      {"a tried tag in the second block", 96, {{34, 300}}, 0, 1000, {34, 0}},
      {"a tried tag in the last word", 96, {{94, 300}}, 0, 1000, {94, 0}},
      {"a tried tag past the end", 96, {{96, 300}}, 0, 1000, {96, 0}},
      {"a tried tag at an odd offset is no tag", 96, {{33, 300}}, 0, 1000, {96, 0}},
      {"counted tags, then a tried one", 128, {{2, 40}, {40, 41}, {100, 300}}, 0, 1000, {100, 3}},
      {"the range's edges counted", 128, {{10, 13}, {70, 451}}, 0, 1000, {128, 2}},
      {"words beside the range's edges are none", 128, {{10, 12}, {70, 452}}, 0, 1000, {128, 0}},
      {"a counted tag beside a tried one is handed back",
       64,
       {{8, 40}, {12, 300}},
       0,
       1000,
       {8, 0}},
      {"counting stops short of the limit", 128, {{2, 40}, {40, 40}, {70, 40}}, 0, 2, {40, 1}},
      {"a limit already met counts nothing", 128, {{40, 40}}, 0, 0, {40, 0}},
      {"a search from past a tag does not see it", 128, {{8, 300}, {60, 40}}, 10, 1000, {128, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = words_with(c.size, c.placed);
    std::uint64_t trials = 0;
    EXPECT_EQ(next_tagged_word_by_4(table, bytes.data(), c.from, c.size, trials, c.most_trials),
              c.expected.at)
        << c.what;
    EXPECT_EQ(trials, c.expected.trials) << c.what;
    expect_forms_agree(table, bytes, c.from, c.size, 0, c.most_trials, c.what);
  }
}

// Four counted entries whose sum passes kTagAsked are no tried tag: asked
// one by one, the first of them is handed back.
TEST(TagSearch, CountedEntriesThatSumPastTheTriedMarkAreHandedBack) {
  TagTable table;
  table.at(50) = kTagAsked - 1;
  table.at(51) = 1;
  std::vector<std::uint8_t> bytes = words_with(64, {{32, 50}, {34, 51}});
  std::uint64_t trials = 0;
  EXPECT_EQ(next_tagged_word_by_4(table, bytes.data(), 0, 64, trials, 1000), 32u);
  EXPECT_EQ(trials, 0u);
  expect_forms_agree(table, bytes, 0, 64, 0, 1000, "a sum past the mark");
  bytes = words_with(64, {{32, 50}, {40, 51}});
  trials = 0;
  EXPECT_EQ(next_tagged_word_by_4(table, bytes.data(), 0, 64, trials, 1000), 64u);
  EXPECT_EQ(trials, std::uint64_t{kTagAsked});
}

// Streams of text-like words among which tags lie densely or sparsely, at
// random offsets, ends and limits, over tables of tags of any value (the
// range test must not wrap): both forms answer alike.
TEST(TagSearch, FormsAgreeOverRandomStreams) {
  std::mt19937 random(112);
  for (int round = 0; round < 400; ++round) {
    TagTable table;
    const int tags = 1 + static_cast<int>(random() % 12);
    const bool anywhere = round % 4 == 0;
    std::vector<std::uint16_t> tag_words;
    for (int t = 0; t < tags; ++t) {
      const auto w = static_cast<std::uint16_t>(anywhere ? random() : 13 + random() % 470);
      tag_words.push_back(w);
      table.at(w) = random() % 5 == 0 ? kTagAsked : static_cast<std::uint8_t>(1 + random() % 3);
    }
    const std::size_t size = random() % 600;
    std::vector<std::uint8_t> bytes(size + 3);
    const unsigned density = 1 + random() % 40;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
      const auto w =
          random() % density == 0
              ? tag_words[random() % tag_words.size()]
              : static_cast<std::uint16_t>(random() % 3 == 0 ? random() : 0x20 + random() % 96);
      put_word(bytes, at, w);
    }
    const std::uint64_t from = size == 0 ? 0 : random() % (size + 1);
    const std::uint64_t most = random() % 3 == 0 ? 1000 : random() % 20;
    const std::uint64_t trials = most == 0 ? 0 : random() % (most + 1);
    expect_forms_agree(table, bytes, from, size, trials, most,
                       fmt::format("round {}, size {}, from {}", round, size, from));
  }
}

}  // namespace
}  // namespace quelmar
