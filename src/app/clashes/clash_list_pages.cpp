/*
 * Cuts a list of clash rows into pages and gathers one page's rows into groups. Page numbers start
 * at 0; settle_clash_page brings a number back into range, while clash_page_rows answers one past
 * the end with an empty span. Groups name their rows by position in the page slice, so they mean
 * something only together with that same slice.
 */
#include "src/app/clashes/clash_list_pages.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "src/clash_review/clash_element_context.hpp"

namespace dorvek {

std::size_t clash_page_count(std::size_t rows) {
  // Rounds up: 50 rows give 99 / 50 = 1 page, 51 give 100 / 50 = 2, and 0 give 49 / 50 = 0.
  return (rows + kClashPageRows - 1) / kClashPageRows;
}

std::uint64_t settle_clash_page(std::uint64_t page, std::size_t rows, bool filters_changed) {
  // The empty list must return first, since rows - 1 would wrap round. With 101 rows the last page
  // is 100 / 50 = 2.
  if (rows == 0 || filters_changed) return 0;
  return std::min<std::uint64_t>(page, (rows - 1) / kClashPageRows);
}

std::span<const ClashListRow> clash_page_rows(std::span<const ClashListRow> rows,
                                              std::uint64_t page) {
  const std::uint64_t start = page * kClashPageRows;
  if (start >= rows.size()) return {};
  return rows.subspan(start, std::min<std::size_t>(kClashPageRows, rows.size() - start));
}

std::vector<ClashListGroup> clash_page_groups(const Model& model, const ClashReviewMap& reviews,
                                              std::span<const ClashListRow> page_rows,
                                              ClashGroupMode mode) {
  if (mode == ClashGroupMode::Flat) return {};
  // std::map orders the keys by bytes, as the list shows them.
  std::map<std::string, ClashListGroup> groups;
  for (std::size_t i = 0; i < page_rows.size(); ++i) {
    const ClashListRow& row = page_rows[i];
    std::string key;
    switch (mode) {
      case ClashGroupMode::Flat: break;
      case ClashGroupMode::ByCategoryPair: key = clash_pair_category_key(model, row); break;
      case ClashGroupMode::ByLevel:
        key = level_label_at_elevation(model, row.hit.fields.point[2]);
        break;
      case ClashGroupMode::ByElementA: {
        const ClashElementInfo a =
            clash_element_info(model, row.hit.a, row.report_a ? &*row.report_a : nullptr);
        key = fmt::format("{} #{} ({})", a.category, row.hit.a, a.name);
        break;
      }
      case ClashGroupMode::ByXmlGroup:
        key = row.group.empty() ? clash_pair_category_key(model, row) : row.group;
        break;
    }
    // The first row with a key makes its group here, and later rows with that key join it in page
    // order.
    ClashListGroup& group = groups[key];
    group.key = key;
    group.rows.push_back(i);
    const ClashReviewRecord* record = find_clash_review(reviews, clash_key_of(row));
    if (record && record->done) ++group.done;
  }
  std::vector<ClashListGroup> out;
  out.reserve(groups.size());
  for (auto& [key, group] : groups) out.push_back(std::move(group));
  return out;
}

}  // namespace dorvek
