/*
 * Turns the elements of one category into a table of texts with totals. build_schedule reads each
 * element's quantities in metric units, makes its cell texts, filters on them, and keeps one row
 * per element or merges rows with equal texts. Sorting works on the finished texts, so it follows
 * the filling of the cells, and the totals are summed last from the rows that remain. Project
 * units and decimals affect the texts alone: the numbers in rows and totals stay metric and
 * unrounded.
 */
#include "src/export/schedules/schedule_table.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "quelmar/base/units.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model_quantities.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/param_text/param_value_text.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kLengthParam = -1004005;
constexpr std::int64_t kAreaParam = -1012805;
constexpr std::int64_t kVolumeParam = -1012806;
constexpr std::int64_t kMarkParam = -1001203;
constexpr std::int64_t kCommentsParam = -1010106;
constexpr std::int64_t kPhaseCreatedParam = -1012100;

using quelmar::kMetresPerFoot;
// A foot is exactly 0.3048 m, so these are its square and its cube.
constexpr double kSquareMetresPerSquareFoot = 0.09290304;
constexpr double kCubicMetresPerCubicFoot = 0.028316846592;

struct ElementQuantities {
  double length_m = 0;
  double area_m2 = 0;
  double volume_m3 = 0;
};

// The element's own length, area and volume parameters win over what its
// geometry gives: they are what Revit computed and shows.
ElementQuantities quantities_of(const Model& model, const Element& element) {
  // A parameter not stored as a Double is passed over, and if an id occurs twice the last value
  // wins, whereas first_param takes the first.
  std::optional<double> length, area, volume;
  for (const auto& [id, value] : element.params) {
    const auto* number = std::get_if<ParamValue::Double>(&value.value);
    if (!number) continue;
    if (id == kLengthParam) length = number->value;
    if (id == kAreaParam) area = number->value;
    if (id == kVolumeParam) volume = number->value;
  }
  const Quantities geometric = element_quantities(model, element);
  // An own value is used whenever it is present, even if it is zero, negative or NaN; geometry
  // fills in for an absent one. An own length of 10 feet gives 3.048 m, while one of -5 gives 0
  // whatever the geometry says.
  auto metric = [](std::optional<double> own, std::optional<double> geometric, double factor) {
    const double value = own ? *own : geometric.value_or(0.0);
    // A NaN from a damaged record counts as nothing rather than poisoning the totals.
    return std::isfinite(value) && value > 0 ? value * factor : 0.0;
  };
  return {metric(length, geometric.length, kMetresPerFoot),
          metric(area, geometric.area, kSquareMetresPerSquareFoot),
          metric(volume, geometric.volume, kCubicMetresPerCubicFoot)};
}

// The pointer leads into the element's own parameter list and holds as long as that list is
// unchanged. It is null when the parameter is absent.
const ParamValue* first_param(const Element& element, std::int64_t param) {
  for (const auto& [id, value] : element.params)
    if (id == param) return &value;
  return nullptr;
}

// The element's parameter comes first, stored as an id or a plain integer. With any other kind of
// value, or none, the catalogue is asked, and -1 stands for no phase found.
std::int64_t created_phase_of(const Model& model, const Element& element) {
  if (const ParamValue* value = first_param(element, kPhaseCreatedParam)) {
    if (const auto* id = std::get_if<ParamValue::Id>(&value->value)) return id->value;
    if (const auto* n = std::get_if<ParamValue::Int>(&value->value)) return n->value;
  }
  if (const quelmar::ElementInfo* info = catalogue_info(model, element.id);
      info && info->created_phase)
    return *info->created_phase;
  return -1;
}

// Worked out once per table from the project's units. Areas use length_decimals too; volumes alone
// have a count of their own.
struct Formats {
  int length_decimals = 2;
  int volume_decimals = 2;
  double area_factor = 1;
  double volume_factor = 1;
};

std::string cell_text(const Model& model, const Element& element, const ScheduleField& field,
                      const ElementQuantities& q, const Formats& f) {
  switch (field.kind) {
    case ScheduleFieldKind::Family:
      // A type whose family is unknown falls through to the same fallback as an element without a
      // type. The prefix test also takes in longer class names such as IFCWALLSTANDARDCASE.
      if (element.type_id)
        if (auto family = model.type_name_of(*element.type_id)) return *family;
      return std::string(element.ifc.starts_with("IFCWALL") ? tr("Базовая стена")
                                                            : tr("Системное семейство"));
    case ScheduleFieldKind::Type:
      if (element.type_id)
        if (auto type = model.name_of(*element.type_id)) return *type;
      return element.name.empty() ? std::string("\u2014") : element.name.str();
    case ScheduleFieldKind::Level: {
      const Level* level = model.level_of_element(element);
      return level ? level->name : std::string("\u2014");
    }
    case ScheduleFieldKind::Mark:
    case ScheduleFieldKind::Comments: {
      const ParamValue* value =
          first_param(element, field.kind == ScheduleFieldKind::Mark ? kMarkParam : kCommentsParam);
      // A missing mark or comment leaves the cell empty, while a missing level or type name shows
      // a dash.
      return value ? schedule_raw_value_text(*value) : std::string();
    }
    case ScheduleFieldKind::LengthM: return schedule_quantity_text(q.length_m, f.length_decimals);
    case ScheduleFieldKind::AreaM2:
      // The factor is applied before the text is made, so the cut-off at 0.0001 applies to the
      // converted number: 0.00005 m² gives an empty cell, but in cm² it is 0.5 and reads 0.50 with
      // two decimals.
      return schedule_quantity_text(q.area_m2 * f.area_factor, f.length_decimals);
    case ScheduleFieldKind::VolumeM3:
      return schedule_quantity_text(q.volume_m3 * f.volume_factor, f.volume_decimals);
    case ScheduleFieldKind::PhaseCreated:
      return phase_name(model, created_phase_of(model, element));
    case ScheduleFieldKind::ElementId: return std::to_string(element.id);
    case ScheduleFieldKind::Param: {
      const ParamValue* value = first_param(element, field.param_id);
      if (!value) return {};
      return format_param_value(field.param_id, *value,
                                param_info(model, field.param_id).value_kind, model);
    }
  }
  return {};
}

// The filter must arrive trimmed and lower-cased, as just the cells are lowered here. It has to
// lie within a single cell; a text that runs over two columns does not match.
bool contains_filter(const std::vector<std::string>& cells, const std::string& filter) {
  if (filter.empty()) return true;
  return std::ranges::any_of(cells, [&](const std::string& cell) {
    return to_lower_unicode(cell).find(filter) != std::string::npos;
  });
}

std::optional<double> as_number(std::string_view text) {
  // from_chars takes neither a leading '+' nor white space, as the column
  // texts never have them; it does take exponents, "inf" and "nan".
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12.50" is a number, but "12.50 м" stops at the space and is
  // treated as text.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::strong_ordering total_order(double a, double b) {
  // The IEEE total order, so that NaN texts sort too instead of breaking the sort.
  auto key = [](double x) {
    // As integers, the bits of negative doubles rise with their magnitude, which would put -1
    // before -2. Flipping all bits but the sign reverses that half; the positive half is already
    // in order.
    std::int64_t bits = std::bit_cast<std::int64_t>(x);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
  };
  return key(a) <=> key(b);
}

// A stable merge sort that stays within its range whatever the order says:
// numbers compare numerically and other texts naturally, so three cells such
// as 10.5, 9 and "abc" need not order consistently, and the library's sort
// may then step outside the range.
template <typename T, typename Less>
void merge_sort_stable(std::vector<T>& items, const Less& less) {
  if (items.size() < 2) return;
  std::vector<T> buffer(items.size());
  // Sorted runs double in length on each pass: five items take passes of width 1, 2 and 4.
  for (std::size_t width = 1; width < items.size(); width *= 2) {
    for (std::size_t lo = 0; lo < items.size(); lo += 2 * width) {
      // Both bounds are clipped to the size. With five items and width 1, the last step has lo 4
      // and mid and hi 5, so the lone item is merged with an empty run and still reaches the
      // buffer.
      const std::size_t mid = std::min(lo + width, items.size());
      const std::size_t hi = std::min(lo + 2 * width, items.size());
      // On a tie std::merge takes from the left run first, which is what makes the sort stable.
      std::merge(std::make_move_iterator(items.begin() + lo),
                 std::make_move_iterator(items.begin() + mid),
                 std::make_move_iterator(items.begin() + mid),
                 std::make_move_iterator(items.begin() + hi), buffer.begin() + lo, less);
    }
    // The swap puts the merged items back in place. The buffer now holds moved-from items, each of
    // which the next pass overwrites.
    items.swap(buffer);
  }
}

}  // namespace

int schedule_length_decimals(const ScheduleUnits& units) {
  return std::min<int>(units.decimals, 4);
}

int schedule_volume_decimals(const ScheduleUnits& units) {
  // Litres are settled before the rule for zero decimals, so with 0 they show none, while the
  // other units show one: 1.25 m³ reads 1.2.
  if (units.volume_unit == "л") return std::min<int>(units.decimals, 2);
  return units.decimals == 0 ? 1 : std::min<int>(units.decimals, 4);
}

double schedule_area_factor(const ScheduleUnits& units) {
  if (units.area_unit == "см²") return 10000;
  if (units.area_unit == "мм²") return 1000000;
  if (units.area_unit == "фт²") return 10.7639104167;
  // Any other unit text leaves the value in square metres.
  return 1;
}

double schedule_volume_factor(const ScheduleUnits& units) {
  if (units.volume_unit == "л") return 1000;
  if (units.volume_unit == "фт³") return 35.3146667215;
  return 1;
}

std::string schedule_quantity_text(double value, int decimals) {
  // The negated comparison catches NaN as well as small and negative values; infinity needs the
  // second test. A value just above the limit still gets a text, so 0.0002 with two decimals reads
  // 0.00.
  if (!(value > 0.0001) || !std::isfinite(value)) return {};
  return fmt::format("{:.{}f}", value, decimals);
}

bool is_quantity_field(ScheduleFieldKind kind) {
  return kind == ScheduleFieldKind::LengthM || kind == ScheduleFieldKind::AreaM2 ||
         kind == ScheduleFieldKind::VolumeM3;
}

ScheduleUnits schedule_units_of(const ProProjectUnits& units) {
  return {units.area_unit, units.volume_unit, units.decimals};
}

std::strong_ordering natural_text_cmp(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  // Everything before i and j is identical in both texts, as any difference returns at once. The
  // result is therefore equal for identical texts alone, which the removal of duplicate marks
  // relies on.
  while (i < a.size() && j < b.size()) {
    if (!digit(a[i]) || !digit(b[j])) {
      // The bytes are compared unsigned, so UTF-8 letters sort after ASCII even where char is
      // signed.
      const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
      if (x != y) return x <=> y;
      ++i, ++j;
      continue;
    }
    std::size_t ie = i, je = j;
    while (ie < a.size() && digit(a[ie])) ++ie;
    while (je < b.size() && digit(b[je])) ++je;
    // Leading zeros are stepped over, so 007 leaves "7" and 000 leaves nothing, the shortest
    // number there is.
    std::size_t is = i, js = j;
    while (is < ie && a[is] == '0') ++is;
    while (js < je && b[js] == '0') ++js;
    const std::string_view da = a.substr(is, ie - is), db = b.substr(js, je - js);
    // Without leading zeros the longer run is the larger number, and equal lengths compare digit
    // by digit. No run is converted to an integer, so long ones cannot overflow.
    if (da.size() != db.size()) return da.size() <=> db.size();
    if (const int c = da.compare(db); c != 0) return c <=> 0;
    // Equal numbers: more leading zeros sorts after.
    if ((is - i) != (js - j)) return (is - i) <=> (js - j);
    i = ie, j = je;
  }
  // One text has run out here, and the one with bytes left sorts after: for "ab" and "abc" this
  // compares 0 with 1.
  return (a.size() - i) <=> (b.size() - j);
}

std::vector<std::string> distinct_category_names(const Model& model) {
  std::vector<std::string> names;
  for (const auto& [id, element] : model.elements)
    names.emplace_back(category_label_for_ifc_class(element.ifc));
  std::ranges::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

ScheduleTable build_schedule(const Model& model, std::string_view category,
                             const ScheduleConfig& config, const ScheduleUnits& units) {
  ScheduleTable table;
  table.category = std::string(category);
  table.columns = config.fields.empty() ? default_schedule_config().fields : config.fields;
  table.units = units;
  const Formats formats{schedule_length_decimals(units), schedule_volume_decimals(units),
                        schedule_area_factor(units), schedule_volume_factor(units)};
  const std::string filter = to_lower_unicode(trim_unicode_whitespace(config.filter_text));
  const std::vector<ScheduleField>& columns = table.columns;

  if (config.itemize_every_instance) {
    for (const auto& [id, element] : model.elements) {
      if (category_label_for_ifc_class(element.ifc) != category) continue;
      const ElementQuantities q = quantities_of(model, element);
      ScheduleRow row;
      row.cells.reserve(columns.size());
      for (const ScheduleField& field : columns)
        row.cells.push_back(cell_text(model, element, field, q, formats));
      // Rows dropped here are missing from the totals too, since those are summed from the rows.
      if (!contains_filter(row.cells, filter)) continue;
      row.ids = {id};
      row.count = 1;
      row.length_m = q.length_m;
      row.area_m2 = q.area_m2;
      row.volume_m3 = q.volume_m3;
      table.rows.push_back(std::move(row));
    }
  } else {
    // Equal text cells make one row; the quantity and id columns are left
    // out of the key, as they are what the group sums or counts.
    std::map<std::vector<std::string>, ScheduleRow> groups;
    for (const auto& [id, element] : model.elements) {
      if (category_label_for_ifc_class(element.ifc) != category) continue;
      const ElementQuantities q = quantities_of(model, element);
      std::vector<std::string> key;
      key.reserve(columns.size());
      for (const ScheduleField& field : columns) {
        const bool summed =
            is_quantity_field(field.kind) || field.kind == ScheduleFieldKind::ElementId;
        // The blank keeps the key as long as the column list, so that a cell can be filled in
        // later at its own index.
        key.push_back(summed ? std::string() : cell_text(model, element, field, q, formats));
      }
      // Quantities and ids are still blank in the key, so a filter such as 7.50 can match a length
      // in the itemized table but not in the grouped one.
      if (!contains_filter(key, filter)) continue;
      // The first element of a group creates a row with zero sums, to which this and later
      // elements add.
      ScheduleRow& group = groups[key];
      group.ids.push_back(id);
      group.length_m += q.length_m;
      group.area_m2 += q.area_m2;
      group.volume_m3 += q.volume_m3;
    }
    for (auto& [key, group] : groups) {
      // The count has to be set before the cells, as the id column depends on it.
      group.count = group.ids.size();
      group.cells = key;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        switch (columns[c].kind) {
          case ScheduleFieldKind::LengthM:
            // The text comes from the sum, not from rounded parts: two lengths of 0.004 m give
            // 0.01 with two decimals, though each alone reads 0.00.
            group.cells[c] = schedule_quantity_text(group.length_m, formats.length_decimals);
            break;
          case ScheduleFieldKind::AreaM2:
            group.cells[c] = schedule_quantity_text(group.area_m2 * formats.area_factor,
                                                    formats.length_decimals);
            break;
          case ScheduleFieldKind::VolumeM3:
            group.cells[c] = schedule_quantity_text(group.volume_m3 * formats.volume_factor,
                                                    formats.volume_decimals);
            break;
          case ScheduleFieldKind::ElementId:
            // A single element shows its id, a larger group its size, such as "(2 шт.)".
            group.cells[c] = group.count == 1 ? std::to_string(group.ids.front())
                                              : tr_format("({0} шт.)", group.count);
            break;
          default: break;
        }
      }
      table.rows.push_back(std::move(group));
    }
  }

  // Any index past the last column is cut down to columns.size(), which stands for the count.
  const std::size_t sort_col = std::min<std::uint64_t>(config.sort_col, columns.size());
  auto order = [&](const ScheduleRow& a, const ScheduleRow& b) -> std::strong_ordering {
    if (sort_col == columns.size()) return a.count <=> b.count;
    const std::string_view x = sort_col < a.cells.size() ? a.cells[sort_col] : std::string_view();
    const std::string_view y = sort_col < b.cells.size() ? b.cells[sort_col] : std::string_view();
    const std::optional<double> nx = as_number(x), ny = as_number(y);
    // The numeric comparison needs both cells to be numbers. Natural order would put 2.5 before
    // 2.25, since it reads 5 and 25 after the point. An empty quantity cell is no number and sorts
    // before any other text.
    if (nx && ny) return total_order(*nx, *ny);
    return natural_text_cmp(x, y);
  };
  merge_sort_stable(table.rows, [&](const ScheduleRow& a, const ScheduleRow& b) {
    // Swapping the arguments reverses the order but leaves ties as they were; reversing the sorted
    // list would turn the ties round as well.
    return config.sort_desc ? order(b, a) < 0 : order(a, b) < 0;
  });

  for (const ScheduleRow& row : table.rows) {
    table.total_count += row.count;
    table.total_length_m += row.length_m;
    table.total_area_m2 += row.area_m2;
    table.total_volume_m3 += row.volume_m3;
  }
  return table;
}

std::string schedule_raw_value_text(const ParamValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        // A text is passed on even when empty, so a caller that wants no blanks has to test for
        // them, as the collecting of marks does.
        if constexpr (std::is_same_v<V, ParamValue::Text>) return v.value;
        if constexpr (std::is_same_v<V, ParamValue::Int>) return std::to_string(v.value);
        if constexpr (std::is_same_v<V, ParamValue::Id>) return "#" + std::to_string(v.value);
        if constexpr (std::is_same_v<V, ParamValue::Double>) return fmt::format("{:.4f}", v.value);
      },
      value.value);
}

}  // namespace dorvek
