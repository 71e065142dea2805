/*
 * Condenses an extracted geometry model into counts, a digest and findings, then renders them as
 * text. model_file_report drives the path: it gets the class table, extracts the geometry, scans
 * the file again for the stored boxes of the placed elements, and hands all three to report_model.
 * That step reads no file, so it also works on a model built by hand. It copies the model's
 * counters, walks the instances once for the element boxes and the two unions, then runs the
 * census and the level bands. Boxes are six numbers in feet, the three minima before the three
 * maxima. Findings land in the report as data; only the reading steps return errors.
 */
#include "quelmar/grep_mesh/model_report.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/graphics_records.hpp"
#include "quelmar/grep_mesh/mesh_report.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/builtin_names.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {

namespace {

constexpr std::int64_t kDoorsCategory = -2000023;
constexpr std::int64_t kWindowsCategory = -2000014;
// Caps the example ids kept in each list of a report. The counters beside the lists are not
// capped, so a count can exceed the length of its list.
constexpr std::size_t kListed = 5;

using Box6 = std::array<double, 6>;

// Starts inverted, minima at plus infinity and maxima at minus infinity, so that the first widen
// takes over the other box's sides unchanged and no "first item" case is needed.
Box6 empty_box() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return {inf, inf, inf, -inf, -inf, -inf};
}

// The accumulated side must stay the first argument of min and max: both return the first when a
// comparison fails, so a NaN in `other` leaves the box as it was.
void widen(Box6& box, const Box6& other) {
  for (int k = 0; k < 3; ++k) {
    box[k] = std::min(box[k], other[k]);
    box[3 + k] = std::max(box[3 + k], other[3 + k]);
  }
}

// Looking at x is enough because widen moves all three axes together. The negated form also counts
// a NaN side as empty.
bool is_empty(const Box6& box) { return !(box[0] <= box[3]); }

// The allowance grows with the box: one of 2 × 1 × 3 ft has a diagonal of about 3.74 ft, which
// gives 1 + 0.0374, about 1.04 ft.
double tolerance_of(const Box6& box) {
  double diagonal = 0;
  for (int k = 0; k < 3; ++k) diagonal += std::pow(box[3 + k] - box[k], 2);
  return kExtentToleranceFeet + kExtentToleranceShare * std::sqrt(diagonal);
}

// `inner` lies inside `outer`, give or take the extent tolerance of `outer`.
bool box_holds(const Box6& outer, const Box6& inner) {
  const double tolerance = tolerance_of(outer);
  // One-sided: an inner box of any smaller size passes. With outer x from 0 to 2 and a tolerance
  // of 1.04, an inner maximum of 2.5 passes and 3.5 fails. Negating the whole condition makes a
  // NaN side fail too.
  for (int k = 0; k < 3; ++k)
    if (!(inner[k] >= outer[k] - tolerance && inner[3 + k] <= outer[3 + k] + tolerance))
      return false;
  return true;
}

// The result depends on byte order, so equal digests need the same bytes in the same sequence. The
// multiplication wraps modulo 2^64 by design, and empty input returns the starting value.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The box of a mesh under a transform: its own box's eight corners.
std::optional<Box6> placed_box(const GeometryMesh& mesh, const Transform& transform) {
  // Goes over every stored vertex, whether or not a triangle uses it; a trailing incomplete triple
  // is ignored.
  Box6 own = empty_box();
  for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
    widen(own, {mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2], mesh.positions[i],
                mesh.positions[i + 1], mesh.positions[i + 2]});
  // A mesh without vertices has no box. Returning here keeps infinities out of the transform and
  // lets callers skip the mesh.
  if (is_empty(own)) return std::nullopt;
  Box6 out = empty_box();
  // The bits of `corner` choose minimum or maximum for x, y and z: 5 is binary 101, so it takes
  // the maximum x, the minimum y and the maximum z. All eight are needed because a rotation can
  // make any of them the extreme one. Under a rotation the result encloses the mesh but may be
  // larger than its tightest box.
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 p = transform.apply_point(
        {corner & 1 ? own[3] : own[0], corner & 2 ? own[4] : own[1], corner & 4 ? own[5] : own[2]});
    widen(out, {p[0], p[1], p[2], p[0], p[1], p[2]});
  }
  return out;
}

std::string category_label(std::int64_t category) {
  // The range is tested before narrowing, since a wide id would otherwise wrap onto another
  // number: 4294967295 would become -1. An id out of range or without a built-in name is printed
  // as its number.
  if (category >= INT32_MIN && category <= INT32_MAX)
    if (const auto name = builtin_category_name(static_cast<std::int32_t>(category)))
      return std::string(*name);
  return std::to_string(category);
}

std::vector<std::uint16_t> tags_named(const ClassTable& table,
                                      std::initializer_list<std::string_view> names) {
  // Names the table does not know are dropped, so the result may be shorter than the list or
  // empty. With no tags left, derives_from_any matches nothing and the census lists zero elements.
  std::vector<std::uint16_t> tags;
  for (const std::string_view name : names)
    if (const auto tag = table.tag_of(name)) tags.push_back(*tag);
  return tags;
}

bool derives_from_any(const ClassTable& table, std::uint16_t tag,
                      const std::vector<std::uint16_t>& bases) {
  // A tag without a class definition matches nothing, and derives_from is not asked about it.
  if (!table.class_def(tag)) return false;
  return std::ranges::any_of(bases,
                             [&](std::uint16_t base) { return table.derives_from(tag, base); });
}

bool has_graphics(const ModelGeometry& model, std::int64_t id) {
  return model.classes.contains(id);
}

// Adds one element to a check. Having geometry and being placed are tallied separately; an element
// with neither shows up in `without_geometry` alone and gets no reason.
void count(CensusCheck& check, const ModelGeometry& model, std::int64_t id) {
  ++check.listed;
  if (has_graphics(model, id)) {
    ++check.with_geometry;
  } else if (check.without_geometry.size() < kListed) {
    check.without_geometry.push_back(id);
  }
  if (model.instances.contains(id)) {
    ++check.placed;
  } else if (has_graphics(model, id)) {
    // An element with graphics but no recorded reason is counted under NothingPlaced, so each
    // unplaced element with graphics falls under exactly one reason.
    const auto reason = model.left_out.find(id);
    const LeftOutReason why =
        reason == model.left_out.end() ? LeftOutReason::NothingPlaced : reason->second;
    // The lookup creates a zero entry on first use, so a reason appears only once an element has
    // it. Seven elements with one reason give n = 7 and five ids.
    auto& [n, first] = check.not_placed_by[std::string(left_out_reason_label(why))];
    if (++n <= kListed) first.push_back(id);
  }
}

std::vector<CensusCheck> census_of(const ModelGeometry& model, const ClassTable& table) {
  struct ByClass {
    const char* what;
    std::vector<std::uint16_t> bases;
  };
  // Tags are resolved once here, not per element. An element that derives from several of the
  // listed roof classes still counts once, because any single match is enough.
  const ByClass by_class[] = {
      {"walls", tags_named(table, {"VWall"})},
      {"floors", tags_named(table, {"Floor"})},
      {"roofs", tags_named(table, {"RoofBase", "Roof", "ProfileRoof", "ExtrusionRoof"})},
  };
  std::vector<CensusCheck> out;
  for (const ByClass& c : by_class) {
    CensusCheck check;
    check.what = c.what;
    // Types and family-editor copies are no building elements.
    for (const auto& [id, tag] : model.class_tags)
      if (derives_from_any(table, tag, c.bases) && !model.types.contains(id))
        count(check, model, id);
    out.push_back(std::move(check));
  }
  // Doors and windows are picked by category instead of class, so an element without a category
  // entry is not listed.
  for (const auto& [what, category] :
       {std::pair{"doors", kDoorsCategory}, std::pair{"windows", kWindowsCategory}}) {
    CensusCheck check;
    check.what = what;
    for (const auto& [id, element_category] : model.element_categories)
      if (element_category == category && !model.types.contains(id)) count(check, model, id);
    out.push_back(std::move(check));
  }
  return out;
}

// Host levels by elevation, for the band above each.
void check_level_bands(const ModelGeometry& model, const ClassTable& table,
                       ModelFileReport& report) {
  const auto instance_tags = tags_named(table, {"FamilyInstance"});
  // Only host levels can bound a band from above, while an element's own level may be any level
  // whose elevation is found.
  std::vector<double> elevations;
  for (const std::int64_t level : model.host_level_ids)
    if (const auto e = find_level_elevation(model, level)) elevations.push_back(*e);
  std::ranges::sort(elevations);
  for (const auto& [id, placements] : model.instances) {
    const auto tag = model.class_tags.find(id);
    if (tag == model.class_tags.end() || !derives_from_any(table, tag->second, instance_tags))
      continue;
    const ElementInfo* info = find_info(model, id);
    if (info == nullptr || !info->level) continue;
    const auto level = find_level_elevation(model, *info->level);
    if (!level) continue;
    // Lowest and highest run over all placements of the element, which is judged as a whole.
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    for (const MeshInstance& placement : placements)
      if (placement.mesh_index < model.meshes.size())
        if (const auto box = placed_box(model.meshes[placement.mesh_index], placement.transform)) {
          lowest = std::min(lowest, (*box)[2]);
          highest = std::max(highest, (*box)[5]);
        }
    // No placement yielded a box, so there is nothing to compare; leaving before the counter keeps
    // such elements out of `band_checked`.
    if (!std::isfinite(lowest)) continue;
    // The small offset steps past the level itself and any other at the same height. With levels
    // at 0, 0 and 10, an element on 0 gets 10 as its top; one on 10 gets infinity, and then only
    // the lower bound can fail.
    const auto above = std::ranges::upper_bound(elevations, *level + 1e-6);
    const double top = above == elevations.end() ? std::numeric_limits<double>::infinity() : *above;
    ++report.band_checked;
    // Columns name their top level as often as their base, and foundations
    // reach below: the instance must reach into the band, not fill it.
    if (highest >= *level - kLevelBandSlackFeet && lowest < top + kLevelBandSlackFeet) continue;
    // With a level at 0, the next at 10 and 10 ft of slack, an instance from 15 to 18 has passed
    // above, while one starting at 20 arrives here.
    ++report.band_outlier_count;
    if (report.band_outliers.size() < kListed) {
      const auto category = model.element_categories.find(id);
      report.band_outliers.push_back(
          {id,
           category == model.element_categories.end() ? "(none)" : category_label(category->second),
           lowest, *level, top});
    }
  }
}

}  // namespace

ModelFileReport report_model(const FileGeometry& geometry, const ClassTable& table,
                             const std::map<std::int64_t, std::array<double, 6>>& stored_boxes) {
  const ModelGeometry& model = geometry.model;
  ModelFileReport r;
  r.digest = fnv1a(encode_engine_state(model));
  r.meshes = model.meshes.size();
  r.placed_elements = model.instances.size();
  r.unresolved_instances = model.unresolved_instances;
  r.instance_steps_cut = model.instance_steps_cut;
  r.family_editor_elements = model.family_editor_elements;
  r.hidden_by_default = model.hidden_by_default;
  r.not_placed = model.not_placed;
  r.materials = model.materials;
  for (const auto& [id, colour] : model.materials)
    if (const std::string* name = find_name(model, id)) r.material_names.emplace(id, *name);
  // Counts over the whole document.
  const ModelGeometry& all = all_facts(model);
  // Sums the values held by each record, whereas `infos` below counts the records themselves.
  for (const auto& [id, info] : all.infos) r.element_params += info.params.size();
  for (const auto& [id, values] : all.type_params) r.type_param_values += values.size();
  r.param_defs = all.param_defs.size();
  r.param_bindings = model.param_bindings.size();
  r.compound_types = all.compound_types.size();
  r.phases = model.phases.size();
  r.levels = all.level_elevation.size();
  r.host_levels = model.host_level_ids.size();
  r.movable = model.movable.size();
  r.infos = all.infos.size();
  r.partition_errors = geometry.partition_errors.size();
  r.skipped_frames = geometry.skipped_frames;
  r.decode_errors = model.decode_errors;

  for (const auto& [id, reason] : model.left_out) {
    ++r.left_out_by_reason[std::string(left_out_reason_label(reason))];
    // Only elements whose graphics resolved to nothing are broken down by category; the other
    // reasons stop at their total.
    if (reason != LeftOutReason::NothingPlaced) continue;
    const auto category = model.element_categories.find(id);
    ++r.nothing_placed_by_category[category == model.element_categories.end()
                                       ? std::string("(none)")
                                       : category_label(category->second)];
  }

  Box6 meshes = empty_box();
  Box6 stored = empty_box();
  for (const auto& [id, placements] : model.instances) {
    const auto category = model.element_categories.find(id);
    const std::string label = category == model.element_categories.end()
                                  ? std::string("(none)")
                                  : category_label(category->second);
    ++r.placed_by_category[label];
    Box6 element = empty_box();
    for (const MeshInstance& placement : placements) {
      // Counted before the index check, so a placement that points past the mesh list still counts
      // as one but adds no triangles and no box.
      ++r.placements;
      if (placement.mesh_index >= model.meshes.size()) continue;
      const GeometryMesh& mesh = model.meshes[placement.mesh_index];
      r.triangles_placed += mesh.indices.size() / 3;
      if (const auto box = placed_box(mesh, placement.transform)) widen(element, *box);
    }
    if (!is_empty(element)) widen(meshes, element);
    const auto box = stored_boxes.find(id);
    if (box == stored_boxes.end()) continue;
    widen(stored, box->second);
    // `boxes_checked` thus covers only elements that have both a stored box and at least one
    // placed vertex.
    if (is_empty(element)) continue;
    ++r.boxes_checked;
    if (box_holds(box->second, element)) continue;
    ++r.box_outlier_count;
    if (r.box_outliers.size() < kListed)
      r.box_outliers.push_back({id, label, element, box->second});
  }
  if (!is_empty(meshes)) r.mesh_extent = meshes;
  if (!is_empty(stored)) r.stored_extent = stored;
  // Without both unions `extents_agree` keeps its default of false, and format_model_report prints
  // no extent line.
  if (r.mesh_extent && r.stored_extent) {
    double diagonal = 0;
    for (int k = 0; k < 3; ++k) diagonal += std::pow(stored[3 + k] - stored[k], 2);
    const double tolerance = kExtentToleranceFeet + kExtentToleranceShare * std::sqrt(diagonal);
    r.extents_agree = true;
    // Unlike box_holds this works both ways: a mesh union that falls short of the stored one
    // disagrees as well. With a stored diagonal of 200 ft each side may differ by 1 + 2 = 3 ft,
    // and a NaN side counts as a difference.
    for (int i = 0; i < 6; ++i)
      if (!(std::fabs(stored[i] - meshes[i]) <= tolerance)) r.extents_agree = false;
  }
  r.census = census_of(model, table);
  check_level_bands(model, table, r);
  return r;
}

RvtResult<std::map<std::int64_t, std::array<double, 6>>> stored_boxes_of_placed(
    const RvtFile& file, const ModelGeometry& model) {
  auto table = quelmar::class_table(file);
  if (!table) return fail(table.error());
  const ClassTable& classes = **table;
  const OverrideLengths no_overrides;
  // Filled by the callback below without a lock, so it relies on batches being handed over one at
  // a time.
  std::map<std::int64_t, std::array<double, 6>> boxes;
  auto scanned = for_each_graphics_batch(
      file, element_id_width(classes),
      [&](std::span<const std::uint8_t> bytes, std::span<const RecordSpan> records) {
        for (const RecordSpan& span : records) {
          const auto id = static_cast<std::int64_t>(span.id);
          // Tested before decoding, to spare the work for elements not placed or already done. The
          // first record that yields a box wins; one without a root or a box leaves the id open
          // for a later record.
          if (!model.instances.contains(id) || boxes.contains(id)) continue;
          // Read for its stored box and dropped: its field lists go in an
          // arena of its own.
          const ArenaDecodedRecord decoded(classes, no_overrides, bytes, span);
          const DecodedRecord& record = decoded.record();
          if (!record.root()) continue;
          if (const auto box = stored_graphics_box(*record.root())) boxes.emplace(id, *box);
        }
      });
  // A failed scan returns its error and drops the boxes gathered so far.
  if (!scanned) return fail(scanned.error());
  return boxes;
}

RvtResult<ModelFileReport> model_file_report(const RvtFile& file) {
  auto table = quelmar::class_table(file);
  if (!table) return fail(table.error());
  auto geometry = extract_file_geometry(file);
  if (!geometry) return fail(geometry.error());
  // Needs the extracted model, since its instances decide which records are decoded.
  auto boxes = stored_boxes_of_placed(file, geometry->model);
  if (!boxes) return fail(boxes.error());
  return report_model(*geometry, **table, *boxes);
}

// Walks the report in a fixed order, and its maps are sorted by key, so equal reports give equal
// text. Headings of empty groups are still printed.
std::string format_model_report(const std::string& name, const ModelFileReport& r) {
  std::string out = fmt::format("{}: model digest {:016x}\n", name, r.digest);
  out += fmt::format(
      "  {} meshes; {} elements placed ({} placements, {} triangles); {} unresolved instances, "
      "{} instance steps cut; left out: {} family-editor, {} hidden by default, {} not placed\n",
      r.meshes, r.placed_elements, r.placements, r.triangles_placed, r.unresolved_instances,
      r.instance_steps_cut, r.family_editor_elements, r.hidden_by_default, r.not_placed);
  out += "  placed by category:";
  for (const auto& [category, n] : r.placed_by_category) out += fmt::format(" {} {};", category, n);
  out += "\n";
  out += "  left out by reason:";
  for (const auto& [reason, n] : r.left_out_by_reason) out += fmt::format(" {} {};", reason, n);
  out += "\n  nothing placed by category:";
  for (const auto& [category, n] : r.nothing_placed_by_category)
    out += fmt::format(" {} {};", category, n);
  out += "\n";
  out += fmt::format("  {} materials:", r.materials.size());
  // The first three colour components are printed as two hex digits each and the fourth as a plain
  // number: 10, 255, 0, 40 becomes #0aff00/40. A material without a name shows empty quotes.
  for (const auto& [id, c] : r.materials)
    out += fmt::format(" {} \"{}\" #{:02x}{:02x}{:02x}/{};", id,
                       r.material_names.contains(id) ? r.material_names.at(id) : "", c[0], c[1],
                       c[2], c[3]);
  out += "\n";
  out += fmt::format(
      "  read: {} element infos with {} parameter values, {} stored type values, {} parameter "
      "definitions, {} bindings, {} compound types, {} phases, {} levels ({} host), {} movable\n",
      r.infos, r.element_params, r.type_param_values, r.param_defs, r.param_bindings,
      r.compound_types, r.phases, r.levels, r.host_levels, r.movable);
  out +=
      fmt::format("  damage: {} partition errors, {} frames skipped, {} graphics decode errors\n",
                  r.partition_errors, r.skipped_frames, r.decode_errors);
  for (const CensusCheck& c : r.census) {
    out += fmt::format("  census {}: {} listed, {} with geometry, {} placed; without: {}", c.what,
                       c.listed, c.with_geometry, c.placed, fmt::join(c.without_geometry, " "));
    // For each reason the full count comes first, then up to five ids in brackets.
    if (!c.not_placed_by.empty()) {
      out += "; not placed:";
      for (const auto& [reason, left] : c.not_placed_by)
        out += fmt::format(" {} {} ({});", reason, left.first, fmt::join(left.second, " "));
    }
    out += "\n";
  }
  out += fmt::format("  level bands: {} instances checked, {} outside\n", r.band_checked,
                     r.band_outlier_count);
  // Above the top level the next level is infinite and prints as "inf".
  for (const auto& o : r.band_outliers)
    out += fmt::format("    {} ({}): lowest {:.2f} ft, level {:.2f} ft, next level {:.2f} ft\n",
                       o.id, o.category, o.lowest_ft, o.level_ft, o.next_level_ft);
  // The model report test searches for the start of this line, so a change of wording has to be
  // made there too.
  out += fmt::format("  element boxes: {} checked, {} outside Revit's box\n", r.boxes_checked,
                     r.box_outlier_count);
  for (const auto& o : r.box_outliers)
    out += fmt::format("    {} ({}): meshes [{:.2f}] stored [{:.2f}]\n", o.id, o.category,
                       fmt::join(o.mesh, " "), fmt::join(o.stored, " "));
  if (r.mesh_extent && r.stored_extent)
    out += fmt::format("  extent: meshes [{:.2f}] stored [{:.2f}] {}\n",
                       fmt::join(*r.mesh_extent, " "), fmt::join(*r.stored_extent, " "),
                       r.extents_agree ? "agree" : "DIFFER");
  return out;
}

}  // namespace quelmar
