#pragma once

// Native additions: elements written straight into the document's bytes by
// a native writer (floors, a copied wall with its hosted door, openings from
// a sample wall, a review opening), after which the model continues on the
// re-read document. Revit 2023 projects only.
//
// The writer travels with its request: `build` makes the addition on given
// bytes (the same request on the same bytes must give the same ids), and
// `verify` is the writer's own check of the re-read model. Undo rebuilds
// the document from the bytes before the first addition with every
// addition but the newest, so additions undo strictly newest first.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

enum class NativeAdditionKind : std::uint8_t {
  Floors,
  HostedWallCopy,
  SampleOpenings,
  ReviewOpening,
  Roof
};

struct NativeAdditionBuild {
  quelmar::SharedBytes bytes;
  std::vector<ElementId> new_ids;  // in the writer's order
};

struct NativeAdditionRequest {
  NativeAdditionKind kind = NativeAdditionKind::Floors;
  // Only `SampleOpenings` carries commands: the journal's last commands,
  // which the writer turns into native walls.
  std::vector<EditCommand> commands;
  std::function<std::expected<NativeAdditionBuild, std::string>(const quelmar::SharedBytes&)> build;
  std::function<std::optional<std::string>(const Model& model, const Model& reread,
                                           const std::vector<ElementId>& new_ids)>
      verify;
};

// Shared by `Model::native_additions` and the step that undoes it; never
// changed after it is made: its identity is what the undo order compares.
struct NativeAdditionRecord {
  std::vector<ElementId> new_ids;
  NativeAdditionRequest request;
};

// The request built again on `bytes`, requiring the record's ids in order.
[[nodiscard]] std::expected<quelmar::SharedBytes, std::string> replay_native_addition(
    const NativeAdditionRecord& record, const quelmar::SharedBytes& bytes);

}  // namespace dorvek
