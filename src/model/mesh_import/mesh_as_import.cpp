/*
 * Wraps an imported mesh as a single-element IFC result, its corners converted from millimetres to
 * feet, and words the report of how many triangles came in.
 */
#include "src/model/mesh_import/mesh_as_import.hpp"

#include "quelmar/base/units.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/ifc_import/ifc_styles.hpp"

namespace dorvek {

IfcImportResult mesh_as_import(ImportedMesh mesh, std::string_view file_name) {
  using quelmar::kFeetPerMillimetre;
  IfcImportElement element;
  element.entity_id = 1;
  element.class_name = "IFCBUILDINGELEMENTPROXY";
  element.name = std::string(file_name);
  element.colour = ifc_class_colour(element.class_name);
  element.triangles = std::move(mesh.triangles_mm);
  // Scaled in place, in the vector just moved out of `mesh`: 3048 mm becomes 10 ft.
  for (IfcTriangle& t : element.triangles)
    for (IfcVec3& p : t)
      for (double& c : p) c *= kFeetPerMillimetre;
  IfcImportResult result;
  result.elements.push_back(std::move(element));
  return result;
}

// Counts what `mesh` still holds, so take this text before moving the mesh into mesh_as_import.
std::string mesh_import_summary_text(const ImportedMesh& mesh, std::string_view file_name) {
  std::string text =
      tr_format("Импорт 3D-модели «{0}»: треугольников {1}", file_name, mesh.triangles_mm.size());
  if (mesh.skipped_faces != 0) text += tr_format(" · пропущено граней: {0}", mesh.skipped_faces);
  return text;
}

}  // namespace dorvek
