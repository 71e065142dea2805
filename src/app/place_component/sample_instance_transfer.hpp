#pragma once

// A click of the placement tool with a sample from another file: the
// project as it would be saved now, with a new native instance of the
// sample's type at the clicked point of the plan, carried over from the
// sample's instance on that level. The open model is not changed: the
// result is written as a separate RVT file, which the user opens in Revit
// or here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/app/place_component/instance_sample.hpp"
#include "src/model/model_fwd.hpp"

namespace dorvek {

struct TransferredInstance {
  std::vector<std::uint8_t> bytes;  // the new project file
  ElementId id = 0;                 // the new instance's id in it
};

// The new file, or the translated reason: "Нет уровня плана." for a level
// index the model does not have, "В выбранном образце нет этого типа на
// текущем уровне." when the sample has no instance on that level, the
// save's own message, "Текущие правки нельзя сохранить полностью: {0}" with
// the edits a save cannot write, and "Экземпляр из образца «{0}» не
// размещён: {1}" with the writer's reason (among them the sample element it
// could not map to one of this project).
[[nodiscard]] std::expected<TransferredInstance, std::string> transfer_sample_instance(
    const Model& model, const InstanceSample& sample, std::size_t level_index,
    std::array<double, 2> point_mm, double turn_radians);

}  // namespace dorvek
