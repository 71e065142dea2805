#pragma once

// The conversion's elements joined onto the model's entities, in the
// model's order: those found before the mesh boxes were taken, those known
// only by their meshes, then those placed after them. Each is kept or left
// out (a family type's graphics, an element of a category of no building
// elements); the kept ones follow the entities already there, in that order.
//
// Those known only by their meshes are decided by their index alone and
// made where they stay: on a large project they are most of the model, and
// made in a list of their own and moved over, they held a hundred megabytes
// of fresh memory more (and their moves and the emptied list's release were
// walks of their own). The others are moved over.
//
// The deciding and the making run on the pool; the result is the same on
// any number of threads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>

#include "quelmar/base/fault_in_on_pool.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

enum class ElementFate : std::uint8_t { Kept, IsType, CategoryDropped };

struct ElementsToJoin {
  std::span<BuildingElement> found;  // moved out of when kept
  std::size_t made = 0;              // how many are made in place
  std::span<BuildingElement> later;  // moved out of when kept
  std::size_t size() const { return found.size() + made + later.size(); }
};

struct JoinedElements {
  std::uint64_t kept = 0, removed_types = 0, removed_by_category = 0;
};

// Appends the kept ones of `elements` to `entities`. `deciders()` gives one
// decider for each piece of the pool's work (for look-ups that step along
// the elements): `decide(&element, 0)` for a found or later one (which it
// may change, as the annotation does), `decide(nullptr, index)` for the
// index-th made one. `makers()` the same for the making: `make(index, element)` makes the
// index-th made one into a new, empty element.
template <class Deciders, class Makers>
JoinedElements join_elements(std::vector<IfcEntity>& entities, ElementsToJoin elements,
                             const Deciders& deciders, const Makers& makers) {
  const std::size_t all = elements.size();
  const std::size_t found = elements.found.size();
  const std::size_t after_made = found + elements.made;
  std::vector<ElementFate> fates(all, ElementFate::Kept);
  const auto decide_fates = [&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, all, 256),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        auto decide = deciders();
                        for (std::size_t k = range.begin(); k != range.end(); ++k)
                          fates[k] = k < found        ? decide(&elements.found[k], 0)
                                     : k < after_made ? decide(nullptr, k - found)
                                                      : decide(&elements.later[k - after_made], 0);
                      });
  };
  // The k-th element made into a kept one by `build`, which makes a
  // `BuildingElement` from its arguments where it goes and gives it back.
  const auto place = [&](auto& make, std::size_t k, const auto& build) {
    if (k < found)
      build(std::move(elements.found[k]));
    else if (k < after_made)
      make(k - found, build());
    else
      build(std::move(elements.later[k - after_made]));
  };
  // The fates counted in order, `on_kept(k)` for each kept one before it
  // is counted (so `out.kept` is its place among the kept ones).
  JoinedElements out;
  const auto count_fates = [&](const auto& on_kept) {
    for (std::size_t k = 0; k < all; ++k) switch (fates[k]) {
        case ElementFate::Kept:
          on_kept(k);
          ++out.kept;
          break;
        case ElementFate::IsType: ++out.removed_types; break;
        case ElementFate::CategoryDropped: ++out.removed_by_category; break;
      }
  };
  const std::size_t first = entities.size();
  entities.reserve(first + all);
  if (pool_threads() == 1) {
    // On one thread the kept ones are made where they go, one after
    // another: the list made long enough for every element first wrote an
    // empty entity into each place, a walk over a large project's
    // hundreds of megabytes of entities of its own, which the making then
    // wrote over.
    decide_fates();
    auto make = makers();
    count_fates([&](std::size_t k) {
      place(make, k, [&](auto&&... from) -> BuildingElement& {
        return std::get<BuildingElement>(entities.emplace_back(
            std::in_place_type<BuildingElement>, std::forward<decltype(from)>(from)...));
      });
    });
    return out;
  }
  // The list is made long enough for every element beside their fates'
  // deciding, then cut to the kept ones: its entries are made on one thread
  // (a few hundredths of a second for hundreds of thousands), which the
  // deciding on the pool leaves the other threads to fill. Their pages are
  // backed on the whole pool before: made on this thread alone, the list
  // faulted them in one after another while the other threads waited, and
  // backed beside the deciding, they were backed mostly by this thread
  // (the others busy deciding), which then made the entries alone.
  if (all > 0)
    fault_in_on_pool(reinterpret_cast<std::byte*>(entities.data()) + first * sizeof(IfcEntity),
                     all * sizeof(IfcEntity));
  tbb::parallel_invoke(decide_fates, [&] { entities.resize(first + all); });
  // Where each kept element goes, then the moves and makings themselves on
  // the pool.
  std::vector<std::size_t> slots(all);
  count_fates([&](std::size_t k) { slots[k] = first + out.kept; });
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, all, 256),
      [&](const tbb::blocked_range<std::size_t>& range) {
        auto make = makers();
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
          if (fates[k] != ElementFate::Kept) continue;
          IfcEntity& entity = entities[slots[k]];
          place(make, k, [&](auto&&... from) -> BuildingElement& {
            return entity.emplace<BuildingElement>(std::forward<decltype(from)>(from)...);
          });
        }
      });
  entities.resize(first + out.kept);
  return out;
}

}  // namespace quelmar
