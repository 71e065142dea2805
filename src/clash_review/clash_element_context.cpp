/*
 * Turns element ids and clash points into display texts by scanning the model's levels and grids
 * on each call. clash_element_info is the centre: the category key and the search test both take
 * their element texts from it, so they agree with what it returns. Element levels and clash point
 * levels follow different rules, one skipping negative level ids and the other counting them.
 * Levels, boxes and points are in feet while grid lines are in millimetres, so points are
 * converted before they are compared with grids.
 */
#include "src/clash_review/clash_element_context.hpp"

#include <cmath>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// The snap lets a box bottom slightly under a level still stand on it; the allowance does the
// same, more widely, for clash points.
constexpr double kLevelSnapFt = 0.01;
constexpr double kLevelAllowanceFt = 0.25;

std::string id_name(std::int64_t id) { return fmt::format("ID {}", id); }

// The native level (id >= 0) of a box bottom: the highest at most z + 0.01,
// the later of equal ones; below all of them the lowest, the first of equal
// ones. Without native levels the first level; without levels "—".
std::string level_of_bottom(const Model& model, double z) {
  const Level* best = nullptr;
  const Level* lowest = nullptr;
  for (const Level& level : model.levels) {
    if (level.id < 0) continue;
    // The >= lets a later level of equal elevation replace an earlier one; the strict < for lowest
    // keeps the first.
    if (level.elevation <= z + kLevelSnapFt && (!best || level.elevation >= best->elevation)) {
      best = &level;
    }
    if (!lowest || level.elevation < lowest->elevation) lowest = &level;
  }
  if (best) return best->name;
  if (lowest) return lowest->name;
  if (!model.levels.empty()) return model.levels.front().name;
  return "—";
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Only the text is lowercased, so the word must arrive in lower case or it will not match. An
// empty word matches everything.
bool lower_contains(std::string_view text, std::string_view word) {
  return word.empty() || contains(to_lower_unicode(text), word);
}

}  // namespace

ClashElementInfo clash_element_info(const Model& model, std::int64_t id,
                                    const ImportedClashElement* report) {
  ClashElementInfo info;
  // The model's element takes precedence; the report is read only when the model has no such id.
  if (const Element* element = model.element(id)) {
    info.category = std::string(category_label_for_ifc_class(element->ifc));
    info.name = element->name.empty() ? id_name(id) : element->name.str();
    // Stays null both when the element has no level and when its level id is not in the model;
    // either way the box bottom decides.
    const Level* own = nullptr;
    if (element->level) {
      for (const Level& level : model.levels) {
        if (level.id == *element->level) {
          own = &level;
          break;
        }
      }
    }
    info.level = own ? own->name : level_of_bottom(model, element->lo[2]);
    info.source = std::string(tr("Текущая модель"));
    std::array<double, 3> size{};
    // Box extents go from feet to millimetres, and an inverted box gives 0 rather than a negative
    // size.
    for (int i = 0; i < 3; ++i) size[i] = std::max(element->hi[i] - element->lo[i], 0.0) * 304.8;
    info.size_mm = size;
    return info;
  }
  info.level = "—";
  if (report) {
    info.category = report->category.empty() ? std::string(tr("Элемент")) : report->category;
    info.name = report->name.empty() ? id_name(id) : report->name;
    info.source =
        report->source_file.empty() ? std::string(tr("Связанная модель")) : report->source_file;
    return info;
  }
  info.category = std::string(tr("Элемент"));
  info.name = id_name(id);
  info.source = std::string(tr("Не найден"));
  return info;
}

std::string level_label_at_elevation(const Model& model, double elevation_ft) {
  if (model.levels.empty()) return "—";
  const Level* best = nullptr;
  double best_difference = 0;
  for (const Level& level : model.levels) {
    const double difference = elevation_ft - level.elevation;
    if (difference < -kLevelAllowanceFt) continue;
    // The difference is signed, so a level just above beats one below: at 19.9 ft, level 20 gives
    // -0.1 and wins over level 10 with 9.9. On a tie the first level stays.
    if (!best || difference < best_difference) {
      best = &level;
      best_difference = difference;
    }
  }
  if (!best) return model.levels.front().name;
  const double d = best_difference * 0.3048;
  // Below 5 cm the offset is left out: 0.1 ft is 0.03 m and shows the name alone, while 0.2 ft is
  // 0.06 m and shows "+0.06".
  if (std::abs(d) < 0.05) return best->name;
  return tr_format("{0} ({1} м)", best->name, fmt::format("{:+.2f}", d));
}

std::string clash_grid_location_label(const Model& model, const quelmar::Vec3& point_ft) {
  const std::string base = level_label_at_elevation(model, point_ft[2]);
  const double px = point_ft[0] * 304.8;
  const double py = point_ft[1] * 304.8;
  const GridLine* first = nullptr;  // runs along the plan's y axis
  const GridLine* second = nullptr;
  double first_distance = 0, second_distance = 0;
  for (const GridLine& grid : model.grids) {
    const double dx = grid.b[0] - grid.a[0];
    const double dy = grid.b[1] - grid.a[1];
    const double length = std::hypot(dx, dy);
    // Written as a negation so that a NaN length is skipped too; it also keeps the division below
    // away from zero.
    if (!(length >= 0.001)) continue;
    // Distance to the endless line through a and b, not to the segment: the cross product divided
    // by the length. For a line from (6000, 0) to (6000, 10000) and a point at x = 5500 it is 500
    // mm.
    const double distance = std::abs((px - grid.a[0]) * dy - (py - grid.a[1]) * dx) / length;
    const bool along_y = std::abs(dy) >= std::abs(dx);
    // Both references pick the slot for this direction, so one comparison serves the two. An exact
    // diagonal counts as running along y.
    const GridLine*& slot = along_y ? first : second;
    double& slot_distance = along_y ? first_distance : second_distance;
    if (!slot || distance < slot_distance) {
      slot = &grid;
      slot_distance = distance;
    }
  }
  if (first && second) return tr_format("{0} · Оси: {1} / {2}", base, first->label, second->label);
  if (first || second) return tr_format("{0} · Ось: {1}", base, (first ? first : second)->label);
  return base;
}

std::string clash_pair_category_key(const Model& model, const ClashListRow& row) {
  std::string a =
      clash_element_info(model, row.hit.a, row.report_a ? &*row.report_a : nullptr).category;
  std::string b =
      clash_element_info(model, row.hit.b, row.report_b ? &*row.report_b : nullptr).category;
  // Sorting makes the key the same whichever element is a, so swapped pairs fall into one group.
  if (b < a) std::swap(a, b);
  return a + " ↔ " + b;
}

std::vector<ClashListRow> clash_rows_from_hits(std::span<const quelmar::ClashHit> hits) {
  std::vector<ClashListRow> rows;
  rows.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    ClashListRow row;
    row.number = i + 1;
    row.name = tr_format("Конфликт #{0}", row.number);
    row.hit = hits[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

bool clash_row_matches_word(const Model& model, const ClashReviewMap& reviews,
                            const ClashListRow& row, std::string_view word) {
  std::string_view digits = word;
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  // Ids match on a part of their digits: "#12" finds 4512. A word of only '#' leaves no digits and
  // goes on to the text tests with its '#' intact.
  if (!digits.empty() && (contains(std::to_string(row.hit.a), digits) ||
                          contains(std::to_string(row.hit.b), digits))) {
    return true;
  }
  if (lower_contains(row.name, word) || lower_contains(row.group, word)) return true;
  const std::pair<std::int64_t, const std::optional<ImportedClashElement>*> sides[] = {
      {row.hit.a, &row.report_a}, {row.hit.b, &row.report_b}};
  for (const auto& [id, report] : sides) {
    const ClashElementInfo info = clash_element_info(model, id, *report ? &**report : nullptr);
    if (lower_contains(info.category, word) || lower_contains(info.name, word) ||
        lower_contains(info.level, word) || lower_contains(info.source, word)) {
      return true;
    }
  }
  // Comments are searched last, after the element texts, and only when the clash has a review.
  if (const ClashReviewRecord* record = find_clash_review(reviews, clash_key_of(row))) {
    for (const ClashComment& comment : record->comments) {
      if (lower_contains(comment.text, word) || lower_contains(comment.author, word)) return true;
    }
  }
  return false;
}

}  // namespace dorvek
