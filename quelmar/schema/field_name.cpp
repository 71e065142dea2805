#include "quelmar/schema/field_name.hpp"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "quelmar/base/check.hpp"

namespace quelmar {

namespace {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// Names are looked up for every field of every class table a thread reads,
// and corpus-wide tools read many tables at once: one lock for them all kept
// eight threads waiting on each other. Split by hash, and found under a
// shared lock, a lookup of a kept name (nearly all of them) waits for no
// other reader.
constexpr std::size_t kShards = 64;

struct alignas(64) Shard {
  mutable std::shared_mutex mutex;
  // Node-based: a kept string never moves as the table grows.
  std::unordered_set<std::string, TextHash, std::equal_to<>> kept;
};

}  // namespace

struct FieldNameTable::Texts {
  std::array<Shard, kShards> shards;
  // Names kept in all shards; a name past the limit is counted before it is
  // kept, so that racing readers never keep more than the limit between them.
  std::atomic<std::size_t> count{0};

  Shard& shard_of(std::string_view text) { return shards[TextHash{}(text) % kShards]; }
};

FieldNameTable::FieldNameTable(std::size_t limit)
    : texts_(std::make_unique<Texts>()), limit_(limit) {}

FieldNameTable::~FieldNameTable() = default;

FieldNameTable& FieldNameTable::process() {
  // Left alive at exit on purpose, so that no object destroyed late finds
  // its names gone.
  static FieldNameTable* const table = new FieldNameTable(kMaxKeptFieldNames);
  return *table;
}

namespace {

const std::string* find_shared(const Shard& shard, std::string_view text) {
  const std::shared_lock lock(shard.mutex);
  const auto found = shard.kept.find(text);
  return found == shard.kept.end() ? nullptr : &*found;
}

}  // namespace

FieldName FieldNameTable::keep(std::string_view text) {
  Shard& shard = texts_->shard_of(text);
  if (const std::string* kept = find_shared(shard, text)) return FieldName(kept);
  const std::unique_lock lock(shard.mutex);
  auto [at, added] = shard.kept.emplace(text);
  if (added) texts_->count.fetch_add(1, std::memory_order_relaxed);
  return FieldName(&*at);
}

std::optional<FieldName> FieldNameTable::admit(std::string_view text) {
  Shard& shard = texts_->shard_of(text);
  if (const std::string* kept = find_shared(shard, text)) return FieldName(kept);
  const std::unique_lock lock(shard.mutex);
  if (const auto found = shard.kept.find(text); found != shard.kept.end())
    return FieldName(&*found);
  // A place under the limit is taken before the name is kept.
  std::size_t n = texts_->count.load(std::memory_order_relaxed);
  do {
    if (n >= limit_) return std::nullopt;
  } while (!texts_->count.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
  return FieldName(&*shard.kept.emplace(text).first);
}

std::optional<FieldName> FieldNameTable::find(std::string_view text) const {
  if (const std::string* kept = find_shared(texts_->shard_of(text), text)) return FieldName(kept);
  return std::nullopt;
}

std::size_t FieldNameTable::size() const { return texts_->count.load(std::memory_order_relaxed); }

FieldName::FieldName(const std::string* text) {
  const auto bits = reinterpret_cast<std::uintptr_t>(text);
  QUELMAR_CHECK(bits >> 48 == 0, "a kept name's address fits in 48 bits");
  words_[0] = static_cast<std::uint16_t>(bits);
  words_[1] = static_cast<std::uint16_t>(bits >> 16);
  words_[2] = static_cast<std::uint16_t>(bits >> 32);
}

FieldName FieldName::of(std::string_view text) { return FieldNameTable::process().keep(text); }

}  // namespace quelmar
