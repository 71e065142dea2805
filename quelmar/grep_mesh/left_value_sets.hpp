#pragma once

// The value sets an element record's decode left without their values
// (`decode_record_for_facts`), for the information to read their items from
// their bytes: the layouts they were left for, the bytes the record was
// decoded from (its spans' offsets are into them), and the classes the
// decode's answers left, as it noted them. Each left set was checked to read
// whole before the record was handed on: one that did not had the record
// decoded again with its values. The answers note too whether they kept the
// values of a class that can hold the mark, which the information otherwise
// looks for in every object of the record.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/value_set_layout.hpp"

namespace quelmar {

class LeftValueSets {
 public:
  // None left: every set kept its values.
  LeftValueSets() = default;
  LeftValueSets(const ValueSetLayouts& layouts, std::span<const std::uint8_t> record_bytes)
      : layouts_(&layouts), bytes_(record_bytes) {}

  const ValueSetLayouts* layouts() const { return layouts_; }
  // Noted by the decode's answers: class `tag` has a layout, and its objects
  // keep no values. A class is asked again where the answers forget it.
  void leave(std::uint16_t tag);
  bool any() const { return count_ != 0; }
  // Whether the object at `position` was left without its values: every
  // object of a class left but the root, which keeps its own.
  bool left_at(const DecodedRecord& record, std::uint64_t position) const;
  // The items of the set at `position`, left so, where its bytes are those
  // of one count and as many items of its layout; none otherwise.
  std::optional<CheckedValueSet> items_at(const DecodedRecord& record,
                                          std::uint64_t position) const;
  // Whether every set left reads so: a record whose sets do not is
  // decoded again with their values.
  bool all_read(const DecodedRecord& record) const;

  // Told before the decode by answers that note every class whose values
  // they keep and which of those can hold the mark (`kMarkField`): until
  // then, and for sets noted otherwise, any object may hold it.
  void note_mark_holders() { mark_holders_ = MarkHolders::NoneKept; }
  void kept_mark_holder() {
    if (mark_holders_ == MarkHolders::NoneKept) mark_holders_ = MarkHolders::Kept;
  }
  // Whether an object of the record besides its root may hold the mark with
  // its value: where the answers kept no class that can, the objects need
  // not be looked through for it.
  bool may_hold_mark() const { return mark_holders_ != MarkHolders::NoneKept; }

 private:
  const ValueSetLayouts* layouts_ = nullptr;
  std::span<const std::uint8_t> bytes_;
  // A class is left only for a layout, and the layouts hold so many.
  std::array<std::uint16_t, ValueSetLayouts::kMostLayouts> tags_{};
  std::uint8_t count_ = 0;
  enum class MarkHolders : std::uint8_t { NotNoted, NoneKept, Kept };
  MarkHolders mark_holders_ = MarkHolders::NotNoted;
};

}  // namespace quelmar
