#pragma once

// The records the editor model holds: elements with their placed meshes,
// saved 3D views, plan annotations, native plan dimensions and sheets, and
// the journal's edit commands. Plain values; their JSON forms, which the
// editor-state fingerprint, the snapshot and the MCP tools write, are in
// model_record_codecs.hpp, so that what only holds a model does not parse
// the codecs. Plan points are millimetres; annotation records name their
// level by index into the model's `levels`.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quelmar/access/length_format.hpp"
#include "quelmar/access/param_list.hpp"
#include "quelmar/access/param_value.hpp"
#include "quelmar/base/shared_list.hpp"
#include "quelmar/base/shared_text.hpp"
#include "quelmar/native_views/sheet_layout.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "src/model/document_identity.hpp"
#include "src/model/model_fwd.hpp"
#include "src/model/optional_id.hpp"
#include "src/model/records/arc_wall.hpp"
#include "src/model/records/gost_annotations.hpp"
#include "src/model/records/saved_3d_view.hpp"
#include "src/model/shared_optional.hpp"

namespace dorvek {

using ParamValue = quelmar::ParamValue;
using PlanPoint = std::array<double, 2>;  // millimetres
using Point3d = std::array<double, 3>;    // feet

// An element's use of one catalogue mesh: the affine transform is four
// columns of three values (X axis, Y axis, Z axis, translation), as the
// geometry extraction stores instance transforms.
struct MeshPlacement {
  std::uint32_t mesh_index = 0;
  std::array<double, 12> transform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  friend bool operator==(const MeshPlacement&, const MeshPlacement&) = default;
};

// The straight line of a wall at its base, with its height and thickness (feet).
struct WallLine {
  Point3d start{};
  Point3d end{};
  double height = 0;
  double thickness = 0;
  friend bool operator==(const WallLine&, const WallLine&) = default;
};

// One element of the model. Stored order: id, ifc, name, level, parts, lo,
// hi, insert, wall_line, params, type_id.
struct Element {
  Element() = default;
  // The id and placed meshes alone, as test models and hand-made elements give them.
  Element(ElementId element_id, std::vector<MeshPlacement> placed)
      : id(element_id), parts(std::move(placed)) {}
  // Copied, moved and destroyed out of line (model_records.cpp): made
  // inline, they were compiled again in each unit that holds the model.
  Element(const Element& other);
  Element(Element&& other) noexcept;
  Element& operator=(const Element& other);
  Element& operator=(Element&& other) noexcept;
  ~Element();

  ElementId id = 0;
  // Shared, as the parameters are, with the copy of the element as read
  // until one of them is written.
  quelmar::SharedList<MeshPlacement> parts;
  // IFC class in upper case ("IFCWALL"); empty when unknown. The building
  // model's entity's text, or ifc_class_text's: lasting for the classes the
  // conversion's tables give, so that every element of a class shares it.
  quelmar::SharedText ifc;
  // Shared with the copy as read, as the parameters are; a write gives the
  // writer a text of its own.
  quelmar::SharedText name;
  OptionalId level;
  Point3d lo{};  // world box of the placed meshes (feet)
  Point3d hi{};
  // Insertion point x, y, z (feet) and a fourth value from the same source
  // (the plan angle of a movable instance; 0 for elements made here).
  // Both out of line, shared with the copy of the element as read until
  // one of them is written (shared_optional.hpp).
  SharedOptional<std::array<double, 4>> insert;
  SharedOptional<WallLine> wall_line;
  quelmar::ParamList params;  // parameter id, value
  OptionalId type_id;
  friend bool operator==(const Element&, const Element&) = default;
};

struct DimAnnotation {
  std::uint64_t level = 0;
  PlanPoint a{};
  PlanPoint b{};
  PlanPoint offset{};
  friend bool operator==(const DimAnnotation&, const DimAnnotation&) = default;
};

struct TextNote {
  std::uint64_t level = 0;
  PlanPoint at{};
  std::string text;
  friend bool operator==(const TextNote&, const TextNote&) = default;
};

// One grid as it crosses one level.
struct GridLine {
  std::uint64_t level = 0;
  PlanPoint a{};
  PlanPoint b{};
  std::string label;
  friend bool operator==(const GridLine&, const GridLine&) = default;
};

enum class MeasureKind : std::uint8_t { Linear, Radial, Angular };

// A measurement: linear (two points), radial (centre, point on the circle)
// or angular (vertex, then one point on each arm).
struct MeasuredDimension {
  std::uint64_t level = 0;
  MeasureKind kind = MeasureKind::Linear;
  std::vector<PlanPoint> points;
  friend bool operator==(const MeasuredDimension&, const MeasuredDimension&) = default;
};

// A dimension of one of the document's plan views, as the editor shows it.
struct NativePlanDimension {
  std::optional<ElementId> element;
  bool deleted = false;
  std::array<PlanPoint, 2> witnesses{};
  ElementId level_id = 0;
  double level_elevation = 0;  // feet
  std::uint64_t level_index = 0;
  PlanPoint placement{};
  PlanPoint normal{};
  double axis_distance_mm = 0;
  std::optional<ElementId> owner_view;
  // The format the document writes the dimension's value in; none where it
  // could not be read.
  std::optional<quelmar::LinearDimensionFormat> linear_format;
  friend bool operator==(const NativePlanDimension&, const NativePlanDimension&) = default;
};

// A floor plan of the document that carries native dimensions.
struct DimensionFloorPlan {
  ElementId id = 0;
  ElementId level_id = 0;
  std::string name;
  friend bool operator==(const DimensionFloorPlan&, const DimensionFloorPlan&) = default;
};

// A view placed on a native sheet.
struct PlacedView {
  ElementId viewport = 0;
  ElementId view = 0;
  std::optional<PlanPoint> label_position;  // sheet feet, as the document stores it
  std::string name;                         // the view's own
  std::optional<ElementId> level;           // a floor plan's level
  // The view's own family instances: (instance, type or −1), ascending.
  std::vector<std::pair<ElementId, ElementId>> generic_annotations;
  friend bool operator==(const PlacedView&, const PlacedView&) = default;
};

// A native sheet of the document, with what the document places on it.
struct NativeSheet {
  // Copied, moved and destroyed out of line (model_records.cpp): made
  // inline, they were compiled again in each unit that holds the model.
  NativeSheet() = default;
  NativeSheet(const NativeSheet& other);
  NativeSheet(NativeSheet&& other) noexcept;
  NativeSheet& operator=(const NativeSheet& other);
  NativeSheet& operator=(NativeSheet&& other) noexcept;
  ~NativeSheet();

  ElementId id = 0;
  std::string number;
  std::string name;
  std::optional<ElementId> collection;
  // Every link of the sheet to its drawing, views, instances and schedules
  // was followed when the document was read.
  bool layout_resolved = false;
  std::vector<PlacedView> views;
  std::vector<ElementId> title_blocks;  // ascending
  std::vector<quelmar::SheetFamilyInstance> family_instances;
  std::vector<quelmar::SheetPlacedSchedule> schedules;
  std::string drawn_by;
  friend bool operator==(const NativeSheet&, const NativeSheet&) = default;
};

// An arc wall of the document or of the editor, with its insertion point.
struct PlacedArcWall {
  ArcWall arc;
  std::optional<std::array<double, 4>> insert;
  friend bool operator==(const PlacedArcWall&, const PlacedArcWall&) = default;
};

// ---- Edit commands of the journal (points in feet).

namespace edit {
using Point = std::array<double, 3>;
struct SetPinned {
  ElementId element = 0;
  bool pinned = false;
  bool operator==(const SetPinned&) const = default;
};
struct SetSheetProperties {
  ElementId element = 0;
  std::string number, name, drawn_by;
  bool operator==(const SetSheetProperties&) const = default;
};
struct MoveSheetViewport {
  ElementId element = 0;
  ElementId sheet = 0;
  std::array<double, 2> offset{};
  bool operator==(const MoveSheetViewport&) const = default;
};
struct SetParam {
  ElementId element = 0;
  std::int64_t param = 0;
  std::variant<std::int64_t, double, std::string> value;
  bool operator==(const SetParam&) const = default;
};
struct Move {
  ElementId element = 0;
  double dx = 0, dy = 0, dz = 0;
  bool operator==(const Move&) const = default;
};
struct Rotate {
  ElementId element = 0;
  double angle = 0;
  bool operator==(const Rotate&) const = default;
};
struct Place {
  ElementId element = 0;
  double angle = 0, dx = 0, dy = 0, dz = 0;
  bool operator==(const Place&) const = default;
};
struct ChangeType {
  ElementId element = 0;
  ElementId new_type = 0;
  bool operator==(const ChangeType&) const = default;
};
struct Rename {
  ElementId element = 0;
  std::string name;
  bool operator==(const Rename&) const = default;
};
struct Copy {
  ElementId element = 0;
  double dx = 0, dy = 0, dz = 0;
  bool operator==(const Copy&) const = default;
};
struct Delete {
  ElementId element = 0;
  bool operator==(const Delete&) const = default;
};
struct ModifyWall {
  ElementId element = 0;
  Point p1{}, p2{};
  std::optional<double> height;
  bool operator==(const ModifyWall&) const = default;
};
struct SetWallBaseOffset {
  ElementId element = 0;
  Point p1{}, p2{};
  bool operator==(const SetWallBaseOffset&) const = default;
};
struct SetWallBaseConstraint {
  ElementId element = 0;
  ElementId base_level = 0;
  Point p1{}, p2{};
  bool operator==(const SetWallBaseConstraint&) const = default;
};
struct SetWallTopConstraint {
  ElementId element = 0;
  Point p1{}, p2{};
  double offset = 0;
  std::optional<ElementId> top_level;
  bool operator==(const SetWallTopConstraint&) const = default;
};
struct CopyWall {
  ElementId element = 0;
  Point p1{}, p2{};
  std::optional<double> height;
  bool operator==(const CopyWall&) const = default;
};
}  // namespace edit

// Tags 0 to 15 in this order.
using EditCommand =
    std::variant<edit::SetPinned, edit::SetSheetProperties, edit::MoveSheetViewport, edit::SetParam,
                 edit::Move, edit::Rotate, edit::Place, edit::ChangeType, edit::Rename, edit::Copy,
                 edit::Delete, edit::ModifyWall, edit::SetWallBaseOffset,
                 edit::SetWallBaseConstraint, edit::SetWallTopConstraint, edit::CopyWall>;

// The element every command names first.
inline ElementId command_element(const EditCommand& command) {
  return std::visit([](const auto& c) { return c.element; }, command);
}

}  // namespace dorvek
