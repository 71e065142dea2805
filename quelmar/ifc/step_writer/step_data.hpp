#pragma once

// The DATA section of the file, from "DATA;" to its "ENDSEC;".

#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/ifc/step_writer/step_writer.hpp"

namespace quelmar {

void write_step_entities(StepWriter& w, const IfcModel& model);

}  // namespace quelmar
