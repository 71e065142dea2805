#pragma once

// The element table's ids in the form the record collectors take them
// (unsigned, hashed): they read the records of live elements only.

#include <cstdint>
#include <memory>
#include <unordered_set>

#include "quelmar/base/error.hpp"

namespace quelmar {
class RvtFile;
struct ElementIdSet;
}  // namespace quelmar

namespace dorvek {

std::unordered_set<std::uint64_t> live_element_ids(const quelmar::ElementIdSet& ids);

// The same of the file's element table, made once per file: the plan
// annotations and the grids of one open each made it of their own.
struct LiveElementIds {
  std::unordered_set<std::uint64_t> ids;
};
quelmar::RvtResult<std::shared_ptr<const LiveElementIds>> live_element_ids(
    const quelmar::RvtFile& file);

}  // namespace dorvek
