/*
 * Supplies tests with two kinds of input: exact MessagePack bytes put together by hand, and whole
 * models drawn from a seeded generator. Calls on Bytes append to one buffer and return the same
 * object, so a chain reads in stream order, and the free functions place such a fragment in one
 * slot of an otherwise empty model. Bytes does not count the items behind an array header, so
 * header and contents must be kept in step by hand. RandomModel fills the typed structs instead,
 * with one generator behind its choices, and builds the lists that elements point into before the
 * elements themselves.
 */
#pragma once

// Test helpers for the stored form: a byte builder for hand-made MessagePack
// and the snapshot contexts a value can stand in (inside an entity, which is
// read from a buffered copy, or straight in the model's lists).

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "quelmar/ifc/msgpack_writer.hpp"

namespace quelmar::testing {

// Headers and nils go in as plain numbers, while s, f, u and i each put a short-lived
// MsgpackWriter on the same vector, so both kinds of call can be mixed freely.
struct Bytes {
  std::vector<std::uint8_t> v;

  Bytes() = default;
  Bytes(std::initializer_list<int> raw) { add(raw); }

  // A braced list such as add({0x90}) picks this overload, not the one taking Bytes. The reference
  // returned may be to a temporary, so a chain's result has to be copied out within the same
  // expression, as the helpers below do by returning Bytes by value.
  Bytes& add(std::initializer_list<int> raw) {
    for (const int b : raw) v.push_back(static_cast<std::uint8_t>(b));
    return *this;
  }
  Bytes& add(const Bytes& other) {
    v.insert(v.end(), other.v.begin(), other.v.end());
    return *this;
  }
  Bytes& s(std::string_view text) {
    MsgpackWriter(v).str(text);
    return *this;
  }
  Bytes& f(double d) {
    MsgpackWriter(v).f64(d);
    return *this;
  }
  Bytes& u(std::uint64_t x) {
    MsgpackWriter(v).uint(x);
    return *this;
  }
  Bytes& i(std::int64_t x) {
    MsgpackWriter(v).sint(x);
    return *this;
  }
  Bytes& nil(int count = 1) {
    for (int k = 0; k < count; ++k) v.push_back(0xC0);
    return *this;
  }
  Bytes& point(double x, double y, double z) {
    v.push_back(0x93);
    return f(x).f(y).f(z);
  }
};

// A model whose entities list holds the one entity, every other list empty.
inline Bytes entity_in_model(const Bytes& entity) {
  // 0x9A opens an array of ten: two nils, the one-item list behind 0x91, then seven empty lists, 2
  // + 1 + 7 = 10.
  return Bytes{0x9A, 0xC0, 0xC0, 0x91}.add(entity).add({0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90});
}

// A model whose list number `list` (2 entities ... 9 representation maps)
// holds the one element.
inline Bytes element_in_model_list(int list, const Bytes& element) {
  Bytes b{0x9A, 0xC0, 0xC0};
  // Slots 0 and 1 are the nils above, so slots 2 to 9 complete the ten. A `list` outside that
  // range leaves all eight lists empty and drops the element.
  for (int k = 2; k < 10; ++k) {
    if (k == list) {
      b.add({0x91}).add(element);
    } else {
      b.add({0x90});
    }
  }
  return b;
}

// An element's optional fields 3 to 14: `value` in field number `field`,
// nil in every other.
inline Bytes& add_optional_fields(Bytes& b, int field, const Bytes& value) {
  // Twelve items are due here, one per slot, so `value` must encode exactly one MessagePack object
  // or the caller's array header no longer fits.
  for (int k = 3; k <= 14; ++k) {
    if (k == field) {
      b.add(value);
    } else {
      b.nil();
    }
  }
  return b;
}

// A building element entity in array form, "E" of class "C", whose field
// number `field` (3 to 14) holds `value` and every other optional field nil.
inline Bytes element_with_field(int field, const Bytes& value) {
  // 0x9F announces 15 items: the three strings here and the twelve optional fields.
  Bytes b{0x9F};
  b.s("BuildingElement").s("C").s("E");
  return add_optional_fields(b, field, value);
}

// A representation map holding `shape`, read straight from the stream.
inline Bytes shape_in_representation_map(const Bytes& shape) {
  // The map is an array of three, namely nil, the shape and a point at zero, placed in list 9.
  return element_in_model_list(9, Bytes{0x93, 0xC0}.add(shape).point(0, 0, 0));
}

}  // namespace quelmar::testing

#include <random>
#include <string>

#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar::testing {

// Random models that reach every variant and optional field, with indexes
// inside their lists; the same seed gives the same model. `scale` grows the
// lists (elements, vertices) for benchmarks.
class RandomModel {
 public:
  // With a scale of 0 a model still gets one entity after the Project, but its faceted solids have
  // no vertices.
  explicit RandomModel(std::uint64_t seed, std::size_t scale = 1) : rng_(seed), scale_(scale) {}

  // Each call moves the generator on, so a second call on the same object gives another model.
  // Adding, removing or reordering a draw changes what follows it for a given seed. Braced
  // initialisers evaluate left to right, which fixes the order of the draws inside them.
  IfcModel make() {
    IfcModel m;
    if (coin()) m.project_name = text();
    if (coin()) m.description = text();
    // The Project comes first, where the Python check of the round trip test looks for it.
    m.entities.push_back(Project{opt_text(), opt_text(), opt_text()});
    for (std::size_t k = pick(3); k > 0; --k) m.building_storeys.push_back({text(), real()});
    for (std::size_t k = pick(3); k > 0; --k)
      m.materials.push_back(
          {text(),
           coin() ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(rng_())) : std::nullopt,
           coin() ? std::optional<double>(real()) : std::nullopt});
    // Layers and profiles must name a material, and below(0) would divide by zero.
    if (!m.materials.empty()) {
      for (std::size_t k = pick(2); k > 0; --k) {
        MaterialLayerSet set{text(), {}, opt_text()};
        for (std::size_t l = pick(3); l > 0; --l)
          set.layers.push_back({below(m.materials.size()), real(), opt_text()});
        m.material_layer_sets.push_back(std::move(set));
        MaterialProfileSet profiles{text(), {}, opt_text()};
        for (std::size_t l = pick(3); l > 0; --l)
          profiles.profiles.push_back({below(m.materials.size()), text(), opt_text()});
        m.material_profile_sets.push_back(std::move(profiles));
      }
    }
    for (std::size_t k = pick(2); k > 0; --k)
      m.representation_maps.push_back({opt_text(), solid(3), point()});
    for (std::size_t k = pick(2); k > 0; --k) {
      Classification c;
      switch (pick(2)) {
        case 0: c.source = OmniClass{}; break;
        case 1: c.source = Uniformat{}; break;
        default: c.source = OtherClassification{text()};
      }
      c.edition = opt_text();
      for (std::size_t i = pick(3); i > 0; --i) c.items.push_back({text(), opt_text()});
      m.classifications.push_back(std::move(c));
    }
    for (std::size_t k = pick(3); k > 0; --k) m.units.push_back({text(), opt_text()});
    // Scale 1 gives 1 to 7 entities after the Project; scale 100 gives 1, 101, 201 and so on up to
    // 601.
    const std::size_t elements = 1 + pick(6) * scale_;
    for (std::size_t k = 0; k < elements; ++k) {
      switch (pick(8)) {
        case 0: m.entities.push_back(BuildingElementType{text(), text(), opt_text()}); break;
        case 1: {
          TypeObject t{text(), {}};
          for (std::size_t r = pick(2); r > 0; --r) t.shape_representations.push_back(text());
          m.entities.push_back(std::move(t));
          break;
        }
        // The element is built before it is appended, so a host index it draws points to an
        // earlier entity, possibly the Project, and not to itself.
        default: m.entities.push_back(element(m));
      }
    }
    return m;
  }

  // The Boolean case needs a draw of 4, which is possible only while depth is above 0, so the
  // recursion ends. solid(3) nests at most three Booleans, with up to eight plain solids as
  // leaves.
  SolidShape solid(int depth) {
    switch (pick(depth > 0 ? 4 : 3)) {
      case 0: return {RevolvedArea{profile(), point(), point(), real()}};
      case 1: {
        FacetedBrep b;
        const std::size_t n = pick(4) * scale_;
        for (std::size_t v = 0; v < n; ++v) b.vertices_feet.push_back(point());
        // Triangles index the vertices, so a solid without vertices gets none. The three corners
        // are drawn separately and may coincide.
        if (n > 0) {
          for (std::size_t t = pick(4) * scale_; t > 0; --t)
            b.triangles.push_back({static_cast<std::uint32_t>(below(n)),
                                   static_cast<std::uint32_t>(below(n)),
                                   static_cast<std::uint32_t>(below(n))});
        }
        return {std::move(b)};
      }
      case 2: return {ExtrudedArea{extrusion()}};
      case 3: {
        SweptPath s{profile(), {}, point()};
        for (std::size_t p = pick(3); p > 0; --p) s.directrix_points_feet.push_back(point());
        return {std::move(s)};
      }
      default: {
        BooleanResult b;
        b.op = static_cast<IfcBooleanOp>(pick(2));
        b.operand_a = SolidOperand(solid(depth - 1));
        b.operand_b = SolidOperand(solid(depth - 1));
        return {std::move(b)};
      }
    }
  }

 private:
  bool coin() { return rng_() & 1; }
  // 0 to n inclusive.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % (n + 1)); }
  // Gives 0 to n - 1, so n must not be 0, whereas pick(0) is fine and gives 0.
  std::uint64_t below(std::size_t n) { return rng_() % n; }

  // Half of the draws take the uniform range; the rest are zero, -1.5 or a whole number from -1000
  // to 999. None is NaN, which compares unequal even to itself.
  double real() {
    switch (pick(5)) {
      case 0: return 0.0;
      case 1: return -1.5;
      case 2: return static_cast<double>(static_cast<std::int64_t>(rng_() % 2000) - 1000);
      // The standard leaves this distribution's algorithm to the library, so a seed's numbers may
      // differ between standard libraries.
      default: return std::uniform_real_distribution<double>(-1e4, 1e4)(rng_);
    }
  }
  Point3 point() { return {real(), real(), real()}; }

  std::string text() {
    static constexpr std::string_view kPieces[] = {"Wall",
                                                   "Стена",
                                                   "IFCWALL",
                                                   "Basic Wall: 200mm",
                                                   "",
                                                   "Ω",
                                                   "autodesk.unit.unit:meters-1.0.1"};
    // The bound 6 is the last index of the seven pieces and has to grow with the list. So few
    // pieces make repeated texts likely.
    std::string s(kPieces[pick(6)]);
    // Happens in one draw of nine. "Wall" with 252 added letters is 256 bytes, the first length
    // that needs a str16 header.
    if (pick(8) == 0) s += std::string(pick(300), 'x');  // past the fixstr and str8 headers
    return s;
  }
  // A present but empty text is possible too, and is distinct from an absent one.
  std::optional<std::string> opt_text() {
    if (coin()) return std::nullopt;
    return text();
  }

  ProfileDef profile() {
    switch (pick(8)) {
      case 0: return RectangleProfile{real(), real()};
      case 1: return CircleProfile{real()};
      case 2: return IShapeProfile{real(), real(), real(), real()};
      case 3: return TShapeProfile{real(), real(), real(), real()};
      case 4: return LShapeProfile{real(), real(), real()};
      case 5: return UShapeProfile{real(), real(), real(), real()};
      case 6: return RectangleHollowProfile{real(), real(), real()};
      case 7: return CircleHollowProfile{real(), real()};
      default: {
        ArbitraryClosedProfile p;
        // The outline may have no points at all.
        for (std::size_t k = pick(5); k > 0; --k) p.points.push_back({real(), real()});
        return p;
      }
    }
  }

  Extrusion extrusion() {
    Extrusion e{real(), real(), real(), std::nullopt};
    if (coin()) e.profile_override = profile();
    return e;
  }

  PropertyValue property_value() {
    switch (pick(10)) {
      case 0: return TextValue{text()};
      // The full 64 bits are used, so large and negative integers both occur.
      case 1: return IntegerValue{static_cast<std::int64_t>(rng_())};
      case 2: return RealValue{real()};
      case 3: return BooleanValue{coin()};
      case 4: return LengthFeetValue{real()};
      case 5: return AngleRadiansValue{real()};
      case 6: return AreaSquareFeetValue{real()};
      case 7: return VolumeCubicFeetValue{real()};
      // Runs from -150 to 149, past both ends of the one-byte integers -32 to 127.
      case 8: return CountValue{static_cast<std::int64_t>(rng_() % 300) - 150};
      case 9: return TimeSecondsValue{real()};
      default: return MassPoundsValue{real()};
    }
  }

  template <class T>
  std::optional<std::uint64_t> opt_index(const std::vector<T>& list) {
    // The empty test comes first: it keeps below from getting 0 and spends no draw.
    if (list.empty() || coin()) return std::nullopt;
    return below(list.size());
  }

  BuildingElement element(const IfcModel& m) {
    BuildingElement e;
    e.ifc_type = text();
    e.name = text();
    if (coin()) e.type_guid = std::to_string(rng_() % 1000000);
    e.edit_links().storey_index = opt_index(m.building_storeys);
    e.edit_links().material_index = opt_index(m.materials);
    if (coin()) {
      PropertySet set{text(), {}};
      // The integer ElementId leads the set, followed by up to six random properties whose names
      // may repeat.
      set.properties.push_back(
          {"ElementId", IntegerValue{static_cast<std::int64_t>(rng_() % 100000)}});
      for (std::size_t p = pick(6); p > 0; --p)
        set.properties.push_back({text(), property_value()});
      e.property_set = std::move(set);
    }
    if (coin()) e.location_feet = point();
    if (coin()) e.rotation_radians = real();
    if (coin()) e.extrusion = extrusion();
    e.edit_links().host_element_index = opt_index(m.entities);
    e.edit_links().material_layer_set_index = opt_index(m.material_layer_sets);
    e.edit_links().material_profile_set_index = opt_index(m.material_profile_sets);
    if (coin()) e.edit_links().solid_shape = solid(3);
    e.edit_links().representation_map_index = opt_index(m.representation_maps);
    return e;
  }

  std::mt19937_64 rng_;
  // Multiplies the entity, vertex and triangle counts only; the other lists keep their small
  // bounds.
  std::size_t scale_;
};

}  // namespace quelmar::testing
