#include "quelmar/archive/wanted_fields.hpp"

#include <algorithm>
#include <optional>

#include "quelmar/archive/record_decoder.hpp"

namespace quelmar {

namespace {

// Embedded objects nest no deeper than the decoder reads them, and a
// table's classes could embed each other many times over at every level:
// a class deeper than that, or past `kFieldsLooked` fields looked at (a
// class embedding itself, a hostile table), is taken to hold pointers.
constexpr std::size_t kFieldsLooked = 4096;

bool may_own_pointer_within(const ClassTable& table, const FieldDef& field, int depth,
                            std::size_t& budget);

bool class_may_own_pointer(const ClassTable& table, std::uint16_t tag, int depth,
                           std::size_t& budget) {
  if (depth > kMaxEmbeddedDepth) return true;
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage) return true;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return true;
    for (const FieldDef& fd : cd->fields) {
      if (budget == 0) return true;
      --budget;
      if (may_own_pointer_within(table, fd, depth + 1, budget)) return true;
    }
  }
  return false;
}

bool may_own_pointer_within(const ClassTable& table, const FieldDef& field, int depth,
                            std::size_t& budget) {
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
    if (code <= 13) return false;
    // An embedded object: whatever its class's fields may hold.
    return !fd->class_ref || class_may_own_pointer(table, *fd->class_ref, depth, budget);
  }
}

}  // namespace

bool field_may_own_pointer(const ClassTable& table, const FieldDef& field) {
  std::size_t budget = kFieldsLooked;
  return may_own_pointer_within(table, field, 0, budget);
}

namespace {

std::atomic<std::uint64_t> next_serial{1};

}  // namespace

std::unique_ptr<const FieldKeepMask> WantedFields::make_mask(std::uint16_t tag) const {
  const ClassTable& table = *table_;
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage) return nullptr;
  std::size_t fields = 0;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return nullptr;
    fields += cd->fields.size();
  }
  auto mask = std::make_unique<FieldKeepMask>(fields);
  if (std::ranges::find(valueless_, tag) != valueless_.end()) {
    std::size_t at = 0;
    for (const std::uint16_t d : lineage->ancestry)
      for (const FieldDef& fd : table.class_def(d)->fields) {
        if (field_may_own_pointer(table, fd)) mask->keep(at);
        ++at;
      }
    return mask;
  }
  std::size_t at = 0;
  for (const std::uint16_t d : lineage->ancestry)
    for (const FieldDef& fd : table.class_def(d)->fields) {
      const bool left_out = left_out_of(tag, fd.name_text());
      const bool named = wants(fd.name_text()) && !left_out;
      const bool first = at == 0 && !keep_unnamed_ && !left_out;
      if (first || named != keep_unnamed_ || field_may_own_pointer(table, fd)) mask->keep(at);
      ++at;
    }
  if (mask->kept() == 0 && fields != 0) mask->keep(0);
  return mask;
}

WantedFields::WantedFields(std::shared_ptr<const ClassTable> table,
                           std::span<const std::string_view> names,
                           std::span<const std::string_view> left_out_below,
                           std::span<const ClassField> left_out_of,
                           std::span<const std::uint16_t> valueless)
    : table_(std::move(table)),
      serial_(next_serial.fetch_add(1, std::memory_order_relaxed)),
      names_(names.begin(), names.end()) {
  std::ranges::sort(names_);
  if (!left_out_below.empty()) below_.reset(new WantedFields(AllBut{}, table_, left_out_below));
  for (const ClassField& f : left_out_of)
    if (const auto tag = table_->tag_of(f.class_name))
      left_out_of_.emplace_back(*tag, std::string(f.field));
  valueless_.assign(valueless.begin(), valueless.end());
}

bool WantedFields::left_out_of(std::uint16_t tag, std::string_view name) const {
  for (const auto& [of, field] : left_out_of_)
    if (field == name && (tag == of || table_->derives_from(tag, of))) return true;
  return false;
}

WantedFields::WantedFields(AllBut, std::shared_ptr<const ClassTable> table,
                           std::span<const std::string_view> names)
    : table_(std::move(table)),
      serial_(next_serial.fetch_add(1, std::memory_order_relaxed)),
      names_(names.begin(), names.end()),
      keep_unnamed_(true) {
  std::ranges::sort(names_);
}

WantedFields::~WantedFields() = default;

bool WantedFields::wants(std::string_view name) const {
  return std::ranges::binary_search(names_, name, std::less<>{});
}

const FieldKeepMask* WantedFields::of_class(std::uint16_t tag) const {
  return masks_.of_class(tag, [&] { return make_mask(tag); });
}

}  // namespace quelmar
