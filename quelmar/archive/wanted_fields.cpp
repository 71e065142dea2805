#include "quelmar/archive/wanted_fields.hpp"

#include <algorithm>
#include <optional>

namespace quelmar {

namespace {

std::unique_ptr<const FieldKeepMask> make_mask(const ClassTable& table, const WantedFields& wanted,
                                               std::uint16_t tag) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage) return nullptr;
  std::size_t fields = 0;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return nullptr;
    fields += cd->fields.size();
  }
  auto mask = std::make_unique<FieldKeepMask>(fields);
  std::size_t at = 0;
  for (const std::uint16_t d : lineage->ancestry)
    for (const FieldDef& fd : table.class_def(d)->fields) {
      if (at == 0 || wanted.wants(fd.name_text()) || field_may_own_pointer(fd)) mask->keep(at);
      ++at;
    }
  return mask;
}

}  // namespace

bool field_may_own_pointer(const FieldDef& field) {
  const FieldDef* fd = &field;
  // Compounds nest at most some levels (the decoder refuses more); each
  // level is one element definition.
  for (;;) {
    const unsigned pointer = (fd->type_code >> 8) & 0xF;
    // Kind 3 is a weak reference, which owns nothing and is not counted;
    // kinds the decoder refuses are kept so that it refuses them by name.
    if (pointer != 0) return pointer != 3;
    const unsigned code = fd->type_code & 0xFF;
    if (code == 13) {
      if (!fd->element) return false;
      fd = fd->element.get();
      continue;
    }
    // An embedded object: its own fields may point anywhere.
    return code > 13;
  }
}

WantedFields::WantedFields(std::shared_ptr<const ClassTable> table,
                           std::span<const std::string_view> names)
    : table_(std::move(table)), names_(names.begin(), names.end()) {
  std::ranges::sort(names_);
}

WantedFields::~WantedFields() = default;

bool WantedFields::wants(std::string_view name) const {
  return std::ranges::binary_search(names_, name, std::less<>{});
}

namespace {

// Where the search for `tag` starts.
std::size_t first_entry(std::uint16_t tag, std::size_t entries) {
  return (std::size_t{tag} * 0x9E37u) % entries;
}

}  // namespace

const FieldKeepMask* WantedFields::of_class(std::uint16_t tag) const {
  const auto find = [&]() -> std::pair<const FieldKeepMask*, std::size_t> {
    std::size_t at = first_entry(tag, entries_.size());
    for (;;) {
      const std::uint32_t entry = entries_[at].load(std::memory_order_acquire);
      if (entry == 0) return {nullptr, at};
      if (entry >> 16 == tag) return {masks_[(entry & 0xFFFF) - 1].get(), at};
      at = (at + 1) % entries_.size();
    }
  };
  if (const auto [found, at] = find(); found) [[likely]]
    return found;
  const std::lock_guard lock(making_);
  const auto [found, at] = find();
  if (found || made_ == kMostClasses) return found;
  std::unique_ptr<const FieldKeepMask> mask = make_mask(*table_, *this, tag);
  if (!mask) return nullptr;
  // Half the entries at most are taken: a search always meets an empty one.
  masks_[made_] = std::move(mask);
  ++made_;
  entries_[at].store(std::uint32_t{tag} << 16 | static_cast<std::uint32_t>(made_),
                     std::memory_order_release);
  return masks_[made_ - 1].get();
}

}  // namespace quelmar
