/*
 * Records positions by archive index and answers which decoded objects a named field's owning
 * pointers lead to. The three lookups share one walk and differ in what their callback returns:
 * true to go on, false to stop. They only read the record.
 */
#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {

DecodedRecord::DecodedRecord(const DecodedRecord& other) = default;
DecodedRecord::DecodedRecord(DecodedRecord&& other) noexcept = default;
DecodedRecord& DecodedRecord::operator=(const DecodedRecord& other) = default;
DecodedRecord& DecodedRecord::operator=(DecodedRecord&& other) noexcept = default;
DecodedRecord::~DecodedRecord() = default;

void set_slot(SlotList& slots, std::uint32_t index, std::uint64_t position) {
  // Widened before adding one, so the largest index does not wrap to 0. With 2 slots, index 5
  // grows the list to 6 and leaves 2 to 4 at kNoPosition.
  if (index >= slots.size()) slots.resize(std::size_t{index} + 1, kNoPosition);
  slots[index] = position;
}

std::vector<std::uint64_t> DecodedRecord::field_pointer_targets(std::uint64_t position,
                                                                std::string_view name) const {
  std::vector<std::uint64_t> out;
  for_each_field_pointer_target(position, name, [&](std::uint64_t target) {
    out.push_back(target);
    return true;
  });
  return out;
}

std::optional<std::uint64_t> DecodedRecord::first_field_pointer_target(
    std::uint64_t position, std::string_view name) const {
  std::optional<std::uint64_t> first;
  for_each_field_pointer_target(position, name, [&](std::uint64_t target) {
    first = target;
    return false;
  });
  return first;
}

std::optional<std::uint64_t> DecodedRecord::single_field_pointer_target(
    std::uint64_t position, std::string_view name) const {
  if (position >= objects.size()) return std::nullopt;
  const ArchiveValue* value = objects[position].object.field(name);
  if (!value || value->count_pointers() != 1) return std::nullopt;
  std::optional<std::uint64_t> single;
  bool more = false;
  for_each_field_pointer_target(position, name, [&](std::uint64_t target) {
    // Targets 4 then 9: the first call stores 4, the second finds it stored, sets `more` and
    // stops, so the result is none.
    more = single.has_value();
    single = target;
    return !more;
  });
  if (more) return std::nullopt;
  return single;
}

}  // namespace quelmar
