#pragma once

// Which walls stand on a stacked wall's location line: those that run the
// same way between the same ends (within 0.01 ft along it) at most 3 ft
// across it. A project has thousands of walls and of stacked walls, and a
// look at every wall for every stacked wall grew as their product: the
// walls are found by where their ends lie instead, and only those near the
// line's start are tested.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quelmar {

// A location line's start and end, feet.
using WallAxis = std::array<std::array<double, 3>, 2>;

// Whether `wall` runs along `line` between the same ends, either way.
bool stands_on(const WallAxis& line, const WallAxis& wall);

class WallsOnLine {
 public:
  // `lines`: how many lines will be asked about. For a few, a test of
  // every wall costs less than sorting their ends, and no ends are sorted.
  WallsOnLine(std::span<const WallAxis> walls, std::size_t lines);

  // The positions in the walls of those that stand on `line`, ascending:
  // the walls `stands_on` accepts, as a test of every one finds them.
  std::vector<std::size_t> on(const WallAxis& line) const;

 private:
  struct End {
    std::int64_t column = 0;  // of the end's x, in cells of kCellFeet
    double y = 0;
    double x = 0;
    std::uint32_t wall = 0;
  };

  std::span<const WallAxis> walls_;
  bool sorted_ = false;    // else every wall is tested
  std::vector<End> ends_;  // both ends of each wall, by column, then y
  // Walls whose ends are not finite or lie very far out: tested for every
  // line, as the distances their tests take do not hold for them.
  std::vector<std::uint32_t> far_;
};

}  // namespace quelmar
