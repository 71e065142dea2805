#include "quelmar/access/record_values.hpp"

namespace quelmar {

std::optional<std::int64_t> record_category_id(const DecodedRecord& record) {
  const Object* root = record.root();
  if (!root) return std::nullopt;
  const ArchiveValue* category = root->field("m_categroryId");
  const auto* identifier = category ? category->get_if<av::Obj>() : nullptr;
  const ArchiveValue* inner = identifier ? identifier->field("m_id") : nullptr;
  const auto* inner_obj = inner ? inner->get_if<av::Obj>() : nullptr;
  if (!inner_obj) return std::nullopt;
  const ArchiveValue* id = inner_obj->field("m_id64");
  if (!id) id = inner_obj->field("m_id");
  const auto* value = id ? id->get_if<av::Int>() : nullptr;
  if (!value) return std::nullopt;
  return value->value;
}

std::expected<void, std::string> write_xyz_value(ArchiveValue* slot,
                                                 const std::array<double, 3>& point) {
  auto* list = slot ? slot->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 3) return std::unexpected("unexpected point field");
  for (const ArchiveValue& item : list->items)
    if (!item.is<av::F64>()) return std::unexpected("unexpected point field");
  for (std::size_t i = 0; i < 3; ++i) list->items[i] = av::F64{point[i]};
  return {};
}

}  // namespace quelmar
