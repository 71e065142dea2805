#pragma once

// The in-memory form of Revit's object archive: typed values, objects of one
// class with their named fields, and the read-only accessors every record
// reader uses. The decoder produces these, the encoder consumes them; a value
// keeps enough of its stored form that an unchanged object encodes back to
// exactly the bytes it came from.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "quelmar/base/arena_vector.hpp"
#include "quelmar/schema/field_name.hpp"

namespace quelmar {

struct ArchiveValue;
struct ObjectField;

// An object's fields: on the heap, or in the arena of the record they were
// decoded in (`ArenaDecodedRecord`).
using FieldList = ArenaVector<ObjectField>;
// A list's items, likewise: a record decoded in an arena holds its lists'
// items there too, so that decoding asks the heap for no block per list and
// the teardown gives none back. A copy of a list always owns its items on
// the heap; a list moved out of an arena's record is only good while that
// arena lives, which is why such records are lent out `const`.
using ListItems = ArenaVector<ArchiveValue>;

// An archive object of one class: the fields of its ancestry, base class
// first, each class's fields in class-table order (plus a "<class>#raw" field
// after a class that has override bytes). That order is the contract with the
// encoder.
struct Object {
  std::uint16_t tag = 0;
  FieldList fields;

  // The value of the last field with that name (later fields win).
  const ArchiveValue* field(std::string_view name) const;
  ArchiveValue* field(std::string_view name);
  // The last "m_locked" when it is a `Bool`.
  std::optional<bool> locked_flag() const;
};

// The variant payloads, in the order of `ArchiveValue`'s alternatives.
namespace av {
struct Bool {
  bool value = false;
};
// Every integer width: signed widths sign-extended, unsigned ones zero-extended.
struct Int {
  std::int64_t value = 0;
};
struct F32 {
  float value = 0;
};
struct F64 {
  double value = 0;
};
// Strings (from UTF-16), GUIDs (32 lowercase hex digits in stored byte
// order) and override bytes (lowercase hex).
struct Str {
  std::string value;
};
// An owning pointer; index 0 is `Null` instead. Tag 0xFFFF marks a pointer to
// an Extensible Storage blob.
struct Ptr {
  std::uint32_t index = 0;
  std::uint16_t tag = 0;
};
// A weak reference (index 0 allowed).
struct Ref {
  std::uint32_t index = 0;
};
struct Null {};
struct List {
  ListItems items;
};
using Obj = Object;  // an embedded object

// A list of plain numbers of one stored type, as a decoder asked for compact
// lists gives it (NumberLists::Packed) in place of a `List` of `Int`, `F32`
// or `F64` items: 8 bytes a number instead of some 40, and none at all on
// the heap for the points and pairs of three or fewer numbers that fill
// graphics records. Each number keeps its stored bits, so `item(i)` is
// exactly the value the item-by-item decoder gives and the list encodes back
// to the bytes it came from. Readers of numbers (`collect_numbers`, `xyz`,
// `finite_xyz`, ...) read it as they read the `List`; code that walks
// `List::items` itself does not see it, which is why only callers that read
// through those accessors ask for it.
//
// A longer list's numbers lie on the heap, or in the arena of the record it
// was decoded in, as a `List`'s items do; a copy owns its numbers on the
// heap.
class Numbers {
 public:
  enum class Kind : std::uint8_t { Int, F32, F64 };
  static constexpr std::size_t kInline = 3;

  Numbers() = default;
  // `count` numbers, all zero bits, to be filled through `data()`; those
  // beyond the inline ones in `arena` when one is given.
  Numbers(Kind kind, std::size_t count, BlockArena* arena = nullptr);
  Numbers(const Numbers& other);
  Numbers(Numbers&& other) noexcept;
  Numbers& operator=(const Numbers& other);
  Numbers& operator=(Numbers&& other) noexcept;
  ~Numbers();

  Kind kind() const { return kind_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The numbers past the inline ones lie in a record's arena.
  bool in_arena() const { return in_arena_; }
  // Per number: an `Int`'s value as two's complement, an `F32`'s bits in the
  // low half, an `F64`'s bits.
  const std::uint64_t* data() const { return count_ > kInline ? heap_ : inline_; }
  std::uint64_t* data() { return count_ > kInline ? heap_ : inline_; }
  // The number as the accessors read it (integers converted).
  double number(std::size_t i) const;
  // The item as a `List` would hold it.
  ArchiveValue item(std::size_t i) const;

 private:
  void release();

  std::uint32_t count_ = 0;
  Kind kind_ = Kind::F64;
  bool in_arena_ = false;  // `heap_` points into an arena, which frees it
  union {
    std::uint64_t inline_[kInline] = {};
    std::uint64_t* heap_;
  };
};
}  // namespace av

inline constexpr std::uint16_t kBlobPointerTag = 0xFFFF;

using ArchiveVariant = std::variant<av::Bool, av::Int, av::F32, av::F64, av::Str, av::Ptr, av::Ref,
                                    av::Null, av::List, av::Obj, av::Numbers>;

namespace av {
// Bit i set: the variant's alternative i is trivially destructible.
template <class... T>
constexpr std::uint32_t trivially_destructible_bits(const std::variant<T...>*) {
  std::uint32_t bits = 0;
  std::uint32_t i = 0;
  ((bits |= std::uint32_t{std::is_trivially_destructible_v<T>} << i++), ...);
  return bits;
}
}  // namespace av

struct ArchiveValue : ArchiveVariant {
  using ArchiveVariant::ArchiveVariant;
  using ArchiveVariant::operator=;
  ArchiveValue();  // Null; defined below, once ObjectField is complete
  // Copied and destroyed out of line: inline, the visit over every
  // alternative, with a list's and an object's own visits nested in it, was
  // compiled into each of the hundreds of units that hold a value (and
  // instrumented in each by the sanitizers). Moves stay inline: a decoder's
  // lists grow by moving their values.
  ArchiveValue(const ArchiveValue& other);
  ArchiveValue(ArchiveValue&& other) noexcept = default;
  ArchiveValue& operator=(const ArchiveValue& other);
  ArchiveValue& operator=(ArchiveValue&& other) noexcept = default;
  ~ArchiveValue();

  const ArchiveVariant& variant() const { return *this; }
  ArchiveVariant& variant() { return *this; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&variant());
  }
  template <class T>
  T* get_if() {
    return std::get_if<T>(&variant());
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(variant());
  }

  // `Ptr` values with a non-zero index inside the value (a `Ref` never counts).
  std::size_t count_pointers() const;
  // Every `Int`, `F32`, `F64` inside, depth-first in field and item order.
  std::vector<double> collect_numbers() const;
  std::optional<double> first_number() const;
  // Exactly that many numbers inside the value, else none.
  std::optional<std::array<double, 2>> xy() const;
  std::optional<std::array<double, 3>> xyz() const;
  std::optional<std::array<double, 6>> numbers6() const;
  std::optional<std::array<double, 9>> numbers9() const;
  // A `List` of exactly three (two) items, each an `Int`, `F32` or `F64`
  // and finite, in list order and stored units; none otherwise.
  std::optional<std::array<double, 3>> finite_xyz() const;
  std::optional<std::array<double, 2>> finite_xy() const;
  static constexpr std::uint32_t kTrivialAlternatives =
      av::trivially_destructible_bits(static_cast<const ArchiveVariant*>(nullptr));
  static_assert(std::variant_size_v<ArchiveVariant> <= 32);

  // Holds a number, a flag, a pointer or nothing: an alternative whose
  // destructor does nothing, so that a field list may skip it.
  bool holds_nothing_to_release() const noexcept {
    return index() < 32 && ((kTrivialAlternatives >> index()) & 1u) != 0;
  }
  // Appends one pointer entry per `Ptr` and `Ref` inside, depth-first.
  void collect_pointer_entries(std::vector<std::uint64_t>& out) const;
  // The structural equality of `operator==` below, under the name the
  // record writers use.
  bool eq(const ArchiveValue& other) const;
};

// Structural equality: floats numerically (NaN unequal to itself), `Obj` by
// tag and pairwise equal fields, `Numbers` as the `List` of its items.
bool operator==(const ArchiveValue& a, const ArchiveValue& b);
inline bool ArchiveValue::eq(const ArchiveValue& other) const { return *this == other; }

// `value.count_pointers()`, with the values that cannot hold more than one
// pointer answered here: most of the fields a pointer lookup counts past
// are numbers, flags and single pointers, and the count is a call for each.
inline std::size_t pointers_in(const ArchiveValue& value) {
  if (const auto* p = value.get_if<av::Ptr>()) return p->index != 0 ? 1 : 0;
  if (value.is<av::List>() || value.is<av::Obj>()) return value.count_pointers();
  return 0;
}

// A named field: 40 bytes, not the 48 a name ahead of its value would take.
// The value comes first and may share its tail: the 4-byte name sits in the
// padding after the value's alternative index. Large records hold tens of
// thousands of fields. Built as `{name, value}`, like the pair it reads as.
struct ObjectField {
  ObjectField() = default;
  // From a value or any alternative of one: an alternative builds the value
  // in place, as the decoder gives each field, with no value moved.
  template <class V>
  requires std::constructible_from<ArchiveValue, V&&> ObjectField(FieldName field_name,
                                                                  V&& field_value)
      : value(std::forward<V>(field_value)), name(field_name) {}
  // For `{name, {}}` and `{name, {items...}}`.
  ObjectField(FieldName field_name, ArchiveValue&& field_value)
      : value(std::move(field_value)), name(field_name) {}

  [[no_unique_address]] ArchiveValue value;
  FieldName name;

  const std::string& name_text() const;
  // What a field list's teardown may skip (see `ArenaVector`).
  bool holds_nothing_to_release() const noexcept { return value.holds_nothing_to_release(); }
  // The name is `text` (a null name is the empty text). Inline: readers
  // look fields up by name in every object they read, comparing it with
  // each field's from the last.
  // The last characters are compared first: names of one length mostly
  // differ there ("m_id", "m_pt"), and that spares the call to compare
  // the whole text for most of the fields a lookup passes.
  bool named(std::string_view text) const {
    const std::string& own = name.text();
    return own.size() == text.size() && (text.empty() || own.back() == text.back()) &&
           std::string_view(own) == text;
  }
};
static_assert(sizeof(ObjectField) == sizeof(ArchiveValue),
              "a field's name fits in its value's padding");

inline ArchiveValue::ArchiveValue() : ArchiveVariant(av::Null{}) {}

// `value.count_pointers()`, which is this out of line, with an embedded
// object's or a list's own values counted here rather than in a call: for a
// reader that counts past many fields, most of them identifiers of one
// integer and short lists.
inline std::size_t count_pointers_inline(const ArchiveValue& value) {
  std::size_t count = 0;
  if (const auto* object = value.get_if<av::Obj>()) {
    for (const ObjectField& field : object->fields) count += pointers_in(field.value);
  } else if (const auto* list = value.get_if<av::List>()) {
    for (const ArchiveValue& item : list->items) count += pointers_in(item);
  } else if (const auto* pointer = value.get_if<av::Ptr>()) {
    count = pointer->index != 0 ? 1 : 0;
  }
  return count;
}

// A packed pointer entry: index in bits 0-31, kind in 32-47 (1 owning,
// 0 weak), class tag in 48-63 (0 for weak references).
using PointerEntry = std::uint64_t;
inline PointerEntry make_pointer_entry(std::uint32_t index, bool owning, std::uint16_t tag) {
  return static_cast<std::uint64_t>(index) | (static_cast<std::uint64_t>(owning ? 1 : 0) << 32) |
         (static_cast<std::uint64_t>(owning ? tag : 0) << 48);
}
inline std::uint32_t pointer_entry_index(PointerEntry e) { return static_cast<std::uint32_t>(e); }
inline bool pointer_entry_owning(PointerEntry e) { return ((e >> 32) & 0xFFFF) == 1; }
inline std::uint16_t pointer_entry_tag(PointerEntry e) {
  return static_cast<std::uint16_t>(e >> 48);
}

namespace detail {
// The name "m_id", resolved once for the process.
inline FieldName element_id_name() {
  static const FieldName name = FieldName::of("m_id");
  return name;
}
// `element_id_of_value` past its common forms: the walk of an identifier's
// fields for the last of each name it follows.
std::optional<std::int64_t> element_id_walked(const ArchiveValue& value);
}  // namespace detail

// Element ids are stored as plain integers or as identifier objects with a
// 64-bit "m_id64", a nested "m_id" or a "m_linkInstOrHostId".
// Nearly every id a file stores is an integer, an identifier of one integer
// "m_id", or a reference, an identifier of one such identifier: those are
// read here, inline, as the walk reads them, and the rest by the walk.
// Ids are read from every reference and parameter of every element, each a
// few loads once the call is gone.
inline std::optional<std::int64_t> element_id_of_value(const ArchiveValue& value) {
  if (const auto* i = value.get_if<av::Int>()) return i->value;
  const auto* obj = value.get_if<av::Obj>();
  if (!obj) return std::nullopt;
  const FieldName id_name = detail::element_id_name();
  if (obj->fields.size() == 1 && obj->fields[0].name == id_name) {
    const ArchiveValue& inner = obj->fields[0].value;
    if (const auto* i = inner.get_if<av::Int>()) return i->value;
    if (const auto* nested = inner.get_if<av::Obj>();
        nested && nested->fields.size() == 1 && nested->fields[0].name == id_name)
      if (const auto* i = nested->fields[0].value.get_if<av::Int>()) return i->value;
  }
  return detail::element_id_walked(value);
}

// Appends the numbers of `value` to a four-slot buffer; false on a fifth.
bool collect_numbers4_into(const ArchiveValue& value, std::array<double, 4>& slots,
                           std::size_t& count);

// The first `n` fields pairwise equal (names by text, values structurally).
bool object_fields_equal(const FieldList& a, const FieldList& b, std::size_t n);

// Insertion position in a list sorted by element id.
std::size_t lower_bound_by_element_id(const ListItems& items, std::int64_t target);

// For each of two values that is a `Ref`, a copy of the caller's entry under
// its archive index; none for a value that is no `Ref` or whose index is
// not in the map (readers pair the two ends of a curve or a join this way).
template <class V>
std::pair<std::optional<V>, std::optional<V>> lookup_ref_pair(
    const ArchiveValue& a, const ArchiveValue& b, const std::map<std::uint32_t, V>& by_index) {
  const auto one = [&](const ArchiveValue& v) -> std::optional<V> {
    const auto* ref = v.get_if<av::Ref>();
    if (!ref) return std::nullopt;
    const auto it = by_index.find(ref->index);
    if (it == by_index.end()) return std::nullopt;
    return it->second;
  };
  return {one(a), one(b)};
}

}  // namespace quelmar
