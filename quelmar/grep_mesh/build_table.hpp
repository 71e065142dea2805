#pragma once

// The geometry scan's per-element builds, by element id. Each element
// record of a pass asks whether its id has a build, and every graphics
// record merged adds one: in an ordered tree of a node per build, both were
// a walk of scattered nodes (on a project of 330,000 elements some 5 % of a
// one-thread open). Here the builds lie in one growing list, in the order
// they came, and a hash table of their positions answers by id. The order
// of ids is asked for once, by the finish (`in_id_order`).
//
// Entries never move once added, so a build's address holds for the
// table's life; lookups are safe from many threads while none adds.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "quelmar/base/check.hpp"
#include "quelmar/base/word_map.hpp"
#include "quelmar/grep_mesh/grep_build.hpp"

namespace quelmar {

class BuildTable {
 public:
  const GrepBuild* find(std::int64_t id) const {
    const std::optional<std::uint32_t> at = position(id);
    return at ? &entries_[*at].second : nullptr;
  }
  GrepBuild* find(std::int64_t id) {
    const std::optional<std::uint32_t> at = position(id);
    return at ? &entries_[*at].second : nullptr;
  }
  bool contains(std::int64_t id) const { return position(id).has_value(); }
  // The build of `id`, added empty when there is none.
  GrepBuild& operator[](std::int64_t id) {
    if (GrepBuild* build = find(id)) return *build;
    return add(id, GrepBuild{});
  }
  // Adds `build` unless `id` has one already (true when added).
  bool emplace(std::int64_t id, GrepBuild build) {
    if (contains(id)) return false;
    add(id, std::move(build));
    return true;
  }
  void insert_or_assign(std::int64_t id, GrepBuild build) {
    if (GrepBuild* had = find(id)) {
      *had = std::move(build);
      return;
    }
    add(id, std::move(build));
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // Every id and where its build lies, ascending by id.
  struct Ordered {
    std::vector<std::int64_t> ids;
    std::vector<GrepBuild*> builds;
  };
  Ordered in_id_order() {
    std::vector<std::pair<std::int64_t, GrepBuild*>> order;
    order.reserve(entries_.size());
    for (auto& [id, build] : entries_) order.emplace_back(id, &build);
    // Ids are unique, so the order is the same however the list came.
    if (!std::ranges::is_sorted(order, {}, &std::pair<std::int64_t, GrepBuild*>::first))
      std::ranges::sort(order, {}, &std::pair<std::int64_t, GrepBuild*>::first);
    Ordered out;
    out.ids.reserve(order.size());
    out.builds.reserve(order.size());
    for (const auto& [id, build] : order) {
      out.ids.push_back(id);
      out.builds.push_back(build);
    }
    return out;
  }

 private:
  // The hash table cannot hold the all-ones word, which a damaged record
  // may give as its id: that one id keeps its position apart.
  static constexpr auto kApart = static_cast<std::uint64_t>(-1);

  std::optional<std::uint32_t> position(std::int64_t id) const {
    const auto key = static_cast<std::uint64_t>(id);
    if (key == kApart) return apart_;
    const std::uint32_t* at = index_.find(key);
    return at ? std::optional(*at) : std::nullopt;
  }
  GrepBuild& add(std::int64_t id, GrepBuild build) {
    QUELMAR_CHECK(entries_.size() < UINT32_MAX, "more builds than positions");
    const auto at = static_cast<std::uint32_t>(entries_.size());
    const auto key = static_cast<std::uint64_t>(id);
    if (key == kApart)
      apart_ = at;
    else
      index_.insert(key, at);
    return entries_.emplace_back(id, std::move(build)).second;
  }

  std::deque<std::pair<std::int64_t, GrepBuild>> entries_;
  WordMap<std::uint32_t> index_;
  std::optional<std::uint32_t> apart_;
};

}  // namespace quelmar
