#include "quelmar/grep_mesh/build_table.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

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
  // The positions sorted by id, and the ids so: the ids are all different,
  // so the order is one order however the sort runs. Each list is made once
  // the one before it is let go, so that no more is held at once than the
  // lists the order ends with.
  std::vector<std::uint32_t>& by_id = out.in_memory;
  if (wide_.empty()) {
    // Every id fits in 32 bits: each with its position in one word, the
    // words sorted by their ids. Positions sorted by a look at their ids
    // were most of this step on a large project.
    std::vector<std::uint64_t> words(size_);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size_, kSlice),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t k = range.begin(); k != range.end(); ++k)
                          words[k] = static_cast<std::uint64_t>(placed[k]) << 32 | k;
                      });
    placed = {};
    sort_words_by_high_half(words);
    by_id.resize(size_);
    out.ids.resize(size_);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size_, kSlice),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t k = range.begin(); k != range.end(); ++k) {
                          by_id[k] = static_cast<std::uint32_t>(words[k]);
                          out.ids[k] = static_cast<std::int64_t>(words[k] >> 32);
                        }
                      });
  } else {
    by_id.resize(size_);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size_, kSlice),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t k = range.begin(); k != range.end(); ++k)
                          by_id[k] = static_cast<std::uint32_t>(k);
                      });
    tbb::parallel_sort(by_id,
                       [&](std::uint32_t a, std::uint32_t b) { return placed[a] < placed[b]; });
    out.ids.resize(size_);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, size_, kSlice),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t k = range.begin(); k != range.end(); ++k)
                          out.ids[k] = placed[by_id[k]];
                      });
    placed = {};
  }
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
