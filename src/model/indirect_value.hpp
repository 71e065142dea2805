#pragma once

// A value held behind a pointer, so that a header can hold it as a member
// without defining it (and without including what defines it). Copies copy
// the value, moves move the pointer; a value never made reads as a
// value-initialised one.
//
// The value is made on the first writable access, in code that sees its
// definition; how to copy and destroy it is recorded then, so that the
// holder's own copy, move and destruction compile without the definition.

#include <utility>

namespace dorvek {

template <class T>
class IndirectValue {
 public:
  IndirectValue() = default;
  IndirectValue(const IndirectValue& other)
      : ops_(other.ops_), value_(other.value_ ? other.ops_->copy(*other.value_) : nullptr) {}
  IndirectValue(IndirectValue&& other) noexcept
      : ops_(other.ops_), value_(std::exchange(other.value_, nullptr)) {}
  IndirectValue& operator=(IndirectValue other) noexcept {
    std::swap(ops_, other.ops_);
    std::swap(value_, other.value_);
    return *this;
  }
  ~IndirectValue() {
    if (value_) ops_->destroy(value_);
  }

  // These need the definition of T.
  T& operator*() {
    if (!value_) {
      static constexpr Ops kOps{[](const T& v) { return new T(v); }, [](T* v) { delete v; }};
      value_ = new T();
      ops_ = &kOps;
    }
    return *value_;
  }
  const T& operator*() const {
    static const T kEmpty{};
    return value_ ? *value_ : kEmpty;
  }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }

 private:
  struct Ops {
    T* (*copy)(const T&);
    void (*destroy)(T*);
  };
  const Ops* ops_ = nullptr;
  T* value_ = nullptr;
};

}  // namespace dorvek
