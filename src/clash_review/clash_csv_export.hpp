#pragma once

// The clash list as a CSV table for spreadsheets: UTF-8 with a byte-order
// mark (so that spreadsheet programs take it as UTF-8), ";" between fields
// (the list separator of Russian locales), CR LF after every line, the
// Russian header as it stands whatever the interface language.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/clash_review/clash_list_row.hpp"

namespace dorvek {

struct Model;

// What a CSV line needs beyond the hit: the clash group (the report's group,
// else the category pair) and the level and grid location of the point.
struct ClashCsvRow {
  std::string name;
  std::string group;
  quelmar::ClashHit hit;
  std::string location;
};

std::vector<ClashCsvRow> clash_export_rows(const Model& model, std::span<const ClashListRow> rows);

// Header and one line per row, in order; never fails.
std::string export_clash_csv(std::string_view test_name, const Model& model,
                             std::span<const ClashCsvRow> rows, const ClashReviewMap& reviews);

}  // namespace dorvek
