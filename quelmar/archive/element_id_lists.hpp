#pragma once

// Element id lists read out of archive values, as the dependency lists of
// walls and their hosted elements store them.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_value.hpp"

namespace quelmar {

// The element ids of `values` in order, up to the first value that holds
// none (a list is written up to its end marker). Left out: `excluded`,
// and, when `skip_paired` is set, every id that is the first member of one
// of `pairs` (the ids a wall already names as a hosted pair).
std::vector<std::int64_t> collect_element_ids_except(
    std::span<const ArchiveValue> values, std::int64_t excluded, bool skip_paired,
    std::span<const std::pair<std::int64_t, std::int64_t>> pairs);

}  // namespace quelmar
