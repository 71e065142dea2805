/*
 * Holds class definitions either behind a checked index over the stream's bytes or as a plain
 * owned vector. ClassIndex::make verifies record spans, name positions and the class-to-record
 * assignment before it constructs anything. ClassList uses the index to narrow a search by field
 * name, and own() decodes every class into the vector when a writable list is wanted.
 */
#include "quelmar/schema/class_list.hpp"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace quelmar {

ClassDef::ClassDef(const ClassDef& other) = default;
ClassDef::ClassDef(ClassDef&& other) noexcept = default;
ClassDef& ClassDef::operator=(const ClassDef& other) = default;
ClassDef& ClassDef::operator=(ClassDef&& other) noexcept = default;
ClassDef::~ClassDef() = default;

// The element is owned through a unique_ptr, so copying clones it, one recursion per nested level
// until a field without an element.
FieldDef::FieldDef(const FieldDef& other)
    : name(other.name),
      element(other.element ? std::make_unique<FieldDef>(*other.element) : nullptr),
      type_code(other.type_code),
      count(other.count),
      class_ref(other.class_ref) {}

FieldDef& FieldDef::operator=(const FieldDef& other) {
  // The copy is complete before the old value is released, so a throwing allocation leaves this
  // field unchanged and assigning a field from its own nested element works. The temporary selects
  // move assignment; without that, this would call itself.
  if (this != &other) *this = FieldDef(other);
  return *this;
}

const std::string& FieldDef::name_text() const {
  // Static because a reference to it is returned.
  static const std::string empty;
  return name ? *name : empty;
}

bool operator==(const FieldDef& a, const FieldDef& b) {
  // Names compare through name_text, so an absent name equals an empty one. Both sides must agree
  // on having an element before the last line dereferences them.
  if (a.name_text() != b.name_text() || a.type_code != b.type_code || a.count != b.count ||
      a.class_ref != b.class_ref || static_cast<bool>(a.element) != static_cast<bool>(b.element))
    return false;
  return !a.element || *a.element == *b.element;
}

std::optional<std::size_t> StoredFieldNames::find(std::string_view stored) const {
  // With duplicate names the lowest position wins.
  for (std::size_t i = 0; i < size(); ++i)
    if ((*this)[i] == stored) return i;
  return std::nullopt;
}

RvtResult<std::shared_ptr<const ClassIndex>> ClassIndex::make(std::vector<std::uint8_t> stream,
                                                              StoredFieldNames field_names,
                                                              std::vector<ClassHead> heads,
                                                              std::vector<ClassRecordSpan> records,
                                                              std::string names) {
  const auto refuse = [](std::string what) {
    return fail(RvtError::malformed("class index: " + std::move(what)));
  };
  // Class i has tag i + kFirstClassTag, and the last tag must still fit in 16 bits.
  if (heads.size() > 0xFFFF - kFirstClassTag + 1)
    return refuse(fmt::format("{} classes, tags would wrap", heads.size()));
  if (heads.empty() != records.empty()) return refuse("classes without records");
  std::size_t last_end = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const ClassRecordSpan& span = records[r];
    // A record's classes run up to the next record's first: with first classes 0 and 3 and five
    // heads, record 0 holds 0 to 2 and record 1 holds 3 and 4.
    const std::size_t next_first =
        r + 1 < records.size() ? records[r + 1].first_class : heads.size();
    // Spans must be non-empty, in stream order and without overlap; gaps between them are allowed.
    if (span.at < last_end || span.end <= span.at || span.end > stream.size())
      return refuse(fmt::format("record {} at {:#x}..{:#x} outside the stream's {} bytes", r,
                                span.at, span.end, stream.size()));
    // Starting at 0 and strictly rising puts every class in exactly one record and leaves no
    // record empty.
    if ((r == 0 && span.first_class != 0) || span.first_class >= next_first)
      return refuse(fmt::format("record {} holds no classes from {}", r, span.first_class));
    last_end = span.end;
  }
  for (std::size_t i = 0; i < heads.size(); ++i) {
    const ClassHead& h = heads[i];
    const std::size_t block = h.name_converted ? names.size() : stream.size();
    // Subtracting instead of adding position and length avoids overflow, and the first test keeps
    // the subtraction from wrapping. In a block of 10 bytes, a name at 8 may have length 2 but not
    // 3.
    if (h.name_at > block || h.name_length > block - h.name_at)
      return refuse(fmt::format("class {}: name outside its block", i + kFirstClassTag));
    const std::size_t next_first = std::size_t{h.record} + 1 < records.size()
                                       ? records[h.record + 1].first_class
                                       : heads.size();
    // The range test on h.record must come first, since the next operand indexes records with it.
    if (h.record >= records.size() || i < records[h.record].first_class || i >= next_first)
      return refuse(fmt::format("class {}: not in its record {}", i + kFirstClassTag, h.record));
  }
  return std::make_shared<const ClassIndex>(Checked{}, std::move(stream), std::move(field_names),
                                            std::move(heads), std::move(records), std::move(names));
}

// The slots are sized from the member heads_, as the parameter has been moved from by then; heads_
// must therefore stay declared before slots_. Each slot starts at zero.
ClassIndex::ClassIndex(Checked, std::vector<std::uint8_t> stream, StoredFieldNames field_names,
                       std::vector<ClassHead> heads, std::vector<ClassRecordSpan> records,
                       std::string names)
    : stream_(std::move(stream)),
      field_names_(std::move(field_names)),
      heads_(std::move(heads)),
      records_(std::move(records)),
      names_(std::move(names)),
      slots_(std::make_unique<std::atomic<std::uintptr_t>[]>(heads_.size())) {}

ClassIndex::~ClassIndex() = default;

std::vector<std::uint16_t> ClassList::with_own_field(std::string_view name) const {
  const auto has = [&](const ClassDef& c) {
    return std::any_of(c.fields.begin(), c.fields.end(),
                       [&](const FieldDef& f) { return f.name && *f.name == name; });
  };
  std::vector<std::uint16_t> tags;
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Only a non-empty ASCII name can use the index lookup by stored bytes: "é" is one byte in
  // Latin-1 but two in UTF-8. Other names, and lists without an index, are scanned in full.
  if (!index_ || !ascii || name.empty()) {
    for (std::size_t i = 0; i < size(); ++i)
      if (has((*this)[i])) tags.push_back(tag_at(i));
    return tags;
  }
  // An ASCII name's Latin-1 bytes are its text.
  const auto records = index_->records_naming(name);
  for (std::size_t i = 0; i < size(); ++i) {
    // The binary search relies on records being sorted. A record can hold several classes, so
    // has() still decides whether this one owns the field.
    if (!std::binary_search(records.begin(), records.end(), index_->head(i).record)) continue;
    if (has((*this)[i])) tags.push_back(tag_at(i));
  }
  return tags;
}

const ClassDef& ClassList::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("ClassList::at");
  return (*this)[i];
}

std::vector<ClassDef>& ClassList::own() {
  if (index_) {
    std::vector<ClassDef> classes;
    classes.reserve(index_->size());
    for (std::size_t i = 0; i < index_->size(); ++i) {
      bool decoded = false;
      classes.push_back(index_->get(i, decoded));
    }
    // Replaced only after every class is decoded, so an exception in the loop leaves the list on
    // its index.
    owned_ = std::move(classes);
    // Moving empties index_, so later calls return owned_ directly and keep any edits, while
    // written_over_ keeps its share of the index.
    written_over_ = std::move(index_);
  }
  return owned_;
}

bool operator==(const ClassList& a, const ClassList& b) {
  if (a.size() != b.size()) return false;
  // Definitions are compared by value, so a list on an index can equal an owned one.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

}  // namespace quelmar
