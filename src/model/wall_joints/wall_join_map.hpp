#pragma once

// The walls of one plan section joined: every wall reaching the section is
// joined with the walls of its connected group that stand at its own
// clipped top (the section's high value or its top, whichever is lower), so
// a parapet is trimmed against the full-height wall it meets while that wall,
// where the parapet no longer stands, keeps its plain outline. Only walls a
// join changed are in the map, each with its cleaned plan outline; every
// other element is drawn from its mesh.

#include <cstdint>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "src/model/wall_joints/joined_wall.hpp"
#include "src/model/wall_joints/joined_wall_block.hpp"

namespace dorvek {

// The joined walls by id. A level's map is built at once, on the pool, and
// then only looked up, so it keeps the records the walls were joined in and
// the positions of those a join changed, sorted by id: a node per wall, or
// a second list of them, would be allocated, filled and freed one by one on
// one thread, which for a level of thousands of walls took about as long as
// joining them.
class WallJoinMap {
 public:
  // An entry as a map gives it: the id and the wall.
  struct Entry {
    ElementId first;
    const JoinedWall& second;
  };
  class const_iterator {
   public:
    struct Arrow {
      Entry entry;
      const Entry* operator->() const { return &entry; }
    };
    const_iterator() = default;
    const_iterator(const WallJoinMap* map, std::size_t at) : map_(map), at_(at) {}
    Entry operator*() const { return map_->entry(at_); }
    Arrow operator->() const { return {map_->entry(at_)}; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    const WallJoinMap* map_ = nullptr;
    std::size_t at_ = 0;
  };

  WallJoinMap() = default;
  // The records, and which of them the map holds (an id held twice keeps
  // its later record).
  WallJoinMap(JoinedWallBlock records, std::vector<std::uint32_t> held);
  WallJoinMap(WallJoinMap&&) = default;
  WallJoinMap& operator=(WallJoinMap&&) = default;

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, held_.size()}; }
  std::size_t size() const { return held_.size(); }
  bool empty() const { return held_.empty(); }
  const_iterator find(ElementId id) const;
  bool contains(ElementId id) const { return find(id) != end(); }
  // The wall of an id the map holds; asking for another aborts.
  const JoinedWall& at(ElementId id) const;

 private:
  Entry entry(std::size_t k) const { return {records_[held_[k]].id, records_[held_[k]]}; }
  JoinedWallBlock records_;
  std::vector<std::uint32_t> held_;  // into records_, by id
};

// A floor plan's section of the level at `elevation_ft`: from 0.01 ft below
// the level to the cut 1200 mm above it.
struct WallSectionRange {
  double low = 0;
  double high = 0;
};
WallSectionRange floor_plan_section(double elevation_ft);

// Whether an element's world box reaches the range.
bool reaches_section(const Element& element, const WallSectionRange& range);

WallJoinMap compute_wall_join_map(const Model& model, const std::unordered_set<ElementId>& hidden,
                                  const WallSectionRange& range);

// The same for the elements a caller has already chosen (those reaching the
// range, in the model's order, the hidden ones left out): a plan walks the
// model for them anyway.
WallJoinMap wall_join_map_of(const Model& model, std::span<const Element* const> reaching,
                             const WallSectionRange& range);

// The same for records already built (a generated grid, a test), with
// `high` as the section's cut height.
WallJoinMap join_wall_records(std::vector<JoinedWall> walls, double high);

}  // namespace dorvek
