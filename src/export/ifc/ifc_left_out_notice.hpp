#pragma once

// What an IFC file leaves out, said to the user beside "export written":
// the writer drops what it cannot write soundly (non-finite coordinates,
// Boolean trees past its bound, shapes that enclose nothing, meshes it does
// not have, one-way grids) and a file that looks complete must not hide it.

#include <string>

namespace quelmar {
struct StepWriteReport;
}

namespace dorvek {

// Empty when nothing was left out; otherwise one translated sentence naming
// each kind with its count.
std::string ifc_left_out_notice(const quelmar::StepWriteReport& report);

}  // namespace dorvek
