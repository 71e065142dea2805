#pragma once

// The last field of each of a few names in one decoded object, found in one
// pass over its fields, with the owning pointers counted before each: the
// element information asks a score of names of every element's root, a
// root of some fifty fields, and each lookup walked them again, a pointer's
// counting the pointers of every embedded object before it once more. What
// it finds is what `last_field_named` and `first_pointer_target_named` find.

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/archive/class_slot_table.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/field_name.hpp"

namespace quelmar {

// Names a reader asks an object for, each told by its place in the set.
class FieldNameSet {
 public:
  // The element information's walk of a root asks some forty names. Each
  // index holds a few words for each name the set may hold, set for every
  // root the pass reads: no more than that.
  static constexpr std::size_t kMostNames = 48;
  static constexpr std::size_t kNotFound = kMostNames;

  // Distinct, non-null names, at most kMostNames.
  explicit FieldNameSet(std::span<const FieldName> names);
  // The names of those texts, each at its text's place.
  static FieldNameSet of(std::span<const std::string_view> texts);

  // The place of `name` in the set; kNotFound when it is not in it. A
  // name's number is one load away, so this is asked of every field.
  // Inline: the index's walk asks it of every field of every root.
  std::size_t find(FieldName name) const {
    for (std::size_t at = first_slot(name);; at = (at + 1) % kSlots) {
      const std::uint8_t place = slots_[at];
      if (place == 0) return kNotFound;
      if (names_[place - 1] == name) return place - 1;
    }
  }
  std::size_t size() const { return size_; }
  FieldName name(std::size_t place) const { return names_[place]; }

 private:
  // At most an eighth taken: a field not asked for (most) meets an empty
  // slot at its first look nearly always, also in the element information's
  // set, the largest, where a table a quarter full sent a field in four on
  // to a second look.
  static constexpr std::size_t kSlots = std::bit_ceil(8 * kMostNames);
  static std::size_t first_slot(FieldName name) {
    // Hashed by its number, without the load of its text: this is asked of
    // every field of every root the pass reads.
    const std::uint32_t number = name.number();
    return static_cast<std::size_t>((number * 0x9E3779B1u) >> (32 - std::countr_zero(kSlots)));
  }

  std::array<std::uint8_t, kSlots> slots_{};  // a place plus one, 0 while empty
  std::array<FieldName, kMostNames> names_{};
  std::size_t size_ = 0;
};

class FieldNameLayout;

class NamedFieldIndex {
 public:
  // Over the fields of the object at `position` of `record`, which must
  // outlive this; `names` too.
  NamedFieldIndex(const DecodedRecord& record, std::uint64_t position, const FieldNameSet& names);
  // The same, handing `visit` each field in turn with its name's place in
  // the set (kNotFound for a name it lacks): for a reader that walks every
  // field of the object anyway, one pass over them for both.
  template <class Visit>
  NamedFieldIndex(const DecodedRecord& record, std::uint64_t position, const FieldNameSet& names,
                  Visit visit);
  // The same, taken from `layout` where the object's fields have the names
  // it was worked out from, in their order; walked as above where they do
  // not, or where `layout` is of another set or none. Either way only the
  // fields whose value is an embedded object are handed to `visit` (with
  // their places), so that what it is handed never depends on which way
  // was taken (a layout is made once its class has been asked a few times,
  // from any thread). Taken from the layout, only the fields whose
  // definitions can hold one are looked at: a reader that visits the
  // fields for the element ids they embed (a root's references) passes the
  // numbers, flags and pointers of most of a root's fields by its class,
  // once.
  template <class Visit>
  NamedFieldIndex(const DecodedRecord& record, std::uint64_t position, const FieldNameSet& names,
                  const FieldNameLayout* layout, Visit visit);
  // Not copied: it may point into itself.
  NamedFieldIndex(const NamedFieldIndex&) = delete;
  NamedFieldIndex& operator=(const NamedFieldIndex&) = delete;

  // The value of the last field of the name at `place`. Inline, as the
  // readings of a value below: a root is asked a score of them, each a few
  // loads past the call.
  const ArchiveValue* last(std::size_t place) const {
    const Found& found = found_[place];
    return found.last == kAbsent ? nullptr : &(*fields_)[found.last].value;
  }
  // The same, told by the name, which the set must hold: for a reader that
  // shares one index of a set of its names and another reader's. Inline: a
  // wall's free-standing and straight-wall tests ask a dozen names so.
  const ArchiveValue* last_named(FieldName name) const { return last(place_of(name)); }
  // The first decoded target of the owning pointers of the fields of that
  // name, in pointer order. Inline where the one field of the name holds no
  // pointer: most names a root is asked for a pointer hold none (a wall's
  // other value sets, its shape data), and each was a call to find it out.
  std::optional<std::uint64_t> first_pointer_target(std::size_t place) const {
    const Found& found = found_[place];
    if (found.first == kAbsent) return std::nullopt;
    if (found.first == found.last && pointers_in((*fields_)[found.first].value) == 0)
      return std::nullopt;
    return first_pointer_target_counted(place);
  }
  // The one decoded target when the last field of the name holds exactly
  // one owning pointer and the fields of the name lead to no other, as
  // `single_pointer_target_named` finds it.
  std::optional<std::uint64_t> single_pointer_target(std::size_t place) const;
  // Hands `take` the decoded targets of the owning pointers of the fields
  // of the name at `place`, in pointer order, until it returns false: those
  // `for_each_pointer_target_named` hands.
  template <class Take>
  void for_each_pointer_target(std::size_t place, Take take) const;
  // The place of `name`, which the set must hold: for a reader handed an
  // index of a set of its names and another reader's.
  std::size_t place_of(FieldName name) const {
    const std::size_t place = names_->find(name);
    QUELMAR_CHECK(place != FieldNameSet::kNotFound, "a name asked by name is in the index's set");
    return place;
  }
  // Whether this indexes the object at `position` of `record`: a reader
  // handed an index checks it against the record it reads, as one over
  // another record reads that record's fields and finds nothing amiss.
  bool over(const DecodedRecord& record, std::uint64_t position) const {
    return record_ == &record && position_ == position;
  }
  // That value read as `positive_field_element_id` and `bool_field` read it.
  std::optional<std::int64_t> positive_id(std::size_t place) const {
    const ArchiveValue* value = last(place);
    const auto id = value ? element_id_of_value(*value) : std::nullopt;
    if (!id || *id <= 0) return std::nullopt;
    return id;
  }
  std::optional<bool> flag(std::size_t place) const {
    const ArchiveValue* value = last(place);
    const auto* flag = value ? value->get_if<av::Bool>() : nullptr;
    if (!flag) return std::nullopt;
    return flag->value;
  }

 private:
  friend class FieldNameLayout;
  static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();
  struct Found {
    std::uint32_t first = kAbsent;  // the first field of the name
    std::uint32_t last = kAbsent;
  };
  // Whether `layout` was worked out over `names` from fields named as
  // these are: its places are then theirs.
  static bool taken_from(const FieldNameLayout* layout, const FieldNameSet& names,
                         const FieldList& fields);
  // Checks that no field the layout tells unable to hold an embedded object
  // holds one, where checks are built.
  static void check_objects_only_where_told(const FieldNameLayout& layout, const FieldList& fields);
  // Finds the names in one pass over the fields, handing each to `visit`.
  template <class Visit>
  void walk(Visit& visit);
  // Marks every name of the set absent, before a walk finds them.
  void start_walked();
  // `first_pointer_target` where the fields of the name may hold a pointer.
  std::optional<std::uint64_t> first_pointer_target_counted(std::size_t place) const;
  // The owning pointers in the fields before the first of the name at
  // `place`, counted once and only as far as a pointer is asked for:
  // counting looks into every embedded object, a reader that asks for no
  // pointer pays nothing, and a name the set holds for a reader that reads
  // no pointer of it costs no counting past the last one asked.
  std::size_t pointers_before(std::size_t place) const;
  // The same, counted from the object's first field.
  std::size_t counted_from_start(std::size_t place) const;

  const DecodedRecord* record_;
  std::uint64_t position_;
  const FieldNameSet* names_;
  const FieldList* fields_ = nullptr;
  // By field, whether it can hold an owning pointer, where a layout tells
  // it; null: every field may.
  const std::uint8_t* may_point_ = nullptr;
  // By place, where the name's fields are, and the places of the names the
  // fields hold, in the order of their firsts: the layout's own where taken
  // from one, read where it keeps them (copied, with the walk's marking of
  // every place absent first, they were a fifth of what a root's index
  // cost), else the walk's.
  std::array<Found, FieldNameSet::kMostNames> walked_found_;
  std::array<std::uint8_t, FieldNameSet::kMostNames> walked_held_;
  const Found* found_ = walked_found_.data();
  const std::uint8_t* held_ = walked_held_.data();
  std::size_t held_count_ = 0;
  // How far the counting has come: the firsts in `held_` it passed, the
  // fields it walked and the pointers in them.
  mutable std::size_t counted_held_ = 0;
  mutable std::size_t counted_fields_ = 0;
  mutable std::size_t counted_pointers_ = 0;
  // Left unset but for the names held: each is set before it is read, and
  // set for all of them they were written for every root read.
  mutable std::array<std::size_t, FieldNameSet::kMostNames> pointers_before_;
};

// Where a set's names lie among an object's fields, and which of the fields
// can hold an owning pointer, worked out once for a class and taken for
// every object whose fields bear the class's names in their order. The
// objects of one class decoded with all their values hold their lineage's
// fields in stored order, so that a pass asking a set of the roots of
// thousands of records of a few classes finds each name's place once per
// class, where its walk of each root looked up every field's name in the
// set, and counts the pointers before a field only in the fields that can
// hold one, where it looked into every element id embedded before it. Told
// apart by the names alone: a root decoded otherwise (cut short, of another
// table) is walked.
class FieldNameLayout {
 public:
  // From the fields of class `tag`'s lineage in `table`, in stored order,
  // as its objects decoded with all their values hold them; a class the
  // table cannot trace fits no object.
  FieldNameLayout(const ClassTable& table, std::uint16_t tag, const FieldNameSet& names);
  // From the fields of the object at `position` of `record` (none there: no
  // field), each of which may hold a pointer and an embedded object.
  FieldNameLayout(const DecodedRecord& record, std::uint64_t position, const FieldNameSet& names);

  // Whether `fields` bear the names the layout was worked out from, in
  // their order.
  bool fits(const FieldList& fields) const;
  const FieldNameSet& names() const { return *names_; }

 private:
  friend class NamedFieldIndex;
  // Notes field `name`, the next one, which may hold a pointer or not, and
  // an embedded object or not.
  void add(FieldName name, bool may_point, bool may_hold_object);

  const FieldNameSet* names_;
  bool traced_ = true;
  std::vector<FieldName> field_names_;
  std::vector<std::uint8_t> places_;     // by field, its name's place in the set
  std::vector<std::uint8_t> may_point_;  // by field, 1 where it can hold an owning pointer
  // The fields that can hold an embedded object (an element id among them),
  // in field order, for a reader that visits those alone.
  std::vector<std::uint32_t> object_fields_;
  std::array<NamedFieldIndex::Found, FieldNameSet::kMostNames> found_{};
  std::array<std::uint8_t, FieldNameSet::kMostNames> held_{};
  std::size_t held_count_ = 0;
};

// The layouts of the roots of one table's classes, each worked out once its
// class has been asked for kAsksBeforeLayout roots, from any thread, and read
// without a lock after that: a layout costs about what some half a dozen
// roots' walks save, and a project's element records are headed by some
// tens of classes, most of them by a few, some by one or two (a small
// project's pass made more layouts than it read roots by them). A class
// past kMostClasses, or not yet asked so often, has its roots walked.
class FieldNameLayouts {
 public:
  static constexpr std::size_t kMostClasses = 64;
  static constexpr std::uint32_t kAsksBeforeLayout = 8;

  // `table` and `names` must outlive this.
  FieldNameLayouts(const ClassTable& table, const FieldNameSet& names)
      : table_(&table), names_(&names) {}
  FieldNameLayouts(const FieldNameLayouts&) = delete;
  FieldNameLayouts& operator=(const FieldNameLayouts&) = delete;

  // The layout of class `tag`'s roots, counting this ask; none while the
  // class has been asked fewer times, or when every entry is taken by other
  // classes.
  const FieldNameLayout* of_class(std::uint16_t tag) const;
  // The table the layouts are worked out from: a root read with another
  // is not to be read by them.
  const ClassTable& table() const { return *table_; }

 private:
  const ClassTable* table_;
  const FieldNameSet* names_;
  ClassSlotTable<FieldNameLayout, kMostClasses, kMostClasses, kAsksBeforeLayout> layouts_;
};

inline bool NamedFieldIndex::taken_from(const FieldNameLayout* layout, const FieldNameSet& names,
                                        const FieldList& fields) {
  return layout && layout->names_ == &names && layout->fits(fields);
}

template <class Visit>
NamedFieldIndex::NamedFieldIndex(const DecodedRecord& record, std::uint64_t position,
                                 const FieldNameSet& names, const FieldNameLayout* layout,
                                 Visit visit)
    : record_(&record), position_(position), names_(&names) {
  if (position >= record.objects.size()) {
    start_walked();
    return;
  }
  fields_ = &record.objects[position].object.fields;
  const auto visit_object = [&visit](const ObjectField& field, std::size_t place) {
    if (field.value.get_if<av::Obj>()) visit(field, place);
  };
  if (!taken_from(layout, names, *fields_)) {
    start_walked();
    walk(visit_object);
    return;
  }
  found_ = layout->found_.data();
  held_ = layout->held_.data();
  held_count_ = layout->held_count_;
  may_point_ = layout->may_point_.data();
#ifndef NDEBUG
  check_objects_only_where_told(*layout, *fields_);
#endif
  for (const std::uint32_t i : layout->object_fields_)
    visit_object((*fields_)[i], layout->places_[i]);
}

template <class Visit>
NamedFieldIndex::NamedFieldIndex(const DecodedRecord& record, std::uint64_t position,
                                 const FieldNameSet& names, Visit visit)
    : record_(&record), position_(position), names_(&names) {
  start_walked();
  if (position >= record.objects.size()) return;
  fields_ = &record.objects[position].object.fields;
  walk(visit);
}

inline void NamedFieldIndex::start_walked() { walked_found_.fill(Found{}); }

template <class Visit>
void NamedFieldIndex::walk(Visit& visit) {
  for (std::size_t i = 0; i < fields_->size(); ++i) {
    const ObjectField& field = (*fields_)[i];
    const std::size_t place = names_->find(field.name);
    visit(field, place);
    if (place == FieldNameSet::kNotFound) continue;
    Found& found = walked_found_[place];
    if (found.first == kAbsent) {
      found.first = static_cast<std::uint32_t>(i);
      walked_held_[held_count_++] = static_cast<std::uint8_t>(place);
    }
    found.last = static_cast<std::uint32_t>(i);
  }
}

template <class Take>
void NamedFieldIndex::for_each_pointer_target(std::size_t place, Take take) const {
  const Found& found = found_[place];
  if (found.first == kAbsent) return;
  // A name the object holds more than once (a class that declares a field
  // of its base's name) is walked as the lookup walks it.
  if (found.first != found.last) {
    for_each_pointer_target_named(*record_, position_, names_->name(place), take);
    return;
  }
  // A field that holds no pointer (a null one: most of the value sets and
  // shape data asked of a wall) leads nowhere: the pointers before it are
  // not counted.
  const std::size_t count = pointers_in((*fields_)[found.first].value);
  if (count == 0 || position_ >= record_->pointer_targets.size()) return;
  const PositionList& targets = record_->pointer_targets[position_];
  const std::size_t before = pointers_before(place);
  if (before + count > targets.size()) return;
  for (std::size_t i = before; i < before + count; ++i)
    if (targets[i] != kNoPosition && !take(targets[i])) return;
}

}  // namespace quelmar
