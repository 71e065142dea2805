#include "quelmar/base/recent_values.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "quelmar/base/recent_by_bytes.hpp"
#include "quelmar/base/recent_by_digest.hpp"

namespace quelmar {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

BytesDigest digest_of(std::string_view s) { return digest_of_bytes(bytes(s)); }

// Both caches as the tests of their shared rule see them: a value kept for
// a run of bytes.
struct ByBytes {
  template <class V>
  struct Cache {
    RecentByBytes<V> cache;
    explicit Cache(std::size_t capacity) : cache(capacity, 64) {}
    std::optional<V> find(std::string_view key) const { return cache.find(bytes(key)); }
    void remember(std::string_view key, V value) { cache.remember(bytes(key), std::move(value)); }
  };
};

struct ByDigest {
  template <class V>
  struct Cache {
    RecentByDigest<V> cache;
    explicit Cache(std::size_t capacity) : cache(capacity) {}
    std::optional<V> find(std::string_view key) const { return cache.find(digest_of(key)); }
    void remember(std::string_view key, V value) {
      cache.remember(digest_of(key), std::move(value));
    }
  };
};

template <class Keys>
class RecentValuesOf : public ::testing::Test {};
using Caches = ::testing::Types<ByBytes, ByDigest>;
TYPED_TEST_SUITE(RecentValuesOf, Caches);

TYPED_TEST(RecentValuesOf, GivesAValueOnlyForTheVeryBytesItWasKeptFor) {
  typename TypeParam::template Cache<int> cache(4);
  cache.remember("schema", 1);
  const struct {
    std::string_view key;
    std::optional<int> found;
  } cases[] = {
      {"schema", 1},
      {"schem", std::nullopt},    // a prefix
      {"schema!", std::nullopt},  // one byte more
      {"schemb", std::nullopt},   // the last byte differs
      {"", std::nullopt},
      {std::string_view("schema\0", 7), std::nullopt},  // a zero byte more
  };
  for (const auto& c : cases) EXPECT_EQ(cache.find(c.key), c.found) << c.key;
  // Kept again for the same bytes, the first value stays.
  cache.remember("schema", 2);
  EXPECT_EQ(cache.find("schema"), 1);
}

TYPED_TEST(RecentValuesOf, TheOldestGoes) {
  typename TypeParam::template Cache<int> cache(2);
  cache.remember("a", 1);
  cache.remember("b", 2);
  cache.remember("c", 3);
  EXPECT_EQ(cache.find("a"), std::nullopt);
  EXPECT_EQ(cache.find("b"), 2);
  EXPECT_EQ(cache.find("c"), 3);
  typename TypeParam::template Cache<int> none(0);
  none.remember("a", 1);
  EXPECT_EQ(none.find("a"), std::nullopt);
}

// A large value (a class table) evicted while the cache is locked would make
// every other thread's lookup wait out its destruction: the value whose
// destructor runs here asks another thread to look something up meanwhile.
struct Witness {
  std::function<void()> look_up;             // on another thread, while this one is destroyed
  std::shared_ptr<std::atomic<int>> lookup;  // 1: another thread looked up meanwhile, 2: it waited
  ~Witness() {
    if (!look_up) return;
    auto done = std::make_shared<std::promise<void>>();
    auto looked_up = done->get_future();
    std::thread([look_up = look_up, done] {
      look_up();
      done->set_value();
    }).detach();
    using namespace std::chrono_literals;
    lookup->store(looked_up.wait_for(2s) == std::future_status::ready ? 1 : 2);
  }
};

TYPED_TEST(RecentValuesOf, DestroysWhatItEvictsAfterLettingOthersIn) {
  using Cache = typename TypeParam::template Cache<std::shared_ptr<Witness>>;
  // Outlives any thread a witness starts.
  static Cache cache(1);
  const auto lookup = std::make_shared<std::atomic<int>>(0);
  auto witness = std::make_shared<Witness>();
  witness->look_up = [] { (void)cache.find("other"); };
  witness->lookup = lookup;
  cache.remember("first", std::move(witness));
  cache.remember("second", std::make_shared<Witness>());
  EXPECT_EQ(lookup->load(), 1) << "a lookup waited while the evicted value was destroyed";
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

TEST(RecentByBytes, LongKeysAreNeverKept) {
  RecentByBytes<int> cache(2, 4);
  cache.remember(bytes("a"), 1);
  cache.remember(bytes("b"), 2);
  cache.remember(bytes("toolong"), 4);
  EXPECT_EQ(cache.find(bytes("toolong")), std::nullopt);
  // The long key pushed nothing out.
  EXPECT_EQ(cache.find(bytes("a")), 1);
  EXPECT_EQ(cache.find(bytes("b")), 2);
}

TEST(RecentByDigest, TheDigestIsTheBytesSha256AndLength) {
  // Known SHA-256 values, so that a digest of something else (a part of the
  // bytes, a cheaper hash) shows.
  const struct {
    std::string_view bytes;
    const char* sha256;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    const BytesDigest d = digest_of(c.bytes);
    std::string hex;
    for (const std::uint8_t b : d.sha256) {
      hex += "0123456789abcdef"[b >> 4];
      hex += "0123456789abcdef"[b & 15];
    }
    EXPECT_EQ(hex, c.sha256) << c.bytes;
    EXPECT_EQ(d.size, c.bytes.size()) << c.bytes;
  }
  // A long run, digested whole: bytes differing only past its first pages.
  std::string long_run(1 << 20, 'x');
  const BytesDigest before = digest_of(long_run);
  long_run.back() = 'y';
  EXPECT_NE(digest_of(long_run), before);
}

}  // namespace
}  // namespace quelmar
