#pragma once

// The clash list as the panel shows it, kept between frames and made again
// only when what it is made of changed: the source's rows with their done
// and status counts, the filtered and sorted rows, and the shown page's
// groups. Building 5,000 rows with their names, looking up each one's
// review twice and sorting them every frame cost more than the window's
// drawing; an unchanged list costs one pass over the hits and the reviews
// to see that nothing changed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/app/clashes/clash_list_pages.hpp"
#include "src/app/clashes/clash_state.hpp"
#include "src/clash_review/clash_list_row.hpp"

namespace dorvek {

struct Model;

struct ClashListView {
  // Of the source, whatever the filters.
  std::vector<ClashListRow> source_rows;
  std::size_t done = 0;
  std::array<std::size_t, 5> status_counts{};  // New .. Resolved
  // Filtered and sorted.
  std::vector<ClashListRow> rows;
  // The shown page: its groups (none when flat) and one text per page row,
  // which the panel fills when `page_rebuilt` says so.
  std::vector<ClashListGroup> groups;
  std::vector<std::string> titles;
  bool page_rebuilt = false;

  // What each part was made from.
  std::optional<std::uint64_t> source_digest;
  std::optional<std::uint64_t> shown_digest;
  std::optional<std::uint64_t> page_digest;
};

// Brings the source rows and their counts up to date.
void refresh_clash_source(ClashListView& view, const ClashReviewState& state, const Model& model);

// The lists the panel keeps between frames: the last two sources drawn, so
// that a switch between two runs or tests and back makes neither again.
// A cache of what was drawn, not state: it lives beside the panel, and
// every view it hands out is up to date for the state asked about.
class ClashListViews {
 public:
  // The view of the state's source, its source rows brought up to date.
  ClashListView& for_source(const ClashReviewState& state, const Model& model);

 private:
  std::array<ClashListView, 2> views_;
  std::size_t last_ = 0;
};

// Brings the filtered and sorted rows up to date (after `refresh_clash_source`).
void refresh_clash_shown(ClashListView& view, const ClashReviewState& state, const Model& model);

// Brings the groups of page `state.page` up to date (after `refresh_clash_shown`);
// sets `page_rebuilt` and empties `titles` when they were made again.
void refresh_clash_page(ClashListView& view, const ClashReviewState& state, const Model& model);

}  // namespace dorvek
