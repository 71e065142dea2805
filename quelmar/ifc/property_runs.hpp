#pragma once

// The runs of properties that the lists of elements alike share
// (PropertyList): a run is made once and every later run that holds the
// same texts and values takes a copy of it, which allocates nothing.
// Sameness is taken bit for bit (the same shared text, a double's very
// bits), so that a shared run writes out exactly as an element's own would
// have; texts equal but made apart are not shared, which costs room only.
//
// One per thread: the runs' counts are then written by one thread only.

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "quelmar/base/shared_list.hpp"
#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

// Whether two runs hold the same texts and values bit for bit, and a hash
// that agrees with it.
bool same_property_run(std::span<const Property> a, std::span<const Property> b);
std::size_t property_run_hash(std::span<const Property> run);

class PropertyRuns {
 public:
  // The run as a list shared with every earlier same run given here; `run`
  // is left empty (its room kept, for the next run).
  SharedList<Property> shared(std::vector<Property>& run);

  // A whole list, as the stored model state gives it: the properties up to
  // its ElementId its own, the rest one shared run. A list without an
  // ElementId is kept as it is.
  PropertyList split_after_id(std::vector<Property> list);

 private:
  // A project whose runs seldom repeat does not fill the cache with them.
  static constexpr std::size_t kMostRemembered = std::size_t{1} << 14;
  std::unordered_map<std::size_t, std::vector<SharedList<Property>>> runs_;
  std::size_t remembered_ = 0;
};

}  // namespace quelmar
