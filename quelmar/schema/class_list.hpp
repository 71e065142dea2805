#pragma once

// The classes of a class table, entry i having tag i + 12. A parsed table
// holds them as an index into a compact copy of its inflated stream: each
// class's name, base, words and field count, read in one skim, and its
// fields decoded the first time anyone asks for the class. A file uses a
// few hundred of its some 4,000 classes, and their fields decoded all at
// once were most of a small file's open. A table put together by hand holds
// its classes as they are.
//
// The copy is the stream's class records as they are stored but for three
// things, made in the skim: a field's name is the number of its text among
// the table's distinct names (a table states some 12,000 names, 4 bytes of
// length and the text each, in some 5,000 texts); the dictionaries, which
// nothing reads, are left out; and a class reference that may announce an
// inline class is followed by one byte saying whether the skim read one
// there, which the stored layout leaves to a guess from the bytes that
// follow, bytes the copy changes. The copy is two thirds of the stream, and
// the stream is the largest thing a small project's open holds beside its
// file.
//
// Reading is safe from any number of threads: a class is decoded once, by
// the first to ask, and every later ask gets the same object. Any access
// through a non-const list (reading too: take a const one to read) first
// decodes every class into a list of its own, so a table copied to be
// changed never changes what its source shares; a list is written by one
// thread at a time, as any vector is.
//
// A class whose fields cannot be decoded on demand (its names would pass
// the process's limit on kept field names) reads as a class with its name,
// tag and base but no fields, and `find` gives none for it: the readers
// report it as a class the table lacks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/indexed_iterator.hpp"
#include "quelmar/schema/class_plan_slot.hpp"
#include "quelmar/schema/field_name.hpp"

namespace quelmar {

inline constexpr std::uint16_t kFirstClassTag = 12;

// A field's type code: its base type (low byte), how a pointer refers
// (0 none, 3 weak), and how values are held (0 one, 1 a fixed count, 6 a
// string, others a list whose count the data gives).
constexpr unsigned base_code(std::uint32_t type) { return type & 0xFF; }
constexpr unsigned pointer_kind(std::uint32_t type) { return (type >> 8) & 0xF; }
constexpr unsigned container_kind(std::uint32_t type) { return (type >> 12) & 0xF; }
// Whether the values are a list whose count the data gives.
constexpr bool counted_in_data(std::uint32_t type) {
  const unsigned container = container_kind(type);
  return container != 0 && container != 1 && container != 6;
}

// A table holds tens of thousands of these for as long as its file is
// open: the members are ordered so that none is padded (32 bytes, not 40).
struct FieldDef {
  FieldName name;                     // Latin-1 bytes as UTF-8; shared with field_names
  std::unique_ptr<FieldDef> element;  // when type_code & 0xFF == 13
  std::uint32_t type_code = 0;
  std::optional<std::uint32_t> count;      // when (type_code >> 12) & 0xF == 1
  std::optional<std::uint16_t> class_ref;  // class a pointer or embedded object refers to

  FieldDef() = default;
  FieldDef(const FieldDef& other);
  FieldDef& operator=(const FieldDef& other);
  FieldDef(FieldDef&&) noexcept = default;
  FieldDef& operator=(FieldDef&&) noexcept = default;
  ~FieldDef() = default;

  const std::string& name_text() const;
  friend bool operator==(const FieldDef& a, const FieldDef& b);
};

struct ClassDef {
  // Copied, moved and destroyed out of line: made inline, they were
  // compiled again, with the fields' own, in each unit that holds a class.
  ClassDef() = default;
  ClassDef(const ClassDef& other);
  ClassDef(ClassDef&& other) noexcept;
  ClassDef& operator=(const ClassDef& other);
  ClassDef& operator=(ClassDef&& other) noexcept;
  ~ClassDef();

  std::string name;  // Latin-1 bytes as UTF-8
  std::vector<FieldDef> fields;
  bool has_parent = false;
  std::uint16_t parent = 0;  // meaningful only with has_parent
  std::uint16_t tag = 0;
  std::uint16_t lead_word = 0;
  std::uint32_t info_word = 0;
  // The record decoder's steps for an object of the class, made once it
  // has read enough of them (see quelmar/archive/object_field_plan.hpp).
  ClassPlanSlot decode_plan;

  friend bool operator==(const ClassDef&, const ClassDef&) = default;
};

// What a class's record states besides its fields, read in the skim. A
// table holds one per class, some 4,600, for as long as its file is open:
// 20 bytes, not the 28 of every count at 32 bits. A class's name is stored
// in at most 65,535 bytes (UTF-8 of a longer one is read whole, not
// indexed), its fields are at most 4,096, and its tag's 16 bits bound the
// records.
struct ClassHead {
  std::uint32_t name_at = 0;  // in the stream, or in the converted names when not ASCII
  std::uint32_t info_word = 0;
  std::uint16_t name_length = 0;
  std::uint16_t field_count = 0;
  std::uint16_t record = 0;  // the top-level record that holds it, inline classes too
  std::uint16_t parent = 0;
  std::uint16_t lead_word = 0;
  bool name_converted = false;
  bool has_parent = false;
};
static_assert(sizeof(ClassHead) == 20, "a class's head is kept without padding");

// The distinct field names of a compact class stream, by number: their
// stored (Latin-1) bytes one after another.
class StoredFieldNames {
 public:
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }
  void push_back(std::string_view stored) {
    bytes_ += stored;
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  }
  // The number of that stored name; none when the table has no field of it.
  std::optional<std::size_t> find(std::string_view stored) const;
  void shrink_to_fit() {
    bytes_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

 private:
  std::string bytes_;
  std::vector<std::uint32_t> ends_;  // where each name ends in bytes_
};

// A top-level class record: where it lies in the stream and the first class
// it holds (an inline class is read within the record that refers to it).
struct ClassRecordSpan {
  std::uint32_t at = 0;
  std::uint32_t end = 0;
  std::uint32_t first_class = 0;
};

// A parsed stream's classes, decoded as they are asked for.
class ClassIndex {
  struct Checked {};

 public:
  // Refused unless every name lies in its block, the records follow one
  // another within the stream, each holding the classes from its first up
  // to the next one's, and each class names the record that holds it.
  // `stream` is the compact copy (see the file's note), `field_names` the
  // names its fields are numbered by.
  static RvtResult<std::shared_ptr<const ClassIndex>> make(std::vector<std::uint8_t> stream,
                                                           StoredFieldNames field_names,
                                                           std::vector<ClassHead> heads,
                                                           std::vector<ClassRecordSpan> records,
                                                           std::string names);
  ClassIndex(Checked, std::vector<std::uint8_t> stream, StoredFieldNames field_names,
             std::vector<ClassHead> heads, std::vector<ClassRecordSpan> records, std::string names);
  ~ClassIndex();
  ClassIndex(const ClassIndex&) = delete;
  ClassIndex& operator=(const ClassIndex&) = delete;

  std::size_t size() const { return heads_.size(); }
  const ClassHead& head(std::size_t i) const { return heads_[i]; }
  std::string_view name(std::size_t i) const {
    const ClassHead& h = heads_[i];
    const char* base =
        h.name_converted ? names_.data() : reinterpret_cast<const char*>(stream_.data());
    return {base + h.name_at, h.name_length};
  }
  // The class, decoded on the first ask; never null. `decoded` says whether
  // its fields are there (see the file's note).
  const ClassDef& get(std::size_t i, bool& decoded) const {
    const std::uintptr_t held = slots_[i].load(std::memory_order_acquire);
    if (held == 0) return decode(i, decoded);
    decoded = (held & kFailed) == 0;
    return *reinterpret_cast<const ClassDef*>(held & ~kFailed);
  }
  // The class when it was decoded already and its fields are there; null
  // else, and nothing is decoded.
  const ClassDef* decoded(std::size_t i) const {
    const std::uintptr_t held = slots_[i].load(std::memory_order_acquire);
    if (held == 0 || (held & kFailed) != 0) return nullptr;
    return reinterpret_cast<const ClassDef*>(held);
  }
  std::size_t stream_bytes() const { return stream_.size(); }
  // The records that hold a field of that stored name (their classes' own,
  // an element's or an inline class's), in order.
  std::vector<std::uint32_t> records_naming(std::string_view stored) const;
  // The classes decoded so far, inline ones decoded with their holder too.
  std::size_t decoded_count() const { return decoded_count_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::uintptr_t kFailed = 1;
  const ClassDef& decode(std::size_t i, bool& decoded) const;

  std::vector<std::uint8_t> stream_;
  StoredFieldNames field_names_;
  std::vector<ClassHead> heads_;
  std::vector<ClassRecordSpan> records_;
  std::string names_;
  // Per class, its decoded object's address, with kFailed set when its
  // fields could not be read; 0 until asked.
  std::unique_ptr<std::atomic<std::uintptr_t>[]> slots_;
  mutable std::mutex decoding_;
  // Per record decoded, in the order they were: a slot per record of the
  // table was 8 bytes for each of some 3,500, of which an open decodes a
  // few hundred.
  mutable std::vector<std::unique_ptr<std::vector<ClassDef>>> decoded_;
  mutable std::atomic<std::size_t> decoded_count_{0};
};

class ClassList {
 public:
  using const_iterator = IndexedIterator<ClassList, ClassDef>;
  using value_type = ClassDef;
  using size_type = std::size_t;
  using iterator = std::vector<ClassDef>::iterator;

  ClassList() = default;
  ClassList(std::vector<ClassDef> classes) : owned_(std::move(classes)) {}  // NOLINT: as a vector
  explicit ClassList(std::shared_ptr<const ClassIndex> index) : index_(std::move(index)) {}
  ClassList(const ClassList&) = default;
  ClassList& operator=(const ClassList&) = default;
  ClassList(ClassList&&) noexcept = default;
  ClassList& operator=(ClassList&&) noexcept = default;

  std::size_t size() const { return index_ ? index_->size() : owned_.size(); }
  bool empty() const { return size() == 0; }
  // Whether the classes are decoded as they are asked for, and how many
  // of them are decoded (all of a list that is not).
  bool indexed() const { return index_ != nullptr; }
  std::size_t decoded_classes() const { return index_ ? index_->decoded_count() : size(); }

  const ClassDef& operator[](std::size_t i) const {
    if (!index_) return owned_[i];
    bool decoded = false;
    return index_->get(i, decoded);
  }
  // The class with its fields when they were read already; null else.
  const ClassDef* find_decoded(std::size_t i) const {
    if (!index_) return &owned_[i];
    return index_->decoded(i);
  }
  // The class with its fields, or null when they could not be read.
  const ClassDef* find(std::size_t i) const {
    if (!index_) return &owned_[i];
    bool decoded = false;
    const ClassDef& c = index_->get(i, decoded);
    return decoded ? &c : nullptr;
  }
  const ClassDef& at(std::size_t i) const;
  const ClassDef& front() const { return (*this)[0]; }
  const ClassDef& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  // What the skim read, without decoding any fields.
  std::string_view name_of(std::size_t i) const {
    return index_ ? index_->name(i) : std::string_view(owned_[i].name);
  }
  std::uint16_t tag_at(std::size_t i) const {
    return index_ ? static_cast<std::uint16_t>(i + kFirstClassTag) : owned_[i].tag;
  }
  bool has_parent_of(std::size_t i) const {
    return index_ ? index_->head(i).has_parent : owned_[i].has_parent;
  }
  std::uint16_t parent_of(std::size_t i) const {
    return index_ ? index_->head(i).parent : owned_[i].parent;
  }
  std::size_t field_count_of(std::size_t i) const {
    return index_ ? index_->head(i).field_count : owned_[i].fields.size();
  }
  // Tags of the classes that have a field of that name of their own (not
  // an element's), in order: a list that is indexed decodes only the
  // classes whose records hold the name's bytes.
  std::vector<std::uint16_t> with_own_field(std::string_view name) const;

  // Writing: the classes become the list's own first.
  ClassDef& operator[](std::size_t i) { return own()[i]; }
  ClassDef& at(std::size_t i) { return own().at(i); }
  ClassDef& front() { return own().front(); }
  ClassDef& back() { return own().back(); }
  iterator begin() { return own().begin(); }
  iterator end() { return own().end(); }
  void push_back(ClassDef c) { own().push_back(std::move(c)); }
  template <class... Args>
  ClassDef& emplace_back(Args&&... args) {
    return own().emplace_back(std::forward<Args>(args)...);
  }
  iterator erase(iterator at) { return own().erase(at); }
  iterator erase(iterator first, iterator last) { return own().erase(first, last); }
  void reserve(std::size_t n) { own().reserve(n); }
  void resize(std::size_t n) { own().resize(n); }
  void clear() {
    own();
    owned_.clear();
  }
  void shrink_to_fit() { owned_.shrink_to_fit(); }

  friend bool operator==(const ClassList& a, const ClassList& b);

 private:
  std::vector<ClassDef>& own();

  std::vector<ClassDef> owned_;
  std::shared_ptr<const ClassIndex> index_;
  // The index a list wrote over, kept so that a class it handed out
  // before stays readable for as long as the list, as a vector's would.
  std::shared_ptr<const ClassIndex> written_over_;
};

}  // namespace quelmar
