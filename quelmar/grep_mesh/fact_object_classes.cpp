#include "quelmar/grep_mesh/fact_object_classes.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "quelmar/base/check.hpp"

namespace quelmar {

namespace {

constexpr std::size_t kMostThroughs = 16;
// The fields read in any object (`kAnywhereShift`): as many as a byte of
// `anywhere_by_tag_` holds beside its known bit.
constexpr std::size_t kMostAnywhere = 7;
constexpr std::uint8_t kAnywhereKnown = 0x80;

// A name's bit among 64, by its number alone.
std::uint64_t name_bit(FieldName name) { return std::uint64_t{1} << (name.number() % 64); }

}  // namespace

FactObjectClasses::FactObjectClasses(std::shared_ptr<const ClassTable> table,
                                     std::span<const std::span<const NestedFieldRead>> reads)
    : table_(std::move(table)),
      anywhere_by_tag_(table_ ? table_->lineage.size() : 0),
      number_by_tag_(anywhere_by_tag_.size()) {
  for (const auto list : reads)
    for (const NestedFieldRead& read : list) {
      // A read through a root's pointer is of that record's objects
      // already: a root field named beside it would go unheeded.
      QUELMAR_CHECK(read.through.empty() || read.where_root_declares.empty(),
                    "a read through a pointer names no root field besides");
      std::uint64_t bit = kAnyObject;
      // A read of any object of the records whose root declares a field
      // answers that field as a read through it does: the objects that
      // keep their values for one are those of any class that declares the
      // field read, in a record whose root declares the one followed.
      const std::string_view root_field =
          read.through.empty() ? read.where_root_declares : read.through;
      if (!root_field.empty()) {
        auto at = std::ranges::find(throughs_, root_field);
        if (at == throughs_.end()) at = throughs_.insert(at, root_field);
        bit = std::uint64_t{1} << (at - throughs_.begin());
      } else {
        auto at = std::ranges::find(anywhere_, read.field);
        if (at == anywhere_.end()) at = anywhere_.insert(at, read.field);
        bit |= std::uint64_t{1} << (kAnywhereShift + (at - anywhere_.begin()));
      }
      auto field = std::ranges::find(fields_, read.field, &decltype(fields_)::value_type::first);
      if (field == fields_.end()) field = fields_.insert(field, {read.field, 0});
      field->second |= bit;
    }
  for (const std::string_view through : throughs_) {
    through_names_.push_back(FieldName::of(through));
    maybe_named_ |= name_bit(through_names_.back());
  }
  for (const auto& read : fields_) {
    field_names_.push_back(FieldName::of(read.first));
    maybe_named_ |= name_bit(field_names_.back());
  }
  QUELMAR_CHECK(throughs_.size() <= kMostThroughs, "too many pointers read through");
  QUELMAR_CHECK(anywhere_.size() <= kMostAnywhere, "too many fields read in any object");
  static_assert(kMostFacts < 0xFF, "a class's facts are numbered by a byte");
}

std::uint64_t FactObjectClasses::work_out(std::uint16_t tag) const {
  std::uint64_t facts = 0;
  if (!table_) return facts;
  const std::optional<ClassLineage> lineage = table_->lineage_of(tag);
  if (!lineage) return facts;
  for (const std::uint16_t ancestor : lineage->ancestry) {
    const ClassDef* def = table_->class_def(ancestor);
    if (!def) continue;
    for (const FieldDef& field : def->fields) {
      const FieldName name = field.name;
      if ((maybe_named_ & name_bit(name)) == 0) [[likely]]
        continue;
      const auto through = std::ranges::find(through_names_, name);
      if (through != through_names_.end())
        facts |= std::uint64_t{1} << (through - through_names_.begin());
      const auto read = std::ranges::find(field_names_, name);
      if (read == field_names_.end()) continue;
      const std::uint64_t bits =
          fields_[static_cast<std::size_t>(read - field_names_.begin())].second;
      facts |= (bits & ~std::uint64_t{0xFFFF}) | ((bits & 0xFFFF) << kAnswersShift);
    }
  }
  return facts;
}

std::uint64_t FactObjectClasses::make_facts(std::uint16_t tag) const {
  const std::lock_guard lock(making_);
  // No byte is written but under the lock: one found here is final.
  const std::size_t at = std::size_t{tag} - kFirstClassTag;
  if (const std::uint8_t number = number_by_tag_[at].load(std::memory_order_relaxed); number != 0)
    return facts_[number - 1];
  const std::uint64_t facts = work_out(tag);
  const auto* known = std::ranges::find(facts_.begin(), facts_.begin() + distinct_, facts);
  const auto number = static_cast<std::size_t>(known - facts_.begin());
  if (number == distinct_) {
    if (distinct_ == kMostFacts) return facts;
    facts_[distinct_++] = facts;
  }
  number_by_tag_[at].store(static_cast<std::uint8_t>(number + 1), std::memory_order_release);
  return facts;
}

FactObjectClasses::ForRoot FactObjectClasses::for_root(std::uint16_t root_tag) const {
  return ForRoot(*this, (facts_of(root_tag) & 0xFFFF) | kAnyObject);
}

FactObjectClasses::Through FactObjectClasses::through(std::string_view name) const {
  const auto at = std::ranges::find(throughs_, name);
  QUELMAR_CHECK(at != throughs_.end(), "a pointer asked of the root is one the reads follow");
  return Through(*this, std::uint64_t{1} << (at - throughs_.begin()));
}

FactObjectClasses::Holders FactObjectClasses::holders_of(std::string_view field) const {
  const auto at = std::ranges::find(anywhere_, field);
  QUELMAR_CHECK(at != anywhere_.end(), "a field asked of every object is one read in any object");
  return Holders(*this, std::uint64_t{1} << (at - anywhere_.begin()));
}

std::uint8_t FactObjectClasses::anywhere_of(std::uint16_t tag) const {
  // A tag before the table's first wraps past its end. A class the table
  // has no lineage for may hold any of the fields: its object keeps the
  // fields as read, and a reader that passed it by would miss them.
  const std::size_t at = std::size_t{tag} - kFirstClassTag;
  if (at >= anywhere_by_tag_.size()) return 0x7F | kAnywhereKnown;
  std::uint8_t known = anywhere_by_tag_[at].load(std::memory_order_relaxed);
  if (known == 0) {
    known = static_cast<std::uint8_t>(((facts_of(tag) >> kAnywhereShift) & 0x7F) | kAnywhereKnown);
    anywhere_by_tag_[at].store(known, std::memory_order_relaxed);
  }
  return known;
}

const ClassTable* FactObjectClasses::Holders::table() const { return owner_->table_.get(); }

bool FactObjectClasses::Holders::may_hold(std::uint16_t tag) const {
  return !owner_->table_ || (owner_->anywhere_of(tag) & bit_) != 0;
}

bool FactObjectClasses::ForRoot::declares(std::string_view through) const {
  return declares(classes_->through(through));
}

}  // namespace quelmar
