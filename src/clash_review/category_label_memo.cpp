/*
 * Finds a class's label by linear scan over at most 16 slots and fills a slot on a miss.
 */
#include "src/clash_review/category_label_memo.hpp"

#include "src/export/csv_text/csv_field.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {

const CategoryLabelMemo::Entry& CategoryLabelMemo::entry(std::string_view ifc_class) {
  for (std::size_t i = 0; i < used_; ++i) {
    if (entries_[i].ifc_class == ifc_class) return entries_[i];
  }
  const std::string_view found = category_label_for_ifc_class(ifc_class);
  // With all slots used, replacement goes round in turn. It overwrites the csv string, so a csv
  // view taken earlier must be used before the next miss.
  Entry& slot = used_ < entries_.size() ? entries_[used_++] : entries_[next_++ % entries_.size()];
  slot = {ifc_class, found, csv_field(found)};
  return slot;
}

}  // namespace dorvek
