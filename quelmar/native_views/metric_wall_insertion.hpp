#pragma once

// One sample wall for a Revit 2026 project that has none, from the metric
// project template that holds it: the project must be the template's own
// descendant (the same schema, system definitions and elements, the level's
// name aside), the template's prototype wall must be the calibrated one, and
// its three records are written under the project's first free id and read
// back. Refusals are Russian texts the editor shows as they are (all of the
// malformed-data kind); errors of reading and committing pass through.

#include <cstdint>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_views/first_wall.hpp"

namespace quelmar {

struct MetricWallInsertion {
  std::vector<std::uint8_t> bytes;
  std::int64_t wall_id = 0;
};

// Neither input is changed; both are copied before they are opened. A
// calibration that knows no geometry of the prototype (the shipped
// template holds no sample wall) refuses with "В метрическом шаблоне нет
// стены-образца." once the project is known to descend from the template.
RvtResult<MetricWallInsertion> insert_metric_wall(
    std::span<const std::uint8_t> project, std::span<const std::uint8_t> metric_template,
    const PrototypeCalibration& calibration = metric_template_calibration());

}  // namespace quelmar
