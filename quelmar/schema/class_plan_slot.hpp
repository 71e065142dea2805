#pragma once

// Room in a class for what a reader of its objects works out once from the
// class and its lineage and then reuses for every object of the class it
// reads (the record decoder's field steps): made by the first reader to ask
// once the class has been met often enough to be worth it, on any thread,
// and read after that with one load and no lock. Until then the slot counts
// the uses. Held only by the classes of a parsed table, which never change
// once decoded; a copy of a class starts with an empty slot, and a class
// written over drops what it held, so nothing made from the old fields
// outlives them.

#include <atomic>
#include <cstdint>
#include <memory>

namespace quelmar {

class ClassPlanSlot {
 public:
  // What a slot holds; the reader that made it knows its type.
  struct Held {
    virtual ~Held() = default;
  };

  ClassPlanSlot() = default;
  ClassPlanSlot(const ClassPlanSlot&) noexcept {}
  ClassPlanSlot(ClassPlanSlot&&) noexcept {}
  ClassPlanSlot& operator=(const ClassPlanSlot&) noexcept {
    reset();
    return *this;
  }
  ClassPlanSlot& operator=(ClassPlanSlot&&) noexcept {
    reset();
    return *this;
  }
  ~ClassPlanSlot() { reset(); }

  // The kept one, or none yet.
  const Held* get() const {
    const std::uintptr_t state = state_.load(std::memory_order_acquire);
    return holds(state) ? reinterpret_cast<const Held*>(state) : nullptr;
  }
  // Counts one use of the class while it holds nothing: true for the
  // `times`-th and every later one, and once something is kept.
  bool count_use(std::uint32_t times) const {
    std::uintptr_t state = state_.load(std::memory_order_relaxed);
    for (;;) {
      if (holds(state)) return true;
      const std::uintptr_t uses = (state >> 1) + 1;
      if (uses >= times) return true;
      if (state_.compare_exchange_weak(state, uses << 1 | 1, std::memory_order_relaxed))
        return false;
    }
  }
  // Keeps `made` unless another thread kept one first, and gives the one
  // kept: every reader of the class uses the same.
  const Held* keep(std::unique_ptr<const Held> made) const {
    std::uintptr_t state = state_.load(std::memory_order_acquire);
    for (;;) {
      if (holds(state)) return reinterpret_cast<const Held*>(state);
      if (state_.compare_exchange_weak(state, reinterpret_cast<std::uintptr_t>(made.get()),
                                       std::memory_order_acq_rel, std::memory_order_acquire))
        return made.release();
    }
  }

  // Not part of what a class is.
  friend bool operator==(const ClassPlanSlot&, const ClassPlanSlot&) { return true; }

 private:
  // 0: nothing yet; odd: the uses counted, shifted past the low bit; else
  // the address of what is kept (never odd).
  static bool holds(std::uintptr_t state) { return state != 0 && (state & 1) == 0; }
  void reset() {
    const std::uintptr_t state = state_.exchange(0, std::memory_order_acq_rel);
    if (holds(state)) delete reinterpret_cast<const Held*>(state);
  }

  mutable std::atomic<std::uintptr_t> state_{0};
};
static_assert(alignof(ClassPlanSlot::Held) >= 2, "a kept address is even");

}  // namespace quelmar
