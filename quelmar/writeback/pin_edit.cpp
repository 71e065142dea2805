#include "quelmar/writeback/pin_edit.hpp"

#include <fmt/format.h>

namespace quelmar {
namespace {

bool is_live_project_element(const Object& root, std::int64_t element_id) {
  const ArchiveValue* id = root.field("m_id");
  const ArchiveValue* family = root.field("m_famId");
  const ArchiveValue* moribund = root.field("m_moribund");
  if (!id || !family || !moribund) return false;
  const auto* dying = moribund->get_if<av::Bool>();
  return element_id_of_value(*id) == element_id && element_id_of_value(*family) == -1 && dying &&
         !dying->value;
}

}  // namespace

std::expected<std::vector<std::uint64_t>, std::string> element_lock_edit(std::int64_t element_id,
                                                                         bool locked,
                                                                         DecodedRecord& record) {
  if (record.objects.empty()) return std::unexpected(std::string("missing element root"));
  Object& root = record.objects.front().object;
  if (!is_live_project_element(root, element_id))
    return std::unexpected(std::string("not a live project element"));
  ArchiveValue* field = root.field("m_locked");
  auto* flag = field ? field->get_if<av::Bool>() : nullptr;
  if (!flag) return std::unexpected(std::string("missing native element lock field"));
  if (flag->value == locked) return std::vector<std::uint64_t>{};
  flag->value = locked;
  return std::vector<std::uint64_t>{0};
}

RecordEdit set_pinned_record_edit(std::int64_t element_id, bool pinned) {
  RecordEdit edit;
  edit.label = fmt::format("set pin {} to {}", element_id, pinned ? "true" : "false");
  edit.element_id = static_cast<std::uint64_t>(element_id);
  edit.deletes_record = false;
  edit.record_kind = 1;
  edit.edit_fn = [element_id, pinned](const ClassTable&, DecodedRecord& record) {
    return element_lock_edit(element_id, pinned, record);
  };
  return edit;
}

}  // namespace quelmar
