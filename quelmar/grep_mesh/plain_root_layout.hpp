#pragma once

// Where the root of a plain record keeps the two ids the plain-record pass
// reads of it, its category and its family, for the pass to read them
// straight from the root's bytes: it reads them of every element's header,
// some hundreds of thousands in a large project, and the root decoded as
// values for them (a dozen identifiers, each an object embedded in an
// object) was nearly all of its work.
//
// Made per class from its lineage's definition, the first time a root of it
// is read, and only when every field of the lineage (and of the objects
// embedded in it, stepped into as far as kMostSteppedLevels below the root)
// has a fixed size, is a counted list of items of one fixed size, or is an
// owning pointer or a counted list of them; and when each id field, the last
// of its name as a lookup by name finds it, is one `element_id_of_value`
// reads from a single integer (an integer, or objects of one field each,
// embedded one in the other, down to one) or reads no id from at all, as
// `element_id_read` tells (element_id_shape.hpp), down to kMostSteppedLevels
// objects, and its integer is read as the decoder reads it. Bytes
// that hold every such field to its last byte are then bytes the root's
// decode reads without refusing, and its ids are the integers at their
// places. Bytes that do not (a damaged root), a class of another shape, and
// a table past kMostClasses root classes, read the root as values.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quelmar/archive/fixed_field_bytes.hpp"
#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// Embedded objects below the root whose fields are stepped through one by
// one (an element header's regeneration history holds a counted list);
// deeper ones are stepped over whole, when their size is fixed.
inline constexpr int kMostSteppedLevels = 4;

struct PlainRootLayout {
  // The root's fields in stored order, those of the objects embedded in it
  // in their place, each run of fields of a fixed size one stride.
  std::vector<FieldStride> strides;
  // Where an id's integer lies: in the fixed stride `stride`, `at` bytes
  // into it, read as a field of `kind` reads.
  struct IdPlace {
    std::size_t stride = 0;
    std::uint32_t at = 0;
    FieldStepKind kind = FieldStepKind::Int32;
  };
  // None: the class has no field of the name, or its value holds no id.
  std::optional<IdPlace> category, family;
};

// None where class `tag` is shaped otherwise, or the table cannot trace it.
std::unique_ptr<const PlainRootLayout> plain_root_layout(const ClassTable& table,
                                                         std::uint16_t tag);

// The ids a root's decode gives as `field_element_id` reads them.
struct PlainRootIds {
  std::optional<std::int64_t> category;  // "m_categroryId", as Revit spells it
  std::optional<std::int64_t> family;    // "m_familyId"
};

// The ids of the root whose bytes, after its class tag and up to its
// record's end, are `root`; none where they do not hold every field.
std::optional<PlainRootIds> read_plain_root_ids(const PlainRootLayout& layout,
                                                std::span<const std::uint8_t> root);

// The layouts of one table's root classes, each made on the first ask from
// any thread and read without a lock after that: a project's plain records
// are headed by one class or a few.
class PlainRootLayouts {
 public:
  static constexpr std::size_t kMostClasses = 16;

  explicit PlainRootLayouts(std::shared_ptr<const ClassTable> table) : table_(std::move(table)) {}
  PlainRootLayouts(const PlainRootLayouts&) = delete;
  PlainRootLayouts& operator=(const PlainRootLayouts&) = delete;

  // None for a class without a layout.
  const PlainRootLayout* of_class(std::uint16_t tag) const;

 private:
  std::shared_ptr<const ClassTable> table_;
  // Entry i is class tag + 1 of layout i (none for a class of another
  // shape), 0 while empty; taken in order. Entries and layouts are written
  // under the mutex, an entry only after its layout; read without it.
  mutable std::array<std::atomic<std::uint32_t>, kMostClasses> entries_{};
  mutable std::array<std::unique_ptr<const PlainRootLayout>, kMostClasses> layouts_;
  mutable std::size_t made_ = 0;
  mutable std::mutex making_;
};

}  // namespace quelmar
