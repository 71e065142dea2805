/*
 * Walks a loaded model's elements, geometry and IFC entities and adds up their estimated heap
 * bytes under named rows, then prints the rows largest first. The walkers share one Census, which
 * remembers the address of each shared block it has counted. A block reached by two walkers is
 * therefore credited to the row that reached it first, so the order of the calls can move bytes
 * between rows but not change the sum. Printing comes last, once the rows are filled.
 */
#pragma once

// What a built model holds, by structure, in bytes asked of the heap
// (capacities, map nodes and the blocks shared lists and texts sit in, each
// shared block counted once): where an open's kept memory lies. The heap
// counter's kept figure is in the allocator's usable sizes, so it reads a
// little above the sum of these; what no structure here names (the class
// table the opens of one schema share, the open file's own tables, the
// small maps of the geometry) is the difference.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "src/model/model.hpp"

namespace kept_census {

// A red-black tree node's links and colour before its value.
constexpr std::size_t kNode = 32;

struct Census {
  // Rows are created on first use at zero, so repeated adds under one name accumulate.
  std::map<std::string, double> bytes;
  // Addresses identify blocks only while they stay allocated: the model must outlive the count
  // unchanged, or a reused address would pass for a block already counted.
  std::set<const void*> seen;
  void add(std::string_view what, double n) { bytes[std::string(what)] += n; }
  // Asking also marks the block as seen, so call it once per visit and add the bytes when it
  // returns true. Null is never counted.
  bool first(const void* block) { return block != nullptr && seen.insert(block).second; }
  template <class T>
  void list(std::string_view what, const quelmar::SharedList<T>& items) {
    if (!items.empty() && first(&items.items()))
      add(what, 32 + static_cast<double>(items.items().capacity() * sizeof(T)));
  }
  template <class T>
  void vec(std::string_view what, const std::vector<T>& items) {
    // Not checked against seen, so each vector must be passed once. Capacity is used because spare
    // room is held too.
    add(what, static_cast<double>(items.capacity() * sizeof(T)));
  }
  void text(std::string_view what, const std::string& s) {
    // Up to 15 characters sit inside the libstdc++ string object, already part of its owner's
    // size. A capacity of 30 adds 31 bytes, the terminator included.
    if (s.capacity() > 15) add(what, static_cast<double>(s.capacity() + 1));
  }
  void shared_text(std::string_view what, const quelmar::SharedText& s) {
    const std::string& str = s.str();
    // With a capacity of 20, the first holder adds 40 + 21 = 61 bytes and later holders add
    // nothing.
    if (!str.empty() && first(&str)) {
      add(what, 40);
      text(what, str);
    }
  }
  template <class K, class V>
  void nodes(std::string_view what, const std::map<K, V>& m) {
    // Covers only the nodes; heap memory owned by the values has to be added by the caller.
    add(what, static_cast<double>(m.size() * (kNode + sizeof(std::pair<const K, V>))));
  }
  void params(std::string_view what, const quelmar::ParamList& p) {
    // Returning early for a known block also skips its texts, which were counted with it the first
    // time.
    if (p.empty() || !first(&p.items())) return;
    add(what, 32 + static_cast<double>(p.items().capacity() * sizeof(p[0])));
    for (const auto& [id, value] : p)
      if (const auto* s = std::get_if<quelmar::ParamValue::Text>(&value.value))
        text(std::string(what) + " texts", s->value);
  }
};

inline void count_elements(Census& c, std::string_view what,
                           const std::map<dorvek::ElementId, dorvek::Element>& elements) {
  const std::string w(what);
  c.nodes(w + " nodes", elements);
  for (const auto& [id, e] : elements) {
    c.list(w + " parts", e.parts);
    c.shared_text(w + " names", e.name);
    c.params(w + " params", e.params);
    if (e.insert && c.first(&*e.insert)) c.add(w + " insert", 40);
    if (e.wall_line && c.first(&*e.wall_line)) c.add(w + " wall_line", 72);
  }
}

inline void count_geometry(Census& c, const quelmar::ModelGeometry& g) {
  c.vec("geometry meshes", g.meshes);
  std::size_t positions = 0, position_room = 0;
  for (const auto& m : g.meshes) {
    positions += m.positions.size();
    position_room += m.positions.capacity();
    c.vec("mesh positions", m.positions);
    c.list("mesh normals", m.normals);
    c.list("mesh indices", m.indices);
    // A mesh with one run or none adds nothing here; three runs add 48 bytes.
    if (m.material_runs.size() > 1)
      c.add("mesh material runs", static_cast<double>(m.material_runs.size() * 16));
    c.vec("mesh analytic faces", m.analytic_faces);
    // Each face's edges join the row that holds the face arrays.
    for (const auto& f : m.analytic_faces) c.vec("mesh analytic faces", f.boundary_edges);
  }
  std::printf("meshes %zu, positions %zu floats in room for %zu\n", g.meshes.size(), positions,
              position_room);
  c.nodes("instances nodes", g.instances);
  for (const auto& [id, list] : g.instances) c.vec("instances lists", list);
  c.nodes("infos nodes", g.infos);
  for (const auto& [id, info] : g.infos) {
    c.params("infos params", info.params);
    if (!info.refs.empty() && c.first(&info.refs.items())) {
      c.add("infos refs", 32 + static_cast<double>(info.refs.items().capacity() * 40));
      for (const auto& [name, target] : info.refs) c.text("infos refs texts", name);
    }
    // Facts equal to a default-constructed value add nothing.
    if (info.rare() != quelmar::RareElementFacts{})
      c.add("infos rare", sizeof(quelmar::RareElementFacts));
  }
  c.nodes("names nodes", g.names);
  for (const auto& [id, s] : g.names) c.text("names texts", s);
  c.vec("classes", g.classes.entries());
  for (const auto& [id, s] : g.classes) c.text("classes texts", s);
  c.nodes("type_params", g.type_params);
  c.nodes("movable", g.movable);
  c.nodes("left_out", g.left_out);
  c.nodes("class_tags", g.class_tags);
  c.nodes("materials", g.materials);
  c.nodes("type_family", g.type_family);
  c.add("element_categories", static_cast<double>(g.element_categories.size() * 16));
  c.add("types",
        static_cast<double>(
            (g.types.size() + g.types_with_graphics.size() + g.host_level_ids.size()) * 40));
  c.vec("demolished meshes", g.demolished.meshes);
  c.nodes("demolished instances", g.demolished.instances);
}

inline void count_ifc(Census& c, const quelmar::IfcModel& ifc) {
  c.vec("ifc entities", ifc.entities);
  for (const auto& entity : ifc.entities) {
    const auto* e = std::get_if<quelmar::BuildingElement>(&entity);
    // Other entity kinds count only through the room they take in the entities vector.
    if (e == nullptr) continue;
    c.shared_text("ifc names", e->name);
    if (e->type_guid) c.text("ifc type_guid", *e->type_guid);
    if (e->property_set) {
      c.shared_text("ifc property set names", e->property_set->name);
      const auto& props = e->property_set->properties;
      // The own list is added per element, while the two shared runs are added once however many
      // elements use them.
      c.vec("ifc property lists", props.own());
      c.list("ifc property shared runs", props.shared(0));
      c.list("ifc property shared runs", props.shared(1));
    }
  }
}

inline void print(const Census& c, double total) {
  double counted = 0;
  for (const auto& [what, n] : c.bytes) counted += n;
  std::vector<std::pair<double, std::string>> order;
  for (const auto& [what, n] : c.bytes) order.emplace_back(n, what);
  // Sorting through reverse iterators puts the largest row first; equal sizes fall in reverse name
  // order.
  std::sort(order.rbegin(), order.rend());
  for (const auto& [n, what] : order) std::printf("%10.2f MB  %s\n", n / 1e6, what.c_str());
  std::printf("%10.2f MB  counted, of %.2f MB kept\n", counted / 1e6, total / 1e6);
}

}  // namespace kept_census
