#pragma once

// The geometry model of one Revit project: the distinct triangle meshes,
// where each element places them, and what the element records say about
// every element and type. Extraction produces it once per file; afterwards
// it is read-only (shared between threads behind std::shared_ptr<const>)
// and read by the building-model conversion, migration, clash detection,
// the 3D view and the model cache, which stores it in the engine-state
// snapshot.
//
// Units are Revit's: feet and radians. Element ids are signed 64-bit, −1
// meaning "none" where a field has no presence flag. Colours are red,
// green, blue, alpha bytes (alpha 255 opaque).
//
// The order of the stored fields below is the order of the snapshot; keep
// it when adding anything. Ordered maps keep the snapshot and every report
// byte-identical whatever the thread count of the extraction.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/base/sorted_id_map.hpp"
#include "quelmar/grep_mesh/element_info.hpp"
#include "quelmar/grep_mesh/geometry_mesh.hpp"
#include "quelmar/grep_mesh/graphics_diagnostics.hpp"
#include "quelmar/grep_mesh/transform.hpp"

namespace quelmar {

struct MeshInstance {
  std::uint32_t mesh_index = 0;  // into the mesh list of its group
  Transform transform;

  friend bool operator==(const MeshInstance&, const MeshInstance&) = default;
};

// Element id → its placed meshes, ascending by id.
using InstanceMap = std::map<std::int64_t, std::vector<MeshInstance>>;

// Demolished elements nobody owns, kept apart so that phase views can show
// them without mixing them into the main model. Not part of the snapshot.
struct DemolishedGeometry {
  std::vector<GeometryMesh> meshes;
  std::map<std::int64_t, std::int64_t> categories;  // element id → category id
  InstanceMap instances;

  friend bool operator==(const DemolishedGeometry&, const DemolishedGeometry&) = default;
};

// Why an element with graphics is not placed in the model. For an owned or
// demolished element it is the first tie its record holds, in the order
// they are looked for: a loaded family's own document (its host wall, forms
// and lines) and an in-place family's forms are tied to their family and
// show only through its instances; a view's elements show in that view; a
// demolished element only in phase views. An element the document's element
// table does not list is a stale copy the project no longer holds: its
// graphics are read, but the model keeps only what the table lists.
enum class LeftOutReason : std::uint8_t {
  FamilyEditorClass,  // a class only families are built of
  HiddenByDefault,    // rooms, analytical models, void forms, hidden masses, …
  Family,             // m_famId
  UnplacedOwner,      // m_unplacedOwnerId
  OwnerElement,       // m_ownerElemId
  OwnerView,          // m_ownerDBViewId
  Demolished,         // m_demolishedPhaseId
  SecondaryOption,    // of a design option that is not its set's main one
  DrawnByAnother,     // its graphics are placed as another element's instance
  NothingPlaced,      // its graphics resolved to no mesh
  NotInElementTable,  // placed, but the element table does not list it
};

// "family-editor class", "hidden by default", "family", "unplaced owner",
// "owner element", "view", "demolished", "secondary option",
// "drawn by another element", "nothing placed", "not in the element table".
std::string_view left_out_reason_label(LeftOutReason reason);

class HeldTypeFacts;  // held_type_facts.hpp

// The facts the snapshot stores, in its order.
struct StoredGeometryFacts {
  // Copied, moved and destroyed out of line: made inline, they were
  // compiled again with every list inlined in each unit that holds them.
  StoredGeometryFacts() = default;
  StoredGeometryFacts(const StoredGeometryFacts& other);
  StoredGeometryFacts(StoredGeometryFacts&& other) noexcept;
  StoredGeometryFacts& operator=(const StoredGeometryFacts& other);
  StoredGeometryFacts& operator=(StoredGeometryFacts&& other) noexcept;
  ~StoredGeometryFacts();

  std::uint64_t unresolved_instances = 0;            // 1: entries of unresolved_ids
  std::vector<std::int64_t> unresolved_ids;          // 2: symbol ids placed without graphics
  std::uint64_t decode_errors = 0;                   // 3: graphics records that failed to decode
  std::map<std::int64_t, Colour> materials;          // 4: material id → display colour
  SortedIdMap<std::string> classes;                  // 5: class name of elements with graphics
  std::map<std::int64_t, ElementInfo> infos;         // 6
  std::map<std::int64_t, std::string> names;         // 7
  std::map<std::int64_t, std::int64_t> type_family;  // 8: type id → family id
  std::map<std::int64_t, std::string> param_spec;    // 9: parameter id → spec type id text
  std::map<std::int64_t, ParamDefMeta> param_defs;   // 10
  std::vector<ParamBindingMeta> param_bindings;      // 11: in scan order
  std::vector<std::pair<std::int64_t, std::string>> phases;  // 12: first name of each phase id
  std::map<std::int64_t, CompoundTypeInfo> compound_types;   // 13
  SortedIdMap<std::int64_t> element_categories;              // 14: element id → category id
  // 15: stored parameter values of each parameter set owner, in stored order.
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, TypeParamRaw>>> type_params;
  std::map<std::int64_t, double> level_elevation;    // 16: feet
  std::set<std::int64_t> host_level_ids;             // 17: the project's own levels
  std::map<std::int64_t, std::uint16_t> class_tags;  // 18: first record of an id wins
  std::set<std::int64_t> types;                      // 19: "Symbol" and derived
  std::set<std::int64_t> types_with_graphics;        // 20
  std::uint64_t family_editor_elements = 0;          // 21: left out, family-editor class
  std::uint64_t hidden_by_default = 0;               // 22: left out, hidden by default
  std::uint64_t not_placed = 0;                      // 23: left out, owned or demolished
  // 24: natively movable family instances: origin x, y, z (feet) and the
  // plan angle of their reference direction (radians, −π..π).
  std::map<std::int64_t, std::array<double, 4>> movable;

  friend bool operator==(const StoredGeometryFacts&, const StoredGeometryFacts&) = default;
};

// What the snapshot stores in its mesh and placement sections, and what it
// does not store at all.
struct DrawnGeometry {
  DrawnGeometry() = default;
  DrawnGeometry(const DrawnGeometry& other);
  DrawnGeometry(DrawnGeometry&& other) noexcept;
  DrawnGeometry& operator=(const DrawnGeometry& other);
  DrawnGeometry& operator=(DrawnGeometry&& other) noexcept;
  ~DrawnGeometry();

  // Stored in the snapshot's mesh and placement sections.
  std::vector<GeometryMesh> meshes;
  InstanceMap instances;

  // Not stored: empty after a snapshot is read.
  DemolishedGeometry demolished;
  GraphicsDiagnostics diagnostics;
  // Instance resolution steps refused because the element's or the model's
  // budget ran out (a hostile or runaway symbol graph); 0 in real files.
  std::uint64_t instance_steps_cut = 0;
  // Every element with graphics that is not placed, with the reason: what a
  // report or the editor says of a project that shows less than its records
  // hold.
  std::map<std::int64_t, LeftOutReason> left_out;

  friend bool operator==(const DrawnGeometry&, const DrawnGeometry&) = default;
};

struct ModelGeometry : StoredGeometryFacts, DrawnGeometry {
  ModelGeometry() = default;
  // A copy holds every fact itself: the held types are read for it (an
  // edit's copy may change any of them, and the held facts are the
  // original's). A move keeps them held.
  ModelGeometry(const ModelGeometry& other);
  ModelGeometry(ModelGeometry&& other) noexcept;
  ModelGeometry& operator=(const ModelGeometry& other);
  ModelGeometry& operator=(ModelGeometry&& other) noexcept;
  ~ModelGeometry();

  // Types whose records were not decoded at open (held_type_facts.hpp):
  // none of their ids is in the tables above, and the lookups of
  // element_facts_lookup.hpp ask them. Not stored: a snapshot stores every
  // fact, and reads back with none held.
  std::shared_ptr<const HeldTypeFacts> held_types;

  // The element's type: the first of its references that names a known,
  // named type. None without an information record for it.
  std::optional<std::int64_t> type_id_of(std::int64_t id) const;
  // The same for an element whose information record is at hand.
  std::optional<std::int64_t> type_id_of(const ElementInfo& info) const;
  // What type_id_of looks for among the references.
  bool is_named_type(std::int64_t id) const;
  // The family of the element's type, else of the first reference that has
  // one. None without an information record for it.
  std::optional<std::int64_t> family_id_of(std::int64_t id) const;
  // The same for an element whose information record and type are at hand.
  std::optional<std::int64_t> family_id_of(const ElementInfo& info,
                                           std::optional<std::int64_t> type) const;

  // Equal facts, held or not, and equal drawings.
  friend bool operator==(const ModelGeometry& a, const ModelGeometry& b);
};

}  // namespace quelmar
