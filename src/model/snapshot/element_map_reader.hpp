#pragma once

// Reading the element map of a model state entry by entry. Parsed whole,
// its tree of nodes was six times the map's own bytes and stood beside the
// elements made from it: most of a large reopen's peak. Here each entry is
// parsed into a small tree of its run's, decoded and dropped, and the runs'
// elements go into the map node by node, never copied.
//
// The map comes back as one read of the whole value would give it: entries
// in stored order, a repeated id keeping the later element, and the error of
// the first bad entry (a value that does not parse before one that does not
// decode, as a whole parse finds it first). Elements alike share their
// parameter lists, as the build from the file leaves them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>

#include "src/model/model_records.hpp"
#include "src/model/snapshot/snapshot_decoder.hpp"

namespace dorvek::snapshot {

// Reads the map at `offset`, standing `levels_used` deep, into `out`, and
// moves `offset` past it.
[[nodiscard]] ReadResult read_element_map(std::span<const std::uint8_t> bytes, std::size_t& offset,
                                          std::size_t levels_used,
                                          std::map<ElementId, Element>& out);

}  // namespace dorvek::snapshot
