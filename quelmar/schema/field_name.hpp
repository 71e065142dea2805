#pragma once

// A field's name as decoded objects and class tables hold it: one pointer to
// a string kept for the life of the process, the same string for the same
// text. A large graphics record holds tens of thousands of fields, so a name
// costs 8 bytes there instead of a shared pointer's 16, copying or dropping
// one touches no reference count (threads decoding at once shared none
// anyway), and two names are equal exactly when their pointers are.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quelmar {

class FieldName {
 public:
  FieldName() = default;
  FieldName(std::nullptr_t) {}  // NOLINT: reads as the null shared name it stands in for
  // The kept string of that text.
  static FieldName of(std::string_view text);
  // Taken by text, so the code that builds objects by hand keeps writing
  // `std::make_shared<const std::string>("m_name")`; null stays null.
  FieldName(const std::shared_ptr<const std::string>& text)  // NOLINT: implicit on purpose
      : FieldName(text ? of(*text) : FieldName()) {}

  const std::string& operator*() const { return *text_; }
  const std::string* operator->() const { return text_; }
  const std::string* get() const { return text_; }
  explicit operator bool() const { return text_ != nullptr; }

  friend bool operator==(FieldName a, FieldName b) { return a.text_ == b.text_; }
  friend bool operator==(FieldName a, std::nullptr_t) { return a.text_ == nullptr; }

 private:
  explicit FieldName(const std::string* text) : text_(text) {}
  const std::string* text_ = nullptr;
};

}  // namespace quelmar
