#pragma once

// Text that copies share instead of each holding its own: the names and
// texts a building model repeats over thousands of elements ("Level",
// "TypeParamLen: Width", a family's name). Copying one allocates nothing;
// it counts one reference, or none for lasting text (`lasting`: a literal's
// or a static table's, which outlives every copy). The text never changes
// once made, so copies may be read on any thread.
//
// A value like std::string in every other respect: equal when the texts are
// equal, ordered like them, and read as a std::string or std::string_view,
// with the string's reading members its readers use. Writing a holder
// (assigning, appending, clearing) gives it a text of its own: a write
// through one copy never shows in another.
//
// Threads that copy one shared text at once contend for its count. Code
// that copies the same texts into many elements in parallel makes its own
// per thread (or uses lasting text) rather than copying one from another
// thread.
//
// One word: a large model holds millions of them (a name and often a value
// in every property of every element), where a shared pointer's two words
// were a sixth of what the model kept. The word points at a block of the
// count and the text, or, marked in its lowest bit, at lasting text itself.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace quelmar {

class SharedText {
 public:
  SharedText() = default;
  // Implicit, so that a SharedText is given where a text is, as a std::string is.
  SharedText(std::string text)  // NOLINT(google-explicit-constructor)
      : bits_(text.empty() ? 0 : reinterpret_cast<std::uintptr_t>(new Block(std::move(text)))) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string(text)) {}       // NOLINT
  SharedText(const SharedText& other) noexcept : bits_(other.bits_) { retain(); }
  SharedText(SharedText&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  SharedText& operator=(const SharedText& other) noexcept {
    SharedText copy(other);
    std::swap(bits_, copy.bits_);
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText taken(std::move(other));
    std::swap(bits_, taken.bits_);
    return *this;
  }
  ~SharedText() { release(); }

  // Text that lives at least as long as every copy: copies count no
  // references. For literals and tables kept for the process.
  static SharedText lasting(const std::string& text) {
    SharedText out;
    if (!text.empty()) out.bits_ = reinterpret_cast<std::uintptr_t>(&text) | kLasting;
    return out;
  }

  const std::string& str() const {
    if (bits_ == 0) return empty_text();
    if (bits_ & kLasting) return *reinterpret_cast<const std::string*>(bits_ & ~kLasting);
    return block()->text;
  }
  operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
  operator std::string_view() const { return str(); }    // NOLINT(google-explicit-constructor)
  std::string_view view() const { return str(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  std::size_t size() const { return str().size(); }
  std::size_t length() const { return str().size(); }
  bool empty() const { return bits_ == 0; }
  char operator[](std::size_t at) const { return str()[at]; }
  std::string::const_iterator begin() const { return str().begin(); }
  std::string::const_iterator end() const { return str().end(); }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const { return view().ends_with(suffix); }
  bool contains(std::string_view part) const { return view().find(part) != std::string::npos; }
  std::size_t find(std::string_view part, std::size_t from = 0) const {
    return view().find(part, from);
  }
  std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
    return str().substr(from, count);
  }

  // Writes of the holder, never of the text: each leaves copies as they were.
  void clear() { *this = SharedText(); }
  SharedText& operator+=(std::string_view more) { return *this = std::string(str()).append(more); }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.bits_ == b.bits_ || a.view() == b.view();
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
  // Beside the view's, so that a string or a literal is compared as text,
  // not made a holder first (or found to fit both).
  friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const char* b) {
    return a.view() <=> std::string_view(b);
  }
  friend std::string operator+(const SharedText& a, std::string_view b) {
    return std::string(a.str()).append(b);
  }
  friend std::string operator+(std::string_view a, const SharedText& b) {
    return std::string(a).append(b.str());
  }

 private:
  // The count and the text of shared text, made once and never changed.
  struct Block {
    explicit Block(std::string made) : text(std::move(made)) {}
    std::atomic<std::size_t> references{1};
    const std::string text;
  };
  // Marks lasting text: a std::string is aligned to more than a byte, so
  // the lowest bit of its address is free.
  static constexpr std::uintptr_t kLasting = 1;
  static_assert(alignof(std::string) > 1 && alignof(Block) > 1);

  Block* block() const { return reinterpret_cast<Block*>(bits_); }
  bool counted() const { return bits_ != 0 && (bits_ & kLasting) == 0; }
  void retain() const {
    if (counted()) block()->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (counted() && block()->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete block();
  }

  static const std::string& empty_text() {
    static const std::string empty;
    return empty;
  }

  std::uintptr_t bits_ = 0;  // 0 for the empty text
};

static_assert(sizeof(SharedText) == sizeof(std::uintptr_t), "one word");

std::ostream& operator<<(std::ostream& out, const SharedText& text);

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

// Hashed as its text, so that equal texts hash alike whatever their blocks.
template <>
struct std::hash<quelmar::SharedText> {
  std::size_t operator()(const quelmar::SharedText& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};
