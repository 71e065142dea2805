/*
 * Turns the bytes of an IFC STEP file into building elements with triangles or a native wall
 * description, plus storeys and grid lines. read_ifc_step scans the entities, collects the lookup
 * tables for colours, properties and relations, and calls convert_ifc_element id by id with what
 * remains of the file's work budgets. Hosts come before their openings, because converting a host
 * decides which openings are cut into it and which must become elements themselves. Geometry is
 * meshed in file units and scaled to feet per element; the shift towards the origin waits until
 * the elements are complete. The last two functions word the outcome for the user.
 */
#include "src/model/ifc_import/ifc_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/ifc_import/ifc_attributes.hpp"
#include "src/model/ifc_import/ifc_item_geometry.hpp"
#include "src/model/ifc_import/ifc_placement.hpp"
#include "src/model/ifc_import/ifc_styles.hpp"

namespace dorvek {
namespace {

using ifc::attribute;
using ifc::list_at;
using ifc::ref_at;
using ifc::text_at;

// Changes ASCII letters alone and byte by byte, so multi-byte UTF-8 text stays intact and the
// result doesn't depend on the locale.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A text attribute that is not blank, untrimmed.
std::optional<std::string_view> non_blank_text(const StepEntity& e, std::size_t i) {
  const auto text = text_at(e, i);
  if (!text || trim_unicode_whitespace(*text).empty()) return std::nullopt;
  return text;
}

// The representation list of a product definition shape: attribute 2 from
// IFC 2x on, attribute 4 in the IFC 2.0 long form (which puts an identity
// and owner before it).
const std::vector<StepValue>* shape_representations(const StepEntity& shape) {
  if (const auto* list = list_at(shape, 2)) return list;
  return shape.attributes.size() == 5 ? list_at(shape, 4) : nullptr;
}

// The representations of a product's shape (attribute 6: one shape, or in
// the IFC 2.0 long form a list of them), each with its upper-cased
// identifier and type.
template <class Visit>
void for_each_representation(const StepFile& file, const StepEntity& e, Visit&& visit) {
  if (e.attributes.size() < 7) return;
  const auto visit_shape = [&](std::uint32_t shape_id) {
    const StepEntity* shape = file.entity(shape_id);
    const auto* representations = shape ? shape_representations(*shape) : nullptr;
    if (!representations) return;
    for (const StepValue& v : *representations) {
      const auto ref = v.as_ref();
      const StepEntity* r = ref ? file.entity(*ref) : nullptr;
      if (!r) continue;
      // A missing identifier or type reaches the visitor as an empty string, so visitors compare
      // text without testing for absence.
      const auto identifier = text_at(*r, 1);
      const auto type = text_at(*r, 2);
      visit(*r, identifier ? upper_ascii(*identifier) : std::string(),
            type ? upper_ascii(*type) : std::string());
    }
  };
  if (const auto shape = ref_at(e, 6)) {
    visit_shape(*shape);
  } else if (const auto* shapes = list_at(e, 6)) {
    for (const StepValue& v : *shapes)
      if (const auto ref = v.as_ref()) visit_shape(*ref);
  }
}

// Whether the product has a shape at all (attribute 6, as for_each_representation reads it).
bool has_shape(const StepEntity& e) {
  if (e.attributes.size() < 7) return false;
  if (ref_at(e, 6)) return true;
  const auto* shapes = list_at(e, 6);
  return shapes && !shapes->empty();
}

// The items of the product's body: those of every representation but its
// box, axis, footprint and annotations.
template <class Visit>
void for_each_body_item(const StepFile& file, const StepEntity& e, Visit&& visit) {
  for_each_representation(file, e, [&](const StepEntity& r, const std::string& identifier,
                                       const std::string& type) {
    if (r.attributes.size() < 2) return;
    // The list names what to leave out, so a representation without an identifier counts as body.
    if (identifier == "BOX" || identifier == "AXIS" || identifier == "FOOTPRINT" ||
        identifier == "ANNOTATION" || type == "BOUNDINGBOX")
      return;
    const auto* items = r.attributes.size() >= 4 ? list_at(r, 3) : nullptr;
    if (!items) return;
    for (const StepValue& v : *items)
      if (const auto ref = v.as_ref()) visit(*ref);
  });
}

// Gives the transform from the product's own axes to the file's, still in file units. A product
// without a placement reference gets the identity.
IfcTransform product_placement(const StepFile& file, const StepEntity& e) {
  const auto placement = e.attributes.size() >= 6 ? ref_at(e, 5) : std::nullopt;
  return placement ? ifc_resolve_object_placement(file, *placement, 0) : IfcTransform{};
}

// Tries to describe a wall by its axis line and height. That takes a straight two-point axis, an
// extruded body with positive depth and an axis that is level once placed; otherwise the wall has
// just its triangles. If several items qualify, the last one read wins.
std::optional<IfcNativeWall> native_wall(const StepFile& file, const StepEntity& e,
                                         const IfcTransform& t, double length_factor) {
  if (e.class_name != "IFCWALL" && e.class_name != "IFCWALLSTANDARDCASE") return std::nullopt;
  std::optional<std::array<IfcVec3, 2>> axis;
  std::optional<double> depth;
  bool complex = false;
  for_each_representation(file, e, [&](const StepEntity& r, const std::string& identifier,
                                       const std::string&) {
    if (r.attributes.size() < 4) return;
    const auto* items = list_at(r, 3);
    if (!items) return;
    for (const StepValue& v : *items) {
      const auto ref = v.as_ref();
      if (!ref) continue;
      if (identifier == "AXIS") {
        const auto points = ifc_curve_points_3d(file, *ref);
        // A bent or sampled curve has more points and can't be given as a start and an end.
        if (points.size() != 2) continue;
        const double dx = points[1][0] - points[0][0], dy = points[1][1] - points[0][1],
                     dz = points[1][2] - points[0][2];
        // An axis of no real length gives no direction. The limit is in file units, since the
        // scaling to feet comes at the end.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > 0.0001)
          axis = std::array{t.apply_point(points[0]), t.apply_point(points[1])};
      } else if (identifier == "BODY") {
        const StepEntity* item = file.entity(*ref);
        if (!item) continue;
        if (item->class_name == "IFCEXTRUDEDAREASOLID") {
          const auto d = item->attributes.size() >= 4 ? item->attributes[3].as_f64() : std::nullopt;
          // The extrusion depth serves as the wall's height.
          if (d && *d > 0) depth = *d;
        } else if (item->class_name.find("BOOLEAN") != std::string::npos ||
                   item->class_name.find("BREP") != std::string::npos) {
          // Clipped or faceted bodies have a shape that a line and a height can't express. One
          // such item rules the native wall out, even when an extrusion stands beside it.
          complex = true;
        }
      }
    }
  });
  if (complex || !axis || !depth) return std::nullopt;
  // Tested on the placed points, because the placement may tilt an axis that is level in its own
  // coordinates. The negated form refuses NaN too.
  if (!(std::abs((*axis)[0][2] - (*axis)[1][2]) <= 0.001)) return std::nullopt;
  const auto feet = [&](const IfcVec3& p) {
    return IfcVec3{p[0] * length_factor, p[1] * length_factor, p[2] * length_factor};
  };
  return IfcNativeWall{feet((*axis)[0]), feet((*axis)[1]), *depth * length_factor};
}

// Takes the first quoted text after the keyword: FILE_SCHEMA(('IFC4')) gives IFC4. The two
// distance limits stop a damaged header from pairing quotes that lie far apart; the result is then
// empty.
std::string file_schema(std::string_view text) {
  const std::size_t at = text.find("FILE_SCHEMA");
  if (at == std::string_view::npos) return {};
  const std::size_t open = text.find('\'', at);
  if (open == std::string_view::npos || open - at > 64) return {};
  const std::size_t close = text.find('\'', open + 1);
  if (close == std::string_view::npos || close - open > 128) return {};
  return std::string(text.substr(open + 1, close - open - 1));
}

// Starts inside out, minima at +infinity and maxima at -infinity, so the first point sets both.
// Without a point the values stay infinite, which shift_towards_origin tests for. The initialisers
// read `min_x`, so it must stay the first member. No upper z is kept because the shift uses the
// lowest point.
struct Bounds {
  double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
  double min_y = min_x, max_y = -min_x, min_z = min_x;
  void add(const IfcVec3& p) {
    min_x = std::fmin(min_x, p[0]);
    max_x = std::fmax(max_x, p[0]);
    min_y = std::fmin(min_y, p[1]);
    max_y = std::fmax(max_y, p[1]);
    min_z = std::fmin(min_z, p[2]);
  }
};

// Brings a model with large survey coordinates near the origin. Triangles, walls, storeys and grid
// lines must move by the same amounts to keep their positions to each other, and coordinates must
// be in feet by now.
void shift_towards_origin(IfcImportResult& result) {
  Bounds b;
  for (const IfcImportElement& e : result.elements) {
    for (const IfcTriangle& t : e.triangles)
      for (const IfcVec3& p : t) b.add(p);
    if (e.wall) {
      b.add(e.wall->start);
      b.add(e.wall->end);
    }
  }
  // Holds when there was no point to measure, and also when a coordinate ran to infinity; a centre
  // computed from such bounds would spoil the whole model.
  if (!std::isfinite(b.min_x) || !std::isfinite(b.max_x) || !std::isfinite(b.min_y) ||
      !std::isfinite(b.max_y))
    return;
  const double cx = (b.min_x + b.max_x) / 2, cy = (b.min_y + b.max_y) / 2;
  // The distance is judged in metres: a centre 3000 ft away is 914.4 m and moves the model, while
  // 1000 ft is 304.8 m and leaves it alone.
  if (!(std::hypot(cx, cy) * 0.3048 > 500)) return;
  // Height has its own threshold: a lowest point at 700 ft is 213.36 m and becomes the new zero,
  // at 600 ft (182.88 m) heights stay. This is reached after the plan test, so height alone
  // doesn't cause a shift.
  const double z0 = std::isfinite(b.min_z) && std::abs(b.min_z) * 0.3048 > 200 ? b.min_z : 0;
  const IfcVec3 shift{cx, cy, z0};
  const auto move = [&](IfcVec3& p) {
    for (int k = 0; k < 3; ++k) p[k] -= shift[k];
  };
  for (IfcImportElement& e : result.elements) {
    for (IfcTriangle& t : e.triangles)
      for (IfcVec3& p : t) move(p);
    if (e.wall) {
      move(e.wall->start);
      move(e.wall->end);
    }
  }
  for (IfcImportStorey& s : result.storeys) s.elevation_feet -= z0;
  // Despite their names these fields still hold feet here; read_ifc_step turns them into
  // millimetres after the shift.
  for (IfcImportGridLine& g : result.grid_lines) {
    g.start_mm = {g.start_mm[0] - cx, g.start_mm[1] - cy};
    g.end_mm = {g.end_mm[0] - cx, g.end_mm[1] - cy};
  }
  // The amounts are kept in metres so that the user can be told how far the model was moved.
  result.shifted = true;
  result.shift_xy_m = {cx * 0.3048, cy * 0.3048};
  result.shift_z_m = z0 * 0.3048;
}

}  // namespace

// Meshes one product, cuts its openings and fills in the element's texts. It may return without an
// element, but the counters for visits, cutting work and unread items are filled in once meshing
// has run, because the caller charges them to the file even then.
IfcElementConversion convert_ifc_element(const IfcElementContext& context, std::uint32_t id) {
  IfcElementConversion conversion;
  const StepFile& file = context.file;
  const StepEntity* found = file.entity(id);
  if (!found) return conversion;
  const StepEntity& e = *found;
  // Only a product has a shape (attribute 6); most entities are points,
  // loops and relationships.
  if (!has_shape(e)) return conversion;
  const IfcTransform t = product_placement(file, e);

  // The two allowances run in opposite directions: `visits` counts up towards its limit, while
  // `difference_work` starts at the full amount and is used up. Hence the subtraction when the
  // conversion is filled in.
  IfcMeshAccumulator accumulator;
  accumulator.visit_limit = context.item_visit_limit;
  accumulator.difference_work = context.difference_work_limit;
  for_each_body_item(file, e, [&](std::uint32_t item) {
    mesh_ifc_item(file, item, t, context.item_colours, accumulator, 0);
  });

  // The openings that void it are cut out of the body, each placed by its
  // own placement, item by item: an opening is mostly a few overlapping
  // extrusions, each convex, and a convex cutter costs far less than their
  // union would. An opening is cut whole or not at all; its work counts as
  // the host's.
  if (const auto openings = context.relations.openings_of_host.find(id);
      openings != context.relations.openings_of_host.end() && !accumulator.triangles.empty()) {
    std::vector<IfcTriangle> uncut;
    for (const std::uint32_t opening_id : openings->second) {
      const StepEntity* opening = file.entity(opening_id);
      if (!opening || !has_shape(*opening) || accumulator.over_budget) continue;
      const IfcTransform placement = product_placement(file, *opening);
      // Copied afresh for each opening, so undoing a failed one keeps the holes cut before it.
      uncut = accumulator.triangles;
      bool any = false, whole = true;
      for_each_body_item(file, *opening, [&](std::uint32_t item) {
        // The visitor can't end the loop over the items, so it returns at once when an earlier
        // item has failed or the budget is gone.
        if (!whole || accumulator.over_budget) return;
        IfcMeshAccumulator part;
        // The opening gets what the host has left. The inner min keeps the unsigned subtraction
        // from wrapping: with a limit of 100 and 130 visits made, the part gets 0.
        part.visit_limit =
            accumulator.visit_limit - std::min(accumulator.visit_limit, accumulator.visits);
        mesh_ifc_item(file, item, placement, context.item_colours, part, 0);
        accumulator.visits += part.visits;
        for (const auto& [kind, count] : part.unread) note_unread_ifc_item(accumulator, kind, count);
        conversion.too_deep = conversion.too_deep || part.too_deep;
        if (part.over_budget) {
          accumulator.over_budget = true;
          return;
        }
        // An item that gives no triangles is no failed cut. `any` stays false if this holds for
        // all items, and the opening is then not reported as cut.
        if (part.triangles.empty()) return;
        any = true;
        whole = ifc_cut_out(accumulator.triangles, part.triangles, accumulator.difference_work);
      });
      // Cutting may have stopped halfway through an opening, so the body is given up altogether
      // rather than shown with part of its holes. A wall may still survive through its native
      // description.
      if (accumulator.over_budget) {
        accumulator.triangles.clear();
        break;
      }
      if (!any) continue;  // nothing to cut; the opening stays an element
      if (whole) {
        conversion.openings_cut.push_back(opening_id);
      } else {
        // Puts back the body from before this opening. Its id isn't reported as cut, so
        // read_ifc_step later converts the opening as an element of its own.
        accumulator.triangles = std::move(uncut);
        ++accumulator.cuts_left_whole;
      }
    }
  }
  conversion.too_deep = conversion.too_deep || accumulator.too_deep;
  conversion.over_budget = accumulator.over_budget;
  conversion.visits = accumulator.visits;
  conversion.difference_work = context.difference_work_limit - accumulator.difference_work;
  conversion.cuts_left_whole = accumulator.cuts_left_whole;
  conversion.unread = std::move(accumulator.unread);

  // A native wall copy would stand where its openings were cut: a host
  // keeps its holes as a 3D body instead.
  std::optional<IfcNativeWall> wall = conversion.openings_cut.empty()
                                          ? native_wall(file, e, t, context.length_factor)
                                          : std::nullopt;
  // Nothing to show, but the counters already stored in `conversion` still reach the caller.
  if (accumulator.triangles.empty() && !wall) return conversion;

  IfcImportElement element;
  element.entity_id = id;
  element.wall = wall;
  // Triangles are scaled to feet here, after the cutting, which needs host and opening in the same
  // units. The native wall was scaled in native_wall and must not be scaled again.
  element.triangles = std::move(accumulator.triangles);
  for (IfcTriangle& tri : element.triangles)
    for (IfcVec3& p : tri)
      for (double& c : p) c *= context.length_factor;

  // The name falls back from attribute 2 to attribute 4, then to the category label with the
  // entity id, so an element isn't left without one.
  if (const auto name = non_blank_text(e, 2))
    element.name = std::string(*name);
  else if (const auto type = non_blank_text(e, 4))
    element.name = std::string(*type);
  else
    element.name = fmt::format("{} #{}", category_label_for_ifc_class(e.class_name), id);

  if (e.attributes.size() >= 8)
    if (const auto tag = text_at(e, 7)) element.tag = std::string(trim_unicode_whitespace(*tag));

  std::vector<std::string> lines;
  if (const auto guid = text_at(e, 0)) {
    const std::string_view trimmed = trim_unicode_whitespace(*guid);
    if (!trimmed.empty()) lines.push_back(fmt::format("IFC GUID: {}", trimmed));
  }
  // Follows two relations: a door fills an opening, and the opening belongs to a wall, whose id
  // becomes `host`. If either link is missing there is no host line.
  std::optional<std::uint32_t> host;
  if (const auto opening = context.relations.opening_of_filling.find(id);
      opening != context.relations.opening_of_filling.end())
    if (const auto h = context.relations.host_of_opening.find(opening->second);
        h != context.relations.host_of_opening.end())
      host = h->second;
  if (host) lines.push_back(tr_format("Хост-стена IFC #{0}", *host));
  if (const auto pairs = context.object_properties.find(id);
      pairs != context.object_properties.end()) {
    // The count covers all properties, though the description below looks at the first twelve at
    // most.
    element.property_count = pairs->second.size();
    const std::size_t shown = std::min<std::size_t>(pairs->second.size(), 12);
    for (std::size_t k = 0; k < shown; ++k) {
      const IfcPropertyPair& pair = pairs->second[k];
      const std::string key = lower_ascii(pair.name);
      // A mark-like property fills the tag when the entity had none and is then left out of the
      // description. Once the tag is set, a further one is listed like other properties.
      if (element.tag.empty() && (key == "mark" || key == "reference" || key == "марка")) {
        element.tag = pair.value;
        continue;
      }
      lines.push_back(pair.name + "=" + pair.value);
    }
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) element.description += "; ";
    element.description += lines[k];
  }

  // An element without a container of its own takes its host's, so a door that is tied to the
  // building through its wall alone still gets a place.
  if (const auto c = context.relations.container_of.find(id);
      c != context.relations.container_of.end())
    element.container = c->second;
  else if (host)
    if (const auto hc = context.relations.container_of.find(*host);
        hc != context.relations.container_of.end())
      element.container = hc->second;

  // A colour found while meshing wins; the class colour is the fallback.
  element.colour = accumulator.colour.value_or(ifc_class_colour(e.class_name));
  element.class_name = std::string(e.class_name);
  conversion.element = std::move(element);
  return conversion;
}

// Fails with the scanner's message when the text can't be scanned, and with a message of its own
// when not one element has geometry. Otherwise it returns elements in id order, with coordinates
// in feet and grid lines in millimetres.
std::expected<IfcImportResult, std::string> read_ifc_step(std::span<const std::uint8_t> bytes) {
  const std::string text = decode_step_text(bytes);
  std::string error;
  const auto file = scan_step_entities(text, &error);
  if (!file) return std::unexpected(error);

  IfcImportResult result;
  result.schema =
      file_schema(std::string_view(text).substr(0, std::min<std::size_t>(text.size(), 1 << 16)));
  const double length_factor = ifc_length_factor(*file);
  const auto item_colours = collect_item_colours(*file);
  const auto object_properties = collect_object_properties(*file);
  const IfcSpatialRelations relations = collect_spatial_relations(*file);
  result.storeys = read_ifc_storeys(*file, length_factor);
  result.grid_lines = read_ifc_grid_lines(*file, length_factor);

  IfcElementContext context{*file, length_factor, item_colours, object_properties, relations};
  std::size_t triangles = 0;
  std::uint64_t visits = 0;
  // The allowance grows with the number of entities, so a large file isn't refused for its size,
  // while a small one that repeats its items over and over is stopped.
  const std::uint64_t visit_budget =
      kIfcFileItemVisitsBase + kIfcFileItemVisitsPerEntity * file->size();
  using UnreadKind = std::pair<std::string_view, std::uint64_t>;
  std::vector<UnreadKind> unread;
  // Filled while hosts are converted and read in the loop over the openings, which therefore has
  // to come second.
  std::unordered_set<std::uint32_t> openings_cut;
  const std::uint64_t work_budget =
      kIfcFileDifferenceWorkBase + kIfcFileDifferenceWorkPerEntity * file->size();
  std::uint64_t work = 0;
  // Converts one entity and books the result: work spent, problems met, triangles held. The loop
  // over hosts and the loop over uncut openings share it, so both draw on the same budgets.
  const auto convert = [&](std::uint32_t id) {
    // An element gets the smaller of its own limit and what the file has left. The subtraction
    // can't wrap, because both totals are clamped to their budgets after each conversion.
    context.item_visit_limit = std::min(kMaxIfcItemVisits, visit_budget - visits);
    context.difference_work_limit = std::min(kMaxIfcDifferenceWork, work_budget - work);
    IfcElementConversion conversion = convert_ifc_element(context, id);
    visits = std::min(visit_budget, visits + conversion.visits);
    work = std::min(work_budget, work + conversion.difference_work);
    result.difference_work += conversion.difference_work;
    if (conversion.too_deep) ++result.geometry_too_deep;
    result.cuts_left_whole += conversion.cuts_left_whole;
    openings_cut.insert(conversion.openings_cut.begin(), conversion.openings_cut.end());
    // Counted by element: how many of them lack something.
    for (const auto& [kind, items] : conversion.unread) {
      // Looked up by linear search; the list holds one entry per kind of geometry item, not per
      // item.
      const auto known = std::ranges::find(unread, kind, &UnreadKind::first);
      if (known != unread.end())
        ++known->second;
      else
        unread.emplace_back(kind, 1);
    }
    bool over = conversion.over_budget;
    if (conversion.element) {
      IfcImportElement& element = *conversion.element;
      if (triangles + element.triangles.size() > kMaxIfcFileTriangles) {
        // The file as a whole asks for more than memory should hold: this
        // element keeps its wall description only.
        over = over || !element.triangles.empty();
        element.triangles.clear();
      }
      triangles += element.triangles.size();
      // After the triangles are dropped, an element without a wall description has nothing left to
      // show and is removed.
      if (element.triangles.empty() && !element.wall) conversion.element.reset();
    }
    // `over` joins both causes, the element's own budget and the file's triangle limit, so an
    // element that meets both is counted once.
    if (over) ++result.geometry_over_budget;
    if (!conversion.element) {
      ++result.without_geometry;
      return;
    }
    result.elements.push_back(std::move(*conversion.element));
  };
  // An opening is a void, not a thing: it goes into its host's body, and
  // becomes an element of its own only where it could not be cut (its host
  // has no body, or the cut failed), after the hosts have been read.
  std::vector<std::uint32_t> openings;
  for (const std::uint32_t id : ifc_sorted_ids(*file)) {
    // An opening is put off only if its host is a different entity that exists in the file. One
    // that names itself or an absent host would wait for a cut that can't come, so it is converted
    // like other entities.
    if (const auto host = relations.host_of_opening.find(id);
        host != relations.host_of_opening.end() && host->second != id &&
        file->entity(host->second)) {
      openings.push_back(id);
      continue;
    }
    convert(id);
  }
  // Marks where the elements from the second loop begin.
  const std::size_t hosts_and_others = result.elements.size();
  for (const std::uint32_t id : openings) {
    if (openings_cut.contains(id))
      ++result.openings_cut;
    else
      convert(id);
  }
  // Both parts are in ascending id order, because the openings were gathered from the same sorted
  // ids, so a merge is enough: 10, 30 followed by 20 becomes 10, 20, 30.
  if (result.elements.size() != hosts_and_others)
    std::ranges::inplace_merge(result.elements, result.elements.begin() + hosts_and_others, {},
                               &IfcImportElement::entity_id);
  // Sorted by kind, so the report doesn't depend on the order in which the kinds were met.
  std::ranges::sort(unread, {}, &UnreadKind::first);
  for (const auto& [kind, count] : unread) result.unread_items.emplace_back(std::string(kind), count);
  // An import without elements is an error. The kinds of geometry that couldn't be read are added,
  // since they may be the reason.
  if (result.elements.empty()) {
    std::string message(tr("В IFC-файле не найдена 3D-геометрия строительных элементов."));
    if (!result.unread_items.empty())
      message += tr_format(" Не прочитаны виды геометрии (число элементов): {0}",
                           ifc_unread_items_text(result.unread_items));
    return std::unexpected(std::move(message));
  }

  // The shift works in feet, so it must run before the grid lines are converted: 10 ft becomes
  // 3048 mm.
  shift_towards_origin(result);
  for (IfcImportGridLine& g : result.grid_lines) {
    g.start_mm = {g.start_mm[0] * 304.8, g.start_mm[1] * 304.8};
    g.end_mm = {g.end_mm[0] * 304.8, g.end_mm[1] * 304.8};
  }
  return result;
}

// Joins kind and count in the order given, for example "A 3, B 1"; an empty list gives an empty
// text. The error message and the import summary both use it.
std::string ifc_unread_items_text(std::span<const std::pair<std::string, std::uint64_t>> items) {
  std::string text;
  for (const auto& [kind, count] : items) {
    if (!text.empty()) text += ", ";
    text += fmt::format("{} {}", kind, count);
  }
  return text;
}

// The first sentence is written for each import, zeros included. The parts after it are added when
// they have something to tell, and each brings its own separator, so they can be left out
// independently.
std::string ifc_import_summary_text(const IfcImportSummary& s, std::string_view file_name) {
  std::string text = tr_format(
      "Импорт IFC «{0}»: элементов {1} (нативных стен: {2}, 3D-геометрии: {3}, уровней: {4}, осей: "
      "{5}, свойств: {6})",
      file_name, s.elements_total, s.native_walls, s.geometry_elements, s.levels_created,
      s.grids_added, s.properties_total);
  // The shift is shown to one decimal place, so 914.44 reads as 914.4.
  if (s.shift)
    text +=
        tr_format(" · перенесено к нулю на [{0}, {1}, {2}] м", fmt::format("{:.1f}", (*s.shift)[0]),
                  fmt::format("{:.1f}", (*s.shift)[1]), fmt::format("{:.1f}", (*s.shift)[2]));
  if (s.without_geometry != 0) text += tr_format(" · без геометрии: {0}", s.without_geometry);
  if (s.geometry_dropped != 0)
    text += tr_format(" · геометрия отброшена (слишком глубокая вложенность или объём): {0}",
                      s.geometry_dropped);
  if (s.openings_cut != 0) text += tr_format(" · вырезано проёмов: {0}", s.openings_cut);
  // These numbers count elements that lack something of that kind, not the items themselves.
  if (!s.unread_items.empty())
    text += tr_format(" · не прочитаны виды геометрии (число элементов): {0}",
                      ifc_unread_items_text(s.unread_items));
  if (s.cuts_left_whole != 0)
    text += tr_format(
        " · вырезы оставлены невыполненными (вычитаемое тело не замкнуто или слишком сложно): {0}",
        s.cuts_left_whole);
  return text;
}

}  // namespace dorvek
