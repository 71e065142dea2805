// The IFC import beside web-ifc on the same real files: web-ifc (pinned in
// tests/ifc_peer, installed by the tests' set-up with npm ci) reads every
// file through tests/ifc_peer/ifc_census.mjs, and what it finds must be
// what the import finds: the same storeys with their names and elevations,
// the same number of elements of each class, and each element's box where
// the two meet, and the volume of each body a Boolean difference or an
// opening cut. Without Node.js or web-ifc the comparison is skipped.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/model/ifc_import/ifc_attributes.hpp"
#include "src/model/ifc_import/ifc_convex_difference.hpp"
#include "src/model/ifc_import/ifc_item_geometry.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using json::JsonValue;

using quelmar::kMetresPerFoot;

struct PeerElement {
  std::string class_name;
  std::array<double, 3> lo{}, hi{};
  double volume_m3 = 0;
};

struct PeerStorey {
  std::string name;  // empty when the file gives none
  std::optional<double> elevation_m;
};

struct PeerCensus {
  std::string error;  // web-ifc could not open the file
  std::map<std::uint32_t, PeerStorey> storeys;
  std::map<std::uint32_t, PeerElement> elements;
};

double number(const JsonValue* v) {
  double out = std::nan("");
  if (v) (void)v->to_double(out);
  return out;
}

std::array<double, 3> triple(const JsonValue* v) {
  std::array<double, 3> out{std::nan(""), std::nan(""), std::nan("")};
  if (const auto* a = v ? v->as_array() : nullptr; a && a->size() == 3)
    for (std::size_t k = 0; k < 3; ++k) out[k] = number(&(*a)[k]);
  return out;
}

PeerCensus census_of(const JsonValue& line) {
  PeerCensus out;
  if (const JsonValue* error = line.find("error")) {
    out.error = error->as_string() ? *error->as_string() : "?";
    return out;
  }
  const double unit = number(line.find("unit"));
  for (const JsonValue& s : *line.find("storeys")->as_array()) {
    PeerStorey storey;
    if (const auto* name = s.find("name")->as_string()) storey.name = *name;
    if (const double e = number(s.find("elevation")); std::isfinite(e))
      storey.elevation_m = e * unit;
    out.storeys[static_cast<std::uint32_t>(number(s.find("id")))] = storey;
  }
  for (const JsonValue& e : *line.find("elements")->as_array())
    out.elements[static_cast<std::uint32_t>(number(e.find("id")))] =
        PeerElement{*e.find("class")->as_string(), triple(e.find("lo")), triple(e.find("hi")),
                    number(e.find("volume"))};
  return out;
}

// web-ifc's census of every file, by file name; empty when it cannot run.
std::map<std::string, PeerCensus> peer_census(const std::vector<fs::path>& paths) {
  const fs::path dir = test_paths::source_dir() / "tests/ifc_peer";
  if (!fs::exists(dir / "node_modules" / "web-ifc" / "package.json")) return {};
  std::string command = "node '" + (dir / "ifc_census.mjs").string() + "'";
  for (const fs::path& p : paths) command += " '" + p.string() + "'";
  command += " 2>/dev/null";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      text.append(buffer, n);
    if (::pclose(pipe) != 0) return {};
  }
  std::map<std::string, PeerCensus> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    auto line = json::parse_json_text(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (!line) continue;
    out[fs::path(*line->find("path")->as_string()).filename().string()] = census_of(*line);
  }
  return out;
}

// The classes web-ifc leaves out of its meshes by default, which the
// import keeps (spaces are rooms; an opening it could not cut stays an
// element).
bool peer_leaves_out(const std::string& class_name) {
  return class_name == "IFCOPENINGELEMENT" || class_name == "IFCSPACE";
}

std::string text(const std::array<double, 3>& p) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%.3f, %.3f, %.3f)", p[0], p[1], p[2]);
  return buffer;
}

// Whether an item, through mapped items and the first operands of Boolean
// results, subtracts anything (`any`), or a solid that is neither a
// half-space nor convex: the cuts the general mesh difference makes.
bool subtracts_a_solid(const StepFile& file, std::uint32_t id, bool any, unsigned depth = 0) {
  const StepEntity* e = file.entity(id);
  if (!e || depth > 32) return false;
  if (e->class_name == "IFCBOOLEANRESULT" || e->class_name == "IFCBOOLEANCLIPPINGRESULT") {
    const StepEntity* second = ifc::entity_at(file, *e, 2);
    const auto op = ifc::text_at(*e, 0);
    if (second && op == "DIFFERENCE" && any) return true;
    if (second && op == "DIFFERENCE" && second->class_name.find("HALFSPACE") == std::string::npos) {
      IfcMeshAccumulator cutter;
      const std::unordered_map<std::uint32_t, std::uint32_t> no_colours;
      mesh_ifc_item(file, *ifc::ref_at(*e, 2), IfcTransform{}, no_colours, cutter);
      if (ifc_convex_planes(cutter.triangles).empty()) return true;
    }
    const auto first = ifc::ref_at(*e, 1);
    return first && subtracts_a_solid(file, *first, any, depth + 1);
  }
  if (e->class_name == "IFCMAPPEDITEM") {
    const StepEntity* map = ifc::entity_at(file, *e, 0);
    const StepEntity* rep = map ? ifc::entity_at(file, *map, 1) : nullptr;
    const auto* items = rep ? ifc::list_at(*rep, 3) : nullptr;
    if (items)
      for (const StepValue& v : *items)
        if (v.as_ref() && subtracts_a_solid(file, *v.as_ref(), any, depth + 1)) return true;
  }
  return false;
}

bool product_subtracts(const StepFile& file, std::uint32_t product, bool any) {
  const StepEntity* e = file.entity(product);
  const StepEntity* shape = e ? ifc::entity_at(file, *e, 6) : nullptr;
  const auto* representations = shape ? ifc::list_at(*shape, 2) : nullptr;
  if (!representations) return false;
  for (const StepValue& r : *representations) {
    const StepEntity* rep = r.as_ref() ? file.entity(*r.as_ref()) : nullptr;
    const auto* items = rep ? ifc::list_at(*rep, 3) : nullptr;
    if (items)
      for (const StepValue& v : *items)
        if (v.as_ref() && subtracts_a_solid(file, *v.as_ref(), any)) return true;
  }
  return false;
}

struct Box {
  std::array<double, 3> lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  void add(const std::array<double, 3>& p) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  double diagonal() const { return std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]); }
};

TEST(IfcPeerCorpus, StoreysClassesBoxesAndCutVolumesAgreeWithWebIfc) {
  set_current_language(Language::Russian);
  const auto paths = quelmar::corpus::ifc_paths();
  const auto peer = peer_census(paths);
  if (peer.empty()) GTEST_SKIP() << "web-ifc is not installed (npm ci --prefix tests/ifc_peer)";
  std::size_t compared_files = 0, compared_boxes = 0, compared_walls = 0, non_convex_cuts = 0,
              compared_volumes = 0, compared_hosts = 0;
  double worst_volume = 0;
  double worst_mm = 0;
  for (const fs::path& path : paths) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    ASSERT_TRUE(peer.contains(name));
    const PeerCensus& theirs = peer.at(name);
    const auto bytes = quelmar::corpus::read_file_bytes(path);
    const auto ours = read_ifc_step(bytes);
    if (!theirs.error.empty()) {
      // A file web-ifc refuses (the IFC 2.0 long form) is still read or
      // refused with our reason, never a crash.
      std::printf("%s: web-ifc: %s; ours: %s\n", name.c_str(), theirs.error.c_str(),
                  ours ? "read" : ours.error().c_str());
      continue;
    }
    std::map<std::string, std::size_t> peer_classes, our_classes;
    for (const auto& [id, e] : theirs.elements) ++peer_classes[e.class_name];
    if (!ours) {
      // Only a file whose elements web-ifc cannot mesh either.
      EXPECT_TRUE(theirs.elements.empty()) << ours.error();
      continue;
    }
    ++compared_files;
    const auto file = scan_step_entities(decode_step_text(bytes), nullptr);
    ASSERT_TRUE(file);
    const std::array<double, 3> shift{ours->shift_xy_m[0], ours->shift_xy_m[1], ours->shift_z_m};

    ASSERT_EQ(ours->storeys.size(), theirs.storeys.size());
    for (const IfcImportStorey& s : ours->storeys) {
      ASSERT_TRUE(theirs.storeys.contains(s.id)) << "storey #" << s.id;
      const PeerStorey& t = theirs.storeys.at(s.id);
      if (!t.name.empty()) {
        EXPECT_EQ(s.name, t.name);
      }
      if (t.elevation_m) {
        EXPECT_NEAR(s.elevation_feet * kMetresPerFoot + shift[2], *t.elevation_m, 0.001) << s.name;
      }
    }

    std::set<std::uint32_t> hosts;  // of openings
    for (const StepFile::Entry& r : file->entities())
      if (r.entity.class_name == "IFCRELVOIDSELEMENT")
        if (const auto host = ifc::ref_at(r.entity, 4)) hosts.insert(*host);
    double thickest_wall = 0;
    for (const auto& [id, e] : theirs.elements)
      if (e.class_name.starts_with("IFCWALL"))
        thickest_wall = std::max(thickest_wall, std::min(e.hi[0] - e.lo[0], e.hi[1] - e.lo[1]));
    for (const IfcImportElement& e : ours->elements) {
      if (peer_leaves_out(e.class_name)) continue;
      ++our_classes[e.class_name];
      Box box;
      const auto metres = [&](const IfcVec3& p) {
        return std::array<double, 3>{p[0] * kMetresPerFoot + shift[0],
                                     p[1] * kMetresPerFoot + shift[1],
                                     p[2] * kMetresPerFoot + shift[2]};
      };
      for (const IfcTriangle& t : e.triangles)
        for (const IfcVec3& p : t) box.add(metres(p));
      const auto it = theirs.elements.find(e.entity_id);
      if (it == theirs.elements.end()) continue;  // the class census tells
      const PeerElement& t = it->second;
      Box peer_box;
      peer_box.add(t.lo);
      peer_box.add(t.hi);
      // Curved faces are cut into facets of their own by each reader.
      const double tolerance = std::max(0.01, 0.01 * peer_box.diagonal());
      if (e.wall) {
        // A native wall is its axis and height. Walls meet at their axes,
        // while a mitred or butted body may stop short of the axis end or
        // run past it by the thickness of the wall it joins (at most the
        // file's thickest); across the axis and in height the axis lies
        // within the body.
        IfcVec3 top = e.wall->start;
        top[2] += e.wall->height_feet;
        bool inside = true;
        for (const IfcVec3& p : {e.wall->start, e.wall->end, top}) {
          const auto m = metres(p);
          for (int k = 0; k < 3; ++k) {
            const double slack = k < 2 ? thickest_wall + tolerance : tolerance;
            inside = inside && m[k] >= t.lo[k] - slack && m[k] <= t.hi[k] + slack;
          }
        }
        const double height = e.wall->height_feet * kMetresPerFoot;
        EXPECT_TRUE(inside && std::abs(height - (t.hi[2] - t.lo[2])) <= tolerance)
            << e.class_name << " #" << e.entity_id << ": axis " << text(metres(e.wall->start))
            << " to " << text(metres(e.wall->end)) << " height " << height << "; web-ifc's box "
            << text(t.lo) << " to " << text(t.hi);
        ++compared_walls;
        continue;
      }
      // A cut body encloses the volume web-ifc's does, whatever cut it: a
      // half space, a convex or a non-convex solid, or the openings that
      // void it (web-ifc cuts them out of their hosts too).
      const bool host = hosts.contains(e.entity_id);
      if (product_subtracts(*file, e.entity_id, false)) ++non_convex_cuts;
      if (host || product_subtracts(*file, e.entity_id, true)) {
        double ours_m3 = 0;
        for (const IfcTriangle& tri : e.triangles) {
          const auto a = metres(tri[0]), b = metres(tri[1]), c = metres(tri[2]);
          ours_m3 += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0])) /
                     6;
        }
        const double off = std::abs(ours_m3 - t.volume_m3) / std::max(1e-9, std::abs(t.volume_m3));
        worst_volume = std::max(worst_volume, off);
        ++compared_volumes;
        compared_hosts += host ? 1 : 0;
        EXPECT_LE(off, 0.01) << e.class_name << " #" << e.entity_id << (host ? " (a host)" : "")
                             << ": ours " << ours_m3 << " m³, web-ifc's " << t.volume_m3 << " m³";
      }
      ++compared_boxes;
      double difference = 0;
      for (int k = 0; k < 3; ++k)
        difference =
            std::max({difference, std::abs(box.lo[k] - t.lo[k]), std::abs(box.hi[k] - t.hi[k])});
      worst_mm = std::max(worst_mm, difference * 1000);
      EXPECT_LE(difference, tolerance)
          << e.class_name << " #" << e.entity_id << ": ours " << text(box.lo) << " to "
          << text(box.hi) << "; web-ifc's " << text(t.lo) << " to " << text(t.hi);
    }
    EXPECT_EQ(our_classes, peer_classes);
    std::printf("%s: %zu storeys, %zu elements as web-ifc\n", name.c_str(), ours->storeys.size(),
                theirs.elements.size());
  }
  std::printf(
      "%zu files: %zu element boxes compared, largest difference %.1f mm; %zu native wall axes; "
      "%zu bodies cut by non-convex solids; %zu volumes of cut bodies compared, %zu of them hosts "
      "of openings (largest difference %.2f%%)\n",
      compared_files, compared_boxes, worst_mm, compared_walls, non_convex_cuts, compared_volumes,
      compared_hosts, 100 * worst_volume);
  EXPECT_GT(compared_files, 0u);
  EXPECT_GT(compared_boxes, 0u);
  EXPECT_GT(compared_hosts, 0u);
}

}  // namespace
}  // namespace dorvek
