#pragma once

// The large curved-face refinements one record may run at once. A curved
// face is refined until its chords follow the surface, and a large one (a
// vault, a curved floor or roof) grows from some hundred triangles to
// thousands, with tables of every edge tried and split beside them: about a
// megabyte while it refines. A record's faces are triangulated side by side
// on the pool, so on 8 threads the large curved faces of one record refined
// all at once and their tables, not the file, set the peak heap (2021_Floor:
// 4.1-4.7 times the file on 8 threads against 2.7 on one; with three seats
// 3.1-3.3, in the same time; two seats cost it a tenth more time). A
// refinement takes a seat once it grows large and holds it until it ends;
// the record's other faces run on meanwhile. Only when a face refines
// changes, never what it gives.

#include <cstdint>
#include <semaphore>

namespace quelmar {

class RefinementSeats {
 public:
  // Large refinements of one record at once, and the size (triangle
  // indices) from which a refinement counts as large.
  static constexpr std::ptrdiff_t kSeats = 3;
  static constexpr std::uint64_t kLargeFromIndices = 1500;

  void take() { seats_.acquire(); }
  void give() { seats_.release(); }

 private:
  std::counting_semaphore<kSeats> seats_{kSeats};
};

}  // namespace quelmar
