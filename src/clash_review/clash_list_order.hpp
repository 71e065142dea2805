#pragma once

// Which rows the clash list shows and in what order: the filter bar and
// status toggles, then a stable sort by two keys and the clash number.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/clash_review/clash_list_row.hpp"

namespace dorvek {

struct Model;

struct ClashListFilter {
  std::array<bool, 5> status_visible{true, true, true, true, true};  // New .. Resolved
  std::optional<ClashKind> kind_filter;
  std::optional<ClashStatus> status_filter;
  bool show_done = true;
  std::string search_text;  // words at Unicode white space; all must match
};

enum class ClashSortKey : std::uint8_t {
  ElementA = 0,
  ElementB = 1,
  Status = 2,
  DepthOrGap = 3,
  CategoryA = 4,
  CategoryB = 5,
  Level = 6,
};

// The rows that pass, in their order. A row without a review counts as New
// and not done.
std::vector<ClashListRow> filter_clash_rows(const Model& model, const ClashReviewMap& reviews,
                                            std::vector<ClashListRow> rows,
                                            const ClashListFilter& filter);

// One key's comparison of two rows; texts in byte order, depths in IEEE
// total order.
std::weak_ordering compare_clash_rows(const Model& model, const ClashReviewMap& reviews,
                                      ClashSortKey key, const ClashListRow& a,
                                      const ClashListRow& b);

// Stable sort by the first key, then the second, then the number; descending
// reverses the whole comparison, tie-break included.
void sort_clash_rows(const Model& model, const ClashReviewMap& reviews,
                     std::vector<ClashListRow>& rows, ClashSortKey first, ClashSortKey second,
                     bool ascending);

}  // namespace dorvek
