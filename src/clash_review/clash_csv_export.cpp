#include "src/clash_review/clash_csv_export.hpp"

#include <array>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "src/clash_review/clash_element_context.hpp"
#include "src/clash_review/clash_review_edits.hpp"
#include "src/clash_review/fixed_number_text.hpp"
#include "src/export/csv_text/csv_field.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr std::string_view kHeader =
    "Тест;Группа;Конфликт;Тип;Статус;Сделано;Кто отметил;Глубина/Зазор (мм);"
    "Зона dX×dY×dZ (мм);Объём (дм³);Уровень и оси;X (м);Y (м);Z (м);ID 1;Категория 1;Тип 1;"
    "ID 2;Категория 2;Тип 2;Комментарии";

// The translated labels, looked up once per export rather than per line.
struct Labels {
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

void append_element(std::string& out, const Model& model, std::int64_t id, const Labels& labels) {
  append_integer(out, id);
  out += ';';
  if (const Element* element = model.element(id)) {
    append_csv_field(out, category_label_for_ifc_class(element->ifc));
    out += ';';
    append_csv_field(out, element->name);
  } else {
    append_csv_field(out, labels.element);
    out += ';';
  }
}

}  // namespace

std::vector<ClashCsvRow> clash_export_rows(const Model& model, std::span<const ClashListRow> rows) {
  std::vector<ClashCsvRow> out;
  out.reserve(rows.size());
  for (const ClashListRow& row : rows) {
    out.push_back({row.name, row.group.empty() ? clash_pair_category_key(model, row) : row.group,
                   row.hit, clash_grid_location_label(model, row.hit.fields.point)});
  }
  return out;
}

std::string export_clash_csv(std::string_view test_name, const Model& model,
                             std::span<const ClashCsvRow> rows, const ClashReviewMap& reviews) {
  const Labels labels;
  std::string out = "\xEF\xBB\xBF";
  out.reserve(512 + rows.size() * 320);
  out += kHeader;
  out += "\r\n";
  const std::string test = csv_field(test_name);
  for (const ClashCsvRow& row : rows) {
    const quelmar::ClashFields& f = row.hit.fields;
    const ClashKind kind = review_kind(f.kind);
    const ClashReviewRecord* record = find_clash_review(reviews, clash_key_of(row.hit));
    out += test;
    out += ';';
    append_csv_field(out, row.group);
    out += ';';
    append_csv_field(out, row.name);
    out += ';';
    out += labels.kinds[static_cast<std::size_t>(kind)];
    out += ';';
    out += labels.statuses[static_cast<std::size_t>(record ? record->status : ClashStatus::New)];
    out += ';';
    out += record && record->done ? labels.yes : labels.no;
    out += ';';
    if (record) append_csv_field(out, record->done_by);
    const double depth_or_gap = kind == ClashKind::Clearance ? f.distance : f.depth;
    double zone[3];
    for (int i = 0; i < 3; ++i) {
      zone[i] = std::round(std::max(f.zone_max[i] - f.zone_min[i], 0.0) * 304.8);
    }
    out += ';';
    append_fixed(out, depth_or_gap * 304.8, 1);
    out += ';';
    append_fixed(out, zone[0], 0);
    out += 'x';
    append_fixed(out, zone[1], 0);
    out += 'x';
    append_fixed(out, zone[2], 0);
    out += ';';
    append_fixed(out, zone[0] * zone[1] * zone[2] / 1'000'000.0, 2);
    out += ';';
    append_csv_field(out, row.location);
    for (int i = 0; i < 3; ++i) {
      out += ';';
      append_fixed(out, f.point[i] * 0.3048, 3);
    }
    out += ';';
    append_element(out, model, row.hit.a, labels);
    out += ';';
    append_element(out, model, row.hit.b, labels);
    out += ';';
    if (record && !record->comments.empty()) {
      std::string comments;
      for (const ClashComment& comment : record->comments) {
        if (!comments.empty()) comments += " | ";
        comments += comment.author;
        comments += ": ";
        comments += comment.text;
      }
      append_csv_field(out, comments);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace dorvek
