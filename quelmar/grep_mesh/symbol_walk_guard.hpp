#pragma once

// The guard of the 2D symbol walks. Revit's graphics node trees are trees,
// but a damaged or hostile record may point back at a node it already holds
// (a cycle, or a node shared by two parents), and an honest walk of such a
// record repeats without end or multiplies its work. Every symbol walk
// visits a node at most once and stops after a fixed number of visits, and
// counts what it cut so that a report can tell a cut walk from an empty one.

#include <cstdint>
#include <vector>

namespace quelmar {

// Far above the node count of the largest real symbol (a few thousand
// nodes), small enough that a hostile record costs milliseconds.
inline constexpr std::uint64_t kSymbolWalkVisits = 200'000;

// What the symbol walks left out, summed over records.
struct SymbolWalkCounts {
  std::uint64_t revisited_nodes = 0;  // a node reached a second time, not walked again
  std::uint64_t cut_walks = 0;        // walks stopped at the visit budget

  SymbolWalkCounts& operator+=(const SymbolWalkCounts& o) {
    revisited_nodes += o.revisited_nodes;
    cut_walks += o.cut_walks;
    return *this;
  }
  friend bool operator==(const SymbolWalkCounts&, const SymbolWalkCounts&) = default;
};

class SymbolWalkGuard {
 public:
  explicit SymbolWalkGuard(std::uint64_t object_count, std::uint64_t budget = kSymbolWalkVisits)
      : visited_(object_count, false), budget_(budget) {}

  // Whether the node at `position` (a valid object position) is walked: not
  // when it was walked before, nor once the budget is spent.
  bool enter(std::uint64_t position) {
    if (visited_[position]) {
      ++counts_.revisited_nodes;
      return false;
    }
    if (budget_ == 0) {
      counts_.cut_walks = 1;
      return false;
    }
    --budget_;
    visited_[position] = true;
    return true;
  }

  // A walk that is all or nothing fails on either.
  bool spoiled() const { return counts_.revisited_nodes != 0 || counts_.cut_walks != 0; }
  const SymbolWalkCounts& counts() const { return counts_; }

 private:
  std::vector<bool> visited_;
  std::uint64_t budget_;
  SymbolWalkCounts counts_;
};

}  // namespace quelmar
