/*
 * Maps a parameter id to a fixed table of value and label pairs and returns a view over it. The
 * tables last for the whole run, so callers may keep the span without copying it.
 */
#include "src/model/edits/enum_param_values.hpp"

#include <array>

namespace dorvek {
namespace {

// The value 1 stands at index 0 here, so a position in the list is not the stored value: match on
// `value`.
constexpr std::array<EnumOption, 3> kCrossSection{
    {{1, "Вертикальное"}, {0, "Наклонное"}, {2, "С переменным сечением"}}};
constexpr std::array<EnumOption, 3> kIfcExport{{{0, "По типу"}, {1, "Да"}, {2, "Нет"}}};
// The stated size must equal the number of rows. A larger one still compiles and adds options of
// value 0 with an empty label.
constexpr std::array<EnumOption, 6> kKeyRef{{{0, "Осевая линия стены"},
                                             {1, "Осевая линия сердцевины"},
                                             {2, "Чистовая поверхность: Наружная"},
                                             {3, "Чистовая поверхность: Внутренняя"},
                                             {4, "Поверхность сердцевины: Наружная"},
                                             {5, "Поверхность сердцевины: Внутренняя"}}};
constexpr std::array<EnumOption, 4> kStructuralUsage{{{0, "Ненесущая"},
                                                      {1, "Несущая"},
                                                      {2, "Диафрагма жесткости"},
                                                      {3, "Несущая и диафрагма жесткости"}}};
constexpr std::array<EnumOption, 6> kFunction{{{0, "Внутренние"},
                                               {1, "Наружные"},
                                               {2, "Фундамент"},
                                               {3, "Подпорная"},
                                               {4, "Перекрытие / Софит"},
                                               {5, "Шахта"}}};

}  // namespace

std::span<const EnumOption> enum_param_options(std::int64_t param) {
  switch (param) {
    case kWallCrossSectionParam: return kCrossSection;
    // Both ids share one table, so an edit to it changes the choices for elements and types alike.
    case kIfcExportElementParam:
    case kIfcExportElementTypeParam: return kIfcExport;
    case kWallKeyRefParam: return kKeyRef;
    case kWallStructuralUsageParam: return kStructuralUsage;
    case kFunctionParam: return kFunction;
    default: return {};
  }
}

}  // namespace dorvek
