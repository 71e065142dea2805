#pragma once

// The JSON forms of the editor model's records (model_records.hpp) and of
// the records they hold, found by argument-dependent lookup through
// `json::Tag`: what the editor-state fingerprint, the snapshot and the MCP
// tools write. Only the units that read or write these forms include this.

#include "quelmar/project_info/project_info.hpp"
#include "src/json/record.hpp"
#include "src/json/variant_names.hpp"
#include "src/model/model_records.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {

constexpr auto json_record(json::Tag<DimAnnotation>) {
  using json::field;
  using D = DimAnnotation;
  return json::record("DimAnnotation", field("level", &D::level), field("a", &D::a),
                      field("b", &D::b), field("offset", &D::offset));
}

constexpr auto json_record(json::Tag<TextNote>) {
  using json::field;
  return json::record("TextNote", field("level", &TextNote::level), field("at", &TextNote::at),
                      field("text", &TextNote::text));
}

constexpr auto json_record(json::Tag<GridLine>) {
  using json::field;
  return json::record("GridLine", field("level", &GridLine::level), field("a", &GridLine::a),
                      field("b", &GridLine::b), field("label", &GridLine::label));
}

constexpr auto json_enum(json::Tag<MeasureKind>) {
  return json::variant_names<MeasureKind>("Linear", "Radial", "Angular");
}

constexpr auto json_record(json::Tag<MeasuredDimension>) {
  using json::field;
  using M = MeasuredDimension;
  return json::record("MeasuredDimension", field("level", &M::level), field("kind", &M::kind),
                      field("points", &M::points));
}

}  // namespace dorvek

namespace dorvek::json {
// Found by argument-dependent lookup through `Tag`.
constexpr auto json_record(Tag<quelmar::ProjectInfo>) {
  using P = quelmar::ProjectInfo;
  return record("ProjectInfo", field("element_id", &P::element_id), field("name", &P::name),
                field("number", &P::number), field("client", &P::client));
}
}  // namespace dorvek::json
