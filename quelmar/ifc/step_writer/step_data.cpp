// The DATA section: every entity of the file after the header, in one pass
// over the model. Entities take their numbers just before their own line, so
// every reference points back to a line already written.

#include "quelmar/ifc/step_writer/step_data.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "quelmar/ifc/step_writer/ifc4_products.hpp"
#include "quelmar/ifc/step_writer/ifc_guid.hpp"
#include "quelmar/ifc/step_writer/step_solids.hpp"
#include "quelmar/ifc/step_writer/step_storeys.hpp"
#include "quelmar/ifc/step_writer/step_text.hpp"
#include "quelmar/ifc/step_writer/step_values.hpp"

namespace quelmar {
namespace {

// Entity numbers that the later parts of the section refer to, filled once by write_frame and then
// passed on as const. The three storey vectors run parallel: index i means the same storey in
// `storeys`, `storey_ids` and `storey_placements`.
struct Frame {
  std::uint64_t owner_history = 0, world_axis = 0, z_direction = 0, x_direction = 0;
  std::uint64_t model_context = 0, unit_assignment = 0, project = 0;
  std::uint64_t building_placement = 0, building = 0;
  std::vector<ExportStorey> storeys;
  std::vector<std::uint64_t> storey_ids, storey_placements;
};

std::string quoted(std::string_view text) { return "'" + encode_step_string(text) + "'"; }

// An absent text becomes `$`, the unset value of STEP, while a present one is quoted even when it
// is empty.
std::string quoted_or_unset(const std::optional<std::string>& text) {
  return text ? quoted(*text) : "$";
}

// Model lengths are in feet, and `units.length` is the factor to the unit of the file: with
// 0.3048, 10 feet give 3.048. A length written without this factor would be out of scale with the
// rest.
std::string len(const StepWriter& w, double feet) { return step_fixed(feet * w.units.length); }

bool finite(const Point3& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The number a storey stands for among its relations: its level id, else
// its 1-based position.
std::uint64_t storey_number(const Frame& f, std::size_t i) {
  return f.storeys[i].level_id ? static_cast<std::uint64_t>(*f.storeys[i].level_id) : i + 1;
}

// ---- Preamble, units, context.

void write_units(StepWriter& w, Frame& f) {
  // The three tables and `w.units.specs` share the index q, so their orders must agree: q = 1 is
  // AREAUNIT, IFCAREAMEASURE and a length exponent of 2. Reordering one of them alone would give a
  // unit the dimensions of another quantity. A plane angle has no dimension, hence its seven
  // zeros.
  static constexpr const char* kUnitType[] = {"LENGTHUNIT",     "AREAUNIT", "VOLUMEUNIT",
                                              "PLANEANGLEUNIT", "MASSUNIT", "TIMEUNIT"};
  static constexpr const char* kMeasure[] = {"IFCLENGTHMEASURE", "IFCAREAMEASURE",
                                             "IFCVOLUMEMEASURE", "IFCPLANEANGLEMEASURE",
                                             "IFCMASSMEASURE",   "IFCTIMEMEASURE"};
  static constexpr const char* kExponents[] = {"1,0,0,0,0,0,0", "2,0,0,0,0,0,0", "3,0,0,0,0,0,0",
                                               "0,0,0,0,0,0,0", "0,1,0,0,0,0,0", "0,0,1,0,0,0,0"};
  std::vector<std::uint64_t> assigned;
  for (std::size_t q = 0; q < kUnitQuantities; ++q) {
    const auto& spec = w.units.specs[q];
    if (!spec) continue;
    const std::string prefix = spec->prefix.empty() ? "$" : "." + spec->prefix + ".";
    const std::uint64_t si =
        w.write(fmt::format("IFCSIUNIT(*,.{}.,{},.{}.)", kUnitType[q], prefix, spec->si_name));
    // A spec without a conversion name is the SI unit itself and is assigned directly. Otherwise
    // the SI unit is only the base, and the conversion-based unit written below is assigned in its
    // place.
    if (spec->conversion_name.empty()) {
      assigned.push_back(si);
      continue;
    }
    // The factor says how many SI units make one named unit, so a foot based on the metre has
    // 0.3048. It is written with 9 decimals.
    const std::uint64_t with_unit = w.write(fmt::format(
        "IFCMEASUREWITHUNIT({}({}),#{})", kMeasure[q], step_fixed(spec->factor, 9), si));
    const std::uint64_t exponents =
        w.write(fmt::format("IFCDIMENSIONALEXPONENTS({})", kExponents[q]));
    assigned.push_back(w.write(fmt::format("IFCCONVERSIONBASEDUNIT(#{},.{}.,'{}',#{})", exponents,
                                           kUnitType[q], spec->conversion_name, with_unit)));
  }
  f.unit_assignment = w.write(fmt::format("IFCUNITASSIGNMENT(({}))", step_refs(assigned)));
}

// Writes the fixed head of the section in order of dependence: owner history, units, axes and
// context, project, site, building, storeys, and last the aggregations that join them. It fills
// `f` as it goes, so each step can use the numbers of those before it, such as the world axis for
// every placement.
void write_frame(StepWriter& w, const IfcModel& model, Frame& f) {
  const std::uint64_t person = w.write("IFCPERSON($,$,'Quelmar',$,$,$,$,$)");
  const std::uint64_t organisation =
      w.write("IFCORGANIZATION($,'Quelmar','Reader and writer of Revit project files',$,$)");
  const std::uint64_t both =
      w.write(fmt::format("IFCPERSONANDORGANIZATION(#{},#{},$)", person, organisation));
  const std::uint64_t application =
      w.write(fmt::format("IFCAPPLICATION(#{},'0.1.x','Quelmar','Quelmar')", organisation));
  // The creation time comes from the writer and not from a clock read here, so the same value
  // repeats the same line.
  f.owner_history = w.write(fmt::format("IFCOWNERHISTORY(#{},#{},$,.ADDED.,$,#{},#{},{})", both,
                                        application, both, application, w.created_seconds));
  write_units(w, f);

  const std::uint64_t origin = w.write("IFCCARTESIANPOINT((0.,0.,0.))");
  f.z_direction = w.write("IFCDIRECTION((0.,0.,1.))");
  f.x_direction = w.write("IFCDIRECTION((1.,0.,0.))");
  f.world_axis = w.write(
      fmt::format("IFCAXIS2PLACEMENT3D(#{},#{},#{})", origin, f.z_direction, f.x_direction));
  f.model_context = w.write(
      fmt::format("IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-5,#{},$)", f.world_axis));

  // A missing description gets the default text, while a present one that encodes to nothing is
  // written as `$`. The text is encoded here already, so it is put between quotes directly and not
  // passed to `quoted`, which would encode it a second time.
  const std::uint64_t key = w.document_key;
  const std::string description =
      encode_step_string(model.description.value_or("Exported by Quelmar"));
  f.project = w.write(fmt::format(
      "IFCPROJECT('{}',#{},{},{},$,$,$,(#{}),#{})", ifc_role_guid(key, IfcGuidRole::Project, 1),
      f.owner_history, quoted(model.project_name.value_or("Untitled")),
      description.empty() ? "$" : "'" + description + "'", f.model_context, f.unit_assignment));

  // Placements form a chain: the site has no parent, the building is placed relative to the site
  // and each storey relative to the building. All of them use the world axis, so none of these
  // steps moves or turns what lies below it.
  const std::uint64_t site_placement =
      w.write(fmt::format("IFCLOCALPLACEMENT($,#{})", f.world_axis));
  const std::uint64_t site = w.write(
      fmt::format("IFCSITE('{}',#{},'Default Site',$,$,#{},$,'Default Site',.ELEMENT.,$,$,$,$,$)",
                  ifc_role_guid(key, IfcGuidRole::Site, 1), f.owner_history, site_placement));
  f.building_placement =
      w.write(fmt::format("IFCLOCALPLACEMENT(#{},#{})", site_placement, f.world_axis));
  f.building = w.write(fmt::format(
      "IFCBUILDING('{}',#{},'Default Building',$,$,#{},$,'Default Building',.ELEMENT.,$,$,$)",
      ifc_role_guid(key, IfcGuidRole::Building, 1), f.owner_history, f.building_placement));

  f.storeys = export_storeys(model);
  for (std::size_t i = 0; i < f.storeys.size(); ++i) {
    const ExportStorey& s = f.storeys[i];
    // The storey placement adds no height. The elevation goes only into the last attribute of the
    // storey, so coordinates under a storey are not shifted by it; lifting this placement would
    // raise everything placed under it.
    const std::uint64_t placement =
        w.write(fmt::format("IFCLOCALPLACEMENT(#{},#{})", f.building_placement, f.world_axis));
    // With a level id the GlobalId follows the level, wherever it stands in the list. Without one
    // it follows the position, the first storey being number 1, so it changes when the storeys are
    // reordered.
    const std::string guid = s.level_id
                                 ? ifc_element_guid(key, *s.level_id)
                                 : ifc_role_guid(key, IfcGuidRole::StoreyWithoutLevel, i + 1);
    const std::string name = quoted(s.name);
    f.storey_placements.push_back(placement);
    f.storey_ids.push_back(w.write(fmt::format(
        "IFCBUILDINGSTOREY('{}',#{},{},$,$,#{},$,{},.ELEMENT.,{})", guid, f.owner_history, name,
        placement, name, step_shortest(s.elevation_feet * w.units.length))));
  }
  w.write(fmt::format("IFCRELAGGREGATES('{}',#{},$,$,#{},(#{}))",
                      ifc_role_guid(key, IfcGuidRole::ProjectToSite, 1), f.owner_history, f.project,
                      site));
  w.write(fmt::format("IFCRELAGGREGATES('{}',#{},$,$,#{},(#{}))",
                      ifc_role_guid(key, IfcGuidRole::SiteToBuilding, 1), f.owner_history, site,
                      f.building));
  w.write(fmt::format("IFCRELAGGREGATES('{}',#{},$,$,#{},({}))",
                      ifc_role_guid(key, IfcGuidRole::BuildingToStoreys, 1), f.owner_history,
                      f.building, step_refs(f.storey_ids)));
}

// ---- Classifications, materials, layer and profile sets.

struct MaterialIds {
  // Entity numbers by model index: `materials[i]` belongs to `model.materials[i]`, and the sets
  // follow the same rule. write_materials pushes one entry for every model item, even for a set
  // that ends up with no layers or profiles, because elements refer to these lists by model index.
  std::vector<std::uint64_t> materials, layer_sets, profile_sets;
};

// Writes each classification system, then its items, then one relation from the project to each
// item. The ordinal runs on across the systems: with 3 items in the first and 2 in the second the
// relations take numbers 1 to 5, so no GlobalId repeats between systems.
void write_classifications(StepWriter& w, const IfcModel& model, const Frame& f) {
  std::uint64_t ordinal = 0;
  for (const Classification& c : model.classifications) {
    const std::string name = std::visit(
        [](const auto& s) -> std::string {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, OmniClass>)
            return "OmniClass";
          else if constexpr (std::is_same_v<S, Uniformat>)
            return "Uniformat";
          else
            return s.name;
        },
        c.source);
    const std::uint64_t system = w.write(fmt::format("IFCCLASSIFICATION($,{},$,{},$,$,$)",
                                                     quoted_or_unset(c.edition), quoted(name)));
    std::vector<std::uint64_t> references;
    for (const ClassificationItem& item : c.items)
      references.push_back(
          w.write(fmt::format("IFCCLASSIFICATIONREFERENCE($,{},{},#{},$,$)", quoted(item.code),
                              quoted_or_unset(item.name), system)));
    for (const std::uint64_t reference : references)
      w.write(fmt::format("IFCRELASSOCIATESCLASSIFICATION('{}',#{},$,$,(#{}),#{})",
                          ifc_role_guid(w.document_key, IfcGuidRole::Classification, ++ordinal),
                          f.owner_history, f.project, reference));
  }
}

MaterialIds write_materials(StepWriter& w, const IfcModel& model) {
  MaterialIds ids;
  for (const MaterialInfo& m : model.materials) {
    ids.materials.push_back(w.write(fmt::format("IFCMATERIAL({},$,$)", quoted(m.name))));
    // The material's number is already stored, so leaving out the style of a material without a
    // colour does not shift the indexes of those after it.
    if (!m.color_packed) continue;
    // Red is in the lowest byte, then green, then blue, and each is scaled from 0..255 to 0..1.
    // For example 0x0000FF80 has red 128, green 255 and blue 0, which gives about 0.502, 1 and 0.
    const std::uint32_t c = *m.color_packed;
    const std::uint64_t colour = w.write(
        fmt::format("IFCCOLOURRGB($,{},{},{})", step_fixed((c & 0xFF) / 255.0),
                    step_fixed(((c >> 8) & 0xFF) / 255.0), step_fixed(((c >> 16) & 0xFF) / 255.0)));
    // A missing or non-finite transparency counts as opaque, and other values are held to 0..1, so
    // 1.4 becomes 1. The finite test is needed because std::clamp would pass a NaN through.
    const double transparency = m.transparency && std::isfinite(*m.transparency)
                                    ? std::clamp(*m.transparency, 0.0, 1.0)
                                    : 0;
    const std::uint64_t rendering = w.write(fmt::format(
        "IFCSURFACESTYLERENDERING(#{},{},$,$,$,$,$,$,.FLAT.)", colour, step_fixed(transparency)));
    const std::uint64_t style =
        w.write(fmt::format("IFCSURFACESTYLE({},.BOTH.,(#{}))", quoted(m.name), rendering));
    const std::uint64_t assignment =
        w.write(fmt::format("IFCPRESENTATIONSTYLEASSIGNMENT((#{}))", style));
    w.write(fmt::format("IFCSTYLEDITEM($,(#{}),{})", assignment, quoted(m.name)));
  }
  // An index past the end falls back to the first material: with 3 materials, index 7 gives the
  // first one. Only a model without materials gives none, and then the layer or profile is left
  // out of its set.
  const auto material_of = [&](std::uint64_t index) -> std::optional<std::uint64_t> {
    if (ids.materials.empty()) return std::nullopt;
    return index < ids.materials.size() ? ids.materials[index] : ids.materials.front();
  };
  for (const MaterialLayerSet& set : model.material_layer_sets) {
    std::vector<std::uint64_t> layers;
    for (const MaterialLayer& layer : set.layers) {
      const auto material = material_of(layer.material_index);
      if (!material) continue;
      // A non-finite thickness becomes 0 here, and a negative one is raised to 0 when it is
      // written, so the layer itself is kept and the order of the layers does not change.
      const double thickness = std::isfinite(layer.thickness_feet) ? layer.thickness_feet : 0;
      layers.push_back(
          w.write(fmt::format("IFCMATERIALLAYER(#{},{},$,$,$,{},$)", *material,
                              len(w, std::max(0.0, thickness)), quoted_or_unset(layer.name))));
    }
    ids.layer_sets.push_back(
        w.write(fmt::format("IFCMATERIALLAYERSET(({}),{},{})", step_refs(layers), quoted(set.name),
                            quoted_or_unset(set.description))));
  }
  for (const MaterialProfileSet& set : model.material_profile_sets) {
    std::vector<std::uint64_t> profiles;
    for (const MaterialProfile& profile : set.profiles) {
      const auto material = material_of(profile.material_index);
      if (!material) continue;
      // The rectangle is a fixed 1 by 1 in file units that carries the name of the profile; no
      // section dimensions are taken from the model here.
      const std::uint64_t rectangle = w.write(
          fmt::format("IFCRECTANGLEPROFILEDEF(.AREA.,{},$,1.,1.)", quoted(profile.profile_name)));
      profiles.push_back(
          w.write(fmt::format("IFCMATERIALPROFILE({},{},#{},#{},$,$)", quoted(profile.profile_name),
                              quoted_or_unset(profile.description), *material, rectangle)));
    }
    ids.profile_sets.push_back(
        w.write(fmt::format("IFCMATERIALPROFILESET({},{},({}),$)", quoted(set.name),
                            quoted_or_unset(set.description), step_refs(profiles))));
  }
  return ids;
}

// ---- Representation maps and elements.

std::vector<std::optional<std::uint64_t>> write_representation_maps(StepWriter& w,
                                                                    const IfcModel& model,
                                                                    const Frame& f) {
  // The result has one entry for each model map, so an element's representation_map_index can be
  // used on it directly. A shape that could not be written leaves an empty entry; skipping it
  // would make later indexes point at the wrong map.
  std::vector<std::optional<std::uint64_t>> out;
  for (const RepresentationMap& map : model.representation_maps) {
    // A non-finite origin is replaced by zero and counted in the report, and the map is still
    // written.
    const Point3 origin = finite(map.origin_feet) ? map.origin_feet : Point3{};
    if (!finite(map.origin_feet)) ++w.report.non_finite_left_out;
    const std::uint64_t point = w.write(fmt::format(
        "IFCCARTESIANPOINT(({},{},{}))", len(w, origin[0]), len(w, origin[1]), len(w, origin[2])));
    const std::uint64_t axis = w.write(
        fmt::format("IFCAXIS2PLACEMENT3D(#{},#{},#{})", point, f.z_direction, f.x_direction));
    const auto solid = write_step_solid(w, map.shape, axis, f.z_direction);
    if (!solid) {
      out.emplace_back();
      continue;
    }
    const std::uint64_t shape =
        w.write(fmt::format("IFCSHAPEREPRESENTATION(#{},'Body','{}',(#{}))", f.model_context,
                            solid->representation_type, solid->id));
    out.emplace_back(w.write(fmt::format("IFCREPRESENTATIONMAP(#{},#{})", axis, shape)));
  }
  return out;
}

// The representation map of one export mesh; none when no triangle is left
// once corners past its vertices and non-finite vertices are dropped. With
// `bake` the vertices are placed by it first.
std::optional<std::uint64_t> write_mesh_map(StepWriter& w, const Frame& f, const ExportMesh& mesh,
                                            const Placement12* bake) {
  // Written positions of the kept vertices (1-based), 0 for a dropped one.
  std::vector<std::uint32_t> renumbered(mesh.vertices.size(), 0);
  std::string points;
  std::uint32_t kept = 0;
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    Point3 v = mesh.vertices[i];
    if (bake) {
      // The placement holds the images of the x, y and z axes in entries 0-2, 3-5 and 6-8, and the
      // translation in feet in 9-11. With 2,0,0, 0,1,0, 0,0,1, 5,0,0 the vertex (1,1,1) becomes
      // (7,1,1).
      const Placement12& m = *bake;
      v = {m[0] * v[0] + m[3] * v[1] + m[6] * v[2] + m[9],
           m[1] * v[0] + m[4] * v[1] + m[7] * v[2] + m[10],
           m[2] * v[0] + m[5] * v[1] + m[8] * v[2] + m[11]};
    }
    const Point3 at{v[0] * w.units.length, v[1] * w.units.length, v[2] * w.units.length};
    // The test comes after placing and scaling, so a finite vertex that overflows in either step
    // is dropped as well.
    if (!finite(at)) {
      ++w.report.non_finite_left_out;
      continue;
    }
    // Kept vertices are numbered without gaps, as the faces refer to positions in the written
    // list. If the second of three vertices is dropped, `renumbered` holds 1, 0, 2, and each
    // triangle that uses the second one is left out below.
    renumbered[i] = ++kept;
    if (kept > 1) points += ',';
    points += '(';
    append_step_fixed(points, at[0], 5);
    points += ',';
    append_step_fixed(points, at[1], 5);
    points += ',';
    append_step_fixed(points, at[2], 5);
    points += ')';
  }
  std::string triangles;
  bool any = false;
  for (const auto& t : mesh.triangles) {
    // The range test must come first, since the next line uses these indexes to read `renumbered`.
    if (t[0] >= renumbered.size() || t[1] >= renumbered.size() || t[2] >= renumbered.size())
      continue;
    const std::uint32_t a = renumbered[t[0]], b = renumbered[t[1]], c = renumbered[t[2]];
    if (!a || !b || !c) continue;
    if (any) triangles += ',';
    any = true;
    triangles += fmt::format("({},{},{})", a, b, c);
  }
  // Points and triangles have only been collected as text so far, so a mesh that fails here leaves
  // no unused entities in the file.
  if (!any) return std::nullopt;
  const std::uint64_t list = w.write("IFCCARTESIANPOINTLIST3D((" + points + "))");
  const std::uint64_t faces =
      w.write(fmt::format("IFCTRIANGULATEDFACESET(#{},$,$,({}),$)", list, triangles));
  const std::uint64_t shape = w.write(fmt::format(
      "IFCSHAPEREPRESENTATION(#{},'Body','Tessellation',(#{}))", f.model_context, faces));
  return w.write(fmt::format("IFCREPRESENTATIONMAP(#{},#{})", f.world_axis, shape));
}

// The shared map of one export mesh, written the first time it is used.
std::optional<std::uint64_t> mesh_map(StepWriter& w, const Frame& f, std::uint32_t index) {
  // A cached 0 stands for a mesh that gives no map, because its index is out of range or no
  // triangle is left. Such a mesh is examined once however many instances use it, and its dropped
  // vertices are counted once.
  if (const auto cached = w.mesh_representation_cache.find(index);
      cached != w.mesh_representation_cache.end())
    return cached->second ? std::optional(cached->second) : std::nullopt;
  if (!w.geometry || index >= w.geometry->meshes.size()) {
    w.mesh_representation_cache[index] = 0;
    return std::nullopt;
  }
  const auto map = write_mesh_map(w, f, w.geometry->meshes[index], nullptr);
  w.mesh_representation_cache[index] = map.value_or(0);
  return map;
}

// Whether a placement only turns and moves: readers take a mapped item's
// axes as directions (normalised, made orthogonal) and would lose a scale,
// a shear or a mirror, so any other placement is written into the mesh.
bool rigid(const Placement12& m) {
  // Dot product of two of the three axes stored in the placement; with a == b it is the squared
  // length of that axis.
  const auto dot = [&](int a, int b) {
    return m[3 * a] * m[3 * b] + m[3 * a + 1] * m[3 * b + 1] + m[3 * a + 2] * m[3 * b + 2];
  };
  for (int a = 0; a < 3; ++a)
    if (std::fabs(dot(a, a) - 1) > 1e-9) return false;
  if (std::fabs(dot(0, 1)) > 1e-9 || std::fabs(dot(0, 2)) > 1e-9 || std::fabs(dot(1, 2)) > 1e-9)
    return false;
  // The tests above also accept a mirror: the axes (1,0,0), (0,1,0), (0,0,-1) have unit length and
  // are perpendicular. Their determinant is -1, that of a pure turn is 1, so the sign tells the
  // two apart.
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[3] * (m[1] * m[8] - m[2] * m[7]) +
                     m[6] * (m[1] * m[5] - m[2] * m[4]);
  return det > 0;
}

// The body of an element drawn by the editor's meshes; none when no
// instance could be written.
std::optional<std::uint64_t> write_mapped_meshes(StepWriter& w, const Frame& f,
                                                 const std::vector<ExportMeshInstance>& instances) {
  // Each instance ends in one of three ways: it is left out for a non-finite placement, it shares
  // the cached map of its mesh through a rigid transformation, or it gets a map of its own with
  // the placement already applied to the vertices. The two reasons for leaving one out are counted
  // separately.
  std::vector<std::uint64_t> items;
  for (const ExportMeshInstance& instance : instances) {
    const Placement12& m = instance.placement;
    if (!std::all_of(m.begin(), m.end(), [](double v) { return std::isfinite(v); })) {
      ++w.report.non_finite_left_out;
      continue;
    }
    if (!rigid(m)) {
      // The baked map is not cached, because its vertices hold the placement of this one instance.
      // Many scaled or mirrored instances of a mesh therefore repeat its geometry in the file.
      const auto baked = w.geometry && instance.mesh < w.geometry->meshes.size()
                             ? write_mesh_map(w, f, w.geometry->meshes[instance.mesh], &m)
                             : std::nullopt;
      if (!baked) {
        ++w.report.mesh_instances_skipped;
        continue;
      }
      // The baked vertices are already in place, so the operator has unset axes and a zero origin
      // and changes nothing. Passing the placement again would apply it twice.
      const std::uint64_t point = w.write("IFCCARTESIANPOINT((0.,0.,0.))");
      const std::uint64_t op =
          w.write(fmt::format("IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#{},$,$)", point));
      items.push_back(w.write(fmt::format("IFCMAPPEDITEM(#{},#{})", *baked, op)));
      continue;
    }
    const auto map = mesh_map(w, f, instance.mesh);
    if (!map) {
      ++w.report.mesh_instances_skipped;
      continue;
    }
    // The axes are written as unit directions with 9 decimals and without the length factor; only
    // the translation below is a length and is scaled to file units.
    std::uint64_t axes[3];
    for (int k = 0; k < 3; ++k)
      axes[k] = w.write(fmt::format("IFCDIRECTION(({},{},{}))", step_fixed(m[3 * k], 9),
                                    step_fixed(m[3 * k + 1], 9), step_fixed(m[3 * k + 2], 9)));
    const std::uint64_t origin = w.write(
        fmt::format("IFCCARTESIANPOINT(({},{},{}))", len(w, m[9]), len(w, m[10]), len(w, m[11])));
    // The entity takes its attributes in the order axis 1, axis 2, origin, scale, axis 3, which is
    // why the third axis comes last. The scale can be fixed at 1 because only rigid placements get
    // here.
    const std::uint64_t op =
        w.write(fmt::format("IFCCARTESIANTRANSFORMATIONOPERATOR3D(#{},#{},#{},1.,#{})", axes[0],
                            axes[1], origin, axes[2]));
    items.push_back(w.write(fmt::format("IFCMAPPEDITEM(#{},#{})", *map, op)));
  }
  if (items.empty()) return std::nullopt;
  const std::uint64_t shape =
      w.write(fmt::format("IFCSHAPEREPRESENTATION(#{},'Body','MappedRepresentation',({}))",
                          f.model_context, step_refs(items)));
  return w.write(fmt::format("IFCPRODUCTDEFINITIONSHAPE($,$,(#{}))", shape));
}

// The representation type comes from the solid together with its id, so the label matches the kind
// of geometry that was written.
std::uint64_t product_shape(StepWriter& w, const Frame& f, const StepSolid& solid) {
  const std::uint64_t shape =
      w.write(fmt::format("IFCSHAPEREPRESENTATION(#{},'Body','{}',(#{}))", f.model_context,
                          solid.representation_type, solid.id));
  return w.write(fmt::format("IFCPRODUCTDEFINITIONSHAPE($,$,(#{}))", shape));
}

std::optional<StepSolid> write_box(StepWriter& w, const Frame& f, const Extrusion& extrusion) {
  return write_step_solid(w, SolidShape{ExtrudedArea{extrusion}}, f.world_axis, f.z_direction);
}

struct Written {
  std::uint64_t id = 0;
  std::size_t storey = 0;
  std::uint64_t placement = 0;
  std::uint64_t element_number = 0;  // for the GlobalIds of its relations
};

// Filled by write_elements and used by write_relations and write_groupings, since a relation can
// only be written once the entities it joins have numbers. `property_sets` and `property_numbers`
// run parallel and must grow together. The element pointers lead into the model, which has to
// outlive this struct unchanged.
struct Relations {
  struct Opening {
    std::uint64_t host, opening, element, element_number;
  };
  std::vector<Opening> openings;
  std::vector<std::pair<std::uint64_t, const BuildingElement*>> property_sets;  // with numbers
  std::vector<std::uint64_t> property_numbers;
  // The ordered map makes the relations come out by ascending material index, so the order of the
  // lines is the same on every run.
  std::map<std::uint64_t, std::vector<std::uint64_t>> single_materials;  // by material index
  std::vector<std::vector<std::uint64_t>> contained, spaces;             // by storey
};

// Writes each building element in model order, with its placement, body, own line, material usage
// and opening, and notes in `rel` what has to wait for later. Entities of other kinds are passed
// over but still count in p, so a GlobalId based on the position depends on the whole entity list.
void write_elements(StepWriter& w, const IfcModel& model, const Frame& f, const MaterialIds& mats,
                    const std::vector<std::optional<std::uint64_t>>& maps, Relations& rel) {
  const std::uint64_t key = w.document_key;
  rel.contained.resize(f.storeys.size());
  rel.spaces.resize(f.storeys.size());
  // Indexed by model position, like host_element_index. An empty slot means that the entity was
  // passed over or that its turn has not come yet.
  std::vector<std::optional<Written>> written(model.entities.size());
  for (std::size_t p = 0; p < model.entities.size(); ++p) {
    const auto* e = std::get_if<BuildingElement>(&model.entities[p]);
    if (!e) continue;
    const std::string upper = upper_class(e->ifc_type);
    // This test must come before the product lookup: IFCSITE, for one, is not in the product table
    // and would otherwise be written as a proxy.
    if (ifc_spatial_class(upper)) {
      if (upper == "IFCGRID") ++w.report.grids_left_out;
      continue;
    }
    // An unknown class is written as a proxy and so keeps its place in the file. The argument of
    // value_or is evaluated for known classes too, so the proxy lookup has to succeed every time.
    const ProductClass product =
        ifc4_product_class(upper).value_or(*ifc4_product_class("IFCBUILDINGELEMENTPROXY"));
    // An entry in `overrides` replaces the element's own body completely. Even an empty list of
    // instances does so: the pointer is then not null, no other source is tried, and the element
    // has no body.
    const std::vector<ExportMeshInstance>* instances = nullptr;
    if (w.geometry)
      if (const auto at = w.geometry->overrides.find(p); at != w.geometry->overrides.end())
        instances = &at->second;

    Written record;
    record.storey = storey_of_element(*e, model, f.storeys);
    const std::uint64_t storey_placement = f.storey_placements[record.storey];

    // The element axis: its location and rotation, unless meshes placed in
    // model space draw it.
    std::uint64_t axis = f.world_axis;
    if (e->location_feet && !instances) {
      const Point3& at = *e->location_feet;
      const double rotation = e->rotation_radians.value_or(0);
      // Only the location is lost here: the element is still written, on the world axis, and the
      // loss is counted.
      if (!finite(at) || !std::isfinite(rotation)) {
        ++w.report.non_finite_left_out;
      } else {
        const std::uint64_t point = w.write(fmt::format(
            "IFCCARTESIANPOINT(({},{},{}))", len(w, at[0]), len(w, at[1]), len(w, at[2])));
        // Without a rotation the shared x direction is reused, which saves a line. A rotation
        // turns about the vertical axis: a quarter turn, pi/2 radians, gives the local x direction
        // (0,1,0).
        std::uint64_t x = f.x_direction;
        if (e->rotation_radians)
          x = w.write(fmt::format("IFCDIRECTION(({},{},0.))", step_fixed(std::cos(rotation)),
                                  step_fixed(std::sin(rotation))));
        axis = w.write(fmt::format("IFCAXIS2PLACEMENT3D(#{},#{},#{})", point, f.z_direction, x));
      }
    }
    record.placement = w.write(fmt::format("IFCLOCALPLACEMENT(#{},#{})", storey_placement, axis));

    // The body. Solids sit at the origin of the element's own placement,
    // which already carries its location and rotation.
    std::optional<std::uint64_t> shape;
    // The first source that is present decides, and a failure does not fall through to the next:
    // an element whose map index is out of range or whose map is empty gets no body, even if it
    // has a solid or an extrusion. The extrusion serves as the body only when the writer has no
    // separate geometry at all.
    if (instances) {
      shape = write_mapped_meshes(w, f, *instances);
    } else if (e->links().representation_map_index) {
      if (*e->links().representation_map_index < maps.size() &&
          maps[*e->links().representation_map_index]) {
        const std::uint64_t point = w.write("IFCCARTESIANPOINT((0.,0.,0.))");
        const std::uint64_t op =
            w.write(fmt::format("IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#{},$,$)", point));
        const std::uint64_t item = w.write(
            fmt::format("IFCMAPPEDITEM(#{},#{})", *maps[*e->links().representation_map_index], op));
        const std::uint64_t rep =
            w.write(fmt::format("IFCSHAPEREPRESENTATION(#{},'Body','MappedRepresentation',(#{}))",
                                f.model_context, item));
        shape = w.write(fmt::format("IFCPRODUCTDEFINITIONSHAPE($,$,(#{}))", rep));
      }
    } else if (e->links().solid_shape) {
      if (const auto solid =
              write_step_solid(w, *e->links().solid_shape, f.world_axis, f.z_direction))
        shape = product_shape(w, f, *solid);
    } else if (!w.geometry && e->extrusion) {
      if (const auto solid = write_box(w, f, *e->extrusion)) shape = product_shape(w, f, *solid);
    }

    const auto element_id = ifc_entity_source_id(model.entities[p]);
    // Two numbers are in use for an element without an id. At p = 4 its own GlobalId takes 5 under
    // the ElementWithoutId role, while its relations take 5 with the top bit set, which no
    // non-negative element id can equal.
    record.element_number = ifc_element_number(element_id.has_value(), element_id.value_or(0), p);
    const std::string guid = element_id ? ifc_element_guid(key, *element_id)
                                        : ifc_role_guid(key, IfcGuidRole::ElementWithoutId, p + 1);
    // The name is encoded once and used again as bare text inside the name of the opening. An
    // empty result becomes `$` for the element.
    const std::string name_text = encode_step_string(e->name);
    const std::string name = name_text.empty() ? "$" : "'" + name_text + "'";
    // The eighth attribute is the Tag only for the Element role: the type GUID if there is one,
    // else the element id. For a space it is the LongName, so it stays unset.
    std::string eighth = "$";
    if (product.role == ProductRole::Element) {
      if (e->type_guid)
        eighth = quoted(*e->type_guid);
      else if (element_id)
        eighth = "'" + std::to_string(*element_id) + "'";
    }
    std::string body =
        fmt::format("{}('{}',#{},{},$,$,#{},{},{}", product.name, guid, f.owner_history, name,
                    record.placement, shape ? "#" + std::to_string(*shape) : "$", eighth);
    // Eight attributes are written above, and the rest are filled with `$` up to the count of the
    // class: IFCPILE has 10 and gets two. A line with the wrong number of attributes would not
    // match the schema.
    for (std::size_t a = 8; a < product.attributes; ++a) body += ",$";
    body += ')';
    record.id = w.write(body);

    // Material: a profile-set usage, else a layer-set usage, else the one
    // material, which is associated with all its elements at once later.
    std::optional<std::uint64_t> usage;
    // An index out of range counts as absent, so the next choice is tried. These tests also guard
    // the later use of the index: write_groupings reads `mats.materials` with the collected keys
    // and does not test them again.
    if (e->links().material_profile_set_index &&
        *e->links().material_profile_set_index < mats.profile_sets.size()) {
      usage = w.write(fmt::format("IFCMATERIALPROFILESETUSAGE(#{},5,$)",
                                  mats.profile_sets[*e->links().material_profile_set_index]));
    } else if (e->links().material_layer_set_index &&
               *e->links().material_layer_set_index < mats.layer_sets.size()) {
      usage = w.write(fmt::format("IFCMATERIALLAYERSETUSAGE(#{},.AXIS2.,.POSITIVE.,0.,$)",
                                  mats.layer_sets[*e->links().material_layer_set_index]));
    } else if (e->links().material_index && *e->links().material_index < mats.materials.size()) {
      rel.single_materials[*e->links().material_index].push_back(record.id);
    }
    if (usage)
      w.write(fmt::format("IFCRELASSOCIATESMATERIAL('{}',#{},$,$,(#{}),#{})",
                          ifc_role_guid(key, IfcGuidRole::MaterialLink, record.element_number),
                          f.owner_history, record.id, *usage));
    if (e->property_set && !e->property_set->properties.empty()) {
      rel.property_sets.emplace_back(record.id, e);
      rel.property_numbers.push_back(record.element_number);
    }

    // The opening a hosted element cuts into its host, written before it.
    if (e->links().host_element_index && e->extrusion &&
        *e->links().host_element_index < written.size() &&
        written[*e->links().host_element_index]) {
      // The opening is always cut with the plain box. The extrusion is copied before its profile
      // override is removed, so the model keeps its own.
      Extrusion box = *e->extrusion;
      box.profile_override.reset();
      if (const auto solid = write_box(w, f, box)) {
        const std::uint64_t opening_shape = product_shape(w, f, *solid);
        const std::uint64_t placement =
            w.write(fmt::format("IFCLOCALPLACEMENT(#{},#{})", storey_placement, axis));
        const std::uint64_t opening = w.write(
            fmt::format("IFCOPENINGELEMENT('{}',#{},'Opening for {}',$,$,#{},#{},$,.OPENING.)",
                        ifc_role_guid(key, IfcGuidRole::Opening, record.element_number),
                        f.owner_history, name_text, placement, opening_shape));
        rel.openings.push_back({written[*e->links().host_element_index]->id, opening, record.id,
                                record.element_number});
      }
    }
    (product.role == ProductRole::Space ? rel.spaces : rel.contained)[record.storey].push_back(
        record.id);
    // The slot is filled at the very end, so an element that names itself as host still finds it
    // empty and gets no opening. For the same reason a hosted element that stands before its host
    // in the model gets none.
    written[p] = record;
  }
}

// Writes the openings and property sets that write_elements collected. Each opening takes two
// relations: the host is voided by the opening, and the opening is filled by the element. Both use
// the number of the hosted element, and their different roles keep the GlobalIds apart.
void write_relations(StepWriter& w, const Frame& f, const Relations& rel) {
  const std::uint64_t key = w.document_key;
  for (const auto& o : rel.openings) {
    w.write(fmt::format("IFCRELVOIDSELEMENT('{}',#{},$,$,#{},#{})",
                        ifc_role_guid(key, IfcGuidRole::Voids, o.element_number), f.owner_history,
                        o.host, o.opening));
    w.write(fmt::format("IFCRELFILLSELEMENT('{}',#{},$,$,#{},#{})",
                        ifc_role_guid(key, IfcGuidRole::Fills, o.element_number), f.owner_history,
                        o.opening, o.element));
  }
  for (std::size_t i = 0; i < rel.property_sets.size(); ++i) {
    const auto& [element, e] = rel.property_sets[i];
    std::vector<std::uint64_t> properties;
    for (const Property& p : e->property_set->properties) {
      const auto value = ifc_property_value_text(p.value, w.units);
      // A value that gives no text is left out alone and counted; the other properties of the set
      // are kept.
      if (!value) {
        ++w.report.non_finite_left_out;
        continue;
      }
      properties.push_back(w.write(fmt::format("IFCPROPERTYSINGLEVALUE({},$,{},$)",
                                               quoted(std::string_view(p.name)), *value)));
    }
    // A set that has lost all its properties is skipped together with its relation, so no empty
    // set is written.
    if (properties.empty()) continue;
    const std::uint64_t number = rel.property_numbers[i];
    const std::uint64_t set = w.write(fmt::format(
        "IFCPROPERTYSET('{}',#{},{},$,({}))", ifc_role_guid(key, IfcGuidRole::PropertySet, number),
        f.owner_history, quoted(e->property_set->name), step_refs(properties)));
    w.write(fmt::format("IFCRELDEFINESBYPROPERTIES('{}',#{},$,$,(#{}),#{})",
                        ifc_role_guid(key, IfcGuidRole::PropertyLink, number), f.owner_history,
                        element, set));
  }
  (void)f;
}

// Sorts the axes into two families by direction and writes them as the U and V lists of one grid.
// The first usable axis sets the reference direction and so always lands in U.
void write_grid(StepWriter& w, const Frame& f) {
  if (!w.grid_axes || w.grid_axes->empty()) return;
  std::optional<Point2> reference;
  std::vector<std::uint64_t> u, v;
  for (const StepGridAxis& axis : *w.grid_axes) {
    const double dx = axis.end_feet[0] - axis.start_feet[0];
    const double dy = axis.end_feet[1] - axis.start_feet[1];
    const double length = std::hypot(dx, dy);
    // An axis shorter than 1e-9 feet has no usable direction, and dividing by its length below
    // would give huge or non-finite values. It is counted with the non-finite items.
    if (!std::isfinite(length) || length < 1e-9) {
      ++w.report.non_finite_left_out;
      continue;
    }
    const Point2 direction{dx / length, dy / length};
    if (!reference) reference = direction;
    // The absolute cosine is compared with the square root of 0.5, so U takes every axis within 45
    // degrees of the reference, whichever way it runs. With a reference along x, an axis at 30
    // degrees (0.866) goes to U and one at 60 degrees (0.5) to V.
    const bool along = std::fabs(direction[0] * (*reference)[0] + direction[1] * (*reference)[1]) >=
                       std::sqrt(0.5);
    const std::uint64_t a = w.write(fmt::format(
        "IFCCARTESIANPOINT(({},{}))", len(w, axis.start_feet[0]), len(w, axis.start_feet[1])));
    const std::uint64_t b = w.write(fmt::format(
        "IFCCARTESIANPOINT(({},{}))", len(w, axis.end_feet[0]), len(w, axis.end_feet[1])));
    const std::uint64_t line = w.write(fmt::format("IFCPOLYLINE((#{},#{}))", a, b));
    (along ? u : v)
        .push_back(w.write(fmt::format("IFCGRIDAXIS({},#{},.T.)", quoted(axis.label), line)));
  }
  // The grid needs axes in both lists, so a set of only parallel axes gives no grid and is counted
  // as left out.
  if (u.empty() || v.empty()) {
    ++w.report.grids_left_out;
    return;
  }
  // The grid is placed in and contained by the first storey, so front() relies on the frame having
  // at least one.
  const std::uint64_t placement =
      w.write(fmt::format("IFCLOCALPLACEMENT(#{},#{})", f.storey_placements.front(), f.world_axis));
  const std::uint64_t grid =
      w.write(fmt::format("IFCGRID('{}',#{},'Grids',$,$,#{},$,({}),({}),$,$)",
                          ifc_role_guid(w.document_key, IfcGuidRole::Grid, 1), f.owner_history,
                          placement, step_refs(u), step_refs(v)));
  w.write(fmt::format("IFCRELCONTAINEDINSPATIALSTRUCTURE('{}',#{},$,$,(#{}),#{})",
                      ifc_role_guid(w.document_key, IfcGuidRole::GridContainment, 1),
                      f.owner_history, grid, f.storey_ids.front()));
}

// Writes one relation for each group of elements instead of one for each element: by shared
// material, by storey for spaces, and by storey for everything else. Empty groups get no line. The
// storey lists are sized in write_elements, so that has to run first.
void write_groupings(StepWriter& w, const Frame& f, const MaterialIds& mats, const Relations& rel) {
  const std::uint64_t key = w.document_key;
  for (const auto& [index, elements] : rel.single_materials)
    w.write(fmt::format("IFCRELASSOCIATESMATERIAL('{}',#{},$,$,({}),#{})",
                        ifc_role_guid(key, IfcGuidRole::MaterialGroup, index + 1), f.owner_history,
                        step_refs(elements), mats.materials[index]));
  for (std::size_t s = 0; s < f.storeys.size(); ++s) {
    if (!rel.spaces[s].empty())
      w.write(fmt::format("IFCRELAGGREGATES('{}',#{},$,$,#{},({}))",
                          ifc_role_guid(key, IfcGuidRole::SpaceAggregation, storey_number(f, s)),
                          f.owner_history, f.storey_ids[s], step_refs(rel.spaces[s])));
    if (!rel.contained[s].empty())
      w.write(fmt::format("IFCRELCONTAINEDINSPATIALSTRUCTURE('{}',#{},$,$,({}),#{})",
                          ifc_role_guid(key, IfcGuidRole::Containment, storey_number(f, s)),
                          f.owner_history, step_refs(rel.contained[s]), f.storey_ids[s]));
  }
}

}  // namespace

// The order of the calls is fixed by the numbers they pass on: the frame feeds nearly every later
// step, materials and maps must exist before the elements that point to them, and relations and
// groupings need the finished elements. The grid uses only the frame.
void write_step_entities(StepWriter& w, const IfcModel& model) {
  w.text += "DATA;\n";
  Frame frame;
  write_frame(w, model, frame);
  write_classifications(w, model, frame);
  const MaterialIds materials = write_materials(w, model);
  const auto maps = write_representation_maps(w, model, frame);
  Relations relations;
  write_elements(w, model, frame, materials, maps, relations);
  write_relations(w, frame, relations);
  write_groupings(w, frame, materials, relations);
  write_grid(w, frame);
  w.text += "ENDSEC;\n";
}

}  // namespace quelmar
