#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <tbb/parallel_for.h>

#include "quelmar/base/pool_threads.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/ifc/profile_fields.hpp"
#include "quelmar/ifc/stored_names.hpp"

namespace quelmar {
namespace {

namespace names = stored_names;

// The positional form writes the texts that repeat over the elements
// (property and property set names, text values, IFC type keywords) once,
// in the model's `texts` list, and each use as its position there; variant
// tags of entities and property values go as their index. A large project
// repeats a few thousand such texts over millions of properties, and the
// snapshot is read back on every reopen. The named form, written to be read
// by people and other tools, keeps every text and tag in place.
class TextTable {
 public:
  explicit TextTable(bool positional) : positional_(positional) {}

  // A table for one run of entities written on the pool once `whole` holds
  // every text of the model: positions are only looked up there, so runs
  // share it unchanged.
  static TextTable looking_up(const TextTable& whole) {
    TextTable run(whole.positional_);
    run.whole_ = &whole.index_;
    return run;
  }

  void text(MsgpackWriter& w, std::string_view s) {
    if (!positional_) {
      w.str(s);
      return;
    }
    w.uint(position(s));
  }

  // The text's position, given it if it is new.
  std::uint64_t position(std::string_view s) {
    // The model's repeated texts are shared copies, one storage each, and
    // every text given here is the model's own, unchanged while it is
    // written: a text seen at the same place lately is that text, with no
    // hash taken.
    Recent& recent = recent_[(reinterpret_cast<std::uintptr_t>(s.data()) >> 4) % kRecent];
    if (recent.data == nullptr || recent.data != s.data() || recent.size != s.size()) {
      recent = {s.data(), s.size(), whole_ ? looked_up(s) : added(s)};
    }
    return recent.position;
  }

  void tag(MsgpackWriter& w, std::size_t index, std::string_view name) const {
    if (positional_) {
      w.uint(index);
    } else {
      w.str(name);
    }
  }

  bool positional() const { return positional_; }

  // A run's table that met a text the whole table lacks: its bytes are wrong.
  bool missed() const { return missed_; }

  // The texts in first-use order; views into the model being written.
  const std::vector<std::string_view>& texts() const { return texts_; }

 private:
  struct Recent {
    const char* data = nullptr;
    std::size_t size = 0;
    std::uint64_t position = 0;
  };
  static constexpr std::size_t kRecent = 256;
  using Index = std::unordered_map<std::string_view, std::uint64_t>;

  std::uint64_t added(std::string_view s) {
    const auto [at, is_new] = index_.try_emplace(s, texts_.size());
    if (is_new) texts_.push_back(s);
    return at->second;
  }

  std::uint64_t looked_up(std::string_view s) {
    const auto at = whole_->find(s);
    if (at != whole_->end()) return at->second;
    missed_ = true;
    return 0;
  }

  bool positional_;
  bool missed_ = false;
  const Index* whole_ = nullptr;
  std::array<Recent, kRecent> recent_{};
  Index index_;
  std::vector<std::string_view> texts_;
};

// Every text an entity gives its table, in the order write_entity gives
// them: the first pass of the pool's writing builds the table from these.
template <class F>
void for_each_table_text(const IfcEntity& entity, F&& take) {
  const auto* e = std::get_if<BuildingElement>(&entity);
  if (!e) return;
  take(std::string_view(e->ifc_type));
  if (!e->property_set) return;
  take(std::string_view(e->property_set->name));
  for (const Property& p : e->property_set->properties) {
    take(p.name.view());
    if (const auto* text = std::get_if<TextValue>(&p.value)) take(text->value.view());
  }
}

void opt_str(MsgpackWriter& w, const std::optional<std::string>& s) {
  if (s) {
    w.str(*s);
  } else {
    w.nil();
  }
}

void opt_uint(MsgpackWriter& w, const std::optional<std::uint64_t>& v) {
  if (v) {
    w.uint(*v);
  } else {
    w.nil();
  }
}

void write_profile(const ProfileDef& profile, MsgpackWriter& w) {
  const std::size_t index = profile.index();
  w.map_header(1);
  w.str(names::kProfileVariants[index]);
  const auto fields = profile_fields::names(index);
  w.record(fields.size());
  if (const auto* outline = std::get_if<ArbitraryClosedProfile>(&profile)) {
    w.key(fields[0]);
    w.array_header(outline->points.size());
    for (const Point2& p : outline->points) {
      w.array_header(2);
      w.f64(p[0]);
      w.f64(p[1]);
    }
    return;
  }
  // Reading through the mutable table only; nothing is changed.
  const auto dims = profile_fields::dimensions(const_cast<ProfileDef&>(profile));
  for (std::size_t i = 0; i < dims.count; ++i) {
    w.key(fields[i]);
    w.f64(*dims.fields[i]);
  }
}

void write_extrusion(const Extrusion& e, MsgpackWriter& w) {
  w.record(4);
  w.key(names::kExtrusionFields[0]);
  w.f64(e.width_feet);
  w.key(names::kExtrusionFields[1]);
  w.f64(e.depth_feet);
  w.key(names::kExtrusionFields[2]);
  w.f64(e.height_feet);
  w.key(names::kExtrusionFields[3]);
  if (e.profile_override) {
    write_profile(*e.profile_override, w);
  } else {
    w.nil();
  }
}

void write_points(const std::vector<Point3>& points, MsgpackWriter& w) {
  w.array_header(points.size());
  for (const Point3& p : points) w.point3(p);
}

// Writes one solid and, depth first, its operands, keeping the pending work
// on an explicit stack: operand trees may nest as deep as the model holds.
void write_solid(const SolidShape& root, MsgpackWriter& w) {
  struct Pending {
    const SolidShape* solid;  // null: just the field name `key`
    std::string_view key;
  };
  std::vector<Pending> stack{{&root, {}}};
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    if (!next.solid) {
      w.key(next.key);
      continue;
    }
    const SolidShape& solid = *next.solid;
    w.map_header(1);
    w.str(names::kSolidVariants[solid.shape.index()]);
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, RevolvedArea>) {
            w.record(4);
            w.key(names::kRevolvedAreaFields[0]);
            write_profile(s.profile, w);
            w.key(names::kRevolvedAreaFields[1]);
            w.point3(s.axis_origin_feet);
            w.key(names::kRevolvedAreaFields[2]);
            w.point3(s.axis_direction);
            w.key(names::kRevolvedAreaFields[3]);
            w.f64(s.angle_radians);
          } else if constexpr (std::is_same_v<S, BooleanResult>) {
            w.record(3);
            w.key(names::kBooleanResultFields[0]);
            w.str(names::kBooleanOps[static_cast<std::size_t>(s.op)]);
            // Popped in reverse: operand_a's name, operand_a, then operand_b.
            stack.push_back({&*s.operand_b, {}});
            stack.push_back({nullptr, names::kBooleanResultFields[2]});
            stack.push_back({&*s.operand_a, {}});
            stack.push_back({nullptr, names::kBooleanResultFields[1]});
          } else if constexpr (std::is_same_v<S, FacetedBrep>) {
            w.record(2);
            w.key(names::kFacetedBrepFields[0]);
            write_points(s.vertices_feet, w);
            w.key(names::kFacetedBrepFields[1]);
            w.array_header(s.triangles.size());
            for (const BrepTriangle& t : s.triangles) {
              w.array_header(3);
              w.uint(t[0]);
              w.uint(t[1]);
              w.uint(t[2]);
            }
          } else if constexpr (std::is_same_v<S, ExtrudedArea>) {
            write_extrusion(s.extrusion, w);
          } else {
            w.record(3);
            w.key(names::kSweptPathFields[0]);
            write_profile(s.profile, w);
            w.key(names::kSweptPathFields[1]);
            write_points(s.directrix_points_feet, w);
            w.key(names::kSweptPathFields[2]);
            w.point3(s.fixed_reference);
          }
        },
        solid.shape);
  }
}

void write_property_content(const PropertyValue& value, MsgpackWriter& w, TextTable& texts) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v.value)>;
        if constexpr (std::is_same_v<V, SharedText>) {
          texts.text(w, v.value);
        } else if constexpr (std::is_same_v<V, bool>) {
          w.boolean(v.value);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          w.sint(v.value);
        } else {
          w.f64(v.value);
        }
      },
      value);
}

void write_property_value(const PropertyValue& value, MsgpackWriter& w, TextTable& texts) {
  w.record(2);
  w.key(names::kPropertyValueFields[0]);
  texts.tag(w, value.index(), names::kPropertyValueVariants[value.index()]);
  w.key(names::kPropertyValueFields[1]);
  write_property_content(value, w, texts);
}

void write_property_set(const PropertySet& set, MsgpackWriter& w, TextTable& texts) {
  w.record(2);
  w.key(names::kPropertySetFields[0]);
  texts.text(w, set.name);
  w.key(names::kPropertySetFields[1]);
  if (texts.positional()) {
    // Flat triples of name, tag and content: properties are most of a large
    // model's values, and a record apiece would be two containers more each.
    w.array_header(3 * set.properties.size());
    for (const Property& p : set.properties) {
      texts.text(w, p.name);
      texts.tag(w, p.value.index(), names::kPropertyValueVariants[p.value.index()]);
      write_property_content(p.value, w, texts);
    }
    return;
  }
  w.array_header(set.properties.size());
  for (const Property& p : set.properties) {
    w.record(2);
    w.key(names::kPropertyFields[0]);
    texts.text(w, p.name);
    w.key(names::kPropertyFields[1]);
    write_property_value(p.value, w, texts);
  }
}

void write_building_element(const BuildingElement& e, MsgpackWriter& w, TextTable& texts) {
  const auto& f = names::kBuildingElementFields;
  w.key(f[0]);
  texts.text(w, e.ifc_type);
  w.key(f[1]);
  w.str(e.name);
  w.key(f[2]);
  opt_str(w, e.type_guid);
  w.key(f[3]);
  opt_uint(w, e.links().storey_index);
  w.key(f[4]);
  opt_uint(w, e.links().material_index);
  w.key(f[5]);
  if (e.property_set) {
    write_property_set(*e.property_set, w, texts);
  } else {
    w.nil();
  }
  w.key(f[6]);
  if (e.location_feet) {
    w.point3(*e.location_feet);
  } else {
    w.nil();
  }
  w.key(f[7]);
  if (e.rotation_radians) {
    w.f64(*e.rotation_radians);
  } else {
    w.nil();
  }
  w.key(f[8]);
  if (e.extrusion) {
    write_extrusion(*e.extrusion, w);
  } else {
    w.nil();
  }
  w.key(f[9]);
  opt_uint(w, e.links().host_element_index);
  w.key(f[10]);
  opt_uint(w, e.links().material_layer_set_index);
  w.key(f[11]);
  opt_uint(w, e.links().material_profile_set_index);
  w.key(f[12]);
  if (e.links().solid_shape) {
    write_solid(*e.links().solid_shape, w);
  } else {
    w.nil();
  }
  w.key(f[13]);
  opt_uint(w, e.links().representation_map_index);
}

void write_classification(const Classification& c, MsgpackWriter& w) {
  w.record(3);
  w.key(names::kClassificationFields[0]);
  if (const auto* other = std::get_if<OtherClassification>(&c.source)) {
    w.map_header(1);
    w.str(names::kClassificationSourceVariants[2]);
    w.str(other->name);
  } else {
    w.str(names::kClassificationSourceVariants[c.source.index()]);
  }
  w.key(names::kClassificationFields[1]);
  opt_str(w, c.edition);
  w.key(names::kClassificationFields[2]);
  w.array_header(c.items.size());
  for (const ClassificationItem& item : c.items) {
    w.record(2);
    w.key(names::kClassificationItemFields[0]);
    w.str(item.code);
    w.key(names::kClassificationItemFields[1]);
    opt_str(w, item.name);
  }
}

template <class T, class F>
void write_list(const std::vector<T>& list, MsgpackWriter& w, F&& write_one) {
  w.array_header(list.size());
  for (const T& item : list) write_one(item);
}

// ---- Nesting: the deepest array or map of each part, given the level of the
// value that holds it.

std::size_t profile_nesting(const ProfileDef& p, std::size_t level) {
  // The one-entry map at `level`, its body below it, an outline's point list
  // and points below that.
  if (const auto* outline = std::get_if<ArbitraryClosedProfile>(&p))
    return level + (outline->points.empty() ? 2 : 3);
  return level + 1;
}

std::size_t extrusion_nesting(const Extrusion& e, std::size_t level) {
  return e.profile_override ? profile_nesting(*e.profile_override, level + 1) : level;
}

std::size_t points_nesting(const std::vector<Point3>& points, std::size_t level) {
  return points.empty() ? level : level + 1;
}

// `level` is that of the solid's own one-entry map.
std::size_t solid_nesting(const SolidShape& root, std::size_t level) {
  std::size_t deepest = 0;
  std::vector<std::pair<const SolidShape*, std::size_t>> stack{{&root, level}};
  while (!stack.empty()) {
    const auto [solid, at] = stack.back();
    stack.pop_back();
    const std::size_t body = at + 1;
    std::size_t here = body;
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, RevolvedArea>) {
            here = std::max(profile_nesting(s.profile, body + 1), body + 1);
          } else if constexpr (std::is_same_v<S, BooleanResult>) {
            stack.emplace_back(&*s.operand_a, body + 1);
            stack.emplace_back(&*s.operand_b, body + 1);
          } else if constexpr (std::is_same_v<S, FacetedBrep>) {
            here = std::max(points_nesting(s.vertices_feet, body + 1),
                            s.triangles.empty() ? body + 1 : body + 2);
          } else if constexpr (std::is_same_v<S, ExtrudedArea>) {
            here = extrusion_nesting(s.extrusion, body);
          } else {
            here = std::max({profile_nesting(s.profile, body + 1),
                             points_nesting(s.directrix_points_feet, body + 1), body + 1});
          }
        },
        solid->shape);
    deepest = std::max(deepest, here);
  }
  return deepest;
}

// `flat_properties`: the positional form, whose property list holds no records.
std::size_t entity_nesting(const IfcEntity& entity, std::size_t level, bool flat_properties) {
  const auto* e = std::get_if<BuildingElement>(&entity);
  if (!e) return std::holds_alternative<TypeObject>(entity) ? level + 1 : level;
  const std::size_t field = level + 1;
  std::size_t deepest = level;
  if (e->property_set) {
    const bool records = !flat_properties && !e->property_set->properties.empty();
    deepest = std::max(deepest, records ? field + 3 : field + 1);
  }
  if (e->location_feet) deepest = std::max(deepest, field);
  if (e->extrusion) deepest = std::max(deepest, extrusion_nesting(*e->extrusion, field));
  if (e->links().solid_shape)
    deepest = std::max(deepest, solid_nesting(*e->links().solid_shape, field));
  return deepest;
}

void write_entity(const IfcEntity& entity, MsgpackWriter& w, TextTable& texts) {
  const std::size_t index = entity.index();
  static constexpr std::size_t kFieldCounts[] = {3, 3, 14, 2};
  w.record(kFieldCounts[index] + 1);
  w.key("kind");
  texts.tag(w, index, names::kEntityVariants[index]);
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Project>) {
          w.key(names::kProjectFields[0]);
          opt_str(w, e.name);
          w.key(names::kProjectFields[1]);
          opt_str(w, e.description);
          w.key(names::kProjectFields[2]);
          opt_str(w, e.long_name);
        } else if constexpr (std::is_same_v<E, BuildingElementType>) {
          w.key(names::kBuildingElementTypeFields[0]);
          w.str(e.ifc_type);
          w.key(names::kBuildingElementTypeFields[1]);
          w.str(e.name);
          w.key(names::kBuildingElementTypeFields[2]);
          opt_str(w, e.description);
        } else if constexpr (std::is_same_v<E, BuildingElement>) {
          write_building_element(e, w, texts);
        } else {
          w.key(names::kTypeObjectFields[0]);
          w.str(e.name);
          w.key(names::kTypeObjectFields[1]);
          w.array_header(e.shape_representations.size());
          for (const std::string& s : e.shape_representations) w.str(s);
        }
      },
      entity);
}

}  // namespace

// A lone entity has no model to hold a text table: its texts stay in place.
void write_ifc_entity(const IfcEntity& entity, MsgpackWriter& w) {
  TextTable in_place(false);
  write_entity(entity, w, in_place);
}

namespace {

// The model's record up to its entity list's header.
void write_model_head(const IfcModel& m, MsgpackWriter& w) {
  const auto& f = names::kModelFields;
  w.record(11);
  w.key(f[0]);
  opt_str(w, m.project_name);
  w.key(f[1]);
  opt_str(w, m.description);
  w.key(f[2]);
  w.array_header(m.entities.size());
}

// The model's record after its entities, the text table last.
void write_model_rest(const IfcModel& m, MsgpackWriter& w, const TextTable& texts) {
  const auto& f = names::kModelFields;
  w.key(f[3]);
  write_list(m.classifications, w, [&](const Classification& c) { write_classification(c, w); });
  w.key(f[4]);
  write_list(m.units, w, [&](const UnitAssignment& u) {
    w.record(2);
    w.key(names::kUnitAssignmentFields[0]);
    w.str(u.forge_identifier);
    w.key(names::kUnitAssignmentFields[1]);
    opt_str(w, u.ifc_mapping);
  });
  w.key(f[5]);
  write_list(m.building_storeys, w, [&](const Storey& s) {
    w.record(2);
    w.key(names::kStoreyFields[0]);
    w.str(s.name);
    w.key(names::kStoreyFields[1]);
    w.f64(s.elevation_feet);
  });
  w.key(f[6]);
  write_list(m.materials, w, [&](const MaterialInfo& mat) {
    w.record(3);
    w.key(names::kMaterialInfoFields[0]);
    w.str(mat.name);
    w.key(names::kMaterialInfoFields[1]);
    if (mat.color_packed) {
      w.uint(*mat.color_packed);
    } else {
      w.nil();
    }
    w.key(names::kMaterialInfoFields[2]);
    if (mat.transparency) {
      w.f64(*mat.transparency);
    } else {
      w.nil();
    }
  });
  w.key(f[7]);
  write_list(m.material_layer_sets, w, [&](const MaterialLayerSet& set) {
    w.record(3);
    w.key(names::kMaterialLayerSetFields[0]);
    w.str(set.name);
    w.key(names::kMaterialLayerSetFields[1]);
    write_list(set.layers, w, [&](const MaterialLayer& layer) {
      w.record(3);
      w.key(names::kMaterialLayerFields[0]);
      w.uint(layer.material_index);
      w.key(names::kMaterialLayerFields[1]);
      w.f64(layer.thickness_feet);
      w.key(names::kMaterialLayerFields[2]);
      opt_str(w, layer.name);
    });
    w.key(names::kMaterialLayerSetFields[2]);
    opt_str(w, set.description);
  });
  w.key(f[8]);
  write_list(m.material_profile_sets, w, [&](const MaterialProfileSet& set) {
    w.record(3);
    w.key(names::kMaterialProfileSetFields[0]);
    w.str(set.name);
    w.key(names::kMaterialProfileSetFields[1]);
    write_list(set.profiles, w, [&](const MaterialProfile& profile) {
      w.record(3);
      w.key(names::kMaterialProfileFields[0]);
      w.uint(profile.material_index);
      w.key(names::kMaterialProfileFields[1]);
      w.str(profile.profile_name);
      w.key(names::kMaterialProfileFields[2]);
      opt_str(w, profile.description);
    });
    w.key(names::kMaterialProfileSetFields[2]);
    opt_str(w, set.description);
  });
  w.key(f[9]);
  write_list(m.representation_maps, w, [&](const RepresentationMap& map) {
    w.record(3);
    w.key(names::kRepresentationMapFields[0]);
    opt_str(w, map.name);
    w.key(names::kRepresentationMapFields[1]);
    write_solid(map.shape, w);
    w.key(names::kRepresentationMapFields[2]);
    w.point3(map.origin_feet);
  });
  w.key(f[10]);
  write_list(texts.texts(), w, [&](std::string_view s) { w.str(s); });
}

}  // namespace

void write_ifc_model(const IfcModel& m, MsgpackWriter& w) {
  TextTable texts(!w.field_names());
  write_model_head(m, w);
  for (const IfcEntity& e : m.entities) write_entity(e, w, texts);
  write_model_rest(m, w, texts);
}

std::size_t ifc_model_nesting(const IfcModel& m, MsgpackFieldNames names) {
  const bool flat = names == MsgpackFieldNames::Off;
  // The model's record is level 1, its lists level 2, their elements 3.
  std::size_t deepest = 2;
  for (const IfcEntity& e : m.entities) deepest = std::max(deepest, entity_nesting(e, 3, flat));
  for (const Classification& c : m.classifications) {
    deepest = std::max(deepest, std::size_t{4});
    if (!c.items.empty()) deepest = std::max(deepest, std::size_t{5});
  }
  if (!m.units.empty() || !m.building_storeys.empty() || !m.materials.empty())
    deepest = std::max(deepest, std::size_t{3});
  for (const MaterialLayerSet& s : m.material_layer_sets)
    deepest = std::max(deepest, s.layers.empty() ? std::size_t{4} : std::size_t{5});
  for (const MaterialProfileSet& s : m.material_profile_sets)
    deepest = std::max(deepest, s.profiles.empty() ? std::size_t{4} : std::size_t{5});
  for (const RepresentationMap& r : m.representation_maps)
    deepest = std::max({deepest, std::size_t{4}, solid_nesting(r.shape, 4)});
  return deepest;
}

bool encode_ifc_model(const IfcModel& model, std::vector<std::uint8_t>& out,
                      MsgpackFieldNames names, std::size_t enclosing_levels) {
  if (enclosing_levels + ifc_model_nesting(model, names) > kMaxIfcModelNesting) return false;
  MsgpackWriter w(out, names);
  write_ifc_model(model, w);
  return true;
}

std::optional<std::vector<std::uint8_t>> encode_ifc_model(const IfcModel& model,
                                                          MsgpackFieldNames names,
                                                          std::size_t enclosing_levels) {
  std::vector<std::uint8_t> out;
  if (!encode_ifc_model(model, out, names, enclosing_levels)) return std::nullopt;
  return out;
}

std::optional<std::vector<std::vector<std::uint8_t>>> encode_ifc_model_pieces(
    const IfcModel& model, MsgpackFieldNames names, std::size_t enclosing_levels,
    std::size_t entities_per_run) {
  if (enclosing_levels + ifc_model_nesting(model, names) > kMaxIfcModelNesting) return std::nullopt;
  std::vector<std::vector<std::uint8_t>> pieces(1);
  const auto in_one_pass = [&] {
    pieces.assign(1, {});
    MsgpackWriter w(pieces.front(), names);
    write_ifc_model(model, w);
    return pieces;
  };
  const std::size_t count = model.entities.size();
  const std::size_t per_run = std::max<std::size_t>(entities_per_run, 1);
  const std::size_t runs = (count + per_run - 1) / per_run;
  if (runs < 2 || quelmar::pool_threads() < 2) return in_one_pass();
  const auto run_entities = [&](std::size_t r) {
    const std::size_t first = r * per_run;
    return std::span(model.entities).subspan(first, std::min(per_run, count - first));
  };

  const bool positional = names == MsgpackFieldNames::Off;
  TextTable whole(positional);
  if (positional) {
    // A text is first used in the first run that uses it, at that run's own
    // first use of it: each run's texts in their order, taken run by run,
    // are the table one pass over the entities builds.
    std::vector<TextTable> seen(runs, TextTable(true));
    tbb::parallel_for(std::size_t{0}, runs, [&](std::size_t r) {
      for (const IfcEntity& e : run_entities(r))
        for_each_table_text(e, [&](std::string_view s) { (void)seen[r].position(s); });
    });
    for (const TextTable& run : seen)
      for (const std::string_view s : run.texts()) (void)whole.position(s);
  }

  pieces.resize(runs + 2);
  MsgpackWriter head(pieces.front(), names);
  write_model_head(model, head);
  std::atomic<bool> missed = false;
  tbb::parallel_for(std::size_t{0}, runs, [&](std::size_t r) {
    TextTable texts = TextTable::looking_up(whole);
    MsgpackWriter w(pieces[r + 1], names);
    for (const IfcEntity& e : run_entities(r)) write_entity(e, w, texts);
    if (texts.missed()) missed = true;
  });
  // A text the first pass did not see would have been written at a wrong
  // position: the one pass writes what it always wrote.
  if (missed) return in_one_pass();
  MsgpackWriter rest(pieces.back(), names);
  write_model_rest(model, rest, whole);
  return pieces;
}

}  // namespace quelmar
