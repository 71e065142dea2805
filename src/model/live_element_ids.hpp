#pragma once

// The element table's ids in the form the record collectors take them
// (unsigned, hashed): they read the records of live elements only.

#include <cstdint>
#include <unordered_set>

namespace quelmar {
struct ElementIdSet;
}

namespace dorvek {

std::unordered_set<std::uint64_t> live_element_ids(const quelmar::ElementIdSet& ids);

}  // namespace dorvek
