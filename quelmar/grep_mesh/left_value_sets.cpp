#include "quelmar/grep_mesh/left_value_sets.hpp"

#include <algorithm>

#include "quelmar/base/check.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"

namespace quelmar {

void LeftValueSets::leave(std::uint16_t tag) {
  const auto noted = std::span(tags_).first(count_);
  if (std::ranges::find(noted, tag) != noted.end()) return;
  QUELMAR_CHECK(layouts_ && count_ < tags_.size() && layouts_->of_class(tag),
                "a class is left only for one of the layouts made");
  tags_[count_++] = tag;
}

bool LeftValueSets::left_at(const DecodedRecord& record, std::uint64_t position) const {
  if (position == 0 || position >= record.objects.size()) return false;
  const auto noted = std::span(tags_).first(count_);
  return std::ranges::find(noted, record.objects[position].object.tag) != noted.end();
}

std::optional<CheckedValueSet> LeftValueSets::items_at(const DecodedRecord& record,
                                                       std::uint64_t position) const {
  if (!left_at(record, position)) return std::nullopt;
  const ValueSetLayout* layout = layouts_->of_class(record.objects[position].object.tag);
  if (!layout) return std::nullopt;
  return check_value_set(*layout, stored_bytes_of(record, position, RecordBytes{nullptr, bytes_}));
}

bool LeftValueSets::all_read(const DecodedRecord& record) const {
  // Every object of a record is looked at, and nearly none is a set: a bit
  // by the tag's low bits passes over most without a look at the tags, the
  // objects walked by pointer (by index, each step loaded the list's place
  // and size again).
  std::uint64_t low_bits = 0;
  for (const std::uint16_t tag : std::span(tags_).first(count_))
    low_bits |= std::uint64_t{1} << (tag % 64);
  if (record.objects.size() < 2) return true;
  const ObjectEntry* const first = record.objects.data();
  const ObjectEntry* const end = first + record.objects.size();
  for (const ObjectEntry* entry = first + 1; entry != end; ++entry) {
    if ((low_bits >> (entry->object.tag % 64) & 1) == 0) [[likely]]
      continue;
    const auto at = static_cast<std::uint64_t>(entry - first);
    if (left_at(record, at) && !items_at(record, at)) return false;
  }
  return true;
}

}  // namespace quelmar
