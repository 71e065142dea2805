/*
 * Turns a category id into display text: a linear search of a small fixed table yields a Russian
 * caption, which tr then renders in the interface language current at the call. An id outside the
 * table takes one shared caption by the same route.
 */
#include "src/model/category_caption.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

// The size is written out and must follow the rows: with fewer rows than 26 the rest would hold id
// 0 and an empty caption, which id 0 would then match.
constexpr std::array<std::pair<std::int64_t, std::string_view>, 26> kCaptions{{
    {-2000011, "Стены"},
    {-2000023, "Двери"},
    {-2000014, "Окна"},
    {-2000032, "Перекрытия"},
    {-2000035, "Крыши"},
    {-2000038, "Потолки"},
    {-2000100, "Колонны"},
    {-2001330, "Несущие колонны"},
    {-2001320, "Балки (Несущий каркас)"},
    {-2001300, "Фундаменты"},
    {-2000120, "Лестницы"},
    {-2000126, "Ограждения"},
    {-2000160, "Помещения"},
    {-2000080, "Мебель"},
    {-2000151, "Обобщенные модели"},
    {-2001120, "Осветительные приборы"},
    {-2008000, "Воздуховоды"},
    {-2008044, "Трубы"},
    {-2008013, "Воздухораспределители"},
    {-2001160, "Сантехнические приборы"},
    {-2001360, "Озеленение"},
    {-2001340, "Топография"},
    // Not categories of building elements, yet parameters are bound to them.
    {-2003101, "Сведения о проекте"},
    {-2003100, "Листы"},
    {-2000700, "Виды"},
    {-2000010, "Витражи"},
}};

}  // namespace

std::string category_caption(std::int64_t category_id) {
  for (const auto& [id, caption] : kCaptions)
    if (id == category_id) return std::string(tr(caption));
  return std::string(tr("Прочие категории"));
}

}  // namespace dorvek
