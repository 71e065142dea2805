/*
 * Caches partition indexes, payload bytes and inflated segments by stream, under one byte budget
 * shared by the three kinds. The typed functions are thin wrappers over find and keep, which share
 * a mutex, a list ordered by last use, an index from key to list node and a running byte total.
 * Values are stored without their type, and the Held tag in the key tells which type to cast back
 * to, so each tag must stay paired with one type.
 */
#include "quelmar/writeback/plan_cache.hpp"

#include <utility>

#include "quelmar/container/reader.hpp"

namespace quelmar::commit_detail {
namespace {

// Counts capacity rather than size, because reserved but unused room takes memory too.
std::size_t bytes_of(const PartitionIndex& index) {
  return sizeof(index) + index.frames.capacity() * sizeof(PartitionFrame);
}

std::size_t bytes_of(const InflatedSegments& segments) {
  std::size_t n = sizeof(segments) + segments.capacity() * sizeof(RunState);
  for (const RunState& run : segments)
    n += run.joined.capacity() + run.records.capacity() * sizeof(RecordSpan) +
         (run.ends.capacity() + run.frames.capacity()) * sizeof(std::uint64_t);
  return n;
}

}  // namespace

std::shared_ptr<const void> PlanCache::find(const EntryKey& key) const {
  const std::scoped_lock lock(mutex_);
  const auto at = index_.find(key);
  if (at == index_.end()) return nullptr;
  // Splicing moves the node to the front without invalidating iterators, so the one stored in
  // index_ stays good.
  order_.splice(order_.begin(), order_, at->second);
  return at->second->value;
}

void PlanCache::keep(EntryKey key, std::shared_ptr<const void> value, std::size_t bytes) const {
  // Without this early return, an oversized value would push out every other entry and still not
  // fit.
  if (bytes > budget_) return;
  const std::scoped_lock lock(mutex_);
  if (index_.contains(key)) return;  // another plan made it meanwhile
  // Drops the least recently used entries until the new one fits: with a budget of 100, 90 kept
  // and 30 arriving, entries go until at most 70 remain. Readers that still hold a dropped value
  // keep it alive through their shared pointer.
  while (kept_bytes_ + bytes > budget_ && !order_.empty()) {
    kept_bytes_ -= order_.back().bytes;
    // The index entry goes first, since its key is read from the node that pop_back destroys.
    index_.erase(order_.back().key);
    order_.pop_back();
  }
  // The key is copied here because the next line moves it into the index.
  order_.push_front(Kept{key, std::move(value), bytes});
  index_.emplace(std::move(key), order_.begin());
  kept_bytes_ += bytes;
}

std::shared_ptr<const PartitionIndex> PlanCache::frames(const std::string& stream) const {
  return std::static_pointer_cast<const PartitionIndex>(find({stream, Held::Frames}));
}

std::shared_ptr<const std::vector<std::uint8_t>> PlanCache::payload(
    const std::string& stream) const {
  return std::static_pointer_cast<const std::vector<std::uint8_t>>(find({stream, Held::Payload}));
}

// Both first and count belong to the key, so only the exact same range hits; a kept range of 0 and
// 4 does not answer a request for 1 and 2.
std::shared_ptr<const InflatedSegments> PlanCache::segments(const std::string& stream,
                                                            std::size_t first,
                                                            std::size_t count) const {
  return std::static_pointer_cast<const InflatedSegments>(
      find({stream, Held::Segments, first, count}));
}

void PlanCache::keep_frames(const std::string& stream,
                            std::shared_ptr<const PartitionIndex> frames) const {
  // Measured before the call, as the pointer is moved away in the argument list.
  const std::size_t bytes = bytes_of(*frames);
  keep({stream, Held::Frames}, std::move(frames), bytes);
}

void PlanCache::keep_payload(const std::string& stream,
                             std::shared_ptr<const std::vector<std::uint8_t>> payload) const {
  const std::size_t bytes = payload->capacity();
  keep({stream, Held::Payload}, std::move(payload), bytes);
}

void PlanCache::keep_segments(const std::string& stream, std::size_t first, std::size_t count,
                              std::shared_ptr<const InflatedSegments> segments) const {
  const std::size_t bytes = bytes_of(*segments);
  keep({stream, Held::Segments, first, count}, std::move(segments), bytes);
}

std::size_t PlanCache::kept_bytes() const {
  const std::scoped_lock lock(mutex_);
  return kept_bytes_;
}

// Callers must be ready for null, which means working without a cache.
std::shared_ptr<const PlanCache> plan_cache(const RvtFile& file) {
  if (file.bytes().reads_on_demand()) return nullptr;
  auto cache = file.cached_shared<PlanCache>([]() -> RvtResult<std::shared_ptr<const PlanCache>> {
    return std::make_shared<const PlanCache>(kPlanCacheBudgetBytes);
  });
  return cache ? std::move(*cache) : nullptr;
}

}  // namespace quelmar::commit_detail
