#include "quelmar/grep_mesh/build_table.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "quelmar/grep_mesh/word_sort.hpp"

namespace quelmar {

BuildTable::Ordered BuildTable::in_id_order() {
  // Every step on the pool, each list written a slice a thread: filled one
  // after another, the lists and the order were most of the finish's first
  // step on a large project, the other threads idle.
  constexpr std::size_t kSlice = 4096;
  Ordered out;
  // The ids in the order the builds lie.
  std::vector<std::int64_t> placed(size_);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, chunks_.size(), kSlice / kChunk),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t c = range.begin(); c != range.end(); ++c)
                        for (std::size_t k = 0; k < chunks_[c].size(); ++k)
                          placed[c * kChunk + k] = chunks_[c][k].first;
                    });
  if (std::ranges::is_sorted(placed)) {
    out.builds.resize(size_);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size_, kSlice),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t k = range.begin(); k != range.end(); ++k)
                          out.builds[k] = &entry(static_cast<std::uint32_t>(k)).second;
                      });
    out.ids = std::move(placed);
    return out;
  }
  // The ids ascending, each with where its build lies: the ids are all
  // different, so the order is one order however the sort runs.
  KeyOrder order = positions_by_key(placed);
  placed = {};
  out.ids = std::move(order.keys);
  out.in_memory = std::move(order.positions);
  const std::vector<std::uint32_t>& by_id = out.in_memory;
  out.builds.resize(size_);
  out.in_place.resize(size_);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size_, kSlice),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t k = range.begin(); k != range.end(); ++k) {
                        const std::uint32_t from = by_id[k];
                        out.builds[k] = &entry(from).second;
                        out.in_place[from] = static_cast<std::uint32_t>(k);
                      }
                    });
  return out;
}

}  // namespace quelmar
