#pragma once

// The fields of a record's objects that a reader takes, for a decode that
// builds only those and steps over the rest (`ArenaDecodedRecord` given a
// `WantedFields`): a reader that looks at a few fields of each object of a
// large record paid for building every value of every one of them.
//
// Chosen by name, for every class of one table, and worked out per class
// (its lineage's fields, in stored order) the first time an object of it is
// read. A field is kept whole, with everything embedded in it, when its name
// is wanted. Whatever its name, an object keeps too:
// - every field that can hold an owning pointer: lookups by name count the
//   pointers of the fields before the one they want (`DecodedRecord::
//   pointer_targets` holds one entry per owning pointer), and a field left
//   out would shift them;
// - its first field, so that an object that stores fields never comes back
//   without any: readers take an object without fields as one not written.
// What is stepped over is read and checked byte for byte as the whole decode
// reads it: the record's objects, spans, ownership, end and error are the
// same either way.
//
// A reader may also name fields it never takes below the fields it takes
// (`left_out_below`): an object embedded in a kept field then keeps all its
// fields but those, save the ones that can hold an owning pointer, and its
// first when nothing else is left. Large graphics records embed an object of
// graphics information with an element id in every face, edge and loop,
// whose category and tag no mesh reader looks at: some fifth of such a
// record's decoded values.
//
// And it may name fields it takes of some classes' objects but not of
// others' (`left_out_of`): a record's own objects of such a class, or of a
// class derived from it, are decoded without that field though its name is
// wanted, save where it can hold an owning pointer, and its first field
// then goes only when something else is kept. Every node, face, loop and
// edge of a graphics record stores its graphics information first; the
// mesh walk tests a node's and a face's, never a loop's or an edge's, the
// most numerous objects of a solid.
//
// And it may name classes, by tag, whose own objects (not those of classes
// derived from them) keep no field but those that can hold an owning pointer, not
// even their first: decoded without values, as a reader that reads them
// from their bytes wants them (the edges of a solid, whose parts the face
// loops find in place).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/class_slot_table.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// Which of a class's fields, numbered over its lineage root base first, an
// object of it keeps.
class FieldKeepMask {
 public:
  explicit FieldKeepMask(std::size_t fields) : words_((fields + 63) / 64, 0), fields_(fields) {}

  void keep(std::size_t i) {
    if ((words_[i / 64] >> (i % 64) & 1) == 0) ++kept_;
    words_[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  // Beyond the lineage's fields (none are read there), kept.
  bool keeps(std::size_t i) const { return i >= fields_ || (words_[i / 64] >> (i % 64) & 1) != 0; }
  std::size_t kept() const { return kept_; }
  std::size_t fields() const { return fields_; }

 private:
  std::vector<std::uint64_t> words_;
  std::size_t fields_ = 0;
  std::size_t kept_ = 0;
};

// A field of the objects of one class and of the classes derived from it.
struct ClassField {
  std::string_view class_name;
  std::string_view field;
};

class WantedFields {
 public:
  // The table must outlive this; `names`, `left_out_below` and
  // `left_out_of` are copied. A class of `left_out_of` the table lacks
  // leaves nothing out.
  WantedFields(std::shared_ptr<const ClassTable> table, std::span<const std::string_view> names,
               std::span<const std::string_view> left_out_below = {},
               std::span<const ClassField> left_out_of = {},
               std::span<const std::uint16_t> valueless = {});
  WantedFields(const WantedFields&) = delete;
  WantedFields& operator=(const WantedFields&) = delete;
  ~WantedFields();

  // The mask of class `tag`, made on the first ask from any thread; none
  // for a class the table cannot trace, whose objects are then decoded
  // whole (and refused as the whole decode refuses them), and none once
  // kMostClasses other classes were asked for: their objects are decoded
  // whole too.
  const FieldKeepMask* of_class(std::uint16_t tag) const;
  bool wants(std::string_view name) const;
  // The mask of an object of class `tag` embedded in a kept field, made as
  // `of_class` makes its masks; none (the object kept whole) when nothing
  // is left out below, or for a class no mask is made for.
  const FieldKeepMask* of_embedded_class(std::uint16_t tag) const {
    return below_ ? below_->of_class(tag) : nullptr;
  }
  bool leaves_out_below() const { return below_ != nullptr; }
  // Unique to this one among every `WantedFields` made in the process: a
  // reader that keeps masks from one record to the next knows by it that
  // they are still this one's, also where another was made at the same
  // address.
  std::uint64_t serial() const { return serial_; }

  // A reader meets some tens or hundreds of a table's thousands of
  // classes: the masks are found by tag in a table of this many, not in
  // one slot per class (a slot per class was 37 KB of a small project's
  // open, a tenth of its file's size).
  static constexpr std::size_t kMostClasses = 256;

 private:
  // The masks of embedded objects: every field but those `names_` holds.
  struct AllBut {};
  WantedFields(AllBut, std::shared_ptr<const ClassTable> table,
               std::span<const std::string_view> names);
  std::unique_ptr<const FieldKeepMask> make_mask(std::uint16_t tag) const;
  // Whether `left_out_of` leaves the field `name` out of class `tag`.
  bool left_out_of(std::uint16_t tag, std::string_view name) const;

  std::shared_ptr<const ClassTable> table_;
  std::uint64_t serial_;
  std::vector<std::string> names_;  // sorted
  bool keep_unnamed_ = false;       // `names_` are the fields left out
  std::unique_ptr<const WantedFields> below_;
  std::vector<std::pair<std::uint16_t, std::string>> left_out_of_;  // by class tag
  std::vector<std::uint16_t> valueless_;                            // class tags
  // Half the entries at most are taken: a search nearly always ends at its
  // first look or its second.
  ClassSlotTable<FieldKeepMask, 2 * kMostClasses, kMostClasses> masks_;
};

// Whether a stored value of `field` can hold an owning pointer: the field's
// own, an item's, or one inside an embedded object, whose class's lineage
// `table` is asked for (a class it cannot trace may hold any).
bool field_may_own_pointer(const ClassTable& table, const FieldDef& field);

}  // namespace quelmar
