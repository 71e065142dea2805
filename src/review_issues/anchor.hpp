#pragma once

// What a review issue is about and where it was seen. An Anchor is an object
// whose member "kind" names the variant ("linked_element", "elements",
// "area") and whose other members are the variant's fields, the tag standing
// anywhere; or an array whose first element is the tag. An ElementContext is
// a snapshot of an anchored element as it was when the issue was captured; a
// ViewContext the view that was active then. Points are [x, y, z] in metres.
//
// Writers write every member, none as null, an anchor's "kind" first.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/json/value.hpp"

namespace dorvek {

using PointM = std::array<double, 3>;

struct ElementContext {
  std::int64_t id = 0;  // negative for an element the editor made
  std::string name;
  std::string category;
  std::string ifc;  // IFC class name
  std::optional<std::int64_t> level_id;
  std::optional<std::int64_t> type_id;
  std::optional<std::string> type_name;
  std::optional<std::string> family;
  std::optional<PointM> min_m;
  std::optional<PointM> max_m;
  json::JsonValue parameters;  // as captured; null is a value here

  friend bool operator==(const ElementContext&, const ElementContext&) = default;
};

struct ViewContext {
  std::string kind;  // "plan", "ceiling_plan", "elevation", "section", "3d"; any text reads
  std::string name;
  std::optional<std::int64_t> view_id;
  std::optional<std::int64_t> level_id;
  std::optional<std::string> level_name;
  std::optional<double> level_elevation_m;
  std::vector<std::string> axes;
  std::optional<json::JsonValue> camera;  // as the view capture records it

  friend bool operator==(const ViewContext&, const ViewContext&) = default;
};

struct LinkedElementAnchor {
  std::string link_id;
  std::string source_model;  // file name of the linked model
  std::int64_t source_element_id = 0;
  std::string identity;  // the link registry's identity number, as decimal text
  std::uint64_t link_revision = 0;
  std::string source_sha256;
  std::string name;
  std::string category;
  PointM min_m{};
  PointM max_m{};

  friend bool operator==(const LinkedElementAnchor&, const LinkedElementAnchor&) = default;
};

struct ElementsAnchor {
  std::vector<ElementContext> elements;

  friend bool operator==(const ElementsAnchor&, const ElementsAnchor&) = default;
};

struct AreaAnchor {
  PointM min_m{};
  PointM max_m{};
  std::vector<PointM> polygon_m;
  std::vector<std::int64_t> element_ids;

  friend bool operator==(const AreaAnchor&, const AreaAnchor&) = default;
};

// Variants in tag order: linked_element, elements, area.
using Anchor = std::variant<LinkedElementAnchor, ElementsAnchor, AreaAnchor>;

// Whether the anchor names an element the editor made and has not yet
// written into the Revit file (those have negative ids). A linked element
// belongs to another model and never counts.
bool has_unsaved_element_ids(const Anchor& anchor);

}  // namespace dorvek
