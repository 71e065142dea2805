/*
 * Builds the clash table in two steps: clash_export_rows settles the group and location texts,
 * then export_clash_csv writes them through one TextCursor into one string. Reviews are looked up
 * per hit while writing, and a missing review still gets a full line. Separators are written
 * outside the conditions, so each line keeps the 21 columns of kHeader, in the same order. Hit
 * lengths are in feet and are converted to millimetres or metres as they are written.
 */
#include "src/clash_review/clash_csv_export.hpp"

#include <array>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "src/clash_review/category_label_memo.hpp"
#include "src/clash_review/clash_element_context.hpp"
#include "src/clash_review/clash_review_edits.hpp"
#include "src/clash_review/element_lookup_cursor.hpp"
#include "src/clash_review/text_cursor.hpp"
#include "src/export/csv_text/csv_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr std::string_view kHeader =
    "Тест;Группа;Конфликт;Тип;Статус;Сделано;Кто отметил;Глубина/Зазор (мм);"
    "Зона dX×dY×dZ (мм);Объём (дм³);Уровень и оси;X (м);Y (м);Z (м);ID 1;Категория 1;Тип 1;"
    "ID 2;Категория 2;Тип 2;Комментарии";

// The translated labels, looked up once per export rather than per line.
struct Labels {
  // Indexed by the numeric value of the enum, so the sizes and the loop bounds below must follow
  // ClashKind and ClashStatus.
  std::array<std::string_view, 4> kinds;
  std::array<std::string_view, 5> statuses;
  std::string_view yes, no, element;
  Labels() {
    for (std::uint8_t k = 0; k < 4; ++k) kinds[k] = clash_kind_label(static_cast<ClashKind>(k));
    for (std::uint8_t k = 0; k < 5; ++k)
      statuses[k] = clash_status_label(static_cast<ClashStatus>(k));
    yes = tr("Да");
    no = tr("Нет");
    element = tr("Элемент");
  }
};

void put_element(TextCursor& out, ElementLookupCursor& elements, std::int64_t id,
                 const Labels& labels, CategoryLabelMemo& categories) {
  out.put_integer(id);
  out.put(';');
  if (const Element* element = elements.find(id)) {
    // csv_label is already quoted where needed, so it goes out with plain put; put_csv_field would
    // quote it a second time.
    out.put(categories.csv_label(element->ifc));
    out.put(';');
    out.put_csv_field(element->name);
  } else {
    // An id the model lacks gets the generic category and an empty type; the separator is still
    // written to keep the later columns in place.
    out.put_csv_field(labels.element);
    out.put(';');
  }
}

}  // namespace

std::vector<ClashCsvRow> clash_export_rows(const Model& model, std::span<const ClashListRow> rows) {
  std::vector<ClashCsvRow> out;
  out.reserve(rows.size());
  for (const ClashListRow& row : rows) {
    // The category pair is worked out only for a row whose own group is empty.
    out.push_back({row.name, row.group.empty() ? clash_pair_category_key(model, row) : row.group,
                   row.hit, clash_grid_location_label(model, row.hit.fields.point)});
  }
  return out;
}

std::string export_clash_csv(std::string_view test_name, const Model& model,
                             std::span<const ClashCsvRow> rows, const ClashReviewMap& reviews) {
  const Labels labels;
  CategoryLabelMemo categories;
  ElementLookupCursor elements_a(model), elements_b(model);
  std::string text;
  text.reserve(512 + rows.size() * 320);
  TextCursor out(text);
  out.put("\xEF\xBB\xBF");
  out.put(kHeader);
  out.put("\r\n");
  const std::string test = csv_field(test_name);
  std::string comments;  // one buffer for the joined comments of every line
  for (const ClashCsvRow& row : rows) {
    const quelmar::ClashFields& f = row.hit.fields;
    const ClashKind kind = review_kind(f.kind);
    // Null when the clash has no review; the line then reads as New, not done, with the done-by
    // and comments fields empty.
    const ClashReviewRecord* record = find_clash_review(reviews, clash_key_of(row.hit));
    out.put(test);
    out.put(';');
    out.put_csv_field(row.group);
    out.put(';');
    out.put_csv_field(row.name);
    out.put(';');
    out.put(labels.kinds[static_cast<std::size_t>(kind)]);
    out.put(';');
    out.put(labels.statuses[static_cast<std::size_t>(record ? record->status : ClashStatus::New)]);
    out.put(';');
    out.put(record && record->done ? labels.yes : labels.no);
    out.put(';');
    if (record) out.put_csv_field(record->done_by);
    // A clearance clash reports its distance, the other kinds their depth, both in the same
    // column.
    const double depth_or_gap = kind == ClashKind::Clearance ? f.distance : f.depth;
    double zone[3];
    for (int i = 0; i < 3; ++i) {
      // An inverted extent counts as 0. Sizes are rounded to whole millimetres here, before the
      // volume is taken, so the volume matches the printed sizes: 0.1, 0.2 and 0.3 ft give
      // 30x61x91 and 166530 mm³, written as 0.17 dm³.
      zone[i] = std::round(std::max(f.zone_max[i] - f.zone_min[i], 0.0) * 304.8);
    }
    out.put(';');
    out.put_fixed(depth_or_gap * 304.8, 1);
    out.put(';');
    out.put_fixed(zone[0], 0);
    out.put('x');
    out.put_fixed(zone[1], 0);
    out.put('x');
    out.put_fixed(zone[2], 0);
    out.put(';');
    out.put_fixed(zone[0] * zone[1] * zone[2] / 1'000'000.0, 2);
    out.put(';');
    out.put_csv_field(row.location);
    for (int i = 0; i < 3; ++i) {
      out.put(';');
      out.put_fixed(f.point[i] * 0.3048, 3);
    }
    out.put(';');
    put_element(out, elements_a, row.hit.a, labels, categories);
    out.put(';');
    put_element(out, elements_b, row.hit.b, labels, categories);
    out.put(';');
    if (record && !record->comments.empty()) {
      // Clearing keeps the buffer from carrying over the previous line's comments. Two comments
      // join as "A: x | B: y" and are quoted as one field.
      comments.clear();
      for (const ClashComment& comment : record->comments) {
        if (!comments.empty()) comments += " | ";
        comments += comment.author;
        comments += ": ";
        comments += comment.text;
      }
      out.put_csv_field(comments);
    }
    out.put("\r\n");
  }
  out.finish();
  return text;
}

}  // namespace dorvek
