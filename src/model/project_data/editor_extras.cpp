/*
 * Builds the default extras record and turns the record into JSON text and back, both ways through
 * its one json_record description.
 */
#include "src/model/project_data/editor_extras.hpp"

namespace dorvek {

ExtrasOwned ExtrasOwned::defaults() {
  ExtrasOwned extras;
  // The other members are right as constructed.
  extras.pro_data = ProModelData::defaults();
  return extras;
}

json::JsonResult<std::string> write_extras_trailer(const ExtrasOwned& extras) {
  return json::to_json(extras, json::JsonLayout::Compact);
}

json::JsonResult<ExtrasOwned> parse_extras_trailer(std::string_view text) {
  return json::parse<ExtrasOwned>(text);
}

}  // namespace dorvek
