#include "quelmar/grep_mesh/value_set_layout.hpp"

#include <string_view>
#include <utility>

#include "quelmar/archive/element_id_shape.hpp"
#include "quelmar/archive/field_step_integer.hpp"
#include "quelmar/archive/fixed_field_bytes.hpp"
#include "quelmar/grep_mesh/element_info_reader.hpp"

namespace quelmar {

namespace {

// Identifiers embedded one in the other below an item's id: as deep as the
// element ids of a file go, and no deeper.
constexpr int kMostIdLevels = 4;

bool plain_number(FieldStepKind kind) {
  return kind == FieldStepKind::F64 || kind == FieldStepKind::F32 || is_integer_step(kind);
}

// Where an item of class `tag`, embedded in a set's list, keeps its last id
// and last value, as a lookup by name finds them; its every field of a
// fixed size.
std::optional<ValueSetLayout> item_layout(const ClassTable& table, std::uint16_t tag) {
  ValueSetLayout layout;
  std::uint64_t at = 0;
  bool id = false, value = false;
  const bool fixed = each_lineage_field(table, tag, [&](std::size_t, const FieldDef& fd) {
    // The item's fields are one level below the set's.
    const std::optional<std::uint64_t> bytes = fixed_field_bytes(table, fd, 1);
    if (!bytes) return false;
    // An element id, read from one integer within the field's bytes.
    const auto id_read = [&]() -> std::optional<FieldStepKind> {
      const std::optional<FieldStepKind> read = element_id_read(table, fd, kMostIdLevels);
      if (!read || !is_integer_step(*read) || *bytes < plain_scalar_bytes(*read))
        return std::nullopt;
      return read;
    };
    const std::string_view name = fd.name_text();
    if (name == "m_paramId") {
      const std::optional<FieldStepKind> read = id_read();
      if (!read) return false;
      layout.id_at = static_cast<std::uint32_t>(at);
      layout.id_kind = *read;
      id = true;
    } else if (name == "m_value") {
      FieldStepKind kind = field_step_kind(fd);
      // An element id embedded as an identifier, or a plain number.
      const bool is_id = kind == FieldStepKind::Embedded;
      if (is_id) {
        const std::optional<FieldStepKind> read = id_read();
        if (!read) return false;
        kind = *read;
      } else if (!plain_number(kind) || *bytes != plain_scalar_bytes(kind)) {
        return false;
      }
      layout.value_at = static_cast<std::uint32_t>(at);
      layout.value_kind = kind;
      layout.value_is_id = is_id;
      value = true;
    }
    at += *bytes;
    return at < (std::uint64_t{1} << 24);
  });
  if (!fixed || !id || !value) return std::nullopt;
  layout.item_bytes = static_cast<std::uint32_t>(at);
  return layout;
}

}  // namespace

std::optional<ValueSetLayout> value_set_layout(const ClassTable& table, std::uint16_t tag) {
  const FieldDef* items = nullptr;
  std::size_t fields = 0;
  if (!each_lineage_field(table, tag,
                          [&](std::size_t, const FieldDef& fd) {
                            items = &fd;
                            return ++fields == 1;
                          }) ||
      fields != 1 || items->name_text() != kValueSetItemsField)
    return std::nullopt;
  // A counted list of objects embedded whole, of one class.
  const std::optional<FieldStride> stride = field_stride(table, *items);
  if (!stride || !stride->counted || stride->owning || !items->class_ref ||
      base_code(items->type_code) <= 13)
    return std::nullopt;
  const std::optional<ValueSetLayout> item = item_layout(table, *items->class_ref);
  if (!item || item->item_bytes != stride->bytes) return std::nullopt;
  return item;
}

std::optional<CheckedValueSet> check_value_set(const ValueSetLayout& layout,
                                               std::span<const std::uint8_t> set) {
  if (set.size() < 4 || layout.item_bytes == 0) return std::nullopt;
  const std::uint32_t count = load_u32le(set.data());
  if ((set.size() - 4) / layout.item_bytes != count || (set.size() - 4) % layout.item_bytes != 0)
    return std::nullopt;
  return CheckedValueSet{&layout, set, count};
}

const ValueSetLayout* ValueSetLayouts::make(std::uint16_t tag) const {
  static_assert(kSlots == std::size_t{1} << 8 && kMostClasses * 2 <= kSlots);
  const std::lock_guard lock(making_);
  std::size_t at = first_slot(tag);
  for (;; at = (at + 1) % kSlots) {
    const std::uint32_t entry = entries_[at].load(std::memory_order_relaxed);
    if (entry == 0) break;
    if (entry >> 8 == std::uint32_t{tag} + 1) return place_of(entry);
  }
  // Past the classes the table holds room for, a class is decoded.
  if (asked_ == kMostClasses) return nullptr;
  if (++asked_ == kMostClasses) full_.store(true, std::memory_order_relaxed);
  std::optional<ValueSetLayout> layout;
  if (made_ < kMostLayouts) layout = value_set_layout(*table_, tag);
  std::uint32_t place = 0;
  if (layout) {
    layouts_[made_] = *layout;
    place = static_cast<std::uint32_t>(++made_);
  }
  entries_[at].store((std::uint32_t{tag} + 1) << 8 | place, std::memory_order_release);
  return place_of(entries_[at].load(std::memory_order_relaxed));
}

}  // namespace quelmar
