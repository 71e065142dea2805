#pragma once

// Writing a planned sample-wall opening into the project's bytes, and
// checking the re-read model afterwards: a drafted target wall is written
// first from its edit journal, then the library places the copy of the
// sample opening on the target; afterwards the target wall must be the wall
// it was and the new opening a faithful copy of the sample.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "src/model/edits/native_addition.hpp"
#include "src/model/native_opening_placement/sample_openings.hpp"

namespace dorvek {

// The new bytes and ids: the drafted wall's (when one was written), the new
// opening's, then its two nested instances' when it has them.
std::expected<NativeAdditionBuild, std::string> write_native_opening_placement(
    const SampleOpeningPlan& plan, const quelmar::SharedBytes& bytes);

std::optional<std::string> verify_native_opening_placement(const SampleOpeningPlan& plan,
                                                           const Model& before, const Model& after,
                                                           const std::vector<ElementId>& new_ids);

NativeAdditionRequest opening_placement_addition(SampleOpeningPlan plan);

}  // namespace dorvek
