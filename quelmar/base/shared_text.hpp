#pragma once

// Text that copies share instead of each holding its own: the names and
// texts a building model repeats over thousands of elements ("Level",
// "TypeParamLen: Width", a family's name). Copying one allocates nothing;
// it counts one reference, or none for lasting text (`lasting`: a literal's
// or a static table's, which outlives every copy). The text never changes
// once made, so copies may be read on any thread.
//
// A value like std::string in every other respect: equal when the texts are
// equal, ordered like them, and read as a std::string or std::string_view.
//
// Threads that copy one shared text at once contend for its count. Code
// that copies the same texts into many elements in parallel makes its own
// per thread (or uses lasting text) rather than copying one from another
// thread.

#include <compare>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quelmar {

class SharedText {
 public:
  SharedText() = default;
  // Implicit, so that a SharedText is given where a text is, as a std::string is.
  SharedText(std::string text)  // NOLINT(google-explicit-constructor)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string(text)) {}       // NOLINT

  // Text that lives at least as long as every copy: copies count no
  // references. For literals and tables kept for the process.
  static SharedText lasting(const std::string& text) {
    SharedText out;
    if (!text.empty()) out.text_ = std::shared_ptr<const std::string>(Unowned{}, &text);
    return out;
  }

  const std::string& str() const { return text_ ? *text_ : empty_text(); }
  operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return str(); }    // NOLINT(google-explicit-constructor)
  std::string_view view() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  std::size_t size() const { return text_ ? text_->size() : 0; }
  bool empty() const { return size() == 0; }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) {
    return a.view() <=> b;
  }

 private:
  // The empty owner of lasting text: the aliasing constructor gives a
  // pointer with no control block, whose copies touch no count.
  using Unowned = std::shared_ptr<const void>;

  static const std::string& empty_text() {
    static const std::string empty;
    return empty;
  }

  std::shared_ptr<const std::string> text_;  // null for the empty text
};

// A text kept as long as the object, which hands out lasting shared copies
// of itself: the names code writes into every element it makes, declared
// static (`static const LastingText kLevel("Level");`).
class LastingText {
 public:
  explicit LastingText(std::string text)
      : text_(std::move(text)), shared_(SharedText::lasting(text_)) {}
  LastingText(const LastingText&) = delete;
  LastingText& operator=(const LastingText&) = delete;

  const SharedText& shared() const { return shared_; }
  operator const SharedText&() const { return shared_; }  // NOLINT(google-explicit-constructor)

 private:
  std::string text_;
  SharedText shared_;
};

}  // namespace quelmar
