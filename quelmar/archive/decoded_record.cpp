#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {

std::optional<std::uint64_t> slot_position(const std::vector<std::uint64_t>& slots,
                                           std::uint32_t index) {
  if (index >= slots.size() || slots[index] == kNoPosition) return std::nullopt;
  return slots[index];
}

void set_slot(std::vector<std::uint64_t>& slots, std::uint32_t index, std::uint64_t position) {
  if (index >= slots.size()) slots.resize(std::size_t{index} + 1, kNoPosition);
  slots[index] = position;
}

std::optional<std::uint64_t> DecodedRecord::slot_position(std::uint32_t index) const {
  return quelmar::slot_position(slots, index);
}

const Object* DecodedRecord::object_at(std::uint32_t index) const {
  auto position = slot_position(index);
  if (!position || *position >= objects.size()) return nullptr;
  return &objects[*position].object;
}

std::vector<std::uint64_t> DecodedRecord::field_pointer_targets(std::uint64_t position,
                                                                std::string_view name) const {
  std::vector<std::uint64_t> out;
  if (position >= objects.size() || position >= pointer_targets.size()) return out;
  const auto& targets = pointer_targets[position];
  const auto& fields = objects[position].object.fields;
  // Pointers are counted only up to the last field of that name: the fields
  // after it (often long lists) add nothing, and counting walks every value.
  std::size_t end = fields.size();
  while (end != 0 && !fields[end - 1].named(name)) --end;
  std::size_t before = 0;
  for (std::size_t f = 0; f < end; ++f) {
    const std::size_t k = fields[f].value.count_pointers();
    if (k != 0 && fields[f].named(name) && before + k <= targets.size()) {
      for (std::size_t i = before; i < before + k; ++i)
        if (targets[i] != kNoPosition) out.push_back(targets[i]);
    }
    before += k;
  }
  return out;
}

std::optional<std::uint64_t> DecodedRecord::single_field_pointer_target(
    std::uint64_t position, std::string_view name) const {
  if (position >= objects.size()) return std::nullopt;
  const ArchiveValue* value = objects[position].object.field(name);
  if (!value || value->count_pointers() != 1) return std::nullopt;
  auto targets = field_pointer_targets(position, name);
  if (targets.size() != 1) return std::nullopt;
  return targets.front();
}

}  // namespace quelmar
