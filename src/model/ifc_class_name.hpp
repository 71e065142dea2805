#pragma once

// An element's IFC class name ("IFCWALL", "IFCBUILDINGELEMENTPROXY"), held
// as one word: the text lives once in a table of the names met in this
// process, and every element of a class points at it. A project of 330,000
// elements names a few dozen classes, and its longer names
// ("IFCBUILDINGELEMENTPROXY") are past a std::string's own room: held in
// place, each element's was a heap block of its own, and 32 bytes of its map
// node, in the elements as read and in the editable ones alike.
//
// It reads as the text: it converts to `const std::string&` and to
// `std::string_view`, compares with either (and with a literal), and has the
// string's reading members the model's readers use. It is written by
// assigning text. Two names compare equal when their texts do (one text is
// held once, so that is a comparison of the pointers); they order by their
// texts, as strings do.
//
// The table only grows: a name met once is kept until the process ends.
// Its size is bounded by the distinct names, not by the elements: it never
// holds more text than the elements that named them held themselves.
// Copies and reads may happen on any thread; naming (assigning a text) may
// too: the table is shared under a lock, with a cache of each thread's
// names in front of it, so that the element build on the pool does not
// queue on the lock.

#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace dorvek {

class IfcClassName {
 public:
  IfcClassName() noexcept = default;
  // Explicit, so that comparing a name with a text never names the text
  // first (a look-up in the table) to compare two names.
  explicit IfcClassName(std::string_view text);
  explicit IfcClassName(const std::string& text) : IfcClassName(std::string_view(text)) {}
  explicit IfcClassName(const char* text) : IfcClassName(std::string_view(text)) {}

  IfcClassName& operator=(std::string_view text) { return *this = IfcClassName(text); }
  IfcClassName& operator=(const std::string& text) { return *this = IfcClassName(text); }
  IfcClassName& operator=(const char* text) { return *this = IfcClassName(text); }

  // Implicit, so that the name is handed on where a text is taken.
  operator const std::string&() const noexcept { return text(); }  // NOLINT
  operator std::string_view() const noexcept { return text(); }    // NOLINT
  const std::string& str() const noexcept { return text(); }

  bool empty() const noexcept { return text().empty(); }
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
  void clear() noexcept { text_ = nullptr; }

  friend bool operator==(IfcClassName a, IfcClassName b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(IfcClassName a, std::string_view b) noexcept { return a.text() == b; }
  friend std::strong_ordering operator<=>(IfcClassName a, IfcClassName b) noexcept {
    return std::string_view(a.text()) <=> std::string_view(b.text());
  }
  friend std::strong_ordering operator<=>(IfcClassName a, std::string_view b) noexcept {
    return std::string_view(a.text()) <=> b;
  }
  friend std::string operator+(IfcClassName a, std::string_view b) {
    return std::string(a.text()).append(b);
  }
  friend std::string operator+(std::string_view a, IfcClassName b) {
    return std::string(a).append(b.text());
  }

 private:
  // The empty text, which is never in the table (an empty name holds none).
  static const std::string& no_text() noexcept;
  const std::string& text() const noexcept { return text_ != nullptr ? *text_ : no_text(); }

  // The table's text, or null for the empty name.
  const std::string* text_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, IfcClassName name);

}  // namespace dorvek

template <>
struct std::hash<dorvek::IfcClassName> {
  std::size_t operator()(dorvek::IfcClassName name) const noexcept {
    return std::hash<std::string_view>{}(std::string_view(name));
  }
};
