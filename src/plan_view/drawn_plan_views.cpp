/*
 * Appends views the user makes on the plan to the lists of the open session and words the status
 * message for each. A section or elevation gets its number from the highest in the list and its
 * name from a count of its own sort, so the two run separately. A camera takes both name and id
 * from the length of its list.
 */
#include "src/plan_view/drawn_plan_views.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string add_drawn_plan_view(std::vector<CompassElevation>& views, const View3dState& state,
                                const SceneModel& model, const SectionLine& line) {
  std::uint32_t number = 1;
  std::uint32_t same_sort = 0;
  for (const CompassElevation& e : views) {
    // An entry with the largest 32-bit number is passed over, since adding one would wrap to 0.
    // Otherwise views 1 to 4 make the new one 5.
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
  // Worded before the view is moved into the list, because the move may empty its name.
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

std::string add_camera_view(std::vector<View3DDef>& cameras, const std::array<double, 3>& eye,
                            const std::array<double, 3>& target) {
  const std::int64_t number = static_cast<std::int64_t>(cameras.size()) + 1;
  View3DDef view;
  // With two cameras in the list the third gets id -3 and the name number 3.
  view.id = -number;
  view.name = tr_format("Камера {0}", number);
  view.eye = eye;
  view.target = target;
  // From the target towards the eye, as a saved view keeps its direction.
  const double dx = eye[0] - target[0], dy = eye[1] - target[1], dz = eye[2] - target[2];
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // An eye that stands on its target has no direction, so the default stays and nothing is divided
  // by zero.
  if (length > 0) view.dir = {dx / length, dy / length, dz / length};
  view.up = {0, 0, 1};
  std::string message =
      tr_format("Открыт перспективный вид «{0}» (высота глаз +1.65 м).", view.name) + " " +
      std::string(tr("Камеры пока живут в сеансе и в .rvt не записываются."));
  cameras.push_back(std::move(view));
  return message;
}

}  // namespace dorvek
