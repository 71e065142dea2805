#pragma once

// Where a parameter value set keeps its items' ids and values, for the
// element pass to read them straight from the set's bytes: every element
// record holds a set or a few of some ten items, each an object embedded in
// a list and holding an identifier embedded in it, and the decode built
// those values for every wall of a large project (some seven per cent of
// its element pass) only for the information to read them back.
//
// Made per class from its lineage's definition, the first time a set of it
// is asked for, and only when the class's one field is its items'
// (`kValueSetItemsField`), a counted list of objects of one fixed size,
// whose last id (`m_paramId`) is one `element_id_of_value` reads from a
// single integer (element_id_shape.hpp) and whose last value (`m_value`) is
// a plain number or an element id of that shape, as `StoredParamValue::of`
// takes them: an integer, a float, a double or an id. A set of texts, and a
// set of any other shape, gets no layout, and is decoded.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "quelmar/archive/field_step_integer.hpp"
#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/grep_mesh/params_read_alike.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct ValueSetLayout {
  std::uint32_t item_bytes = 0;  // at least the two fields read
  // Where the id's integer and the value lie in an item, each read as a
  // field of its kind reads.
  std::uint32_t id_at = 0;
  FieldStepKind id_kind = FieldStepKind::Int32;
  std::uint32_t value_at = 0;
  FieldStepKind value_kind = FieldStepKind::F64;
  // The value is an element id, its integer read as `value_kind` reads.
  bool value_is_id = false;
};

// None where class `tag` is shaped otherwise, or the table cannot trace it.
std::optional<ValueSetLayout> value_set_layout(const ClassTable& table, std::uint16_t tag);

// A set's bytes (its fields, as the record's spans give an object's) found
// to be those of one count and as many items of `layout`.
struct CheckedValueSet {
  const ValueSetLayout* layout = nullptr;
  std::span<const std::uint8_t> bytes;
  std::uint32_t count = 0;
};

// None where the bytes `set` are not those of one count, first, and as
// many items.
std::optional<CheckedValueSet> check_value_set(const ValueSetLayout& layout,
                                               std::span<const std::uint8_t> set);

// The items of a checked set, handed to `take(id, value)` in stored order.
template <class Take>
void read_value_set_items(const CheckedValueSet& set, Take&& take);

// The same, of bytes not yet checked: false, with nothing handed, where
// `check_value_set` refuses them.
template <class Take>
[[nodiscard]] bool read_value_set_items(const ValueSetLayout& layout,
                                        std::span<const std::uint8_t> set, Take&& take);

// The layouts of one table's classes, each made on the first ask from any
// thread and read without a lock after that: a project's value sets are of
// a few classes, and every element record asks of the few objects that
// keep their values whether theirs is one. Told by tag in a small table of
// the classes asked, not a byte for each of a file's thousands of classes:
// made for every open, that was a thousandth of a small project's peak heap.
class ValueSetLayouts {
 public:
  static constexpr std::size_t kMostLayouts = 16;
  // Classes asked past this have no layout. A project's records keep the
  // values of objects of some tens of classes, a large one's of a hundred.
  static constexpr std::size_t kMostClasses = 128;

  explicit ValueSetLayouts(std::shared_ptr<const ClassTable> table) : table_(std::move(table)) {}
  ValueSetLayouts(const ValueSetLayouts&) = delete;
  ValueSetLayouts& operator=(const ValueSetLayouts&) = delete;

  // None for a class without a layout, a tag the table lacks, and a class
  // met once kMostLayouts are made or kMostClasses asked. Inline: the
  // element pass's decode asks it of every object whose values its readers
  // take.
  const ValueSetLayout* of_class(std::uint16_t tag) const {
    for (std::size_t at = first_slot(tag);; at = (at + 1) % kSlots) {
      // Loaded before the layout it names: stored after it, under the mutex.
      const std::uint32_t entry = entries_[at].load(std::memory_order_acquire);
      if (entry == 0) return full_.load(std::memory_order_relaxed) ? nullptr : make(tag);
      if (entry >> 8 == std::uint32_t{tag} + 1) [[likely]]
        return place_of(entry);
    }
  }
  // Whether the layouts were made over `table`: a tag of another table
  // would name another class.
  bool over(const ClassTable& table) const { return table_.get() == &table; }

 private:
  // At most half taken, so that a class asked meets its own or an empty
  // slot within a look or two.
  static constexpr std::size_t kSlots = 256;
  static std::size_t first_slot(std::uint16_t tag) {
    return static_cast<std::size_t>((std::uint32_t{tag} * 0x9E3779B1u) >> 24);
  }
  // An entry: the class's tag plus 1, then a byte of 0 for no layout, else
  // the layout's place plus 1; 0 while the slot is empty.
  const ValueSetLayout* place_of(std::uint32_t entry) const {
    const std::uint32_t place = entry & 0xFF;
    return place == 0 ? nullptr : &layouts_[place - 1];
  }
  [[gnu::noinline]] const ValueSetLayout* make(std::uint16_t tag) const;

  std::shared_ptr<const ClassTable> table_;
  mutable std::array<std::atomic<std::uint32_t>, kSlots> entries_{};
  mutable std::array<ValueSetLayout, kMostLayouts> layouts_{};
  mutable std::size_t made_ = 0;
  mutable std::size_t asked_ = 0;
  // Every class's slot taken: one not asked before has no layout.
  mutable std::atomic<bool> full_ = false;
  mutable std::mutex making_;
};

template <class Take>
void read_value_set_items(const CheckedValueSet& set, Take&& take) {
  const ValueSetLayout& layout = *set.layout;
  const std::uint8_t* item = set.bytes.data() + 4;
  for (std::uint32_t i = 0; i < set.count; ++i, item += layout.item_bytes) {
    const std::int64_t id = step_integer(item + layout.id_at, layout.id_kind);
    const std::uint8_t* value = item + layout.value_at;
    // Copied as the decode copies them, bit for bit.
    if (layout.value_kind == FieldStepKind::F64) {
      double number;
      std::memcpy(&number, value, sizeof number);
      take(id, StoredParamValue::number(number));
    } else if (layout.value_kind == FieldStepKind::F32) {
      float number;
      std::memcpy(&number, value, sizeof number);
      take(id, StoredParamValue::number(static_cast<double>(number)));
    } else {
      const std::int64_t integer = step_integer(value, layout.value_kind);
      take(id, layout.value_is_id ? StoredParamValue::element_id(integer)
                                  : StoredParamValue::integer(integer));
    }
  }
}

template <class Take>
bool read_value_set_items(const ValueSetLayout& layout, std::span<const std::uint8_t> set,
                          Take&& take) {
  const std::optional<CheckedValueSet> checked = check_value_set(layout, set);
  if (!checked) return false;
  read_value_set_items(*checked, std::forward<Take>(take));
  return true;
}

}  // namespace quelmar
