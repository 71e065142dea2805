#pragma once

// A digest of what a model holds of its document (elements with every field,
// levels, views, sheets, grids, notes, lines, groups and the name), for tests
// that compare two builds: two opens of one file, or builds at different
// thread counts, must give the same digest.

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "quelmar/corpus/corpus.hpp"
#include "src/model/model.hpp"

namespace dorvek::test {

class DigestWriter {
 public:
  template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void add(T value) {
    if constexpr (std::is_floating_point_v<T>) {
      // Bit patterns: -0 and +0 differ, as the model's ordering says they do.
      const auto bits =
          std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(value);
      append(&bits, sizeof bits);
    } else {
      append(&value, sizeof value);
    }
  }
  void add(const std::string& text) {
    add(text.size());
    append(text.data(), text.size());
  }
  template <class T, std::size_t N>
  void add(const std::array<T, N>& values) {
    for (const T& v : values) add(v);
  }
  template <class T>
  void add(const std::optional<T>& value) {
    add(value.has_value());
    if (value) add(*value);
  }
  // The same bytes as the std::optional of the value.
  template <class T>
  void add(const SharedOptional<T>& value) {
    add(value.has_value());
    if (value) add(*value);
  }
  template <class T>
  void add(const std::vector<T>& values) {
    add(values.size());
    for (const T& v : values) add(v);
  }
  void add(const ParamValue& value) {
    add(value.value.index());
    std::visit([this](const auto& v) { add(v.value); }, value.value);
  }
  void add(const MeshPlacement& p) {
    if (mesh_key_)
      add(mesh_key_(p.mesh_index));
    else
      add(p.mesh_index);
    add(p.transform);
  }
  // What a part's mesh index stands for, where two models may lay the same
  // meshes out in another order (by default the index itself).
  void set_mesh_key(std::function<std::uint64_t(std::uint32_t)> key) { mesh_key_ = std::move(key); }
  void add(const WallLine& w) {
    add(w.start);
    add(w.end);
    add(w.height);
    add(w.thickness);
  }
  void add(const Element& e) {
    add(e.id);
    add(e.ifc);
    add(e.name);
    add(std::optional<ElementId>(e.level));
    add(e.parts.items());
    add(e.lo);
    add(e.hi);
    add(e.insert);
    add(e.wall_line);
    add(e.params.size());
    for (const auto& [id, value] : e.params) {
      add(id);
      add(value);
    }
    add(std::optional<ElementId>(e.type_id));
  }
  void add(const Level& l) {
    add(l.id);
    add(l.name);
    add(l.elevation);
  }
  void add(const View3DDef& v) {
    add(v.id);
    add(v.name);
    add(v.dir);
    add(v.up);
    add(v.eye);
    add(v.target);
    add(v.section_box_active);
  }
  void add(const GridLine& g) {
    add(g.level);
    add(g.a);
    add(g.b);
    add(g.label);
  }
  void add(const TextNote& n) {
    add(n.level);
    add(n.at);
    add(n.text);
  }
  void add(const DetailLine& d) {
    add(d.level);
    add(d.a);
    add(d.b);
  }
  void add(const NativePlanDimension& d) {
    add(d.element);
    add(d.deleted);
    add(d.witnesses);
    add(d.level_id);
    add(d.level_elevation);
    add(d.level_index);
    add(d.placement);
    add(d.normal);
    add(d.axis_distance_mm);
    add(d.owner_view);
  }
  void add(const DimensionFloorPlan& p) {
    add(p.id);
    add(p.level_id);
    add(p.name);
  }
  void add(const quelmar::ModelGroup& g) {
    add(g.id);
    add(g.name);
    add(g.type_id);
    add(g.level_id);
    add(g.members);
    add(g.parent_group);
  }

  std::string finish() const { return quelmar::corpus::sha256_hex(bytes_); }

 private:
  void append(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  std::vector<std::uint8_t> bytes_;
  std::function<std::uint64_t(std::uint32_t)> mesh_key_;
};

inline void add_model(DigestWriter& w, const Model& m) {
  w.add(m.name);
  w.add(m.rvt_version);
  w.add(m.base_meshes);
  w.add(m.historical_meshes);
  w.add(m.elements.size());
  for (const auto& [id, e] : m.elements) w.add(e);
  w.add(m.historical_elements.size());
  for (const auto& [id, e] : m.historical_elements) w.add(e);
  w.add(m.levels);
  w.add(m.views_3d);
  w.add(m.native_sheets.size());
  for (const auto& [id, s] : m.native_sheets) {
    w.add(id);
    w.add(s.number);
    w.add(s.name);
  }
  w.add(m.grids);
  w.add(m.text_notes);
  w.add(m.detail_lines);
  w.add(m.native_room_separators);
  w.add(m.native_dims);
  w.add(m.dimension_plans);
  w.add(m.groups);
  w.add(m.wall_template);
  w.add(m.draft_wall_templates.size());
  for (const auto& [type, wall] : m.draft_wall_templates) {
    w.add(type);
    w.add(wall);
  }
}

inline std::string model_digest(const Model& m) {
  DigestWriter w;
  add_model(w, m);
  return w.finish();
}

}  // namespace dorvek::test
