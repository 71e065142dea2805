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
#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/alike_lists.hpp"
#include "quelmar/base/shared_list.hpp"
#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

// A property by its name's shared text and its value's bits.
struct PropertyItem {
  static bool same(const Property& a, const Property& b);
  static std::uint64_t hash(const Property& p);
};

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
  AlikeLists<Property, PropertyItem> runs_;
};

}  // namespace quelmar
