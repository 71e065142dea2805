/*
 * Holds constant tables of names, each an array whose length is deduced from its entries, so
 * adding a name needs no count changed. An entry's position carries meaning as well as its
 * spelling: inserting, removing or reordering entries changes what an index already stored refers
 * to. The arrays also convert to the spans that one_of and the unknown-name errors take, so their
 * order is the order shown in those messages. The sv suffix matters for this, as plain literals
 * would deduce arrays of char pointers.
 */
#pragma once

// Variant and field names of the building model's stored form, in stored
// order (the position is the index a reader accepts in place of a name).
// Shared by the writer and the readers so that the two cannot drift apart.

#include <array>
#include <string_view>

namespace quelmar::stored_names {

using namespace std::string_view_literals;

// Counting starts at 0, so index 3 means "TypeObject".
inline constexpr std::array kEntityVariants{"Project"sv, "BuildingElementType"sv,
                                            "BuildingElement"sv, "TypeObject"sv};
inline constexpr std::array kProjectFields{"name"sv, "description"sv, "long_name"sv};
// Here and in kBuildingElementFields "ifc_type" comes first and "name" is index 1, while in
// kProjectFields and kTypeObjectFields "name" is index 0. An index therefore means something only
// together with its own table.
inline constexpr std::array kBuildingElementTypeFields{"ifc_type"sv, "name"sv, "description"sv};
inline constexpr std::array kTypeObjectFields{"name"sv, "shape_representations"sv};
// Fourteen names, indices 0 to 13. The references to other items are not grouped: "storey_index"
// is 3 and "material_index" 4, but "host_element_index" is 9 and "representation_map_index" 13.
inline constexpr std::array kBuildingElementFields{"ifc_type"sv,
                                                   "name"sv,
                                                   "type_guid"sv,
                                                   "storey_index"sv,
                                                   "material_index"sv,
                                                   "property_set"sv,
                                                   "location_feet"sv,
                                                   "rotation_radians"sv,
                                                   "extrusion"sv,
                                                   "host_element_index"sv,
                                                   "material_layer_set_index"sv,
                                                   "material_profile_set_index"sv,
                                                   "solid_shape"sv,
                                                   "representation_map_index"sv};

inline constexpr std::array kModelFields{"project_name"sv,
                                         "description"sv,
                                         "entities"sv,
                                         "classifications"sv,
                                         "units"sv,
                                         "building_storeys"sv,
                                         "materials"sv,
                                         "material_layer_sets"sv,
                                         "material_profile_sets"sv,
                                         "representation_maps"sv,
                                         "texts"sv};

// The measured kinds carry their unit in the name, and kPropertyValueFields has no entry for one,
// so a variant's name is what tells feet from radians.
inline constexpr std::array kPropertyValueVariants{
    "Text"sv,       "Integer"sv,      "Real"sv,           "Boolean"sv,
    "LengthFeet"sv, "AngleRadians"sv, "AreaSquareFeet"sv, "VolumeCubicFeet"sv,
    "CountValue"sv, "TimeSeconds"sv,  "MassPounds"sv};
inline constexpr std::array kPropertyValueFields{"kind"sv, "value"sv};
inline constexpr std::array kPropertyFields{"name"sv, "value"sv};
inline constexpr std::array kPropertySetFields{"name"sv, "properties"sv};

inline constexpr std::array kClassificationFields{"source"sv, "edition"sv, "items"sv};
inline constexpr std::array kClassificationSourceVariants{"OmniClass"sv, "Uniformat"sv, "Other"sv};
inline constexpr std::array kClassificationItemFields{"code"sv, "name"sv};
inline constexpr std::array kUnitAssignmentFields{"forge_identifier"sv, "ifc_mapping"sv};
inline constexpr std::array kStoreyFields{"name"sv, "elevation_feet"sv};
inline constexpr std::array kMaterialInfoFields{"name"sv, "color_packed"sv, "transparency"sv};
// "name" comes last here, at index 2, unlike in kMaterialInfoFields, where it is 0.
inline constexpr std::array kMaterialLayerFields{"material_index"sv, "thickness_feet"sv, "name"sv};
inline constexpr std::array kMaterialLayerSetFields{"name"sv, "layers"sv, "description"sv};
inline constexpr std::array kMaterialProfileFields{"material_index"sv, "profile_name"sv,
                                                   "description"sv};
// Same layout as kMaterialLayerSetFields except for index 1, "profiles" in place of "layers".
inline constexpr std::array kMaterialProfileSetFields{"name"sv, "profiles"sv, "description"sv};
inline constexpr std::array kRepresentationMapFields{"name"sv, "shape"sv, "origin_feet"sv};

inline constexpr std::array kExtrusionFields{"width_feet"sv, "depth_feet"sv, "height_feet"sv,
                                             "profile_override"sv};

// The field tables below follow this order but have none for "ExtrudedArea", so a table's place
// among them is not its variant's index: "SweptPath" is 4.
inline constexpr std::array kSolidVariants{"RevolvedArea"sv, "BooleanResult"sv, "FacetedBrep"sv,
                                           "ExtrudedArea"sv, "SweptPath"sv};
inline constexpr std::array kRevolvedAreaFields{"profile"sv, "axis_origin_feet"sv,
                                                "axis_direction"sv, "angle_radians"sv};
// The operands' order counts for a "Difference", which is not symmetric; exchanging the two
// entries would swap them for a reader going by index.
inline constexpr std::array kBooleanResultFields{"op"sv, "operand_a"sv, "operand_b"sv};
inline constexpr std::array kFacetedBrepFields{"vertices_feet"sv, "triangles"sv};
inline constexpr std::array kSweptPathFields{"profile"sv, "directrix_points_feet"sv,
                                             "fixed_reference"sv};
inline constexpr std::array kBooleanOps{"Union"sv, "Difference"sv, "Intersection"sv};

// The hollow shapes do not sit beside their solid ones: "Circle" is 1 and "CircleHollow" 7.
inline constexpr std::array kProfileVariants{
    "Rectangle"sv, "Circle"sv,          "IShape"sv,       "TShape"sv,         "LShape"sv,
    "UShape"sv,    "RectangleHollow"sv, "CircleHollow"sv, "ArbitraryClosed"sv};

}  // namespace quelmar::stored_names
