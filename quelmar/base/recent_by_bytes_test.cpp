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

// Two caches keyed by the same bytes hold one copy of them, for as long as
// either keeps it; other bytes get a buffer of their own.
TEST(RecentByBytes, CachesKeyedByTheSameBytesShareOneCopy) {
  SharedKeyBytes first = shared_key_bytes(bytes("schema stream"));
  SharedKeyBytes again = shared_key_bytes(bytes("schema stream"));
  EXPECT_EQ(again, first);
  const SharedKeyBytes other = shared_key_bytes(bytes("schema strean"));
  EXPECT_NE(other, first);
  EXPECT_EQ(std::string(other->begin(), other->end()), "schema strean");
  EXPECT_NE(shared_key_bytes(bytes("schema")), first) << "a prefix is other bytes";
  // Held by no one, the bytes are kept by no one either: a later key is a
  // copy of its own.
  first.reset();
  again.reset();
  const SharedKeyBytes fresh = shared_key_bytes(bytes("schema stream"));
  EXPECT_EQ(fresh.use_count(), 1);
  EXPECT_EQ(std::string(fresh->begin(), fresh->end()), "schema stream");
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
