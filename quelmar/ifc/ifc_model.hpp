#pragma once

// The IFC-shaped building model of one Revit project: the project record,
// typed building elements with property sets and explicit geometry,
// classifications, unit assignments and the shared lists that elements point
// into by index. Plain values: the conversion builds one, the editor shares it
// read-only, the model snapshot stores it (ifc_model_codec.hpp) and the IFC
// writers write it out.
//
// Units are Revit's stored ones: feet, square and cubic feet, radians,
// seconds, pounds; every `_feet` / `_radians` field carries that unit.
//
// Indexes (`storey_index`, `BrepTriangle` corners, ...) are kept as given.
// A model the conversion built has them inside their lists; a model restored
// from a snapshot is checked once after reading (check_ifc_model_indexes), so
// consumers may index without checking again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quelmar/base/boxed_optional.hpp"
#include "quelmar/base/optional_index.hpp"
#include "quelmar/base/shared_text.hpp"
#include "quelmar/base/split_list.hpp"

namespace quelmar {

using Point3 = std::array<double, 3>;
using Point2 = std::array<double, 2>;

// ---- Profiles: a two-dimensional cross-section, all dimensions in feet.

struct RectangleProfile {
  double width_feet = 0, depth_feet = 0;
  friend bool operator==(const RectangleProfile&, const RectangleProfile&) = default;
};
struct CircleProfile {
  double radius_feet = 0;
  friend bool operator==(const CircleProfile&, const CircleProfile&) = default;
};
struct IShapeProfile {
  double overall_width_feet = 0, overall_depth_feet = 0, web_thickness_feet = 0,
         flange_thickness_feet = 0;
  friend bool operator==(const IShapeProfile&, const IShapeProfile&) = default;
};
struct TShapeProfile {
  double overall_depth_feet = 0, flange_width_feet = 0, web_thickness_feet = 0,
         flange_thickness_feet = 0;
  friend bool operator==(const TShapeProfile&, const TShapeProfile&) = default;
};
struct LShapeProfile {
  double overall_depth_feet = 0, overall_width_feet = 0, thickness_feet = 0;
  friend bool operator==(const LShapeProfile&, const LShapeProfile&) = default;
};
struct UShapeProfile {
  double overall_depth_feet = 0, flange_width_feet = 0, web_thickness_feet = 0,
         flange_thickness_feet = 0;
  friend bool operator==(const UShapeProfile&, const UShapeProfile&) = default;
};
struct RectangleHollowProfile {
  double overall_width_feet = 0, overall_depth_feet = 0, wall_thickness_feet = 0;
  friend bool operator==(const RectangleHollowProfile&, const RectangleHollowProfile&) = default;
};
struct CircleHollowProfile {
  double radius_feet = 0, wall_thickness_feet = 0;
  friend bool operator==(const CircleHollowProfile&, const CircleHollowProfile&) = default;
};
// The outline in boundary order; the last point need not repeat the first.
struct ArbitraryClosedProfile {
  std::vector<Point2> points;
  friend bool operator==(const ArbitraryClosedProfile&, const ArbitraryClosedProfile&) = default;
};

// Alternatives in stored variant order (the index a reader accepts).
using ProfileDef = std::variant<RectangleProfile, CircleProfile, IShapeProfile, TShapeProfile,
                                LShapeProfile, UShapeProfile, RectangleHollowProfile,
                                CircleHollowProfile, ArbitraryClosedProfile>;

// Without a profile override the cross-section is the width by depth
// rectangle centred on the element's location; it is swept height upwards.
struct Extrusion {
  double width_feet = 0;
  double depth_feet = 0;
  double height_feet = 0;
  // Boxed: most extrusions are the plain rectangle, and every building
  // element of a model holds one extrusion.
  BoxedOptional<ProfileDef> profile_override;

  friend bool operator==(const Extrusion&, const Extrusion&) = default;
};

// ---- Solids.

enum class IfcBooleanOp : std::uint8_t { Union, Difference, Intersection };

// Corner positions in the `vertices_feet` of the same faceted solid.
using BrepTriangle = std::array<std::uint32_t, 3>;

struct SolidShape;

// The single owner of one Boolean operand. Copying clones the subtree and
// dropping releases it without recursing on the C++ stack, so operand trees
// of any depth are safe to copy and drop.
class SolidOperand {
 public:
  SolidOperand();  // an empty FacetedBrep
  explicit SolidOperand(SolidShape shape);
  SolidOperand(const SolidOperand& other);
  SolidOperand(SolidOperand&& other) noexcept;
  SolidOperand& operator=(const SolidOperand& other);
  SolidOperand& operator=(SolidOperand&& other) noexcept;
  ~SolidOperand();

  const SolidShape& operator*() const { return *shape_; }
  SolidShape& operator*() { return *shape_; }
  const SolidShape* operator->() const { return shape_.get(); }
  SolidShape* operator->() { return shape_.get(); }

  // Compares whole subtrees without recursing.
  friend bool operator==(const SolidOperand& a, const SolidOperand& b);

 private:
  static void release(std::unique_ptr<SolidShape> root);

  std::unique_ptr<SolidShape> shape_;
};

struct RevolvedArea {
  ProfileDef profile;
  Point3 axis_origin_feet{};
  Point3 axis_direction{};
  double angle_radians = 0;
  friend bool operator==(const RevolvedArea&, const RevolvedArea&) = default;
};
struct BooleanResult {
  IfcBooleanOp op = IfcBooleanOp::Union;
  SolidOperand operand_a;
  SolidOperand operand_b;
  friend bool operator==(const BooleanResult&, const BooleanResult&) = default;
};
struct FacetedBrep {
  std::vector<Point3> vertices_feet;
  std::vector<BrepTriangle> triangles;
  friend bool operator==(const FacetedBrep&, const FacetedBrep&) = default;
};
struct ExtrudedArea {
  Extrusion extrusion;
  friend bool operator==(const ExtrudedArea&, const ExtrudedArea&) = default;
};
struct SweptPath {
  ProfileDef profile;
  std::vector<Point3> directrix_points_feet;
  Point3 fixed_reference{};
  friend bool operator==(const SweptPath&, const SweptPath&) = default;
};

// Alternatives in stored variant order.
struct SolidShape {
  std::variant<RevolvedArea, BooleanResult, FacetedBrep, ExtrudedArea, SweptPath> shape;
  // Equality of whole operand trees goes through SolidOperand, which walks
  // them without recursing.
  friend bool operator==(const SolidShape& a, const SolidShape& b);
};

// ---- Properties.

// Texts and property names repeat over many elements (a level's name, a
// family's, "TypeParamLen: Width"): each is one shared text, so that giving
// an element its properties copies no characters.
struct TextValue {
  SharedText value;
  friend bool operator==(const TextValue&, const TextValue&) = default;
};
struct IntegerValue {
  std::int64_t value = 0;
  friend bool operator==(const IntegerValue&, const IntegerValue&) = default;
};
struct RealValue {
  double value = 0;
  friend bool operator==(const RealValue&, const RealValue&) = default;
};
struct BooleanValue {
  bool value = false;
  friend bool operator==(const BooleanValue&, const BooleanValue&) = default;
};
struct LengthFeetValue {
  double value = 0;
  friend bool operator==(const LengthFeetValue&, const LengthFeetValue&) = default;
};
struct AngleRadiansValue {
  double value = 0;
  friend bool operator==(const AngleRadiansValue&, const AngleRadiansValue&) = default;
};
struct AreaSquareFeetValue {
  double value = 0;
  friend bool operator==(const AreaSquareFeetValue&, const AreaSquareFeetValue&) = default;
};
struct VolumeCubicFeetValue {
  double value = 0;
  friend bool operator==(const VolumeCubicFeetValue&, const VolumeCubicFeetValue&) = default;
};
struct CountValue {
  std::int64_t value = 0;
  friend bool operator==(const CountValue&, const CountValue&) = default;
};
struct TimeSecondsValue {
  double value = 0;
  friend bool operator==(const TimeSecondsValue&, const TimeSecondsValue&) = default;
};
struct MassPoundsValue {
  double value = 0;
  friend bool operator==(const MassPoundsValue&, const MassPoundsValue&) = default;
};

// Alternatives in stored variant order: Text, Integer, Real, Boolean,
// LengthFeet, AngleRadians, AreaSquareFeet, VolumeCubicFeet, CountValue,
// TimeSeconds, MassPounds.
using PropertyValue =
    std::variant<TextValue, IntegerValue, RealValue, BooleanValue, LengthFeetValue,
                 AngleRadiansValue, AreaSquareFeetValue, VolumeCubicFeetValue, CountValue,
                 TimeSecondsValue, MassPoundsValue>;

struct Property {
  SharedText name;
  PropertyValue value;
  friend bool operator==(const Property&, const Property&) = default;
};

// Properties in insertion order; a name may occur more than once. The
// elements of one kind share what they have alike (SplitList): a large
// model holds hundreds of thousands of these lists for as long as it is open.
using PropertyList = SplitList<Property>;

struct PropertySet {
  // Shared: nearly every element's set has the one name.
  SharedText name;
  PropertyList properties;
  friend bool operator==(const PropertySet&, const PropertySet&) = default;
};

// ---- Entities.

struct Project {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> long_name;
  friend bool operator==(const Project&, const Project&) = default;
};

struct BuildingElementType {
  std::string ifc_type;
  std::string name;
  std::optional<std::string> description;
  friend bool operator==(const BuildingElementType&, const BuildingElementType&) = default;
};

// What a building element may point at in the model's other lists, and an
// explicit solid: given by a stored model or a caller's edits, never by the
// conversion of a Revit project.
struct ElementLinks {
  OptionalIndex storey_index;
  OptionalIndex material_index;
  OptionalIndex host_element_index;  // into `entities`
  OptionalIndex material_layer_set_index;
  OptionalIndex material_profile_set_index;
  // Boxed again: of the elements with links, few carry a solid.
  BoxedOptional<SolidShape> solid_shape;
  OptionalIndex representation_map_index;
  friend bool operator==(const ElementLinks&, const ElementLinks&) = default;
};

struct BuildingElement {
  // The upper-case STEP keyword, e.g. "IFCWALL"; shared, as a model holds
  // few classes over all its elements (ifc_class_text).
  SharedText ifc_type;
  // Shared with the editor's element made from it, which names itself by
  // it: a copy of its own was a text block (and often its room besides)
  // more per element of a large project, made while the model is built.
  SharedText name;
  std::optional<std::string> type_guid;  // the source element id in decimal digits
  std::optional<PropertySet> property_set;
  std::optional<Point3> location_feet;
  std::optional<double> rotation_radians;
  std::optional<Extrusion> extrusion;

  // The links, all none for an element that has none set.
  const ElementLinks& links() const { return links_ ? *links_ : no_links(); }
  // Sets them aside first for an element that has none: call it to set one.
  ElementLinks& edit_links() { return links_ ? *links_ : links_.emplace(); }
  // The links to change, null for an element that has none set (to clear
  // some without setting them aside).
  ElementLinks* links_if_any() { return links_ ? &*links_ : nullptr; }

  // Links set aside and all none equal none set aside.
  friend bool operator==(const BuildingElement& a, const BuildingElement& b) {
    return a.ifc_type == b.ifc_type && a.name == b.name && a.type_guid == b.type_guid &&
           a.property_set == b.property_set && a.location_feet == b.location_feet &&
           a.rotation_radians == b.rotation_radians && a.extrusion == b.extrusion &&
           a.links() == b.links();
  }

 private:
  // Never freed, not even at exit, so that an element freed or read late
  // (by another static's end) still reads its links as none.
  static const ElementLinks& no_links() {
    static const ElementLinks* const none = new ElementLinks;
    return *none;
  }

  // Boxed: a large model holds hundreds of thousands of building elements
  // for as long as it is open, and a converted one has no links.
  BoxedOptional<ElementLinks> links_;
};
// Its equality is written out, to take links not set aside as all none: a
// member added and not compared there would be passed over without a word.
// The size moves with any member added, and stops the build here.
static_assert(sizeof(BuildingElement) == 208, "add the new member to BuildingElement's operator==");

struct TypeObject {
  std::string name;
  std::vector<std::string> shape_representations;
  friend bool operator==(const TypeObject&, const TypeObject&) = default;
};

// Alternatives in stored variant order.
using IfcEntity = std::variant<Project, BuildingElementType, BuildingElement, TypeObject>;

// ---- Member records of the model.

struct OmniClass {
  friend bool operator==(const OmniClass&, const OmniClass&) = default;
};
struct Uniformat {
  friend bool operator==(const Uniformat&, const Uniformat&) = default;
};
struct OtherClassification {
  std::string name;
  friend bool operator==(const OtherClassification&, const OtherClassification&) = default;
};
using ClassificationSource = std::variant<OmniClass, Uniformat, OtherClassification>;

struct ClassificationItem {
  std::string code;
  std::optional<std::string> name;
  friend bool operator==(const ClassificationItem&, const ClassificationItem&) = default;
};

struct Classification {
  ClassificationSource source;
  std::optional<std::string> edition;
  std::vector<ClassificationItem> items;
  friend bool operator==(const Classification&, const Classification&) = default;
};

struct UnitAssignment {
  std::string forge_identifier;  // "autodesk.unit.unit:..."
  std::optional<std::string> ifc_mapping;
  friend bool operator==(const UnitAssignment&, const UnitAssignment&) = default;
};

struct Storey {
  std::string name;
  double elevation_feet = 0;
  friend bool operator==(const Storey&, const Storey&) = default;
};

struct MaterialInfo {
  std::string name;
  std::optional<std::uint32_t> color_packed;
  std::optional<double> transparency;
  friend bool operator==(const MaterialInfo&, const MaterialInfo&) = default;
};

struct MaterialLayer {
  std::uint64_t material_index = 0;  // into `materials`
  double thickness_feet = 0;
  std::optional<std::string> name;
  friend bool operator==(const MaterialLayer&, const MaterialLayer&) = default;
};

struct MaterialLayerSet {
  std::string name;
  std::vector<MaterialLayer> layers;
  std::optional<std::string> description;
  friend bool operator==(const MaterialLayerSet&, const MaterialLayerSet&) = default;
};

struct MaterialProfile {
  std::uint64_t material_index = 0;  // into `materials`
  std::string profile_name;
  std::optional<std::string> description;
  friend bool operator==(const MaterialProfile&, const MaterialProfile&) = default;
};

struct MaterialProfileSet {
  std::string name;
  std::vector<MaterialProfile> profiles;
  std::optional<std::string> description;
  friend bool operator==(const MaterialProfileSet&, const MaterialProfileSet&) = default;
};

struct RepresentationMap {
  std::optional<std::string> name;
  SolidShape shape;
  Point3 origin_feet{};
  friend bool operator==(const RepresentationMap&, const RepresentationMap&) = default;
};

struct IfcModel {
  std::optional<std::string> project_name;
  std::optional<std::string> description;
  std::vector<IfcEntity> entities;  // the Project first, then conversion order
  std::vector<Classification> classifications;
  std::vector<UnitAssignment> units;
  std::vector<Storey> building_storeys;
  std::vector<MaterialInfo> materials;
  std::vector<MaterialLayerSet> material_layer_sets;
  std::vector<MaterialProfileSet> material_profile_sets;
  std::vector<RepresentationMap> representation_maps;
  friend bool operator==(const IfcModel&, const IfcModel&) = default;
};

}  // namespace quelmar
