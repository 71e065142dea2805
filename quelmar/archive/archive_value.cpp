/*
 * Reads plain numbers, pointer entries and element ids out of trees of decoded values, and
 * compares such trees. A run of numbers can be held as an `av::Numbers`, raw 64-bit slots under
 * one kind, in place of an `av::List`, and both number readers and equality treat the two forms
 * alike. The readers that collect numbers walk nested lists and objects depth first, while the
 * finite ones take a flat list alone. Where an object repeats a field name, lookups by name use
 * the last one.
 */
#include "quelmar/archive/archive_value.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "quelmar/archive/element_id_shape.hpp"
#include "quelmar/archive/field_step_integer.hpp"
#include "quelmar/archive/fixed_field_bytes.hpp"
#include "quelmar/base/check.hpp"

namespace quelmar {

namespace {

// Shared walk of the fixed-count number readers: false once the buffer is full
// and another number turns up.
template <std::size_t N>
bool collect_fixed(const ArchiveValue& value, std::array<double, N>& slots, std::size_t& count) {
  // A value that is neither a number nor a container, such as a flag or a text, adds nothing and
  // does not stop the walk. A true result therefore means "not too many", and the caller still has
  // to look at `count`.
  if (const auto* i = value.get_if<av::Int>()) {
    // The test precedes the write, so with N = 3 a fourth number ends the walk and `slots[3]` is
    // not touched.
    if (count == N) return false;
    slots[count++] = static_cast<double>(i->value);
  } else if (const auto* f = value.get_if<av::F32>()) {
    if (count == N) return false;
    slots[count++] = f->value;
  } else if (const auto* d = value.get_if<av::F64>()) {
    if (count == N) return false;
    slots[count++] = d->value;
  } else if (const auto* list = value.get_if<av::List>()) {
    for (const auto& item : list->items)
      if (!collect_fixed(item, slots, count)) return false;
  } else if (const auto* obj = value.get_if<av::Obj>()) {
    for (const auto& f : obj->fields)
      if (!collect_fixed(f.value, slots, count)) return false;
  } else if (const auto* numbers = value.get_if<av::Numbers>()) {
    for (std::size_t i = 0; i < numbers->size(); ++i) {
      if (count == N) return false;
      slots[count++] = numbers->number(i);
    }
  }
  return true;
}

template <std::size_t N>
std::optional<std::array<double, N>> exactly(const ArchiveValue& value) {
  std::array<double, N> slots{};
  std::size_t count = 0;
  // The walk reports too many numbers, the count too few; both must hold for exactly N.
  if (!collect_fixed(value, slots, count) || count != N) return std::nullopt;
  return slots;
}

// The same walk in the same order as `collect_fixed`, without a limit; a change in what counts as
// a number belongs in both.
void collect_all(const ArchiveValue& value, std::vector<double>& out) {
  if (const auto* i = value.get_if<av::Int>()) {
    out.push_back(static_cast<double>(i->value));
  } else if (const auto* f = value.get_if<av::F32>()) {
    out.push_back(f->value);
  } else if (const auto* d = value.get_if<av::F64>()) {
    out.push_back(d->value);
  } else if (const auto* list = value.get_if<av::List>()) {
    for (const auto& item : list->items) collect_all(item, out);
  } else if (const auto* obj = value.get_if<av::Obj>()) {
    for (const auto& f : obj->fields) collect_all(f.value, out);
  } else if (const auto* numbers = value.get_if<av::Numbers>()) {
    for (std::size_t i = 0; i < numbers->size(); ++i) out.push_back(numbers->number(i));
  }
}

// Depth first, and a branch without numbers does not end the search: [[], [5, 6]] gives 5.
std::optional<double> first_number_of(const ArchiveValue& value) {
  if (const auto* i = value.get_if<av::Int>()) return static_cast<double>(i->value);
  if (const auto* f = value.get_if<av::F32>()) return f->value;
  if (const auto* d = value.get_if<av::F64>()) return d->value;
  if (const auto* list = value.get_if<av::List>()) {
    for (const auto& item : list->items)
      if (auto n = first_number_of(item)) return n;
  } else if (const auto* obj = value.get_if<av::Obj>()) {
    for (const auto& f : obj->fields)
      if (auto n = first_number_of(f.value)) return n;
  } else if (const auto* numbers = value.get_if<av::Numbers>()) {
    if (!numbers->empty()) return numbers->number(0);
  }
  return std::nullopt;
}

// Searches from the back so that the later of two equal names wins. The result points into
// `fields` and lasts only as long as that element stays in place.
const ArchiveValue* last_field(const FieldList& fields, std::string_view name) {
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    if (it->named(name)) return &it->value;
  return nullptr;
}

}  // namespace

namespace av {

static_assert(sizeof(Numbers) <= sizeof(Str), "Numbers must not widen ArchiveValue");

Numbers::Numbers(Kind kind, std::size_t count, BlockArena* arena)
    : count_(static_cast<std::uint32_t>(count)), kind_(kind) {
  // Casting back exposes a count that does not fit: 2^32 would otherwise be stored as 0.
  QUELMAR_CHECK(count_ == count, "a list count is a 32-bit field");
  // The moves and `release` repeat this test to tell `heap_` from `inline_`, so `count_` must
  // always match the storage in use.
  if (count_ > kInline) {
    in_arena_ = arena != nullptr;
    heap_ = in_arena_ ? static_cast<std::uint64_t*>(
                            arena->allocate(count_ * sizeof(std::uint64_t), alignof(std::uint64_t)))
                      : std::allocator<std::uint64_t>().allocate(count_);
    // Memory from `std::allocator` is uninitialised; this gives long runs a defined start before a
    // caller fills them.
    std::fill_n(heap_, count_, std::uint64_t{0});
  }
}

// Delegates for storage of its own and passes no arena on, so the two runs share no slots.
Numbers::Numbers(const Numbers& other) : Numbers(other.kind_, other.count_) {
  std::copy_n(other.data(), count_, data());
}

Numbers::Numbers(Numbers&& other) noexcept
    : count_(other.count_), kind_(other.kind_), in_arena_(other.in_arena_) {
  if (count_ > kInline) {
    heap_ = other.heap_;
  } else {
    std::copy_n(other.inline_, kInline, inline_);
  }
  // With a count of 0 the source no longer counts as holding a block, so its destructor leaves
  // alone the one taken over here.
  other.count_ = 0;
}

Numbers& Numbers::operator=(const Numbers& other) {
  // The copy is complete before the old content is released, so an allocation that throws leaves
  // this run as it was.
  if (this != &other) *this = Numbers(other);
  return *this;
}

Numbers& Numbers::operator=(Numbers&& other) noexcept {
  // Without this, `release` would drop the very content about to be taken.
  if (this == &other) return *this;
  // Has to run before the members are overwritten, because it frees the old block by the old
  // `heap_`, `count_` and `in_arena_`.
  release();
  count_ = other.count_;
  kind_ = other.kind_;
  in_arena_ = other.in_arena_;
  if (count_ > kInline) {
    heap_ = other.heap_;
  } else {
    std::copy_n(other.inline_, kInline, inline_);
  }
  other.count_ = 0;
  return *this;
}

Numbers::~Numbers() { release(); }

// An arena block is left to its arena; a block of our own goes back with the count it was
// allocated with. Afterwards the run is empty and inline, so a second call frees nothing.
void Numbers::release() {
  if (count_ > kInline && !in_arena_) std::allocator<std::uint64_t>().deallocate(heap_, count_);
  count_ = 0;
  in_arena_ = false;
  std::fill_n(inline_, kInline, std::uint64_t{0});
}

// A slot holds the raw bits of its kind: an Int as a 64-bit two's complement number, an F32 in the
// low 32 bits (0x3FC00000 gives 1.5), an F64 in all 64. Integers beyond 2^53 in size may be
// rounded on the way to double.
double Numbers::number(std::size_t i) const {
  const std::uint64_t bits = data()[i];
  switch (kind_) {
    case Kind::Int: return static_cast<double>(static_cast<std::int64_t>(bits));
    case Kind::F32: {
      float f;
      const auto low = static_cast<std::uint32_t>(bits);
      std::memcpy(&f, &low, 4);
      return f;
    }
    case Kind::F64: break;
  }
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Unlike `number`, this keeps the kind, so a large integer stays exact and equality can tell an
// Int from an F64.
ArchiveValue Numbers::item(std::size_t i) const {
  const std::uint64_t bits = data()[i];
  switch (kind_) {
    case Kind::Int: return Int{static_cast<std::int64_t>(bits)};
    case Kind::F32: {
      float f;
      const auto low = static_cast<std::uint32_t>(bits);
      std::memcpy(&f, &low, 4);
      return F32{f};
    }
    case Kind::F64: break;
  }
  double d;
  std::memcpy(&d, &bits, 8);
  return F64{d};
}

}  // namespace av

const ArchiveValue* Object::field(std::string_view name) const { return last_field(fields, name); }

// The cast removes a const that only the shared look-up added: the fields belong to this object,
// which is not const here.
ArchiveValue* Object::field(std::string_view name) {
  return const_cast<ArchiveValue*>(last_field(fields, name));
}

// A missing field and one that is not a Bool both give none, so none must not be read as
// "unlocked".
std::optional<bool> Object::locked_flag() const {
  const ArchiveValue* v = field("m_locked");
  if (!v) return std::nullopt;
  if (const auto* b = v->get_if<av::Bool>()) return b->value;
  return std::nullopt;
}

const std::string& ObjectField::name_text() const { return name.text(); }

ArchiveValue::ArchiveValue(const ArchiveValue& other) = default;
ArchiveValue& ArchiveValue::operator=(const ArchiveValue& other) = default;
ArchiveValue::~ArchiveValue() = default;

// Items and fields through `pointers_in`: most are numbers, flags and
// single pointers (an embedded identifier's one integer), answered there
// without a call each.
std::size_t ArchiveValue::count_pointers() const { return count_pointers_inline(*this); }

std::vector<double> ArchiveValue::collect_numbers() const {
  std::vector<double> out;
  collect_all(*this, out);
  return out;
}

std::optional<double> ArchiveValue::first_number() const { return first_number_of(*this); }
// These four count numbers at any nesting depth, skip other values and let NaN through: a list of
// 1, a flag and 2 gives (1, 2) here, while `finite_xy` refuses it for having three items.
std::optional<std::array<double, 2>> ArchiveValue::xy() const { return exactly<2>(*this); }
std::optional<std::array<double, 3>> ArchiveValue::xyz() const { return exactly<3>(*this); }
std::optional<std::array<double, 6>> ArchiveValue::numbers6() const { return exactly<6>(*this); }
std::optional<std::array<double, 9>> ArchiveValue::numbers9() const { return exactly<9>(*this); }

namespace {

// Items of the list itself, not numbers nested deeper: a point stored as a
// list of numbers is read as Revit wrote it, or not at all.
template <std::size_t N>
std::optional<std::array<double, N>> finite_list_numbers(const ArchiveValue& value) {
  // The compact form needs its own branch, since it is a different alternative from `av::List` and
  // would be refused below.
  if (const auto* numbers = value.get_if<av::Numbers>()) {
    if (numbers->size() != N) return std::nullopt;
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
      out[i] = numbers->number(i);
      if (!std::isfinite(out[i])) return std::nullopt;
    }
    return out;
  }
  const auto* list = value.get_if<av::List>();
  // The size is that of the list itself, so an item that is not a number cannot be skipped: it
  // takes a place and then fails the loop.
  if (!list || list->items.size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto& item = list->items[i];
    if (const auto* n = item.get_if<av::Int>()) {
      out[i] = static_cast<double>(n->value);
    } else if (const auto* f = item.get_if<av::F32>()) {
      out[i] = f->value;
    } else if (const auto* d = item.get_if<av::F64>()) {
      out[i] = d->value;
    } else {
      return std::nullopt;
    }
    if (!std::isfinite(out[i])) return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::array<double, 3>> ArchiveValue::finite_xyz() const {
  return finite_list_numbers<3>(*this);
}

std::optional<std::array<double, 2>> ArchiveValue::finite_xy() const {
  return finite_list_numbers<2>(*this);
}

// Entries come out in depth-first order. `av::Numbers` needs no branch because its kinds are all
// numeric, and a Ref carries no tag of its own here, so its entry gets 0.
void ArchiveValue::collect_pointer_entries(std::vector<std::uint64_t>& out) const {
  if (const auto* p = get_if<av::Ptr>()) {
    out.push_back(make_pointer_entry(p->index, true, p->tag));
  } else if (const auto* r = get_if<av::Ref>()) {
    out.push_back(make_pointer_entry(r->index, false, 0));
  } else if (const auto* list = get_if<av::List>()) {
    for (const auto& item : list->items) item.collect_pointer_entries(out);
  } else if (const auto* obj = get_if<av::Obj>()) {
    for (const auto& f : obj->fields) f.value.collect_pointer_entries(out);
  }
}

namespace {

// Serves both operand orders of `operator==`. Each slot is widened to a full value, so an Int run
// does not equal a list of F64 items with the same numbers.
bool same_items(const av::Numbers& numbers, const ListItems& items) {
  if (numbers.size() != items.size()) return false;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!(numbers.item(i) == items[i])) return false;
  return true;
}

// Kinds are compared item by item, so two empty runs are equal whatever their kinds, and a run
// with a NaN differs even from its own copy.
bool same_numbers(const av::Numbers& x, const av::Numbers& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!(x.item(i) == y.item(i))) return false;
  return true;
}

}  // namespace

bool operator==(const ArchiveValue& a, const ArchiveValue& b) {
  // The compact form of a list equals the list it stands for.
  if (const auto* x = a.get_if<av::Numbers>()) {
    // The compact cases must be settled before the index test below, which would call a run and
    // its equivalent list different.
    if (const auto* y = b.get_if<av::Numbers>()) return same_numbers(*x, *y);
    if (const auto* list = b.get_if<av::List>()) return same_items(*x, list->items);
    return false;
  }
  if (const auto* y = b.get_if<av::Numbers>()) {
    if (const auto* list = a.get_if<av::List>()) return same_items(*y, list->items);
    return false;
  }
  // Different alternatives are unequal even at the same number, as Int 1 and F64 1.0 are. Past
  // this line `b` holds the type being visited, which the dereference of `get_if` relies on.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = *b.get_if<T>();
        if constexpr (std::is_same_v<T, av::Null>) {
          return true;
        } else if constexpr (std::is_same_v<T, av::Ptr>) {
          return x.index == y.index && x.tag == y.tag;
        } else if constexpr (std::is_same_v<T, av::Ref>) {
          return x.index == y.index;
        } else if constexpr (std::is_same_v<T, av::List>) {
          return x.items == y.items;
        } else if constexpr (std::is_same_v<T, av::Obj>) {
          // The sizes are compared first because `object_fields_equal` indexes both lists up to
          // the count it is given.
          return x.tag == y.tag && x.fields.size() == y.fields.size() &&
                 object_fields_equal(x.fields, y.fields, x.fields.size());
        } else if constexpr (std::is_same_v<T, av::Numbers>) {
          return same_numbers(x, y);  // handled above
        } else {
          return x.value == y.value;
        }
      },
      a.variant());
}

// `element_id_read`, after it, tells the same from a field's definition,
// for readers of a record's bytes: a change here, or in the inline forms of
// `element_id_of_value` (archive_value.hpp), goes there too.
std::optional<std::int64_t> detail::element_id_walked(const ArchiveValue& value) {
  const auto* obj = value.get_if<av::Obj>();
  if (!obj) return std::nullopt;
  // The last field of each name (later fields win, as `Object::field` finds
  // them), in one pass over an identifier's few fields, each told by its
  // name's number (every decoded field is named from the process's table,
  // as these are): ids are read from every reference of every record, and
  // three look-ups, each a walk of its own, were most of their cost; told
  // by text, the comparisons were still half of it.
  static const FieldName id64_name = FieldName::of("m_id64");
  const FieldName id_name = element_id_name();
  static const FieldName link_name = FieldName::of("m_linkInstOrHostId");
  const ArchiveValue* id64 = nullptr;
  const ArchiveValue* id = nullptr;
  const ArchiveValue* link = nullptr;
  // Each match overwrites the pointer found before it, which is what makes the last field of a
  // name win.
  for (const ObjectField& f : obj->fields) {
    if (f.name == id_name)
      id = &f.value;
    else if (f.name == id64_name)
      id64 = &f.value;
    else if (f.name == link_name)
      link = &f.value;
  }
  // The order is the rule: `m_id64` wins if it is an integer, then `m_id` if an id can be read
  // from it, then the link. An `m_id64` of another type does not end the search, whereas the
  // link's answer is final, even when it is none.
  if (id64) {
    if (const auto* i = id64->get_if<av::Int>()) return i->value;
  }
  if (id) {
    if (auto nested = element_id_of_value(*id)) return nested;
  }
  if (link) return element_id_of_value(*link);
  return std::nullopt;
}

// Has three outcomes: an integer step kind says how the id is stored, `Other` says such a field
// yields no id, and none says the definition alone does not settle it.
std::optional<FieldStepKind> element_id_read(const ClassTable& table, const FieldDef& field,
                                             int most_levels) {
  const FieldStepKind kind = field_step_kind(field);
  if (is_integer_step(kind)) return kind;
  if (kind != FieldStepKind::Embedded) {
    if (container_kind(field.type_code) == 0 && base_code(field.type_code) == 13)
      return std::nullopt;
    return FieldStepKind::Other;  // no integer, no object: a list, a text, a number, a pointer
  }
  // Each embedded identifier uses up one level, so a class whose only field embeds itself cannot
  // recurse forever. A plain integer is answered above even with 0 levels.
  if (most_levels <= 0) return std::nullopt;
  const std::optional<ClassLineage> lineage = table.lineage_of(*field.class_ref);
  if (!lineage) return std::nullopt;
  if (lineage->total_fields == 0) return FieldStepKind::Other;
  // With several fields, the choice among `m_id64`, `m_id` and the link can depend on the values
  // in the record, which a definition does not show.
  if (lineage->total_fields != 1) return std::nullopt;
  const FieldDef* only = nullptr;
  const bool traced =
      each_lineage_field(table, *field.class_ref, [&](std::size_t, const FieldDef& f) {
        only = &f;
        return true;
      });
  if (!traced || !only) return std::nullopt;
  // An identifier of one field reads as that field's value does under the
  // two names `element_id_of_value` follows, from an integer alone under
  // the 64-bit one, and as no id under any other.
  const std::string_view name = only->name_text();
  if (name == "m_id" || name == "m_linkInstOrHostId")
    return element_id_read(table, *only, most_levels - 1);
  if (name == "m_id64" && is_integer_step(field_step_kind(*only))) return field_step_kind(*only);
  return FieldStepKind::Other;
}

// `count` is not reset, so a caller can gather four numbers over several values by passing the
// same slots and count; a fifth number returns false with the first four kept.
bool collect_numbers4_into(const ArchiveValue& value, std::array<double, 4>& slots,
                           std::size_t& count) {
  return collect_fixed(value, slots, count);
}

// `n` must not exceed the size of either list. Fields are compared by position, so the same fields
// in another order are unequal.
bool object_fields_equal(const FieldList& a, const FieldList& b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // The names themselves are compared first, and the text only when they differ, so equal texts
    // still match.
    if (a[i].name != b[i].name && a[i].name_text() != b[i].name_text()) return false;
    if (!(a[i].value == b[i].value)) return false;
  }
  return true;
}

// Gives the first position whose id is not below `target`, or the size if there is none. The items
// must ascend by id, and one without an id counts as not below, so it belongs at the end. For ids
// 10, 20, 30, target 20 gives 1 and target 40 gives 3.
std::size_t lower_bound_by_element_id(const ListItems& items, std::int64_t target) {
  auto less = [&](const ArchiveValue& v) {
    auto id = element_id_of_value(v);
    return id && *id < target;
  };
  std::size_t n = items.size();
  if (n == 0) return 0;
  std::size_t base = 0;
  while (n > 1) {
    const std::size_t half = n / 2;
    if (less(items[base + half])) base += half;
    // Shrinks by `half` whether or not `base` moved; the answer stays between `base` and `base +
    // n`, and the last comparison picks one of the two positions left.
    n -= half;
  }
  return base + (less(items[base]) ? 1 : 0);
}

}  // namespace quelmar
