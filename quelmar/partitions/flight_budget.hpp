#pragma once

// The bytes a walk that decodes on the pool holds in flight: every piece
// handed on and not yet done with (its inflated bytes while they are read,
// then what they decoded until it is merged), counted by the piece's
// inflated size. A piece is admitted while the pieces in flight and it stay
// within the limit, or when nothing is in flight, so that a piece larger
// than the limit still goes (alone) and every walk ends. The admitting
// thread checks for room and admits; any thread may release, by dropping
// the last copy of the piece's ticket.

#include <atomic>
#include <cstdint>
#include <memory>

namespace quelmar {

class FlightBudget {
 public:
  // Held by everything that keeps a piece; the piece's bytes are released
  // when the last copy goes.
  using Ticket = std::shared_ptr<const void>;

  explicit FlightBudget(std::uint64_t limit_bytes);

  // Whether a piece of `bytes` may be admitted now.
  bool has_room(std::uint64_t bytes) const;
  Ticket admit(std::uint64_t bytes);

  std::uint64_t limit_bytes() const { return limit_; }
  std::uint64_t held_bytes() const { return counts_->held.load(); }
  // The most held at once, and the largest piece admitted.
  std::uint64_t most_held_bytes() const { return counts_->most_held.load(); }
  std::uint64_t largest_piece_bytes() const { return counts_->largest.load(); }

 private:
  // Shared with the tickets, which may be dropped on a pool thread after
  // the walk that admitted them has let go of the budget.
  struct Counts {
    std::atomic<std::uint64_t> held{0};
    std::atomic<std::uint64_t> most_held{0};
    std::atomic<std::uint64_t> largest{0};
  };
  std::uint64_t limit_;
  std::shared_ptr<Counts> counts_;
};

}  // namespace quelmar
