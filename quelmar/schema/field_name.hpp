#pragma once

// A field's name as decoded objects and class tables hold it: the number of
// a string kept for the life of its table (the process's: the life of the
// process), the same number for the same text in one table. A large
// graphics record holds tens of thousands of fields, so a name is 4 bytes,
// which fit in the padding after a decoded value's alternative index (see
// `ObjectField`) where a pointer's 8 would not; its text is one load away,
// in a slot array indexed by the number. Copying or dropping one touches no
// reference count, and two names are equal exactly when their numbers are.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quelmar {

class FieldNameTable;

namespace field_name_slots {
// The most names numbered at once, across every table alive: the slots are
// zero pages until a name is numbered, so only the names in use cost memory.
inline constexpr std::uint32_t kCount = std::uint32_t{1} << 22;
// By number, the kept text; number 0 is the null name, whose slot holds the
// empty text, so that a name's text is read without a test. A slot is
// written before its number is handed out and not again until its table is
// gone.
extern const std::string* texts[kCount];
}  // namespace field_name_slots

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
  const std::string* get() const { return number_ ? field_name_slots::texts[number_] : nullptr; }
  // The text, empty for the null name: one load, for the lookups by name
  // that compare it with every field's.
  const std::string& text() const { return *field_name_slots::texts[number_]; }
  explicit operator bool() const { return number_ != 0; }
  // The name's number in the program's one table, 0 for the null name: two
  // names are equal exactly when their numbers are, so a set of names can
  // hash or mask by it without loading the text.
  std::uint32_t number() const { return number_; }

  friend bool operator==(FieldName a, FieldName b) { return a.number_ == b.number_; }
  friend bool operator==(FieldName a, std::nullptr_t) { return a.number_ == 0; }

 private:
  friend class FieldNameTable;
  explicit FieldName(std::uint32_t number) : number_(number) {}
  std::uint32_t number_ = 0;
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
  // Gives its names' numbers back for later tables: a table of its own
  // (a test's, a parse's passing one) must outlive every name it gave.
  ~FieldNameTable();
  FieldNameTable(const FieldNameTable&) = delete;
  FieldNameTable& operator=(const FieldNameTable&) = delete;

  // The process's own, which `FieldName::of` and the class table reader use.
  static FieldNameTable& process();

  // Always kept, beyond the limit too: the program's own names are few.
  FieldName keep(std::string_view text);
  // A name read from a file: none when it is not kept yet and the table is
  // full, or every slot but those held back for `keep` is numbered.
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
