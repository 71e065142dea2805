#pragma once

// The words in which every clash screen and export describes a clash: each
// element's category, name, level and source; the level and grid lines at
// the clash point; the pair of categories it belongs to; its row name; and
// the search test over those texts. Reads the model and the review map only.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/clash_review/clash_list_row.hpp"

namespace dorvek {

struct Model;

struct ClashElementInfo {
  std::string category;
  std::string name;
  std::string level;
  std::string source;
  std::optional<std::array<double, 3>> size_mm;  // extents x, y, z of a model element
};

// A model element: its category label, name (else "ID <id>"), level (its
// own, else the native level at the bottom of its box) and "Текущая модель".
// A missing element: the report's description when given ("Связанная
// модель" for its source when it names none), else "Элемент" / "Не найден".
ClashElementInfo clash_element_info(const Model& model, std::int64_t id,
                                    const ImportedClashElement* report);

// The nearest level at most 0.25 ft above the elevation (feet), with the
// offset in metres when it is 5 cm or more: "Этаж 2", "Этаж 2 (+1.50 м)".
std::string level_label_at_elevation(const Model& model, double elevation_ft);

// The level label with the nearest grid line of each direction:
// "Этаж 1 · Оси: 3 / Б", "Этаж 1 · Ось: 3" or the level label alone.
std::string clash_grid_location_label(const Model& model, const quelmar::Vec3& point_ft);

// The two categories of a clash in byte order, joined by " ↔ ".
std::string clash_pair_category_key(const Model& model, const ClashListRow& row);

// One row per hit, numbered from 1, named "Конфликт #n".
std::vector<ClashListRow> clash_rows_from_hits(std::span<const quelmar::ClashHit> hits);

// Whether a lowercased search word matches the row: element ids (leading
// '#' skipped), the row's name and group, the element texts, the comments
// of its review.
bool clash_row_matches_word(const Model& model, const ClashReviewMap& reviews,
                            const ClashListRow& row, std::string_view word);

}  // namespace dorvek
