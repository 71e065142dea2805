#include "quelmar/writeback/delete_edit.hpp"

#include <fmt/format.h>

namespace quelmar {

std::string delete_label(std::uint64_t element_id) {
  return fmt::format("delete element {}", element_id);
}

std::vector<RecordEdit> element_delete_edits(std::uint64_t element_id) {
  std::vector<RecordEdit> edits;
  for (std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
    RecordEdit e;
    e.label = delete_label(element_id);
    e.edit_fn = [](const ClassTable&,
                   DecodedRecord&) -> std::expected<std::vector<std::uint64_t>, std::string> {
      return std::vector<std::uint64_t>{};
    };
    e.element_id = element_id;
    e.deletes_record = true;
    e.record_kind = kind;
    edits.push_back(std::move(e));
  }
  return edits;
}

}  // namespace quelmar
