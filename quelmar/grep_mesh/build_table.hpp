#pragma once

// The geometry scan's per-element builds, by element id. Each element
// record of a pass asks whether its id has a build, and every graphics
// record merged adds one: in an ordered tree of a node per build, both were
// a walk of scattered nodes (on a project of 330,000 elements some 5 % of a
// one-thread open). Here the builds lie in chunks of a fixed room, in the
// order they came, and a hash table of their positions answers by id. The
// order of ids is asked for once, by the finish (`in_id_order`).
//
// Entries never move once added, so a build's address holds for the
// table's life; lookups are safe from many threads while none adds.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "quelmar/base/check.hpp"
#include "quelmar/base/word_map.hpp"
#include "quelmar/grep_mesh/grep_build.hpp"

namespace quelmar {

class BuildTable {
  using Entry = std::pair<std::int64_t, GrepBuild>;

 public:
  BuildTable() = default;
  // A copy is made build by build, so that its chunks have their room too.
  BuildTable(const BuildTable& other) {
    for (const std::vector<Entry>& chunk : other.chunks_)
      for (const auto& [id, build] : chunk) add(id, build);
  }
  BuildTable& operator=(const BuildTable& other) {
    if (this != &other) *this = BuildTable(other);
    return *this;
  }
  // A table moved from is left empty.
  BuildTable(BuildTable&& other) noexcept { *this = std::move(other); }
  BuildTable& operator=(BuildTable&& other) noexcept {
    chunks_ = std::exchange(other.chunks_, {});
    index_ = std::exchange(other.index_, {});
    wide_ = std::exchange(other.wide_, {});
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  const GrepBuild* find(std::int64_t id) const {
    const std::optional<std::uint32_t> at = position(id);
    return at ? &entry(*at).second : nullptr;
  }
  GrepBuild* find(std::int64_t id) {
    const std::optional<std::uint32_t> at = position(id);
    return at ? &entry(*at).second : nullptr;
  }
  bool contains(std::int64_t id) const { return position(id).has_value(); }
  // Where `id`'s build lies among the table's, in the order they were
  // added (below `size()`), or none: what a table kept beside the builds
  // (a word per build) is looked up by it.
  std::optional<std::uint32_t> position_of(std::int64_t id) const { return position(id); }
  GrepBuild& at(std::uint32_t position) { return entry(position).second; }
  const GrepBuild& at(std::uint32_t position) const { return entry(position).second; }
  // The build of `id`, added empty when there is none.
  GrepBuild& operator[](std::int64_t id) {
    if (GrepBuild* build = find(id)) return *build;
    return add(id, GrepBuild{});
  }
  // Adds `build` unless `id` has one already (true when added; `build` is
  // left as it was otherwise): one probe of the index for both, where a
  // look-up and then an insertion walked the same slots twice for every
  // graphics record merged, and the build moved in once, not through a
  // copy of its own that was moved again and destroyed.
  bool emplace(std::int64_t id, GrepBuild&& build) {
    if (!fits_word32_key(id)) {
      if (wide_.contains(id)) return false;
      add(id, std::move(build));
      return true;
    }
    QUELMAR_CHECK(size_ < UINT32_MAX, "more builds than positions");
    const auto [at, added] = index_.try_emplace(static_cast<std::uint32_t>(id));
    if (!added) return false;
    *at = static_cast<std::uint32_t>(size_);
    append(id, std::move(build));
    return true;
  }
  void insert_or_assign(std::int64_t id, GrepBuild build) {
    if (GrepBuild* had = find(id)) {
      *had = std::move(build);
      return;
    }
    add(id, std::move(build));
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Every id and where its build lies, ascending by id; and the order the
  // builds lie in memory, for the walks over every build whose order does
  // not matter (a walk in id order over builds that came in another met a
  // cache miss at nearly every build).
  struct Ordered {
    std::vector<std::int64_t> ids;
    std::vector<GrepBuild*> builds;
    // The positions in `ids` in the order their builds lie in memory; empty
    // when that is the order of `ids`. The build that lies `n`th in memory
    // is at position `n` of the table (`position_of` its id).
    std::vector<std::uint32_t> in_place;
    // Where the build of each of `ids` lies in memory (`in_place` turned
    // about, which the order is made from); empty with `in_place`.
    std::vector<std::uint32_t> in_memory;

    // The position in `ids` of the build that lies `n`th in memory.
    std::size_t placed_at(std::size_t n) const { return in_place.empty() ? n : in_place[n]; }
    // Where the build of `ids[k]` lies in memory.
    std::size_t lies_at(std::size_t k) const { return in_memory.empty() ? k : in_memory[k]; }
  };
  Ordered in_id_order();

 private:
  // Element ids fit in 32 bits, so the hash table holds them as such, in
  // slots of eight bytes (the index then takes less than the tree's nodes
  // took beside the builds). A damaged record may give any id: one that
  // does not fit (`fits_word32_key`) keeps its position apart.
  std::optional<std::uint32_t> position(std::int64_t id) const {
    if (!fits_word32_key(id)) {
      const auto at = wide_.find(id);
      return at == wide_.end() ? std::nullopt : std::optional(at->second);
    }
    const std::uint32_t* at = index_.find(static_cast<std::uint32_t>(id));
    return at ? std::optional(*at) : std::nullopt;
  }
  GrepBuild& add(std::int64_t id, GrepBuild build) {
    QUELMAR_CHECK(size_ < UINT32_MAX, "more builds than positions");
    const auto at = static_cast<std::uint32_t>(size_);
    if (fits_word32_key(id))
      index_.insert(static_cast<std::uint32_t>(id), at);
    else
      wide_.emplace(id, at);
    return append(id, std::move(build));
  }
  // The build of `id` after the others, once the index holds its position.
  GrepBuild& append(std::int64_t id, GrepBuild&& build) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) chunks_.emplace_back().reserve(kChunk);
    ++size_;
    return chunks_.back().emplace_back(id, std::move(build)).second;
  }
  Entry& entry(std::uint32_t at) { return chunks_[at / kChunk][at % kChunk]; }
  const Entry& entry(std::uint32_t at) const { return chunks_[at / kChunk][at % kChunk]; }

  // The builds in chunks that never grow past their first room: a block of
  // its own for each build took the allocator's rounding up of every one
  // (some 40 bytes a build).
  static constexpr std::size_t kChunk = 64;
  std::vector<std::vector<Entry>> chunks_;
  std::size_t size_ = 0;
  WordMap<std::uint32_t, std::uint32_t> index_;
  std::map<std::int64_t, std::uint32_t> wide_;
};

}  // namespace quelmar
