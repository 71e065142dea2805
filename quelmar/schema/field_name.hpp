#pragma once

// A field's name as decoded objects and class tables hold it: one pointer to
// a string kept for the life of the process, the same string for the same
// text. A large graphics record holds tens of thousands of fields, so a name
// is the pointer's 48 significant bits in three 16-bit words: 6 bytes,
// aligned to 2, which fit in the padding that follows a decoded value's
// alternative index (see `ObjectField`), where 8 bytes would not. Copying
// or dropping one touches no reference count (threads decoding at once
// shared none anyway), and two names are equal exactly when their pointers
// are.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quelmar {

class FieldNameTable;

class FieldName {
 public:
  FieldName() = default;
  FieldName(std::nullptr_t) {}  // NOLINT: reads as the null shared name it stands in for
  // The kept string of that text, for the program's own names: always kept.
  // Names read from a file go through `FieldNameTable::admit`.
  static FieldName of(std::string_view text);
  // Taken by text, so the code that builds objects by hand keeps writing
  // `std::make_shared<const std::string>("m_name")`; null stays null.
  FieldName(const std::shared_ptr<const std::string>& text)  // NOLINT: implicit on purpose
      : FieldName(text ? of(*text) : FieldName()) {}

  const std::string& operator*() const { return *get(); }
  const std::string* operator->() const { return get(); }
  const std::string* get() const {
    const std::uintptr_t bits = std::uintptr_t{words_[0]} | std::uintptr_t{words_[1]} << 16 |
                                std::uintptr_t{words_[2]} << 32;
    return reinterpret_cast<const std::string*>(bits);
  }
  explicit operator bool() const { return (words_[0] | words_[1] | words_[2]) != 0; }

  friend bool operator==(FieldName a, FieldName b) {
    return a.words_[0] == b.words_[0] && a.words_[1] == b.words_[1] && a.words_[2] == b.words_[2];
  }
  friend bool operator==(FieldName a, std::nullptr_t) { return !a; }

 private:
  friend class FieldNameTable;
  // Refuses, as a broken invariant, a pointer beyond 48 bits: user-space
  // addresses of the platforms built for stay below them.
  explicit FieldName(const std::string* text);
  std::uint16_t words_[3] = {};
};

// The distinct names the process keeps from the files it reads. Real class
// tables hold at most some 8,100 distinct names and the 145 files of the
// corpus 9,026 between them; at about 150 bytes a name (its text, node and
// bucket) the limit holds the table near 40 MB however many hostile files a
// long-running process opens.
inline constexpr std::size_t kMaxKeptFieldNames = std::size_t{1} << 18;

// Kept names never go: a decoded record may outlive the class table that
// named its fields. So what a file may add is bounded instead: once `limit`
// names are kept, a name not among them is refused, and its reader fails
// with a clear error rather than growing the table.
class FieldNameTable {
 public:
  explicit FieldNameTable(std::size_t limit);
  ~FieldNameTable();
  FieldNameTable(const FieldNameTable&) = delete;
  FieldNameTable& operator=(const FieldNameTable&) = delete;

  // The process's own, which `FieldName::of` and the class table reader use.
  static FieldNameTable& process();

  // Always kept, beyond the limit too: the program's own names are few.
  FieldName keep(std::string_view text);
  // A name read from a file: none when it is not kept yet and the table is
  // full.
  std::optional<FieldName> admit(std::string_view text);
  // The name when it is kept already; never keeps one.
  std::optional<FieldName> find(std::string_view text) const;
  std::size_t size() const;
  std::size_t limit() const { return limit_; }

 private:
  struct Texts;
  std::unique_ptr<Texts> texts_;
  std::size_t limit_;
};

}  // namespace quelmar
