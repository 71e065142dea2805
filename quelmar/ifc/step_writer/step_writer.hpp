#pragma once

// The IFC4 STEP (ISO 10303-21) file of a building model, as one text built in
// memory and handed back whole: nothing is written to disk here, so a caller
// that stores it never leaves half a file.
//
// File layout: the HEADER section (file name from the project name, the
// creation time in UTC, schema IFC4) and a comment line holding the model's
// description; then the DATA section: owner history, units, the geometric
// context, project, site, building, one storey per level of the project (the
// model's storey entities, else its storey list, else one "Level 1"), the
// classifications, materials, layer and profile sets, the representation
// maps, every building element with its placement, body, material and
// opening, and after them voids and fills, property sets, single-material
// associations and the containment of elements in their storeys.
//
// Every entity line is written with the attribute count IFC4 gives its class.
// Lengths are written in the declared length unit (step_units.hpp). Solids
// and openings sit at the origin of their element's placement. GlobalIds
// come from the document key (ifc_guid.hpp).
//
// What cannot be written soundly is left out and counted, never written
// half: non-finite coordinates, Boolean solids nested deeper than
// kMaxSolidNesting, profiles that enclose no area, mesh instances of meshes
// that do not exist.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quelmar/ifc/export_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/step_writer/step_units.hpp"

namespace quelmar {

// Deeper Boolean operand trees are refused (the element gets no body)
// rather than written by a recursion as deep as the tree.
inline constexpr std::size_t kMaxSolidNesting = 64;

// One axis of the project's grid: its label and its plan end points.
struct StepGridAxis {
  std::string label;
  Point2 start_feet{}, end_feet{};
};

struct StepWriteOptions {
  // The editor's meshes by entity position, written in place of the
  // elements' own solids; none writes the model's geometry alone.
  const IfcExportGeometry* geometry = nullptr;
  // The document's key; none takes the key of the project name.
  std::optional<std::uint64_t> document_key = std::nullopt;
  // Seconds since 1970 UTC; none reads the clock.
  std::optional<std::uint64_t> created_seconds = std::nullopt;
  // The grid, written as one IfcGrid in the first storey: the axes within
  // 45 degrees of the first axis's direction are its U axes, the others its
  // V axes. IFC4 wants both lists non-empty, so a grid whose axes all run
  // one way is left out (and counted).
  std::vector<StepGridAxis> grid_axes = {};
};

struct StepWriteReport {
  std::size_t non_finite_left_out = 0;     // points, placements, values
  std::size_t deep_solids_refused = 0;     // Boolean trees past the bound
  std::size_t degenerate_shapes = 0;       // profiles or solids enclosing nothing
  std::size_t mesh_instances_skipped = 0;  // unknown or empty meshes
  std::size_t grids_left_out = 0;          // grid entities without axes, one-way grids
  friend bool operator==(const StepWriteReport&, const StepWriteReport&) = default;
};

struct StepFileText {
  std::string text;
  StepWriteReport report;
};

StepFileText write_ifc_step(const IfcModel& model, const StepWriteOptions& options = {});

// The writer state of one file; every part of the writer appends through it.
struct StepWriter {
  std::string text;
  std::uint64_t next_entity_id = 1;
  std::unordered_map<std::uint32_t, std::uint64_t> mesh_representation_cache;
  const IfcExportGeometry* geometry = nullptr;
  const std::vector<StepGridAxis>* grid_axes = nullptr;
  std::uint64_t document_key = 0;
  std::uint64_t created_seconds = 0;
  StepUnits units;
  StepWriteReport report;

  std::uint64_t take_id() { return next_entity_id++; }
  // Appends "#n=body;" under a fresh number and returns the number.
  std::uint64_t write(std::string_view body);
  void write_as(std::uint64_t id, std::string_view body);
};

}  // namespace quelmar
