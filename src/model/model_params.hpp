#pragma once

// Parameter definitions, bindings and type data: the document's (read into
// the geometry catalogue) merged with the editor's own project parameters,
// duplicated types and overridden values.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

// The editor's definition first, then the document's.
const quelmar::ParamDefMeta* param_def(const Model& model, std::int64_t param);
// Int 0 for yes/no and integer types, Double 0 for measures, else empty text.
ParamValue param_default_value(const Model& model, std::int64_t param);
// The document's bindings, then the editor's.
std::vector<quelmar::ParamBindingMeta> param_bindings(const Model& model);
// Visible instance parameters bound to the category, first occurrence kept.
std::vector<std::int64_t> instance_param_ids(const Model& model, std::int64_t category);
// The bound or visible document definitions and the editor's, by caption.
std::vector<std::pair<std::int64_t, quelmar::ParamDefMeta>> parameter_definitions(
    const Model& model);

// A new project parameter bound to each category; its id from -50000001 down.
std::int64_t add_project_parameter(Model& model, std::string_view caption, std::int64_t group,
                                   std::string_view spec_type,
                                   std::span<const std::int64_t> categories, bool instance,
                                   std::string_view description);

// The layered structure of a type: a duplicate's own or its source's, the
// document's, else one layer as thick as a wall of the type.
std::optional<quelmar::CompoundTypeInfo> type_compound(const Model& model, ElementId type);
// The parameter rows of a type, overrides applied, the fixed twelve last;
// with `bound`, the type bindings of `category` with their defaults too.
std::vector<std::pair<std::int64_t, ParamValue>> type_parameter_list(const Model& model,
                                                                     ElementId type, bool bound,
                                                                     std::int64_t category);
// The parameter rows of the first element of the type, with its category.
std::vector<std::pair<std::int64_t, ParamValue>> type_parameters_of_type(const Model& model,
                                                                         ElementId type);
// A copy of a type under a new name, its values kept as overrides; its id
// from -60000001 down.
ElementId duplicate_type(Model& model, ElementId source, std::string_view name);

}  // namespace dorvek
