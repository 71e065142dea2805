/*
 * Counts the bytes in flight in atomics that the budget and its tickets share. admit() does not
 * consult has_room(), so the caller asks first.
 */
#include "quelmar/partitions/flight_budget.hpp"

namespace quelmar {
namespace {

void raise_to(std::atomic<std::uint64_t>& mark, std::uint64_t value) {
  std::uint64_t now = mark.load();
  while (now < value && !mark.compare_exchange_weak(now, value)) {
  }
}

}  // namespace

FlightBudget::FlightBudget(std::uint64_t limit_bytes)
    : limit_(limit_bytes), counts_(std::make_shared<Counts>()) {}

bool FlightBudget::has_room(std::uint64_t bytes) const {
  const std::uint64_t held = counts_->held.load();
  // Subtracting from the limit cannot wrap as held + bytes could: 41 bytes under 100 leave 59, so
  // 60 held is refused.
  return held == 0 || (bytes <= limit_ && held <= limit_ - bytes);
}

FlightBudget::Ticket FlightBudget::admit(std::uint64_t bytes) {
  raise_to(counts_->largest, bytes);
  raise_to(counts_->most_held, counts_->held.fetch_add(bytes) + bytes);
  // The ticket's only state is the counts it gives back to.
  return {counts_.get(), [counts = counts_, bytes](const void*) { counts->held.fetch_sub(bytes); }};
}

}  // namespace quelmar
