#include "src/plan_view/drawn_plan_views.hpp"

#include <algorithm>
#include <limits>

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string add_drawn_plan_view(std::vector<CompassElevation>& views, const View3dState& state,
                                const SceneModel& model, const SectionLine& line) {
  std::uint32_t number = 1;
  std::uint32_t same_sort = 0;
  for (const CompassElevation& e : views) {
    if (e.number < std::numeric_limits<std::uint32_t>::max())
      number = std::max(number, e.number + 1);
    // The compass views are named after their side, not counted.
    if (e.name_key.empty() && e.elevation.line.is_section == line.is_section) ++same_sort;
  }
  CompassElevation e;
  e.number = number;
  e.name = tr_format(line.is_section ? "Разрез {0}" : "Фасад {0}", same_sort + 1);
  e.elevation.line = line;
  look_along_section(state, e.elevation.view, model, line,
                     line.is_section ? kSectionDepthFt : std::numeric_limits<double>::infinity());
  std::string message =
      line.is_section
          ? tr_format(
                "Создан «{0}»: двойной щелчок по линии разреза или по виду в диспетчере "
                "открывает его. Виды пока живут в сеансе и в .rvt не записываются.",
                e.name)
          : tr_format("Создан «{0}»: двойной щелчок по марке открывает его.", e.name);
  views.push_back(std::move(e));
  return message;
}

}  // namespace dorvek
