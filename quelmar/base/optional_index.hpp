#pragma once

// An optional index into a list, held in one word: the largest value marks
// none, which no list can reach as an index (a list of 2^64 - 1 items does
// not fit in memory). A building element's links hold six of these.
//
// The mark given as an index aborts: an index read from outside bytes could
// be it, so a reader refuses an index above `kMaxIndex` before it assigns
// one (taken, the mark would read back as none without a word).

#include <cstdint>
#include <limits>

#include "quelmar/base/marked_optional.hpp"

namespace quelmar {

struct OptionalIndexNames {
  static constexpr std::uint64_t kNoIndex = std::numeric_limits<std::uint64_t>::max();
  // The largest value held as an index, the bound a reader checks.
  static constexpr std::uint64_t kMaxIndex = kNoIndex - 1;
};

using OptionalIndex = MarkedOptional<std::uint64_t, OptionalIndexNames::kNoIndex, MarkGiven::Aborts,
                                     OptionalIndexNames>;

static_assert(sizeof(OptionalIndex) == sizeof(std::uint64_t));

}  // namespace quelmar
