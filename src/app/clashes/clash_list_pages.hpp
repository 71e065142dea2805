#pragma once

// The clash list in pages of 50 rows, and the groups of the shown page.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/app/clashes/clash_state.hpp"
#include "src/clash_review/clash_list_row.hpp"

namespace dorvek {

struct Model;

inline constexpr std::size_t kClashPageRows = 50;

// 1 to 50 rows make one page; none make none.
std::size_t clash_page_count(std::size_t rows);

// The page to show: the first after a filter change, else the current one
// kept within the pages (0 without rows).
std::uint64_t settle_clash_page(std::uint64_t page, std::size_t rows, bool filters_changed);

// The rows of that page.
std::span<const ClashListRow> clash_page_rows(std::span<const ClashListRow> rows,
                                              std::uint64_t page);

struct ClashListGroup {
  std::string key;
  std::vector<std::size_t> rows;  // positions in the page, in list order
  std::size_t done = 0;           // of those, the rows whose review is done
};

// The page's rows by the grouping key, groups in byte order of their keys;
// Flat gives none.
std::vector<ClashListGroup> clash_page_groups(const Model& model, const ClashReviewMap& reviews,
                                              std::span<const ClashListRow> page_rows,
                                              ClashGroupMode mode);

}  // namespace dorvek
