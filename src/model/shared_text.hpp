#pragma once

// A text held out of line and shared by copies, as SharedOptional holds a
// value: an element's name, which the elements as read and the editable copy
// of them hold alike, and which most elements share with others of their
// type. Held in place, each name was 32 bytes of the element's map node in
// both maps, and a heap block of each map's own past the short-string room.
//
// It reads as the text: it converts to `const std::string&` and to
// `std::string_view`, compares with either (and with a literal), and has the
// string's reading members the model's readers use. The text is never
// written in place: assigning text gives this holder a block of its own
// (none for the empty text), so that a write through one copy never shows in
// another. Two holders of one block compare equal without comparing the
// texts.
//
// Copies may be read and made on any thread; a holder is written by one
// thread at a time, as a std::string is. One word: null for the empty text.

#include <atomic>
#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace dorvek {

class SharedText {
 public:
  SharedText() noexcept = default;
  // Implicit, as a std::string is made from its text, so that the text is
  // given where a name is written.
  SharedText(std::string text)  // NOLINT(google-explicit-constructor)
      : block_(text.empty() ? nullptr : new Block(std::move(text))) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string(text)) {}       // NOLINT
  SharedText(const SharedText& other) noexcept : block_(other.block_) { retain(); }
  SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedText& operator=(SharedText other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedText() { release(); }

  // Implicit, so that the text is handed on where a text is taken.
  operator const std::string&() const noexcept { return text(); }  // NOLINT
  operator std::string_view() const noexcept { return text(); }    // NOLINT
  const std::string& str() const noexcept { return text(); }

  bool empty() const noexcept { return block_ == nullptr; }
  std::size_t size() const noexcept { return text().size(); }
  std::size_t length() const noexcept { return text().size(); }
  const char* data() const noexcept { return text().data(); }
  const char* c_str() const noexcept { return text().c_str(); }
  char operator[](std::size_t at) const noexcept { return text()[at]; }
  std::string::const_iterator begin() const noexcept { return text().begin(); }
  std::string::const_iterator end() const noexcept { return text().end(); }
  bool starts_with(std::string_view prefix) const noexcept { return text().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const noexcept { return text().ends_with(suffix); }
  bool contains(std::string_view part) const noexcept {
    return text().find(part) != std::string::npos;
  }
  std::size_t find(std::string_view part, std::size_t from = 0) const noexcept {
    return text().find(part, from);
  }
  std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
    return text().substr(from, count);
  }
  void clear() noexcept { *this = SharedText(); }
  SharedText& operator+=(std::string_view more) { return *this = std::string(text()).append(more); }

  // Whether the two hold one block (for tests of what is shared).
  bool shares_with(const SharedText& other) const noexcept {
    return block_ != nullptr && block_ == other.block_;
  }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.block_ == b.block_ || a.text() == b.text();
  }
  // Beside the view's, the string's and the literal's own, so that comparing
  // with text never makes a holder of it first.
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.text() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) noexcept {
    return a.text() == b;
  }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a.text() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
    return std::string_view(a.text()) <=> std::string_view(b.text());
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept {
    return std::string_view(a.text()) <=> b;
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
    return std::string_view(a.text()) <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
    return std::string_view(a.text()) <=> std::string_view(b);
  }
  friend std::string operator+(const SharedText& a, std::string_view b) {
    return std::string(a.text()).append(b);
  }
  friend std::string operator+(std::string_view a, const SharedText& b) {
    return std::string(a).append(b.text());
  }

 private:
  struct Block {
    explicit Block(std::string made) : text(std::move(made)) {}
    std::atomic<std::size_t> references{1};
    std::string text;
  };

  static const std::string& no_text() noexcept {
    static const std::string empty;
    return empty;
  }
  const std::string& text() const noexcept { return block_ != nullptr ? block_->text : no_text(); }
  void retain() const noexcept {
    if (block_ != nullptr) block_->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (block_ != nullptr && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete block_;
  }

  Block* block_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

}  // namespace dorvek

template <>
struct std::hash<dorvek::SharedText> {
  std::size_t operator()(const dorvek::SharedText& text) const noexcept {
    return std::hash<std::string_view>{}(std::string_view(text));
  }
};
