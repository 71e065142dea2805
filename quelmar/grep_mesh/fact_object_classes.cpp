#include "quelmar/grep_mesh/fact_object_classes.hpp"

#include <algorithm>

#include "quelmar/base/check.hpp"

namespace quelmar {

namespace {

constexpr std::size_t kMostThroughs = 16;
constexpr int kAnswersShift = 16;
constexpr std::uint64_t kAnyObject = std::uint64_t{1} << 32;
constexpr std::uint64_t kKnown = std::uint64_t{1} << 63;

}  // namespace

FactObjectClasses::FactObjectClasses(std::shared_ptr<const ClassTable> table,
                                     std::span<const std::span<const NestedFieldRead>> reads)
    : table_(std::move(table)) {
  for (const auto list : reads)
    for (const NestedFieldRead& read : list) {
      std::uint64_t bit = kAnyObject;
      if (!read.through.empty()) {
        auto at = std::ranges::find(throughs_, read.through);
        if (at == throughs_.end()) at = throughs_.insert(at, read.through);
        bit = std::uint64_t{1} << (at - throughs_.begin());
      }
      auto field = std::ranges::find(fields_, read.field, &decltype(fields_)::value_type::first);
      if (field == fields_.end()) field = fields_.insert(field, {read.field, 0});
      field->second |= bit;
    }
  QUELMAR_CHECK(throughs_.size() <= kMostThroughs, "too many pointers read through");
  class_count_ = table_ ? table_->classes.size() : 0;
  facts_ = std::make_unique<std::atomic<std::uint64_t>[]>(class_count_);
}

std::uint64_t FactObjectClasses::work_out(std::uint16_t tag) const {
  std::uint64_t facts = kKnown;
  const std::optional<ClassLineage> lineage = table_->lineage_of(tag);
  if (!lineage) return facts;
  for (const std::uint16_t ancestor : lineage->ancestry) {
    const ClassDef* def = table_->class_def(ancestor);
    if (!def) continue;
    for (const FieldDef& field : def->fields) {
      const std::string_view name = field.name.text();
      const auto through = std::ranges::find(throughs_, name);
      if (through != throughs_.end()) facts |= std::uint64_t{1} << (through - throughs_.begin());
      const auto read = std::ranges::find(fields_, name, &decltype(fields_)::value_type::first);
      if (read == fields_.end()) continue;
      facts |= (read->second & kAnyObject) | ((read->second & 0xFFFF) << kAnswersShift);
    }
  }
  return facts;
}

std::uint64_t FactObjectClasses::facts_of(std::uint16_t tag) const {
  if (tag < kFirstClassTag || std::size_t{tag} - kFirstClassTag >= class_count_) return kKnown;
  std::atomic<std::uint64_t>& slot = facts_[tag - kFirstClassTag];
  std::uint64_t facts = slot.load(std::memory_order_relaxed);
  if (facts & kKnown) return facts;
  // Two threads may work out the same class: both come to the same value.
  facts = work_out(tag);
  slot.store(facts, std::memory_order_relaxed);
  return facts;
}

FactObjectClasses::ForRoot FactObjectClasses::for_root(std::uint16_t root_tag) const {
  return ForRoot(*this, (facts_of(root_tag) & 0xFFFF) | kAnyObject);
}

bool FactObjectClasses::ForRoot::valued(std::uint16_t tag) const {
  const std::uint64_t facts = classes_->facts_of(tag);
  return ((facts >> kAnswersShift) & throughs_ & 0xFFFF) != 0 || (facts & throughs_ & kAnyObject);
}

}  // namespace quelmar
