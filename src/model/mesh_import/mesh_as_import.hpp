#pragma once

// A mesh file's triangles brought into the model the way an IFC import
// brings its elements: one building element proxy named by the file, its
// triangles in feet, on the level nearest its base.

#include <string>
#include <string_view>

#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/mesh_import/mesh_file_reader.hpp"

namespace dorvek {

IfcImportResult mesh_as_import(ImportedMesh mesh, std::string_view file_name);

// The one-line report shown after the import, translated.
std::string mesh_import_summary_text(const ImportedMesh& mesh, std::string_view file_name);

}  // namespace dorvek
