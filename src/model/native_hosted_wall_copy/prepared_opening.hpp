#pragma once

// An opening cut into a wall by the external Revit bridge comes back as a
// whole new project file. Before that file replaces the document's bytes it
// must have been cut from exactly those bytes: any save or addition since
// would be lost silently. After the model is read again from it, the host
// wall must still be the same wall and exactly the new opening must have
// been added. The refusals are English, as the commit passes them on.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/shared_bytes.hpp"
#include "src/model/edits/native_addition.hpp"
#include "src/model/model.hpp"

namespace dorvek {

struct PreparedNativeOpening {
  quelmar::SharedBytes result;  // the whole project file with the new opening
  std::uint64_t baseline_length = 0;
  std::uint32_t baseline_crc = 0;  // crc32 of the file the cut started from
  ElementId host_wall = 0;
  ElementId new_opening = 0;
};

inline constexpr std::string_view kOtherBaseline =
    "The native opening was prepared for a different RVT baseline.";
inline constexpr std::string_view kMissingOriginalWall = "Missing original wall.";
inline constexpr std::string_view kLostHostWall = "The native writer lost the host wall.";
inline constexpr std::string_view kHostIdentityChanged =
    "The host wall identity changed while cutting the new opening.";

// The result file and the new opening's id when `current` are the bytes the
// cut started from (same length and crc32), else `kOtherBaseline`; also
// when `current` cannot be read.
std::expected<NativeAdditionBuild, std::string> check_prepared_opening_baseline(
    const PreparedNativeOpening& opening, const quelmar::SharedBytes& current);

// None when the host wall is still the wall it was and `new_ids` is exactly
// the new opening; else the first refusal: the wall not in the model's base
// elements, not in the re-read model, or changed (type, base level or class
// name) or other ids reported.
std::optional<std::string> check_prepared_opening_host(const PreparedNativeOpening& opening,
                                                       const Model& before, const Model& reread,
                                                       const std::vector<ElementId>& new_ids);

// The addition the commit runs: the baseline check as its build, the host
// check as its verification.
NativeAdditionRequest prepared_opening_addition(PreparedNativeOpening opening);

}  // namespace dorvek
