#include "src/clash_review/clash_csv_export.hpp"

#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "src/clash_review/clash_element_context.hpp"
#include "src/clash_review/clash_review_edits.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

constexpr std::string_view kHeader =
    "Тест;Группа;Конфликт;Тип;Статус;Сделано;Кто отметил;Глубина/Зазор (мм);"
    "Зона dX×dY×dZ (мм);Объём (дм³);Уровень и оси;X (м);Y (м);Z (м);ID 1;Категория 1;Тип 1;"
    "ID 2;Категория 2;Тип 2;Комментарии";

void append_element(std::string& out, const Model& model, std::int64_t id) {
  fmt::format_to(std::back_inserter(out), "{};", id);
  if (const Element* element = model.element(id)) {
    out += csv_field(category_label_for_ifc_class(element->ifc));
    out += ';';
    out += csv_field(element->name);
  } else {
    out += csv_field(tr("Элемент"));
    out += ';';
  }
}

}  // namespace

std::string csv_field(std::string_view text) {
  if (text.find_first_of(";\"\n\r") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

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
  std::string out = "\xEF\xBB\xBF";
  out.reserve(512 + rows.size() * 256);
  out += kHeader;
  out += "\r\n";
  const std::string test = csv_field(test_name);
  auto sink = std::back_inserter(out);
  for (const ClashCsvRow& row : rows) {
    const quelmar::ClashFields& f = row.hit.fields;
    const ClashKind kind = review_kind(f.kind);
    const ClashReviewRecord* record = find_clash_review(reviews, clash_key_of(row.hit));
    out += test;
    out += ';';
    out += csv_field(row.group);
    out += ';';
    out += csv_field(row.name);
    fmt::format_to(sink, ";{};{};{};", clash_kind_label(kind),
                   clash_status_label(record ? record->status : ClashStatus::New),
                   tr(record && record->done ? "Да" : "Нет"));
    if (record) out += csv_field(record->done_by);
    const double depth_or_gap = kind == ClashKind::Clearance ? f.distance : f.depth;
    double zone[3];
    for (int i = 0; i < 3; ++i)
      zone[i] = std::round(std::max(f.zone_max[i] - f.zone_min[i], 0.0) * 304.8);
    fmt::format_to(sink, ";{:.1f};{:.0f}x{:.0f}x{:.0f};{:.2f};", depth_or_gap * 304.8, zone[0],
                   zone[1], zone[2], zone[0] * zone[1] * zone[2] / 1'000'000.0);
    out += csv_field(row.location);
    fmt::format_to(sink, ";{:.3f};{:.3f};{:.3f};", f.point[0] * 0.3048, f.point[1] * 0.3048,
                   f.point[2] * 0.3048);
    append_element(out, model, row.hit.a);
    out += ';';
    append_element(out, model, row.hit.b);
    out += ';';
    if (record && !record->comments.empty()) {
      std::string comments;
      for (const ClashComment& comment : record->comments) {
        if (!comments.empty()) comments += " | ";
        comments += comment.author;
        comments += ": ";
        comments += comment.text;
      }
      out += csv_field(comments);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace dorvek
