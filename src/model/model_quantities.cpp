#include "src/model/model_quantities.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/arc_geometry.hpp"
#include "src/model/edits/arc_wall_store.hpp"

namespace dorvek {
namespace {

__extension__ typedef unsigned __int128 U128;

}  // namespace

std::vector<std::pair<ElementId, std::string>> model_phases(const Model& model) {
  if (model.catalog.geometry && !model.catalog.geometry->phases.empty())
    return model.catalog.geometry->phases;
  return {{1, std::string(tr("Существующие"))}, {2, std::string(tr("Новое строительство"))}};
}

std::string phase_name(const Model& model, ElementId phase) {
  if (phase <= 0) return std::string(tr("Нет"));
  if (auto name = model.name_of(phase)) return *name;
  for (auto& [id, name] : model_phases(model))
    if (id == phase) return name;
  return tr_format("Стадия #{0}", phase);
}

std::int64_t element_category_id(const Model& model, const Element& e) {
  if (model.catalog.geometry) {
    const auto& categories = model.catalog.geometry->element_categories;
    if (const auto it = categories.find(e.id); it != categories.end()) return it->second;
  }
  const std::string_view label = category_label_for_ifc_class(e.ifc);
  struct Row {
    std::string_view label;
    std::int64_t category;
  };
  static constexpr Row rows[] = {
      {"Стены", -2000011},      {"Витражи", -2000011},    {"Двери", -2000023},
      {"Окна", -2000014},       {"Перекрытия", -2000032}, {"Крыши", -2000035},
      {"Потолки", -2000038},    {"Колонны", -2000100},    {"Балки", -2001320},
      {"Лестницы", -2000120},   {"Ограждения", -2000126}, {"Помещения", -2000160},
      {"Мебель", -2000080},     {"Фундаменты", -2001300}, {"Осветительные приборы", -2001120},
      {"Озеленение", -2001360}, {"Топография", -2001340},
  };
  for (const Row& row : rows)
    if (row.label == label) return row.category;
  return -2000151;  // OST_GenericModel
}

Quantities element_quantities(const Model& model, const Element& e) {
  if (const auto arc_wall = arc_wall_arc(model, e.id)) {
    const ArcWall& arc = *arc_wall;
    // The points are start, a point on the arc, end.
    if (const auto circle =
            arc_from_three_points(arc.points_mm[0], arc.points_mm[2], arc.points_mm[1])) {
      const double sweep = std::abs(circle->sweep_to_through + circle->sweep_to_end);
      const double length = circle->radius * sweep / 304.8;
      const double area = arc.height_mm * length / 304.8;
      return {length, area, arc.width_mm * area / 304.8};
    }
  }
  if (e.wall_line) {
    const WallLine& w = *e.wall_line;
    const double length = std::hypot(w.end[0] - w.start[0], w.end[1] - w.start[1]);
    const double area = std::max(w.height, 0.0) * length;
    return {length, area, std::max(w.thickness, 0.0) * area};
  }
  const double dx = std::max(e.hi[0] - e.lo[0], 0.0);
  const double dy = std::max(e.hi[1] - e.lo[1], 0.0);
  const double dz = std::max(e.hi[2] - e.lo[2], 0.0);
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) return {};
  const std::string_view label = category_label_for_ifc_class(e.ifc);
  if (label == "Стены" || label == "Витражи") {
    const double along = std::max(dx, dy);
    return {along, dz * along, std::min(dx, dy) * dz * along};
  }
  if (label == "Перекрытия" || label == "Крыши" || label == "Потолки" || label == "Помещения")
    return {2 * (dx + dy), dx * dy, dx * dy * dz};
  if (label == "Балки" || label == "Колонны")
    return {std::max({dx, dy, dz}), std::nullopt, dx * dy * dz};
  return {std::max(dx, dy), dx * dy, dx * dy * dz};
}

std::string ifc_global_id_text(std::uint64_t low, std::uint64_t high) {
  static constexpr std::string_view kAlphabet =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  const U128 value = (static_cast<U128>(high) << 64) | low;
  std::string text(22, '0');
  text[0] = kAlphabet[static_cast<std::size_t>(value >> 126)];
  for (int k = 1; k <= 21; ++k)
    text[static_cast<std::size_t>(k)] =
        kAlphabet[static_cast<std::size_t>((value >> (126 - 6 * k)) & 63)];
  return text;
}

std::string element_global_id(const Model& model, ElementId id) {
  if (const Element* e = model.element(id)) {
    for (const auto& [param, value] : e->params) {
      if (param != kIfcGuidParam) continue;
      if (const auto* text = std::get_if<ParamValue::Text>(&value.value);
          text != nullptr && !trim_unicode_whitespace(text->value).empty())
        return text->value;
    }
  }
  // FNV-1a, 128 bits.
  U128 hash = (static_cast<U128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
  const U128 prime = (static_cast<U128>(0x0000000001000000ULL) << 64) | 0x000000000000013BULL;
  auto feed = [&](std::uint8_t byte) {
    hash ^= byte;
    hash *= prime;
  };
  for (const char c : model.original_name) feed(static_cast<std::uint8_t>(c));
  const auto unsigned_id = static_cast<std::uint64_t>(id);
  for (int i = 0; i < 8; ++i) feed(static_cast<std::uint8_t>(unsigned_id >> (8 * i)));
  return ifc_global_id_text(static_cast<std::uint64_t>(hash),
                            static_cast<std::uint64_t>(hash >> 64));
}

}  // namespace dorvek
