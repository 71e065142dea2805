/*
 * Works out what a plan tag says, which frame it gets and how far it has to follow its element,
 * and adds the missing tags of a level. The text comes from a chain of fallbacks that starts with
 * the element's mark. A tag remembers where its target's box centre was when it was put, and the
 * shift is the present centre less that one, so both must come from the same centre calculation.
 */
#include "src/plan_view/element_category_label.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "src/i18n/tr.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/param_text/param_value_text.hpp"
#include "src/plan_view/plan_geometry.hpp"

namespace dorvek {
namespace {

// The codes are translated under a context of their own: "ОК" and "В" are
// also the OK button and the compass letter for east.
constexpr std::string_view kTagContext = "метка плана";

// Looked up by the Russian category label; only the code found is translated. Two labels may share
// a code, as beams and structural framing do.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kShortCodes{{
    {"Окна", "ОК"},
    {"Двери", "Д"},
    {"Стены", "СТ"},
    {"Балки", "Б"},
    {"Несущий каркас", "Б"},
    {"Крыши", "КР"},
    {"Трубы", "Т"},
    {"Колонны", "К"},
    {"Потолки", "ПТ"},
    {"Лестницы", "Л"},
    {"Помещения", "Пом"},
    {"Перекрытия", "П"},
    {"Фундаменты", "Ф"},
    {"Воздуховоды", "В"},
    {"Осветительные приборы", "СВ"},
    {"Воздухораспределители", "ВР"},
    {"Сантехнические приборы", "СП"},
}};

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // Once a first non-blank character is known, a last one exists too, so the length is at least 1.
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// The first non-blank "Марка" of the element, trimmed.
std::optional<std::string> mark_of(const Model& model, const Element& element) {
  // Captions are compared in the interface language, so the word is translated before the search.
  const std::string mark_caption(tr("Марка"));
  for (const auto& [param, value] : element.params) {
    const ParamInfo info = param_info(model, param);
    if (info.caption != mark_caption) continue;
    const std::string text = format_value_by_kind(value, info.value_kind, model);
    const std::string_view trimmed = trim(text);
    // A blank mark does not end the search: a later parameter with the same caption may still hold
    // one.
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace

std::string category_short_code(std::string_view category_label) {
  for (const auto& [label, code] : kShortCodes)
    if (label == category_label) return std::string(tr_in(kTagContext, code));
  return std::string(tr_in(kTagContext, "ЭЛ"));
}

TagFrame tag_frame_for_category(std::string_view label) {
  if (label == "Помещения" || label == "Колонны") return TagFrame::Circle;
  if (label == "Двери" || label == "Окна") return TagFrame::Hexagon;
  return TagFrame::Box;
}

// The order is mark, then code and number for created elements, then type name, own name and
// category label. A created element never gets past its code, so its type name is not shown.
std::string element_category_label(const Model& model, std::int64_t id) {
  const auto it = model.elements.find(id);
  if (it == model.elements.end()) return "#" + std::to_string(id);
  const Element& element = it->second;
  const std::string_view category = category_label_for_ifc_class(element.ifc);
  const bool created = id <= kCreatedTagIdBase;
  if (std::optional<std::string> mark = mark_of(model, element)) {
    // A created element's generated "#1000000001"-like mark is no mark.
    if (!created || mark->find("#100000000") == std::string::npos) return *mark;
  }
  if (created) {
    // Computed without overflow: the id may be the smallest 64-bit value.
    const std::uint64_t n =
        static_cast<std::uint64_t>(kCreatedTagIdBase) - static_cast<std::uint64_t>(id);
    // An id 5 below the base reads "code-5"; the base itself gives 0, which is shown as 1.
    return category_short_code(category) + "-" + std::to_string(n < 1 ? 1 : n);
  }
  if (element.type_id)
    if (std::optional<std::string> type = model.name_of(*element.type_id)) return *type;
  if (!element.name.empty()) return element.name;
  return std::string(category);
}

// Boxes are in feet and annotations in millimetres: a box from 0 to 10 ft has its middle at 5 *
// 304.8 = 1524 mm.
AnnotationPoint live_tag_target_at(const Element& element) {
  return {(element.lo[0] + element.hi[0]) / 2 * 304.8, (element.lo[1] + element.hi[1]) / 2 * 304.8};
}

AnnotationPoint live_tag_shift(const Model& model, const LiveTag& tag) {
  const Element* target = tag.target_at ? model.element(tag.target_id) : nullptr;
  if (!target) return {0, 0};
  const AnnotationPoint now = live_tag_target_at(*target);
  // A target put at 1000 mm and now at 1500 mm shifts its tag by 500 mm; the stored tag itself is
  // not changed.
  const AnnotationPoint shift{now[0] - (*tag.target_at)[0], now[1] - (*tag.target_at)[1]};
  // A box that is no number leaves the tag where it was put.
  if (!std::isfinite(shift[0]) || !std::isfinite(shift[1])) return {0, 0};
  return shift;
}

std::uint64_t tag_all_on_level(Model& model, std::uint64_t level_index,
                               std::optional<std::string_view> category_label) {
  std::optional<std::int64_t> level_id;
  // An index past the last level leaves the id empty, and then no element is dropped for its
  // level.
  if (level_index < model.levels.size()) level_id = model.levels[level_index].id;
  std::uint64_t added = 0;
  for (const auto& [id, element] : model.elements) {
    if (level_id && element.level && *element.level != *level_id) continue;
    if (!category_is_labelled(category_label, element)) continue;
    bool tagged = false;
    for (const LiveTag& tag : model.gost.live_tags)
      if (tag.level == level_index && tag.target_id == id) tagged = true;
    if (tagged) continue;
    const AnnotationPoint anchor = live_tag_target_at(element);
    // The centre is stored twice, as the point the leader starts from and as the position later
    // shifts are measured against. Without the second the tag would not follow its element.
    model.gost.live_tags.push_back(
        LiveTag{level_index,
                id,
                anchor,
                {anchor[0] + 450.0, anchor[1] + 350.0},
                tag_frame_for_category(category_label_for_ifc_class(element.ifc)),
                anchor});
    ++added;
  }
  return added;
}

}  // namespace dorvek
