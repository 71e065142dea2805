#pragma once

// The project entity of a building model and what the model says about the
// project as a whole: its name, the notes of the export, the OmniClass
// classification of PartAtom.
//
// The project's name is the PartAtom title, else the file's own stem (the
// caller's file name without folder and extension), else the stem of the
// path BasicFileInfo records. The recorded path itself never becomes the
// name: it is often "C:\Users\<name>\…", and the name reaches the IFC
// project and the header of every export.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/ifc/ifc_model.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/part_atom.hpp"

namespace quelmar {

class RvtFile;

struct ProjectRecord {
  std::optional<std::string> project_name;
  std::optional<std::string> description;  // the notes joined with "; "
  std::vector<Classification> classifications;
  Project project;
};

// The file name of a path (either separator) without its last extension.
std::optional<std::string> file_stem(std::string_view path);

// From what could be read; either record may be missing.
ProjectRecord make_project_record(const std::optional<PartAtom>& part_atom,
                                  const std::optional<BasicFileInfo>& info,
                                  const std::optional<std::string>& own_stem);

}  // namespace quelmar
