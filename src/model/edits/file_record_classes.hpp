#pragma once

// The record classes of the few elements an edit names, looked up in the
// file the model was read from when the edit is judged: the open keeps no
// class per record (it cost 10 to 16 bytes a record for as long as the
// document stayed open, and nothing else reads it).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// The class tag of each of `ids` that names an element record (its class
// is or derives from "Element") of `model.source_file`; the other ids are
// left out, and so is every id of a model not read from a Revit file, or
// whose file does not read here (its edits are then judged by what the
// model itself tells). The first lookup on a file finds where every record
// lies, kept with the file for its later lookups and saves.
std::map<ElementId, std::uint16_t> file_record_classes(const Model& model,
                                                       std::span<const ElementId> ids);

// The class name of the element record `id` names in `model.source_file`,
// for comparing records of two files (a tag is a place in one file's class
// table); none where `file_record_classes` gives the id no class.
std::optional<std::string> file_record_class_name(const Model& model, ElementId id);

}  // namespace dorvek
