#pragma once

// What the plans of commits on one open file keep for the next plan. An
// editor plans a commit for every edit it takes (commit.hpp's
// `plan_record_edits`), each on the same unchanged bytes, and most edits
// touch the partitions and frames an earlier edit touched: the stream's
// frame table, its payload without the checksum blocks and the inflated
// segments of frames are the same every time, and were found again for
// each plan. Internal to the write-back engine.
//
// The entries are kept under a byte budget, the least recently used going
// first; an entry larger than the budget is never kept. Only what was made
// without a fault is kept, so a damaged partition is read, and refused, by
// every plan as by the first. The file's bytes never change (a save or a
// reload opens another file, with a cache of its own); a file that reads its
// bytes on demand from a path is never served from here, as the file on
// disk may change under it. Safe to use from several threads at once: a
// value two plans miss together is made by both and kept once.

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quelmar/element_index/run_segments.hpp"
#include "quelmar/partitions/partition_index.hpp"

namespace quelmar {
class RvtFile;
}

namespace quelmar::commit_detail {

// The segments that inflating one range of frames gives, in order.
using InflatedSegments = std::vector<RunState>;

class PlanCache {
 public:
  explicit PlanCache(std::size_t byte_budget) : budget_(byte_budget) {}

  std::shared_ptr<const PartitionIndex> frames(const std::string& stream) const;
  std::shared_ptr<const std::vector<std::uint8_t>> payload(const std::string& stream) const;
  // The segments of frames [first, first + count) of the stream.
  std::shared_ptr<const InflatedSegments> segments(const std::string& stream, std::size_t first,
                                                   std::size_t count) const;

  void keep_frames(const std::string& stream, std::shared_ptr<const PartitionIndex> frames) const;
  void keep_payload(const std::string& stream,
                    std::shared_ptr<const std::vector<std::uint8_t>> payload) const;
  void keep_segments(const std::string& stream, std::size_t first, std::size_t count,
                     std::shared_ptr<const InflatedSegments> segments) const;

  // The bytes the kept entries hold, as counted against the budget.
  std::size_t kept_bytes() const;

 private:
  enum class Held : std::uint8_t { Frames, Payload, Segments };
  struct EntryKey {
    std::string stream;
    Held held = Held::Frames;
    std::size_t first = 0;
    std::size_t count = 0;
    friend auto operator<=>(const EntryKey&, const EntryKey&) = default;
  };
  struct Kept {
    EntryKey key;
    std::shared_ptr<const void> value;
    std::size_t bytes = 0;
  };

  std::shared_ptr<const void> find(const EntryKey& key) const;
  void keep(EntryKey key, std::shared_ptr<const void> value, std::size_t bytes) const;

  const std::size_t budget_;
  mutable std::mutex mutex_;
  mutable std::list<Kept> order_;  // most recently used first
  mutable std::map<EntryKey, std::list<Kept>::iterator> index_;
  mutable std::size_t kept_bytes_ = 0;
};

// What the entries of one partition of a real project take: its frames are a
// few megabytes inflated; a grown project's partitions are larger than the
// budget and keep their recently used segments.
inline constexpr std::size_t kPlanCacheBudgetBytes = std::size_t{64} << 20;

// The cache of the plans on `file`, made on first use and kept with the
// file; null for a file that reads its bytes on demand.
std::shared_ptr<const PlanCache> plan_cache(const RvtFile& file);

}  // namespace quelmar::commit_detail
