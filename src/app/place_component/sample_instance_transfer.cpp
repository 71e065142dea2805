#include "src/app/place_component/sample_instance_transfer.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include "quelmar/base/units.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/journal/sample_instance_placement.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

std::unexpected<std::string> not_placed(const InstanceSample& sample, std::string_view reason) {
  return std::unexpected(
      tr_format("Экземпляр из образца «{0}» не размещён: {1}", sample.name, reason));
}

std::string listed(const UnwritableEdits& edits) {
  std::string out;
  for (const UnwritableEdit& edit : edits) {
    if (!out.empty()) out += "; ";
    out += edit.label + " \u2014 " + edit.reason;
  }
  return out;
}

}  // namespace

std::expected<TransferredInstance, std::string> transfer_sample_instance(
    const Model& model, const InstanceSample& sample, std::size_t level_index,
    std::array<double, 2> point_mm, double turn_radians) {
  if (level_index >= model.levels.size())
    return std::unexpected(std::string(tr("Нет уровня плана.")));
  const auto on_level = sample.by_level.find(model.levels[level_index].id);
  if (on_level == sample.by_level.end())
    return std::unexpected(
        std::string(tr("В выбранном образце нет этого типа на текущем уровне.")));
  const SampleInstance& instance = on_level->second;
  const double dx = point_mm[0] / kMillimetresPerFoot - instance.placement[0];
  const double dy = point_mm[1] / kMillimetresPerFoot - instance.placement[1];
  const double turn = std::remainder(turn_radians, 2 * std::numbers::pi);

  // The instance goes into the project as the next save would write it, so
  // the file holds the session's edits too.
  auto saved = save_native(model);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!saved->unwritable.empty())
    return std::unexpected(
        tr_format("Текущие правки нельзя сохранить полностью: {0}", listed(saved->unwritable)));
  auto project = quelmar::RvtFile::open(saved->bytes);
  if (!project) return not_placed(sample, project.error().display());
  auto source = quelmar::RvtFile::open(sample.bytes);
  if (!source) return not_placed(sample, source.error().display());

  // The type is the one element the window vouches for: both catalogues
  // hold it with the same record (checked when the sample was adopted).
  // Every other element the instance refers to, its level among them, must
  // be the same element in both files, or the writer refuses naming it.
  quelmar::SampleInstancePlacement placement{instance.id, {dx, dy, 0}, turn, {}};
  placement.id_map.emplace(sample.type_id, sample.type_id);
  auto placed = quelmar::place_instance_from_sample(*source, *project, placement);
  if (!placed) return not_placed(sample, placed.error().text());
  return TransferredInstance{std::move(placed->report.bytes), placed->placed.id};
}

}  // namespace dorvek
