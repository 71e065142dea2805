/*
 * Makes lists that either look into a shared block or own their properties; owned() and release()
 * turn the first kind into the second.
 */
#include <algorithm>
#include <limits>

#include "quelmar/base/check.hpp"
#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

PropertyList PropertyList::in_block(std::shared_ptr<const std::vector<Property>> block,
                                    std::size_t first, std::size_t count) {
  // `first` is checked before it is subtracted, so the difference cannot wrap; the size limit
  // keeps both 32-bit casts exact.
  QUELMAR_CHECK(block && first <= block->size() && count <= block->size() - first &&
                    block->size() <= std::numeric_limits<std::uint32_t>::max(),
                "a property list lies inside its block");
  PropertyList list;
  list.block_ = std::move(block);
  list.first_ = static_cast<std::uint32_t>(first);
  list.count_ = static_cast<std::uint32_t>(count);
  return list;
}

std::vector<Property>& PropertyList::owned() {
  if (block_) {
    // The span points into the block, so the properties are copied before the block is let go.
    const std::span<const Property> shared = view();
    own_.assign(shared.begin(), shared.end());
    block_.reset();
    first_ = count_ = 0;
  }
  return own_;
}

bool operator==(const PropertyList& a, const PropertyList& b) {
  return std::ranges::equal(a.view(), b.view());
}

std::vector<Property> PropertyList::release() {
  std::vector<Property> out = std::move(owned());
  *this = PropertyList();
  return out;
}

}  // namespace quelmar
