#pragma once

// The JSON forms of the anchors and their contexts (anchor.hpp), for the units
// that read or write them.

#include "src/json/document.hpp"
#include "src/review_issues/anchor.hpp"

namespace dorvek {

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
