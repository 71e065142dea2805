#pragma once

// The two windows the type properties window leads to: the assembly window,
// which shows a type's layered structure and changes nothing, and the
// duplicate window, which asks for the new type's name. As the other
// dialog bodies, each draws into the window the host built and fills its
// result slots.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/grep_mesh/element_info.hpp"

namespace dorvek {

// The label of a wall function as the type's structure stores it
// (translated); "—" for none or a value the structure cannot hold.
std::string wall_function_label(std::optional<std::int64_t> function);

// The summed thickness of the layers in millimetres.
double compound_thickness_mm(const quelmar::CompoundTypeInfo& compound);

struct AssemblyDialogResult {
  bool close = false;
};

// `materials` names each layer's material, in layer order.
void assembly_dialog_body(const std::optional<quelmar::CompoundTypeInfo>& compound,
                          const std::vector<std::string>& materials, AssemblyDialogResult& result);

struct DuplicateTypeResult {
  std::optional<std::string> create;  // the trimmed name, never blank
  bool cancel = false;
};

void duplicate_type_body(std::string& name, DuplicateTypeResult& result);

}  // namespace dorvek
