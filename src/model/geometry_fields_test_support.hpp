#pragma once

// The fields in which two geometry catalogues differ, by name: what a test
// that compares two builds of one document prints when they disagree. The
// stored facts are compared with every held type among them: one build may
// hold types that the other decoded at once.

#include <string>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek::test {

inline std::string differing_geometry_fields(const quelmar::ModelGeometry& drawn_a,
                                             const quelmar::ModelGeometry& drawn_b) {
  const quelmar::ModelGeometry& a = quelmar::all_facts(drawn_a);
  const quelmar::ModelGeometry& b = quelmar::all_facts(drawn_b);
  std::string out;
  const auto check = [&](bool same, const char* field) {
    if (!same) out += std::string(" ") + field;
  };
#define DORVEK_FIELD(f) check(a.f == b.f, #f)
  DORVEK_FIELD(unresolved_instances);
  DORVEK_FIELD(unresolved_ids);
  DORVEK_FIELD(decode_errors);
  DORVEK_FIELD(materials);
  DORVEK_FIELD(classes);
  DORVEK_FIELD(infos);
  DORVEK_FIELD(names);
  DORVEK_FIELD(type_family);
  DORVEK_FIELD(param_spec);
  DORVEK_FIELD(param_defs);
  DORVEK_FIELD(param_bindings);
  DORVEK_FIELD(phases);
  DORVEK_FIELD(compound_types);
  DORVEK_FIELD(element_categories);
  DORVEK_FIELD(type_params);
  DORVEK_FIELD(level_elevation);
  DORVEK_FIELD(host_level_ids);
  DORVEK_FIELD(class_tags);
  DORVEK_FIELD(types);
  DORVEK_FIELD(types_with_graphics);
  DORVEK_FIELD(family_editor_elements);
  DORVEK_FIELD(hidden_by_default);
  DORVEK_FIELD(not_placed);
  DORVEK_FIELD(movable);
#undef DORVEK_FIELD
#define DORVEK_FIELD(f) check(drawn_a.f == drawn_b.f, #f)
  DORVEK_FIELD(meshes);
  DORVEK_FIELD(instances);
  DORVEK_FIELD(demolished);
  DORVEK_FIELD(diagnostics);
  DORVEK_FIELD(instance_steps_cut);
  DORVEK_FIELD(left_out);
#undef DORVEK_FIELD
  return out;
}

}  // namespace dorvek::test
