#include "quelmar/base/recent_by_bytes.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(RecentByBytes, GivesAValueOnlyForTheVeryBytesItWasKeptFor) {
  RecentByBytes<int> cache(4, 16);
  cache.remember(bytes("schema"), 1);
  const struct {
    std::string_view key;
    std::optional<int> found;
  } cases[] = {
      {"schema", 1},
      {"schem", std::nullopt},    // a prefix
      {"schema!", std::nullopt},  // one byte more
      {"schemb", std::nullopt},   // the last byte differs
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cache.find(bytes(c.key)), c.found) << c.key;
  // Kept again for the same bytes, the first value stays.
  cache.remember(bytes("schema"), 2);
  EXPECT_EQ(cache.find(bytes("schema")), 1);
}

TEST(RecentByBytes, TheOldestGoesAndLongKeysAreNeverKept) {
  RecentByBytes<int> cache(2, 4);
  cache.remember(bytes("a"), 1);
  cache.remember(bytes("b"), 2);
  cache.remember(bytes("c"), 3);
  EXPECT_EQ(cache.find(bytes("a")), std::nullopt);
  EXPECT_EQ(cache.find(bytes("b")), 2);
  EXPECT_EQ(cache.find(bytes("c")), 3);
  cache.remember(bytes("toolong"), 4);
  EXPECT_EQ(cache.find(bytes("toolong")), std::nullopt);
  // The long key pushed nothing out.
  EXPECT_EQ(cache.find(bytes("b")), 2);
}

// A large value (a class table) evicted while the cache is locked would make
// every other thread's lookup wait out its destruction: the value whose
// destructor runs here asks another thread to look something up meanwhile.
struct Witness;
using WitnessCache = RecentByBytes<std::shared_ptr<Witness>>;

struct Witness {
  WitnessCache* cache = nullptr;
  std::shared_ptr<std::atomic<int>> lookup;  // 1: another thread looked up meanwhile, 2: it waited
  ~Witness() {
    if (cache == nullptr) return;
    auto done = std::make_shared<std::promise<void>>();
    auto looked_up = done->get_future();
    std::thread([cache = cache, done] {
      (void)cache->find(bytes("other"));
      done->set_value();
    }).detach();
    using namespace std::chrono_literals;
    lookup->store(looked_up.wait_for(2s) == std::future_status::ready ? 1 : 2);
  }
};

TEST(RecentByBytes, DestroysWhatItEvictsAfterLettingOthersIn) {
  // Outlives any thread a witness starts.
  static WitnessCache cache(1, 16);
  const auto lookup = std::make_shared<std::atomic<int>>(0);
  auto witness = std::make_shared<Witness>();
  witness->cache = &cache;
  witness->lookup = lookup;
  cache.remember(bytes("first"), std::move(witness));
  cache.remember(bytes("second"), std::make_shared<Witness>());
  EXPECT_EQ(lookup->load(), 1) << "a lookup waited while the evicted value was destroyed";
}

}  // namespace
}  // namespace quelmar
