// Reading a face's plane from its bytes: the planes read so are those that
// reading the same planes as values gives, to the bit; bytes that do not
// hold the layout are read again whole, never past their span; a table
// whose plane class is shaped otherwise gets no layout, and its planes keep
// their values.

#include "quelmar/grep_mesh/plane_byte_layout.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/grep_mesh/brep_surface.hpp"
#include "quelmar/grep_mesh/graphics_reader_fields.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

using Vector = std::array<double, 3>;
struct PlaneSpec {
  Vector origin, x, y;
};

// The plane class as files store it: a surface's envelope and orientation
// first, then the origin and the two axes.
struct PlaneTable {
  TableBuilder b;
  std::uint16_t plane = 0, derived = 0, holder = 0;

  using Shape = std::function<void(std::vector<FieldDef>& surface, std::vector<FieldDef>& plane)>;
  explicit PlaneTable(const Shape& shape = nullptr) {
    const std::uint16_t envelope = b.add("Envelope", {field("m_low", type_word(7, 0, 1), 2),
                                                      field("m_high", type_word(7, 0, 1), 2)});
    std::vector<FieldDef> surface_fields;
    surface_fields.push_back(field("m_Envelope", type_word(14), {}, envelope));
    surface_fields.push_back(field("m_orientFlag", type_word(1)));
    std::vector<FieldDef> plane_fields;
    for (const char* name : {"m_origin", "m_xVec", "m_yVec"})
      plane_fields.push_back(field(name, type_word(7, 0, 1), 3));
    if (shape) shape(surface_fields, plane_fields);
    const std::uint16_t surface = b.add("Surface", std::move(surface_fields));
    plane = b.add("Plane", std::move(plane_fields), surface);
    derived = b.add("PlaneChild", {}, plane);
    holder = b.add("Holder", {field("m_planes", type_word(0, 1, 5))});
  }
};

void put_double(Bytes& b, double d) { put(b, std::bit_cast<std::uint64_t>(d), 8); }

// A holder owning the planes (indices 3, 4, ...), each stored as the
// default shape stores it.
Bytes plane_record(const PlaneTable& t, const std::vector<PlaneSpec>& planes) {
  Bytes b;
  put(b, t.holder, 2);
  put(b, planes.size(), 4);
  for (std::size_t i = 0; i < planes.size(); ++i) {
    put(b, 3 + i, 4);
    put(b, t.plane, 2);
  }
  for (const PlaneSpec& p : planes) {
    for (int i = 0; i < 4; ++i) put_double(b, i);  // the envelope
    put(b, 1, 1);
    for (const Vector& v : {p.origin, p.x, p.y})
      for (const double d : v) put_double(b, d);
  }
  return b;
}

// The bits of a surface read as a plane, or its refusal.
std::string plane_bits(const std::expected<BrepSurface, std::string>& read) {
  if (!read) return "refused: " + read.error();
  const auto* plane = std::get_if<surface::Plane>(&*read);
  if (!plane) return "not a plane";
  std::string out;
  for (const Vector& v : {plane->origin, plane->x_axis, plane->y_axis})
    for (const double d : v) out += std::to_string(std::bit_cast<std::uint64_t>(d)) + " ";
  return out;
}

std::vector<std::uint64_t> plane_positions(const DecodedRecord& record, std::uint16_t tag) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < record.objects.size(); ++i)
    if (record.objects[i].object.tag == tag) out.push_back(i);
  return out;
}

TEST(PlaneBytes, ReadThePlanesTheirValuesGive) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* name;
    std::vector<PlaneSpec> planes;
  };
  std::vector<PlaneSpec> many;
  for (int i = 0; i < 150; ++i)
    many.push_back({{i * 0.5, -i * 1.25, 3.0}, {1, 0, i * 1e-3}, {0, 1, -i * 1e-3}});
  const std::vector<Case> cases{
      {"an upright plane", {{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}}}},
      {"negative zeros and the least subnormal", {{{-0.0, tiny, -tiny}, {1, -0.0, 0}, {0, 0, 1}}}},
      {"numbers no plane should hold", {{{nan, inf, -inf}, {1e308, -1e308, 0}, {nan, 0, 1}}}},
      {"enough planes for their class to be read through its plan", many},
  };
  const PlaneTable t;
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const GrepClasses grep = GrepClasses::from_class_table(table);
  ASSERT_NE(grep.plane_layout, nullptr);
  // A layout the bytes do not hold: the planes are read again whole.
  GrepClasses mismatched = grep;
  PlaneByteLayout longer = *grep.plane_layout;
  longer.fields.push_back({4, false});
  longer.places.reset();
  mismatched.plane_layout = std::make_shared<const PlaneByteLayout>(longer);
  const auto fields = graphics_reader_fields(table);
  const OverrideLengths none;
  for (const Case& c : cases) {
    const Bytes body = plane_record(t, c.planes);
    const RecordSpan span{0, 0, body.size(), 0};
    const RecordBytes bytes{table.get(), body};
    const ArenaDecodedRecord some(*table, none, body, span, LongByteLists::Kept,
                                  NumberLists::Packed, RecordReach::Whole, fields.get());
    ASSERT_TRUE(some.record().complete()) << c.name;
    const std::vector<std::uint64_t> planes = plane_positions(some.record(), t.plane);
    ASSERT_EQ(planes.size(), c.planes.size()) << c.name;
    for (const NumberLists lists : {NumberLists::Items, NumberLists::Packed}) {
      const ArenaDecodedRecord whole(*table, none, body, span, LongByteLists::Kept, lists);
      ASSERT_TRUE(whole.record().complete()) << c.name;
      ASSERT_EQ(some.record().spans, whole.record().spans) << c.name;
      for (const std::uint64_t at : planes) {
        // The pass keeps nothing of a plane.
        EXPECT_TRUE(some.record().objects[at].object.fields.empty()) << c.name;
        const std::string from_values =
            plane_bits(read_surface_definition(grep, whole.record(), at));
        EXPECT_EQ(from_values.rfind("refused", 0), std::string::npos) << c.name;
        EXPECT_EQ(plane_bits(read_surface_definition(grep, some.record(), at, &bytes)), from_values)
            << c.name;
        EXPECT_EQ(plane_bits(read_surface_definition(mismatched, some.record(), at, &bytes)),
                  from_values)
            << c.name;
        // A record with its values reads them, whatever bytes are given.
        EXPECT_EQ(plane_bits(read_surface_definition(grep, whole.record(), at, &bytes)),
                  from_values)
            << c.name;
      }
    }
  }
}

// Bytes that do not hold the layout (a short span, a byte more) are not
// read past their end; read at the layout's fixed places or stepped through
// field by field, every span reads alike.
TEST(PlaneBytes, ReadNothingPastThePlanesSpan) {
  const PlaneTable t;
  const ClassTable table = t.b.build();
  const auto layout = plane_byte_layout(table);
  ASSERT_NE(layout, nullptr);
  ASSERT_TRUE(layout->places);
  PlaneByteLayout stepped = *layout;
  stepped.places.reset();
  const Bytes record = plane_record(t, {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}});
  // The plane is the record's last object: 32 + 1 + 3 * 24 bytes.
  const std::size_t plane_bytes = 32 + 1 + 3 * 24;
  const Bytes plane(record.end() - static_cast<std::ptrdiff_t>(plane_bytes), record.end());
  const auto read = read_plane_bytes(*layout, plane);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::array<Vector, 3>{Vector{1, 2, 3}, Vector{4, 5, 6}, Vector{7, 8, 9}}));
  Bytes longer = plane;
  longer.push_back(0);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases{
      {"cut within the envelope", Bytes(plane.begin(), plane.begin() + 20)},
      {"cut within the origin", Bytes(plane.begin(), plane.begin() + 40)},
      {"cut within the last axis", Bytes(plane.begin(), plane.end() - 1)},
      {"a byte beyond the last field", longer},
      {"no bytes", Bytes{}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_plane_bytes(*layout, c.bytes)) << c.name;
    EXPECT_FALSE(read_plane_bytes(stepped, c.bytes)) << c.name;
  }
  EXPECT_EQ(read_plane_bytes(stepped, plane), read);
  // Every cut of the span and every byte more, at the fixed places and
  // stepped: the same planes and the same refusals.
  for (std::size_t size = 0; size <= plane.size() + 8; ++size) {
    Bytes some(plane.begin(),
               plane.begin() + static_cast<std::ptrdiff_t>(std::min(size, plane.size())));
    some.resize(size, 0x7F);
    EXPECT_EQ(read_plane_bytes(*layout, some), read_plane_bytes(stepped, some)) << size;
  }

  // A counted list among the fields: its count says where the rest lie.
  const PlaneTable counted([](std::vector<FieldDef>& surface, std::vector<FieldDef>&) {
    surface.push_back(field("m_more", type_word(4, 0, 5)));
  });
  const auto counted_layout = plane_byte_layout(counted.b.build());
  ASSERT_NE(counted_layout, nullptr);
  // A count moves the fields after it: they have no fixed places.
  EXPECT_FALSE(counted_layout->places);
  Bytes with_list(plane.begin(), plane.begin() + 33);
  put(with_list, 2, 4);
  put(with_list, 10, 4);
  put(with_list, 11, 4);
  with_list.insert(with_list.end(), plane.begin() + 33, plane.end());
  EXPECT_EQ(read_plane_bytes(*counted_layout, with_list), read);
  Bytes count_past = with_list;
  count_past[33] = 3;
  EXPECT_FALSE(read_plane_bytes(*counted_layout, count_past));
  std::memset(count_past.data() + 33, 0xFF, 4);
  EXPECT_FALSE(read_plane_bytes(*counted_layout, count_past));
}

// A record's bytes that end short of a plane's span: the plane is refused
// as an unreadable plane is, and nothing is read past the bytes.
TEST(PlaneBytes, BytesShortOfTheSpanAreRefused) {
  const PlaneTable t;
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const GrepClasses grep = GrepClasses::from_class_table(table);
  const Bytes body = plane_record(t, {{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}}});
  const RecordSpan span{0, 0, body.size(), 0};
  const auto fields = graphics_reader_fields(table);
  const ArenaDecodedRecord some(*table, OverrideLengths{}, body, span, LongByteLists::Kept,
                                NumberLists::Packed, RecordReach::Whole, fields.get());
  ASSERT_TRUE(some.record().complete());
  const std::vector<std::uint64_t> planes = plane_positions(some.record(), t.plane);
  ASSERT_EQ(planes.size(), 1u);
  for (const std::size_t cut : {std::size_t{1}, std::size_t{60}}) {
    const RecordBytes short_bytes{table.get(),
                                  std::span<const std::uint8_t>(body).first(body.size() - cut)};
    EXPECT_EQ(plane_bits(read_surface_definition(grep, some.record(), planes[0], &short_bytes)),
              "refused: Plane");
  }
}

TEST(PlaneBytes, AreReadOnlyFromAPlaneClassOfTheOneShape) {
  using Fields = std::vector<FieldDef>;
  struct Case {
    const char* name;
    PlaneTable::Shape shape;
    bool layout;
  };
  const std::vector<Case> cases{
      {"the shape files store", nullptr, true},
      {"a fixed-count list of numbers more",
       [](Fields&, Fields& p) { p.push_back(field("m_more", type_word(7, 0, 1), 4)); }, true},
      {"a counted list of numbers more",
       [](Fields& s, Fields&) { s.push_back(field("m_more", type_word(7, 0, 5))); }, true},
      {"an origin of floats",
       [](Fields&, Fields& p) { p[0] = field("m_origin", type_word(6, 0, 1), 3); }, false},
      {"an origin of four numbers",
       [](Fields&, Fields& p) { p[0] = field("m_origin", type_word(7, 0, 1), 4); }, false},
      {"an origin counted",
       [](Fields&, Fields& p) { p[0] = field("m_origin", type_word(7, 0, 5)); }, false},
      {"no y axis", [](Fields&, Fields& p) { p.pop_back(); }, false},
      {"a second origin",
       [](Fields& s, Fields&) { s.push_back(field("m_origin", type_word(7, 0, 1), 3)); }, false},
      {"a string among the fields",
       [](Fields&, Fields& p) { p.push_back(field("m_name", type_word(8))); }, false},
      {"an owning pointer among the fields",
       [](Fields&, Fields& p) { p.push_back(field("m_owned", type_word(0, 1))); }, false},
      {"a counted list of lists",
       [](Fields&, Fields& p) {
         p.push_back(field("m_lists", type_word(13, 0, 5), {}, {}, field("i", type_word(4, 0, 5))));
       },
       false},
      {"a field another reader takes",
       [](Fields&, Fields& p) { p.push_back(field("m_radius", type_word(7))); }, false},
  };
  for (const Case& c : cases) {
    const PlaneTable t(c.shape);
    const auto table = std::make_shared<const ClassTable>(t.b.build());
    const auto layout = plane_byte_layout(*table);
    EXPECT_EQ(layout != nullptr, c.layout) << c.name;
    EXPECT_EQ(GrepClasses::from_class_table(table).plane_layout != nullptr, c.layout) << c.name;
    if (layout) {
      EXPECT_EQ(layout->tag, t.plane) << c.name;
    }
    // Planes keep their values where they cannot be read from their bytes,
    // and a class derived from the plane's keeps them always.
    const auto fields = graphics_reader_fields(table);
    const FieldKeepMask* mask = fields->of_class(t.plane);
    ASSERT_NE(mask, nullptr) << c.name;
    EXPECT_EQ(mask->kept() == 0, c.layout) << c.name;
    const FieldKeepMask* derived = fields->of_class(t.derived);
    ASSERT_NE(derived, nullptr) << c.name;
    EXPECT_NE(derived->kept(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace quelmar
