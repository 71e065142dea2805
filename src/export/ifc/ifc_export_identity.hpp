#pragma once

// The identity of a document for its IFC exports: the 64-bit key that every
// GlobalId of the file is made from (quelmar/ifc/step_writer/ifc_guid.hpp).
// It is the FNV-1a hash of the document's own GUID text from its file
// information, so that every export of a project, edited or not, from any
// copy of its file, gives its elements the same GlobalIds and no two
// projects share them; a model without a readable file takes the hash of
// its building model's project name, else of its own name.

#include "src/export/ifc/export_model_ifc.hpp"

namespace dorvek {

IfcExportContext ifc_export_identity(const Model& model);

// What of the model decides which writer writes it.
IfcExportState ifc_export_state(const Model& model);

}  // namespace dorvek
