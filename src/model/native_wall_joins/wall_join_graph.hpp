#pragma once

// The Dynamo graph that has Revit 2023 restore the joins of walls the editor
// moved, copied or added: Revit's join records are not rewritten by the
// editor's save, so the walls of the saved copy stand where they should but
// are not joined. The graph holds a join manifest (the saved copy's file
// name, the selected walls with their axes as the copy holds them, the
// meetings of those axes) in a string node, and the join-restoring script
// in a Python node reading it; the user opens the same saved copy in Revit
// 2023, runs the graph once and saves in Revit.
//
// Nothing here changes the model or its file: the saved copy is read from
// disk into a model of its own, and the only output is the new .dyn file.
// The copy's own join records are not read yet, so every meeting is listed;
// the script repairs only those Revit has not joined.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <set>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

struct WallJoinGraph {
  std::string text;  // indented JSON, a Dynamo 2.13 workspace
  std::uint32_t pairs = 0;
};

// The graph for the selected walls of a saved, unchanged Revit 2023
// project, or the first refusal (translated): another release, fewer than
// two walls, unsaved changes, no file, a file changed on disk since, an
// element that is no document wall, a wall the saved copy does not hold
// exactly once, walls whose axes do not meet.
[[nodiscard]] std::expected<WallJoinGraph, std::string> write_wall_join_graph(
    const Model& model, const std::set<ElementId>& ids);

// Writes the graph to a new file `path` ending in .dyn (any case), never
// over an existing one, whole or not at all; the number of listed pairs.
[[nodiscard]] std::expected<std::uint32_t, std::string> export_wall_join_graph_file(
    const Model& model, const std::set<ElementId>& ids, const std::filesystem::path& path);

}  // namespace dorvek
