#pragma once

// The editor's copy of a native straight wall with its one door or window
// (and that opening's nested instances) to another place in plan, written
// straight into a saved Revit 2023 project: the source is checked here, the
// copy is made by the library and committed as a native addition, and the
// re-read model is checked against the donors. Refusals are translated
// interface texts; the model is unchanged by any of them.

#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/model/edits/native_addition.hpp"
#include "src/model/model.hpp"
#include "src/model/native_hosted_wall_copy/native_copy_checks.hpp"

namespace dorvek {

struct HostedWallCopySource {
  ElementId wall = 0;
  ElementId opening = 0;        // the wall's one door or window
  std::size_t level_index = 0;  // of the wall's base level in `levels`
  friend bool operator==(const HostedWallCopySource&, const HostedWallCopySource&) = default;
};

// The wall and opening a selection stands for (the wall, its door or
// window, or a nested component of that), checked for the native copy.
std::expected<HostedWallCopySource, std::string> hosted_wall_copy_source(
    const Model& model, const std::set<ElementId>& selection);

// The copy by the plan offset (feet), committed as one undo step: the new
// wall's and the new opening's ids.
std::expected<std::pair<ElementId, ElementId>, std::string> copy_hosted_wall(
    Model& model, const std::set<ElementId>& selection, CopyOffset offset);

struct HostedWallCopyRequest {
  CopyOffset offset;
  ElementId donor_wall = 0;
  ElementId donor_opening = 0;
};

// The library's copy on `bytes`: the new bytes and ids (wall, opening, then
// the nested copies), or the library's refusal in the editor's words.
std::expected<NativeAdditionBuild, std::string> write_native_hosted_wall_copy(
    const HostedWallCopyRequest& request, const quelmar::SharedBytes& bytes);

// The editor's words for a refusal text of the library.
std::string hosted_wall_copy_refusal(std::string_view library_text);

std::optional<std::string> verify_native_hosted_wall_copy(const HostedWallCopyRequest& request,
                                                          const Model& before, const Model& after,
                                                          const std::vector<ElementId>& new_ids);

// The addition the commit runs.
NativeAdditionRequest hosted_wall_copy_addition(HostedWallCopyRequest request);

}  // namespace dorvek
