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

#include "src/json/document.hpp"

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

constexpr auto json_record(json::Tag<ElementContext>) {
  using json::field;
  using E = ElementContext;
  return json::record(
      "ElementContext", field("id", &E::id), field("name", &E::name),
      field("category", &E::category), field("ifc", &E::ifc), field("level_id", &E::level_id),
      field("type_id", &E::type_id), field("type_name", &E::type_name), field("family", &E::family),
      field("min_m", &E::min_m), field("max_m", &E::max_m), field("parameters", &E::parameters));
}

constexpr auto json_record(json::Tag<ViewContext>) {
  using json::field;
  using V = ViewContext;
  return json::record("ViewContext", field("kind", &V::kind), field("name", &V::name),
                      field("view_id", &V::view_id), field("level_id", &V::level_id),
                      field("level_name", &V::level_name),
                      field("level_elevation_m", &V::level_elevation_m), field("axes", &V::axes),
                      field("camera", &V::camera));
}

constexpr auto json_record(json::Tag<LinkedElementAnchor>) {
  using json::field;
  using L = LinkedElementAnchor;
  return json::record(
      "variant Anchor::LinkedElement", field("link_id", &L::link_id),
      field("source_model", &L::source_model), field("source_element_id", &L::source_element_id),
      field("identity", &L::identity), field("link_revision", &L::link_revision).or_default(),
      field("source_sha256", &L::source_sha256).or_default(), field("name", &L::name),
      field("category", &L::category), field("min_m", &L::min_m), field("max_m", &L::max_m));
}

constexpr auto json_record(json::Tag<ElementsAnchor>) {
  return json::record("variant Anchor::Elements",
                      json::field("elements", &ElementsAnchor::elements));
}

constexpr auto json_record(json::Tag<AreaAnchor>) {
  using json::field;
  using A = AreaAnchor;
  return json::record("variant Anchor::Area", field("min_m", &A::min_m), field("max_m", &A::max_m),
                      field("polygon_m", &A::polygon_m).or_default(),
                      field("element_ids", &A::element_ids).or_default());
}

// Whether the anchor names an element the editor made and has not yet
// written into the Revit file (those have negative ids). A linked element
// belongs to another model and never counts.
bool has_unsaved_element_ids(const Anchor& anchor);

}  // namespace dorvek

namespace dorvek::json {

// The internally tagged form. A variant's members are first kept as generic
// values and then read as the variant's record, so its errors stand at the
// end of the anchor.
template <>
struct Codec<Anchor> {
  static bool read(JsonReader& r, Anchor& out);
  static void write(JsonWriter& w, const Anchor& value);
};

}  // namespace dorvek::json
