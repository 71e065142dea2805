#include "quelmar/archive/fixed_field_bytes.hpp"

#include <algorithm>

#include "quelmar/archive/record_decoder.hpp"

namespace quelmar {

namespace {

// Past this a value is no fixed part worth stepping by (and no product of
// counts can overflow below it).
constexpr std::uint64_t kMostStoredFixedBytes = std::uint64_t{1} << 24;

std::optional<std::uint64_t> stored_value_bytes(const ClassTable& table, const FieldDef& fd,
                                                std::optional<std::uint16_t> class_ref, int level,
                                                int depth);

std::optional<std::uint64_t> stored_object_bytes(const ClassTable& table, std::uint16_t tag,
                                                 int depth) {
  if (depth > kMaxEmbeddedDepth) return std::nullopt;
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage || !table.class_def(tag)) return std::nullopt;
  std::uint64_t bytes = 0;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return std::nullopt;
    for (const FieldDef& fd : cd->fields) {
      const auto own = stored_value_bytes(table, fd, fd.class_ref, 0, depth);
      if (!own || (bytes += *own) > kMostStoredFixedBytes) return std::nullopt;
    }
  }
  return bytes;
}

// One scalar of `fd`, as the decoder reads one item.
std::optional<std::uint64_t> stored_scalar_bytes(const ClassTable& table, const FieldDef& fd,
                                                 std::optional<std::uint16_t> class_ref, int level,
                                                 int depth) {
  const std::uint32_t type = fd.type_code;
  const unsigned code = base_code(type);
  if (code == 13) {
    if (!fd.element) return std::nullopt;
    const auto element_class = fd.element->class_ref ? fd.element->class_ref : class_ref;
    return stored_value_bytes(table, *fd.element, element_class, level + 1, depth);
  }
  const unsigned pointer = pointer_kind(type);
  if (pointer == 3) return 4;             // a weak reference
  if (pointer != 0) return std::nullopt;  // a class tag or a GUID follows a non-null index
  switch (code) {
    case 1:
    case 2: return 1;
    case 3:
    case 10: return 2;
    case 4:
    case 5:
    case 6: return 4;
    case 7:
    case 11: return 8;
    case 9: return 16;
    case 0:
    case 8:
    case 12: return std::nullopt;
    default:
      if (!class_ref) return std::nullopt;
      return stored_object_bytes(table, *class_ref, depth + 1);
  }
}

std::optional<std::uint64_t> stored_value_bytes(const ClassTable& table, const FieldDef& fd,
                                                std::optional<std::uint16_t> class_ref, int level,
                                                int depth) {
  if (level > kMaxCompoundLevel) return std::nullopt;
  const unsigned container = container_kind(fd.type_code);
  if (container == 0) return stored_scalar_bytes(table, fd, class_ref, level, depth);
  if (container != 1) return std::nullopt;  // a string, or a list of its own count
  const auto item = stored_scalar_bytes(table, fd, class_ref, level, depth);
  const std::uint64_t count = fd.count.value_or(0);
  if (!item || count > kMostStoredFixedBytes || count * *item > kMostStoredFixedBytes)
    return std::nullopt;
  // The decoder refuses a fixed count past its pre-sizing limit that is
  // larger than the bytes left: items of no bytes fit in any, so such a
  // list fits by its size and may still be refused.
  if (*item == 0 && count > kMaxListPresize) return std::nullopt;
  return count * *item;
}

}  // namespace

std::optional<std::uint64_t> fixed_field_bytes(const ClassTable& table, const FieldDef& field,
                                               int depth) {
  return stored_value_bytes(table, field, field.class_ref, 0, depth);
}

std::optional<std::uint64_t> fixed_list_item_bytes(const ClassTable& table, const FieldDef& field,
                                                   int depth) {
  const unsigned container = container_kind(field.type_code);
  if (container == 0 || container == 6) return std::nullopt;
  return stored_scalar_bytes(table, field, field.class_ref, 0, depth);
}

namespace {

// An owning pointer the decoder reads as an index and, after one not null,
// the target's class tag: not the blob pointer, whose index a GUID follows.
bool stepped_owning_pointer(const FieldDef& fd) {
  const unsigned pointer = pointer_kind(fd.type_code);
  return (pointer == 1 || pointer == 2 || pointer == 4) && base_code(fd.type_code) != 13 &&
         fd.name_text() != "m_blob";
}

}  // namespace

std::vector<std::uint16_t> classes_stored_alike(const ClassTable& table, std::uint16_t tag) {
  std::vector<std::uint16_t> out;
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage || !table.class_def(tag)) return out;
  // Each class's lineage looked up once, its field count first: asked
  // through `derives_from`, every class of a table of thousands had its
  // lineage looked up twice, on every open.
  for (std::size_t i = 0; i < table.classes.size(); ++i) {
    const auto t = static_cast<std::uint16_t>(i + kFirstClassTag);
    const std::optional<ClassLineage> own = table.lineage_of(t);
    if (!own || own->total_fields != lineage->total_fields) continue;
    if (t != tag && std::ranges::find(own->ancestry, tag) == own->ancestry.end()) continue;
    if (table.class_def(t)) out.push_back(t);
  }
  return out;
}

std::optional<FieldStride> field_stride(const ClassTable& table, const FieldDef& field,
                                        OwningPointers pointers, int depth) {
  const unsigned container = container_kind(field.type_code);
  if (pointers == OwningPointers::Stepped && stepped_owning_pointer(field) && container != 1 &&
      container != 6)
    return FieldStride{0, container != 0, true};
  if (counted_in_data(field.type_code)) {
    const auto item = fixed_list_item_bytes(table, field, depth);
    if (!item || *item == 0) return std::nullopt;
    return FieldStride{static_cast<std::uint32_t>(*item), true};
  }
  const auto bytes = fixed_field_bytes(table, field, depth);
  if (!bytes) return std::nullopt;
  return FieldStride{static_cast<std::uint32_t>(*bytes), false};
}

std::optional<std::vector<FieldStride>> lineage_field_strides(const ClassTable& table,
                                                              std::uint16_t tag,
                                                              OwningPointers pointers) {
  if (!table.class_def(tag)) return std::nullopt;
  std::vector<FieldStride> strides;
  const bool sized = each_lineage_field(table, tag, [&](std::size_t, const FieldDef& fd) {
    const std::optional<FieldStride> stride = field_stride(table, fd, pointers);
    if (stride) strides.push_back(*stride);
    return stride.has_value();
  });
  if (!sized) return std::nullopt;
  return strides;
}

std::optional<FixedFieldPlaces> fixed_field_places(std::span<const FieldStride> strides,
                                                   std::optional<std::size_t> counted) {
  FixedFieldPlaces out;
  out.at.reserve(strides.size());
  for (std::size_t i = 0; i < strides.size(); ++i) {
    const FieldStride& field = strides[i];
    out.at.push_back(out.bytes);
    if (i == counted) {
      if (!field.counted || field.owning) return std::nullopt;
      out.bytes += 4;
      continue;
    }
    if (field.counted || field.owning) return std::nullopt;
    out.bytes += field.bytes;
  }
  return out;
}

}  // namespace quelmar
