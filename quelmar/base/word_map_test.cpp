// The open-addressing map by word: what is inserted is found again, once,
// across the table's growth, whichever way the keys arrive.

#include "quelmar/base/word_map.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(WordMap, EmplacedKeysAreFoundOnceAcrossGrowth) {
  struct Case {
    const char* name;
    std::uint64_t first, stride;
  };
  // Edge keys of neighbouring vertices, keys that share their low word, and
  // keys past 32 bits, as the refinement's edge tables see them. Room for
  // more keys made midway (none, less than the table holds, more than all
  // the keys) moves the keys already in.
  for (const std::size_t reserved : {std::size_t{0}, std::size_t{100}, std::size_t{6000}})
    for (const Case& c :
         {Case{"consecutive", 0, 1}, Case{"one low word", 7, std::uint64_t{1} << 32},
          Case{"wide", (std::uint64_t{3} << 40) + 5, 977}}) {
      SCOPED_TRACE(reserved);
      WordMap<std::uint32_t> map;
      std::map<std::uint64_t, std::uint32_t> expected;
      for (std::uint32_t i = 0; i < 5000; ++i) {
        if (i == 1000) map.reserve(reserved);
        const std::uint64_t key = c.first + c.stride * (i % 3000);  // each key twice, some
        const auto [value, added] = map.try_emplace(key);
        EXPECT_EQ(added, !expected.contains(key)) << c.name << " " << i;
        if (added) {
          *value = i;
          expected.emplace(key, i);
        }
        EXPECT_EQ(*value, expected.at(key)) << c.name << " " << i;
      }
      EXPECT_EQ(map.size(), expected.size()) << c.name;
      std::map<std::uint64_t, std::uint32_t> visited;
      map.for_each([&](std::uint64_t key, std::uint32_t value) {
        EXPECT_TRUE(visited.emplace(key, value).second) << c.name;
      });
      EXPECT_EQ(visited, expected) << c.name;
      for (const auto& [key, value] : expected) {
        const std::uint32_t* found = map.find(key);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(*found, value) << c.name;
      }
      EXPECT_EQ(map.find(c.first + c.stride * 3000), nullptr) << c.name;
    }
}

// Keys taken out in an order unlike the one they went in (each probe run
// then loses members from its middle), with more keys going in meanwhile,
// by insertion and by the miss of a take that puts in what it lacks:
// every key left is still found, every key taken is gone, and a key is
// taken once. Keys that share a home slot build the long runs.
TEST(WordMap, TakenKeysLeaveTheRestFindable) {
  struct Case {
    const char* name;
    std::uint64_t stride;
  };
  for (const Case& c :
       {Case{"consecutive", 1}, Case{"one low word", std::uint64_t{1} << 32}, Case{"wide", 977}}) {
    WordMap<std::uint32_t> map;
    std::map<std::uint64_t, std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 4000; ++i) {
      const std::uint64_t key = c.stride * i;
      // Half the keys put in by the miss of a take, which must make them.
      if (i % 2 == 0) {
        map.insert(key, i);
      } else {
        EXPECT_FALSE(map.take_or_insert(key, [i] { return i; })) << c.name << " " << i;
      }
      expected.emplace(key, i);
      // Every third key so far taken out, from the middle of the table;
      // a key there is taken without making a value.
      if (i % 3 == 2) {
        const std::uint64_t old = c.stride * ((i * 7) % (i + 1));
        const auto known = expected.find(old);
        std::optional<std::uint32_t> taken;
        if (i % 2 == 1 && known != expected.end()) {
          taken = map.take_or_insert(old, [] {
            ADD_FAILURE() << "made a value for a key that is there";
            return 0u;
          });
        } else {
          taken = map.take(old);
        }
        ASSERT_EQ(taken.has_value(), known != expected.end()) << c.name << " " << i;
        if (taken) {
          EXPECT_EQ(*taken, known->second) << c.name << " " << i;
          expected.erase(known);
        }
        EXPECT_FALSE(map.take(old)) << c.name << " " << i;
      }
    }
    EXPECT_EQ(map.size(), expected.size()) << c.name;
    for (std::uint32_t i = 0; i < 4000; ++i) {
      const std::uint64_t key = c.stride * i;
      const std::uint32_t* found = map.find(key);
      const auto known = expected.find(key);
      ASSERT_EQ(found != nullptr, known != expected.end()) << c.name << " " << i;
      if (found) {
        EXPECT_EQ(*found, known->second) << c.name << " " << i;
      }
    }
    EXPECT_FALSE(WordMap<std::uint32_t>{}.take(5)) << c.name;
  }
}

// Keys held in 32 bits: the empty slot is the 32-bit all-ones word, so the
// largest key below it, keys spread over both halves and keys that differ
// only above bit 31 of a 64-bit product all go in, are found, and come out.
TEST(WordMap, ThirtyTwoBitKeysUseTheWholeWord) {
  WordMap<std::uint32_t, std::uint32_t> map;
  std::map<std::uint32_t, std::uint32_t> expected;
  std::vector<std::uint32_t> keys{0xfffffffeu, 0, 1, 0x80000000u, 0xffff0000u, 0x0000ffffu};
  for (std::uint32_t i = 0; i < 3000; ++i) keys.push_back((i * 2654435761u) | 1u);
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0xffffffffu || expected.contains(keys[i])) continue;
    map.insert(keys[i], i);
    expected.emplace(keys[i], i);
  }
  EXPECT_EQ(map.size(), expected.size());
  for (const auto& [key, value] : expected) {
    const std::uint32_t* found = map.find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value) << key;
  }
  std::size_t taken = 0;
  for (const auto& [key, value] : expected) {
    if (key % 3 != 0) continue;
    EXPECT_EQ(map.take(key), std::optional<std::uint32_t>(value)) << key;
    ++taken;
  }
  EXPECT_EQ(map.size(), expected.size() - taken);
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(map.find(key) != nullptr, key % 3 != 0) << key;
  }
}

}  // namespace
}  // namespace quelmar
