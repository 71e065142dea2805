#pragma once

// Room in a class for what a reader of its objects works out once from the
// class and its lineage and then reuses for every object of the class it
// reads (the record decoder's field steps): made by the first reader to ask,
// on any thread, and read after that with one load and no lock. Held only
// by the classes of a parsed table, which never change once decoded; a
// copy of a class starts with an empty slot, and a class written over drops
// what it held, so nothing made from the old fields outlives them.

#include <atomic>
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

  const Held* get() const { return held_.load(std::memory_order_acquire); }
  // Keeps `made` unless another thread kept one first, and gives the one
  // kept: every reader of the class uses the same.
  const Held* keep(std::unique_ptr<const Held> made) const {
    const Held* expected = nullptr;
    if (held_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                      std::memory_order_acquire))
      return made.release();
    return expected;
  }

  // Not part of what a class is.
  friend bool operator==(const ClassPlanSlot&, const ClassPlanSlot&) { return true; }

 private:
  void reset() { delete held_.exchange(nullptr, std::memory_order_acq_rel); }

  mutable std::atomic<const Held*> held_{nullptr};
};

}  // namespace quelmar
