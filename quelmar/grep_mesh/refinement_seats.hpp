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
//
// The seats follow the file's size, as the heap they bound is weighed
// against the file: a seat beside the first holds about a megabyte, which
// a project of a few megabytes cannot spare (2020_revit-walls_v20, 420 KB:
// 5.1 times its size on 8 threads with three seats, 4.6 with one, 4.5 on
// one thread), and several records refine side by side, each with seats of
// its own. One seat more for every 8 MB of the file keeps what the seats
// beside the first hold within an eighth of it.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "quelmar/base/counting_semaphore.hpp"

namespace quelmar {

class RefinementSeats {
 public:
  // Large refinements of one record at once, and the size (triangle
  // indices) from which a refinement counts as large.
  static constexpr std::ptrdiff_t kMostSeats = 3;
  static constexpr std::uint64_t kLargeFromIndices = 1500;
  static constexpr std::uint64_t kFileBytesPerSeat = std::uint64_t{8} << 20;

  // `seats` between one and the most.
  explicit RefinementSeats(std::uint32_t seats = kMostSeats)
      : seats_{std::clamp<std::ptrdiff_t>(seats, 1, kMostSeats)} {}

  void take() { seats_.acquire(); }
  void give() { seats_.release(); }

 private:
  CountingSemaphore seats_;
};

constexpr std::uint32_t refinement_seats_for_file(std::uint64_t file_bytes) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(
      1 + file_bytes / RefinementSeats::kFileBytesPerSeat, RefinementSeats::kMostSeats));
}

// The refinements of a whole small file at once, large or not. A wall's
// curved face refines with some tens of kilobytes of tables, nothing beside
// a project, but on 8 threads the records of a small file are meshed side
// by side, each refining a face, and those tables set its open's peak heap
// (2020_revit-walls_v20, 426 KB: 183 KB of them at once on 8 threads
// against 52 KB on one; 4.09 times its size, 4.01 with one place, in the
// same time). A refinement holds a place from its start to its end, and
// takes a seat of its record's (above) only after it has one, so the two
// are always taken in that order and neither holder waits for anything
// else. A file has a place for every 512 KB; one whose places would
// outnumber the threads that could use them has no gate.
class RefinementGate {
 public:
  static constexpr std::ptrdiff_t kMostPlaces = 16;
  static constexpr std::uint64_t kFileBytesPerPlace = std::uint64_t{512} << 10;

  explicit RefinementGate(std::uint32_t places)
      : places_{std::clamp<std::ptrdiff_t>(places, 1, kMostPlaces)} {}

  void enter() { places_.acquire(); }
  void leave() { places_.release(); }

  // A place held for as long as it lives; nothing without a gate.
  class Place {
   public:
    explicit Place(RefinementGate* gate) : gate_(gate) {
      if (gate_) gate_->enter();
    }
    ~Place() {
      if (gate_) gate_->leave();
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

   private:
    RefinementGate* gate_;
  };

 private:
  CountingSemaphore places_;
};

// None from 7.5 MB on.
inline std::shared_ptr<RefinementGate> refinement_gate_for_file(std::uint64_t file_bytes) {
  const std::uint64_t places = 1 + file_bytes / RefinementGate::kFileBytesPerPlace;
  if (places >= RefinementGate::kMostPlaces) return nullptr;
  return std::make_shared<RefinementGate>(static_cast<std::uint32_t>(places));
}

// A thread keeps its face buffers from one body to the next from 1 MB on,
// where reusing them spares an allocation or two a face. Below, the few
// kilobytes each thread keeps count against the file: 2020_revit-walls_v20
// (426 KB) held 3.98-4.01 times its size on 8 threads with them kept and
// 3.90-3.93 with them given back after each body, in the same time.
inline constexpr std::uint64_t kKeepFaceBuffersFromFileBytes = std::uint64_t{1} << 20;
constexpr bool keeps_face_buffers_for_file(std::uint64_t file_bytes) {
  return file_bytes >= kKeepFaceBuffersFromFileBytes;
}

}  // namespace quelmar
