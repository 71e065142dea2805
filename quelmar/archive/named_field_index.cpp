#include "quelmar/archive/named_field_index.hpp"

#include <bit>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "quelmar/archive/fixed_field_bytes.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/archive/wanted_fields.hpp"
#include "quelmar/base/check.hpp"

namespace quelmar {

namespace {

// Whether the counts taken a shorter way are checked against the plain
// count: in a build with checks, which every test runs.
#ifdef NDEBUG
constexpr bool kCheckedBuild = false;
#else
constexpr bool kCheckedBuild = true;
#endif

}  // namespace

FieldNameSet::FieldNameSet(std::span<const FieldName> names) {
  QUELMAR_CHECK(names.size() <= kMostNames, "too many names in one set");
  for (const FieldName name : names) {
    QUELMAR_CHECK(name && find(name) == kNotFound, "a set's names are distinct and not null");
    std::size_t at = first_slot(name);
    while (slots_[at] != 0) at = (at + 1) % kSlots;
    names_[size_] = name;
    slots_[at] = static_cast<std::uint8_t>(++size_);
  }
}

FieldNameSet FieldNameSet::of(std::span<const std::string_view> texts) {
  QUELMAR_CHECK(texts.size() <= kMostNames, "too many names in one set");
  std::array<FieldName, kMostNames> names;
  for (std::size_t i = 0; i < texts.size(); ++i) names[i] = FieldName::of(texts[i]);
  return FieldNameSet(std::span(names).first(texts.size()));
}

NamedFieldIndex::NamedFieldIndex(const DecodedRecord& record, std::uint64_t position,
                                 const FieldNameSet& names)
    : NamedFieldIndex(record, position, names, [](const ObjectField&, std::size_t) {}) {}

void NamedFieldIndex::check_objects_only_where_told(const FieldNameLayout& layout,
                                                    const FieldList& fields) {
  std::size_t told = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const bool may_hold = told < layout.object_fields_.size() && layout.object_fields_[told] == i;
    if (may_hold) ++told;
    QUELMAR_CHECK(may_hold || !fields[i].value.get_if<av::Obj>(),
                  "a field its definition tells holds no object holds none");
  }
}

void FieldNameLayout::add(FieldName name, bool may_point, bool may_hold_object) {
  const std::size_t place = names_->find(name);
  const auto i = static_cast<std::uint32_t>(field_names_.size());
  field_names_.push_back(name);
  places_.push_back(static_cast<std::uint8_t>(place));
  may_point_.push_back(may_point ? 1 : 0);
  if (may_hold_object) object_fields_.push_back(i);
  if (place == FieldNameSet::kNotFound) return;
  NamedFieldIndex::Found& found = found_[place];
  if (found.first == NamedFieldIndex::kAbsent) {
    found.first = i;
    held_[held_count_++] = static_cast<std::uint8_t>(place);
  }
  found.last = i;
}

FieldNameLayout::FieldNameLayout(const ClassTable& table, std::uint16_t tag,
                                 const FieldNameSet& names)
    : names_(&names) {
  // A field that is no compound is told by its type and its class alone, and
  // a root's fields are mostly numbers, flags and element ids of a few
  // types: each such pair is asked of the table once (an embedded class
  // through every field of it).
  constexpr std::uint16_t kNoClass = 0xFFFF;
  std::vector<std::pair<std::pair<std::uint32_t, std::uint16_t>, bool>> told;
  const auto may_point = [&](const FieldDef& field) {
    // A compound (type 13) may hold what the element it is made of may: the
    // answer is that element's, asked and kept as its own (a root's lists
    // of element ids were each asked of the table again).
    const FieldDef* element = &field;
    while (((element->type_code >> 8) & 0xF) == 0 && (element->type_code & 0xFF) == 13) {
      if (!element->element) return false;
      element = element->element.get();
    }
    const FieldDef& fd = *element;
    const std::pair key{fd.type_code, fd.class_ref.value_or(kNoClass)};
    for (const auto& [pair, answer] : told)
      if (pair == key) return answer;
    const bool answer = field_may_own_pointer(table, fd);
    told.emplace_back(key, answer);
    return answer;
  };
  if (const std::optional<ClassLineage> lineage = table.lineage_of(tag)) {
    const auto fields = static_cast<std::size_t>(lineage->total_fields);
    field_names_.reserve(fields);
    places_.reserve(fields);
    may_point_.reserve(fields);
  }
  // Only an embedded class decodes to an object in the field itself; a
  // field of a kind that is no scalar, pointer or reference is counted in
  // too, whatever it decodes to.
  const auto may_hold_object = [](const FieldDef& fd) {
    const FieldStepKind kind = field_step_kind(fd);
    return !is_plain_scalar_step(kind) && kind != FieldStepKind::Ref && kind != FieldStepKind::Ptr;
  };
  traced_ = each_lineage_field(table, tag, [&](std::size_t, const FieldDef& fd) {
    add(fd.name, may_point(fd), may_hold_object(fd));
    return true;
  });
}

FieldNameLayout::FieldNameLayout(const DecodedRecord& record, std::uint64_t position,
                                 const FieldNameSet& names)
    : names_(&names) {
  if (position >= record.objects.size()) return;
  for (const ObjectField& field : record.objects[position].object.fields)
    add(field.name, true, true);
}

bool FieldNameLayout::fits(const FieldList& fields) const {
  if (!traced_ || fields.size() != field_names_.size()) return false;
  // Asked of every root the pass reads, nearly always of one that fits: its
  // names are told apart a few at a time, with one branch for each few,
  // where a branch for each name was most of what a root's index cost.
  constexpr std::size_t kFew = 8;
  const std::size_t count = fields.size();
  std::size_t i = 0;
  for (; i + kFew <= count; i += kFew) {
    bool differ = false;
    for (std::size_t k = i; k < i + kFew; ++k) differ |= fields[k].name != field_names_[k];
    if (differ) return false;
  }
  bool differ = false;
  for (; i < count; ++i) differ |= fields[i].name != field_names_[i];
  return !differ;
}

const FieldNameLayout* FieldNameLayouts::of_class(std::uint16_t tag) const {
  return layouts_.of_class(
      tag, [&] { return std::make_unique<const FieldNameLayout>(*table_, tag, *names_); });
}

std::size_t NamedFieldIndex::pointers_before(std::size_t place) const {
  const std::uint32_t first = found_[place].first;
  const bool counted = counted_held_ != 0 && found_[held_[counted_held_ - 1]].first >= first;
  // A field nearer the object's end than the count has come is counted from
  // the end: an object's targets are one for each of its owning pointers
  // once the decoder's walk of its pointers finished (in a root-only decode
  // too), and those before the field are the rest. Only the last object
  // decoded may have its list stop short, on an error; a record decoded
  // whole has none such. A wall's curve driver lies among the last of its
  // root's fields, and the count from the start walked every embedded
  // object and list before it.
  if (!counted && fields_->size() - first < first - counted_fields_ && record_->complete() &&
      position_ < record_->pointer_targets.size()) {
    std::size_t after = 0;
    for (std::size_t f = fields_->size(); f-- > first;)
      if (!may_point_ || may_point_[f] != 0) after += count_pointers_inline((*fields_)[f].value);
    const std::size_t total = record_->pointer_targets[position_].size();
    if (after <= total) {
      if constexpr (kCheckedBuild) {
        // Counted again from the start aside, not by the count kept: a
        // later ask takes the path it takes in a build without checks.
        std::size_t before = 0;
        for (std::size_t f = 0; f < first; ++f)
          before += count_pointers_inline((*fields_)[f].value);
        QUELMAR_CHECK(before == total - after,
                      "an object's targets are one for each of its owning pointers");
      }
      return total - after;
    }
  }
  return counted_from_start(place);
}

std::size_t NamedFieldIndex::counted_from_start(std::size_t place) const {
  // The firsts are held in field order: every one up to the asked one's is
  // passed on the way, and one asked later that lies before it is found
  // counted already.
  const std::uint32_t first = found_[place].first;
  for (; counted_held_ < held_count_ && found_[held_[counted_held_]].first <= first;
       ++counted_held_) {
    const std::uint8_t held = held_[counted_held_];
    for (; counted_fields_ < found_[held].first; ++counted_fields_)
      if (!may_point_ || may_point_[counted_fields_] != 0)
        counted_pointers_ += count_pointers_inline((*fields_)[counted_fields_].value);
    pointers_before_[held] = counted_pointers_;
  }
  return pointers_before_[place];
}

std::optional<std::uint64_t> NamedFieldIndex::first_pointer_target_counted(
    std::size_t place) const {
  std::optional<std::uint64_t> first;
  for_each_pointer_target(place, [&](std::uint64_t target) {
    first = target;
    return false;
  });
  return first;
}

std::optional<std::uint64_t> NamedFieldIndex::single_pointer_target(std::size_t place) const {
  const Found& found = found_[place];
  if (found.first != found.last)
    return single_pointer_target_named(*record_, position_, names_->name(place));
  const ArchiveValue* value = last(place);
  if (!value || pointers_in(*value) != 1) return std::nullopt;
  // One field of the name with one pointer: its target, when decoded.
  return first_pointer_target(place);
}

}  // namespace quelmar
