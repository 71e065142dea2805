// Reading a plain record's category and family ids straight from its
// root's bytes: where the read gives ids, the root's decode succeeds and
// gives the same ones, field for field; bytes cut anywhere short of the
// root's last field read nothing; a root of a class shaped otherwise gets
// no layout, and is decoded.

#include "quelmar/grep_mesh/plain_root_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/element_id_shape.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

constexpr std::uint32_t kOwning = type_word(14, 1);
constexpr std::uint32_t kOwningList = type_word(14, 1, 5);
constexpr std::uint32_t kEmbedded = type_word(14);

// What the decode of the root gives the pass: whether it reads, and its ids.
struct RootRead {
  bool read = false;
  std::optional<std::int64_t> category, family;
  friend bool operator==(const RootRead&, const RootRead&) = default;
};

std::string text_of(const RootRead& r) {
  const auto id = [](const std::optional<std::int64_t>& v) {
    return v ? std::to_string(*v) : std::string("none");
  };
  if (!r.read) return "unread";
  return "category " + id(r.category) + " family " + id(r.family);
}

RootRead decoded_root(const ClassTable& table, std::uint16_t tag, const Bytes& bytes) {
  static const OverrideLengths none;
  std::uint64_t position = 0;
  const ArenaDecodedObject decoded(table, none, bytes, position, tag);
  if (!decoded.object()) return {};
  return {true, field_element_id(*decoded.object(), "m_categroryId"_field),
          field_element_id(*decoded.object(), "m_familyId"_field)};
}

RootRead bytes_read(const PlainRootLayout& layout, const Bytes& bytes) {
  const auto ids = read_plain_root_ids(layout, bytes);
  if (!ids) return {};
  return {true, ids->category, ids->family};
}

// The header class as files store it: a regeneration history (an object
// holding a counted list of pairs), the ids, a view's rules, flags, a class
// reference, and two owning pointers. `id_code` is the type of the
// identifier's one integer, named "m_id64" when it is 64 bits wide.
struct HeaderTable {
  ClassTable table;
  std::uint16_t header = 0;
};

HeaderTable header_table(unsigned id_code) {
  TableBuilder b;
  HeaderTable t;
  const std::uint16_t identifier =
      b.add("Identifier", {field(id_code == 11 ? "m_id64" : "m_id", type_word(id_code))});
  const std::uint16_t element_id = b.add("ElementId", {field("m_id", kEmbedded, {}, identifier)});
  const std::uint16_t info = b.add("RegenInfo", {field("m_a", type_word(4))});
  const std::uint16_t episode = b.add("EpisodeId", {field("m_e", type_word(11))});
  const std::uint16_t pair = b.add(
      "std::pair", {field("first", kEmbedded, {}, info), field("second", kEmbedded, {}, episode)});
  const std::uint16_t history =
      b.add("ElementRegenHistory", {field("m_historyMap", type_word(14, 0, 5), {}, pair)});
  const std::uint16_t rules = b.add("RejectedViewRules", {field("m_n", type_word(4))});
  const std::uint16_t class_ref = b.add("ClassDefinitionRef", {field("m_ref", type_word(10))});
  t.header = b.add("ElementHeader", {field("m_regenHistory", kEmbedded, {}, history),
                                     field("m_categroryId", kEmbedded, {}, element_id),
                                     field("m_familyId", kEmbedded, {}, element_id),
                                     field("m_ownerViewId", kEmbedded, {}, element_id),
                                     field("m_viewRules", kEmbedded, {}, rules),
                                     field("m_abFlags4Bytes", type_word(4)),
                                     field("m_classDef", kEmbedded, {}, class_ref),
                                     field("m_pBBox", kOwning), field("m_parents", kOwning)});
  t.table = b.build();
  return t;
}

unsigned id_bytes(unsigned code) {
  switch (code) {
    case 2: return 1;
    case 3:
    case 10: return 2;
    case 11: return 8;
    default: return 4;
  }
}

struct HeaderSpec {
  std::uint32_t history = 0;
  std::int64_t category = -2000500, family = -1, owner = 77;
  bool bbox = false, parents = true;
  std::size_t trailing = 0;  // bytes of the objects the root owns, after it
};

Bytes header_root(unsigned id_code, const HeaderSpec& h) {
  Bytes b;
  const unsigned width = id_bytes(id_code);
  put(b, h.history, 4);
  for (std::uint32_t i = 0; i < h.history; ++i) {
    put(b, 100 + i, 4);
    put(b, 1000 + i, 8);
  }
  put(b, static_cast<std::uint64_t>(h.category), width);
  put(b, static_cast<std::uint64_t>(h.family), width);
  put(b, static_cast<std::uint64_t>(h.owner), width);
  put(b, 0x7fffffff, 4);  // the view's rules
  put(b, 0x4128, 4);      // the flags
  put(b, 0x0f8d, 2);      // the class reference
  const auto pointer = [&](bool set) {
    put(b, set ? 0xffffffff : 0, 4);
    if (set) put(b, 0x0411, 2);
  };
  pointer(h.bbox);
  pointer(h.parents);
  for (std::size_t i = 0; i < h.trailing; ++i) b.push_back(0xa5);
  return b;
}

// Every header, of ids of every width the decoder reads as integers, read
// whole and cut at every length: the bytes read as the decode reads.
TEST(PlainRootLayout, HeadersReadAsTheirDecodeAtEveryLength) {
  struct Case {
    const char* name;
    HeaderSpec spec;
  };
  const std::vector<Case> cases{
      {"an empty history, a null box", {}},
      {"a history of three pairs, both pointers set", {3, -2000011, 4242, 9, true, true}},
      {"owned objects after the root", {1, -2000100, 15, 3, false, false, 40}},
      {"ids at the ends of their width", {0, 0x7f, -128, 0, true, true}},
  };
  for (const unsigned code : {2u, 3u, 4u, 5u, 10u, 11u}) {
    const HeaderTable t = header_table(code);
    const auto layout = plain_root_layout(t.table, t.header);
    ASSERT_TRUE(layout) << "id type " << code;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", id type " + std::to_string(code));
      const Bytes whole = header_root(code, c.spec);
      const RootRead decoded = decoded_root(t.table, t.header, whole);
      ASSERT_TRUE(decoded.read);
      EXPECT_EQ(text_of(bytes_read(*layout, whole)), text_of(decoded));
      // Cut short, the root's decode refuses it, and so does the read:
      // one that stopped at the ids, or short of the last pointer's class
      // tag, would give them.
      for (std::size_t n = 0; n < whole.size(); ++n) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        const RootRead read = bytes_read(*layout, cut);
        if (read.read) {
          EXPECT_EQ(text_of(read), text_of(decoded_root(t.table, t.header, cut)));
        }
      }
    }
  }
}

TEST(PlainRootLayout, DamagedHeadersAreNotRead) {
  const HeaderTable t = header_table(4);
  const auto layout = plain_root_layout(t.table, t.header);
  ASSERT_TRUE(layout);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  const std::vector<Case> cases{
      {"a history counting more pairs than there are bytes", [](Bytes& b) { b[0] = 0x40; }},
      {"a history counting 2^32 - 1 pairs", [](Bytes& b) { b[0] = b[1] = b[2] = b[3] = 0xff; }},
      {"the last pointer set without its class tag",
       [](Bytes& b) {
         b.erase(b.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, b.size())),
                 b.end());
         put(b, 0xffffffff, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = header_root(4, {.parents = false});
    c.damage(bytes);
    EXPECT_FALSE(decoded_root(t.table, t.header, bytes).read);
    EXPECT_FALSE(bytes_read(*layout, bytes).read);
  }
}

// Classes L1 .. L4 of the levels a layout steps into, each a counted list
// and the next; L4's last field a chain of fixed-size objects reaching
// `past` objects beyond the decoder's deepest depth (the root's own fields
// at depth 0), the innermost one integer. The class of L1.
std::uint16_t stepped_then_chain(TableBuilder& b, int past) {
  const int links = kMaxEmbeddedDepth - kMostSteppedLevels + past;
  std::uint16_t inner = b.add("Link0", {field("m_value", type_word(4))});
  for (int i = 1; i < links; ++i)
    inner = b.add("Link" + std::to_string(i), {field("m_next", kEmbedded, {}, inner)});
  for (int level = kMostSteppedLevels; level >= 1; --level)
    inner = b.add("Level" + std::to_string(level),
                  {field("m_items", type_word(4, 0, 5)), field("m_next", kEmbedded, {}, inner)});
  return inner;
}

// Roots of other shapes: where a layout is made, it reads what the decode
// reads; where the read would not follow the decode, none is made.
TEST(PlainRootLayout, OtherShapesReadAsTheirDecodeOrGetNoLayout) {
  struct Case {
    const char* name;
    // The root class's fields, given the identifier class of one 32-bit
    // "m_id", and the bytes of its root.
    std::function<std::vector<FieldDef>(TableBuilder&, std::uint16_t element_id)> fields;
    Bytes bytes;
    bool layout;
  };
  const auto bytes = [](std::initializer_list<std::pair<std::uint64_t, unsigned>> words) {
    Bytes b;
    for (const auto& [value, width] : words) put(b, value, width);
    return b;
  };
  const std::vector<Case> cases{
      {"no family field",
       [](TableBuilder&, std::uint16_t id) {
         return std::vector{field("m_categroryId", kEmbedded, {}, id), field("m_x", type_word(4))};
       },
       bytes({{5, 4}, {6, 4}}), true},
      {"no field of either name",
       [](TableBuilder&, std::uint16_t) { return std::vector{field("m_x", type_word(7))}; },
       bytes({{0, 8}}), true},
      {"ids as plain integers of 16 and 64 bits",
       [](TableBuilder&, std::uint16_t) {
         return std::vector{field("m_familyId", type_word(3)),
                            field("m_categroryId", type_word(11))};
       },
       bytes({{0xfffe, 2}, {0xfffffffffff0bdc1, 8}}), true},
      {"a second field of the name: the later one is read",
       [](TableBuilder&, std::uint16_t id) {
         return std::vector{field("m_categroryId", kEmbedded, {}, id),
                            field("m_familyId", kEmbedded, {}, id),
                            field("m_categroryId", kEmbedded, {}, id)};
       },
       bytes({{11, 4}, {12, 4}, {13, 4}}), true},
      {"the name in a base class and again in the class",
       [](TableBuilder& b, std::uint16_t id) {
         const std::uint16_t base = b.add(
             "Base", {field("m_categroryId", type_word(4)), field("m_familyId", type_word(4))});
         b.add("Derived", {field("m_categroryId", kEmbedded, {}, id)}, base);
         return std::vector<FieldDef>{};
       },
       bytes({{21, 4}, {22, 4}, {23, 4}}), true},
      {"an id through a link to its host",
       [](TableBuilder& b, std::uint16_t id) {
         const std::uint16_t link =
             b.add("LinkId", {field("m_linkInstOrHostId", kEmbedded, {}, id)});
         return std::vector{field("m_categroryId", kEmbedded, {}, link)};
       },
       bytes({{31, 4}}), true},
      {"a category that holds no id: a number, a 64-bit id of a double",
       [](TableBuilder& b, std::uint16_t) {
         const std::uint16_t wide = b.add("Wide", {field("m_id64", type_word(7))});
         return std::vector{field("m_categroryId", type_word(7)),
                            field("m_familyId", kEmbedded, {}, wide)};
       },
       bytes({{0x4000000000000000, 8}, {0x3ff0000000000000, 8}}), true},
      {"a family under another name in its identifier",
       [](TableBuilder& b, std::uint16_t) {
         const std::uint16_t other = b.add("Other", {field("m_value", type_word(4))});
         return std::vector{field("m_familyId", kEmbedded, {}, other)};
       },
       bytes({{41, 4}}), true},
      {"a counted list of owning pointers",
       [](TableBuilder&, std::uint16_t id) {
         return std::vector{field("m_parts", kOwningList), field("m_familyId", kEmbedded, {}, id)};
       },
       bytes({{3, 4}, {0, 4}, {7, 4}, {0x20, 2}, {8, 4}, {0x20, 2}, {51, 4}}), true},
      {"an identifier of two fields",
       [](TableBuilder& b, std::uint16_t) {
         const std::uint16_t two = b.add(
             "TwoFields", {field("m_id", type_word(4)), field("m_linkInstOrHostId", type_word(4))});
         return std::vector{field("m_categroryId", kEmbedded, {}, two)};
       },
       bytes({{1, 4}, {2, 4}}), false},
      {"a text among the fields",
       [](TableBuilder&, std::uint16_t id) {
         return std::vector{field("m_name", type_word(8, 0, 6)),
                            field("m_categroryId", kEmbedded, {}, id)};
       },
       bytes({{0, 4}, {61, 4}}), false},
      {"a fixed count of empty objects past the decoder's pre-sizing, fewer bytes than items",
       [](TableBuilder& b, std::uint16_t id) {
         const std::uint16_t empty = b.add("Nothing", {});
         return std::vector{field("m_many", type_word(14, 0, 1), 5000, empty),
                            field("m_categroryId", kEmbedded, {}, id)};
       },
       bytes({{71, 4}}), false},
      // Objects stepped into down to the deepest stepped level, each of a
      // counted list, the last holding a chain of fixed-size objects: the
      // chain's depth counts from that level, as the decoder's does.
      {"a chain of fixed-size objects below the stepped levels, down to the decoder's depth",
       [](TableBuilder& b, std::uint16_t id) {
         return std::vector{field("m_parts", kEmbedded, {}, stepped_then_chain(b, 0)),
                            field("m_categroryId", kEmbedded, {}, id)};
       },
       bytes({{0, 4}, {0, 4}, {0, 4}, {0, 4}, {9, 4}, {81, 4}}), true},
      {"the same chain one object past the decoder's depth",
       [](TableBuilder& b, std::uint16_t id) {
         return std::vector{field("m_parts", kEmbedded, {}, stepped_then_chain(b, 1)),
                            field("m_categroryId", kEmbedded, {}, id)};
       },
       bytes({}), false},
      {"objects embedded many times over, past the fields a layout steps through",
       [](TableBuilder& b, std::uint16_t id) {
         std::uint16_t inner = b.add("Counted", {field("m_items", type_word(4, 0, 5))});
         for (int level = 0; level < 3; ++level) {
           std::vector<FieldDef> twenty;
           for (int i = 0; i < 20; ++i)
             twenty.push_back(field("m_part" + std::to_string(i), kEmbedded, {}, inner));
           inner = b.add("Level" + std::to_string(level), std::move(twenty));
         }
         return std::vector{field("m_parts", kEmbedded, {}, inner),
                            field("m_categroryId", kEmbedded, {}, id)};
       },
       bytes({}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableBuilder b;
    const std::uint16_t identifier = b.add("Identifier", {field("m_id", type_word(4))});
    const std::uint16_t element_id = b.add("ElementId", {field("m_id", kEmbedded, {}, identifier)});
    std::vector<FieldDef> fields = c.fields(b, element_id);
    // A case that adds its own classes roots the last of them.
    const std::uint16_t root = fields.empty() ? static_cast<std::uint16_t>(b.next_tag() - 1)
                                              : b.add("Root", std::move(fields));
    const ClassTable table = b.build();
    const auto layout = plain_root_layout(table, root);
    ASSERT_EQ(layout != nullptr, c.layout);
    if (!layout) continue;
    const RootRead decoded = decoded_root(table, root, c.bytes);
    ASSERT_TRUE(decoded.read);
    EXPECT_EQ(text_of(bytes_read(*layout, c.bytes)), text_of(decoded));
  }
}

// Each shape an id is stored in, as a root's category: what
// `element_id_read` tells of it agrees with what its decoded value gives
// (`element_id_of_value`), and where the read is followed, the layout reads
// the decoded id from the root's bytes; where it is not, there is no layout.
TEST(PlainRootLayout, EachIdentifierShapeReadsAsItsDecodedValue) {
  struct Case {
    std::string what;
    // The category's field, its classes added to the table.
    std::function<FieldDef(TableBuilder&)> category;
    Bytes bytes;  // the category's stored bytes, the whole root
    std::optional<FieldStepKind> read;
    std::optional<std::int64_t> id;
  };
  int classes = 0;
  // A field `name` of an object embedded whole, of a class of `fields`.
  const auto object = [&](TableBuilder& b, const std::string& name, std::vector<FieldDef> fields,
                          std::optional<std::uint16_t> base = {}) {
    return field(name, kEmbedded, {},
                 b.add("Identifier" + std::to_string(classes++), std::move(fields), base));
  };
  const auto words = [](std::initializer_list<std::pair<std::uint64_t, unsigned>> values) {
    Bytes b;
    for (const auto& [value, width] : values) put(b, value, width);
    return b;
  };
  std::vector<Case> cases;
  struct Integer {
    unsigned code;
    FieldStepKind kind;
    std::int64_t id;  // of the bytes fe ff ff ...: the sign of each width
  };
  const Integer integers[] = {
      {2, FieldStepKind::Int8, -2},        {3, FieldStepKind::Int16, -2},
      {4, FieldStepKind::Int32, -2},       {5, FieldStepKind::UInt32, 0xfffffffe},
      {10, FieldStepKind::UInt16, 0xfffe}, {11, FieldStepKind::Int64, -2},
  };
  for (const Integer& i : integers) {
    Bytes bytes(id_bytes(i.code), 0xff);
    bytes[0] = 0xfe;
    const std::string of = " of type " + std::to_string(i.code);
    const auto plain = [i](const std::string& name) { return field(name, type_word(i.code)); };
    cases.push_back({"an integer" + of, [=](TableBuilder&) { return plain("m_categroryId"); },
                     bytes, i.kind, i.id});
    cases.push_back({"an identifier of one m_id" + of,
                     [=](TableBuilder& b) { return object(b, "m_categroryId", {plain("m_id")}); },
                     bytes, i.kind, i.id});
    cases.push_back({"an identifier of one m_id64" + of,
                     [=](TableBuilder& b) { return object(b, "m_categroryId", {plain("m_id64")}); },
                     bytes, i.kind, i.id});
    cases.push_back({"an id of an identifier of one m_id" + of,
                     [=](TableBuilder& b) {
                       return object(b, "m_categroryId", {object(b, "m_id", {plain("m_id")})});
                     },
                     bytes, i.kind, i.id});
  }
  // Identifiers `depth` objects deep, each of one m_id, the last of an integer.
  const auto nested = [&](int depth) {
    return [&, depth](TableBuilder& b) {
      FieldDef inner = field("m_id", type_word(4));
      for (int level = 1; level < depth; ++level) inner = object(b, "m_id", {inner});
      return object(b, "m_categroryId", {inner});
    };
  };
  const std::vector<Case> others{
      {"a link to its host over an id",
       [&](TableBuilder& b) {
         return object(b, "m_categroryId",
                       {object(b, "m_linkInstOrHostId", {field("m_id", type_word(4))})});
       },
       words({{31, 4}}), FieldStepKind::Int32, 31},
      {"an identifier whose one field is its base class's",
       [&](TableBuilder& b) {
         const std::uint16_t base = b.add("IdBase", {field("m_id", type_word(4))});
         return object(b, "m_categroryId", {}, base);
       },
       words({{41, 4}}), FieldStepKind::Int32, 41},
      {"identifiers as deep as the read follows", nested(kMostSteppedLevels), words({{51, 4}}),
       FieldStepKind::Int32, 51},
      {"identifiers one deeper than the read follows", nested(kMostSteppedLevels + 1),
       words({{52, 4}}), std::nullopt, 52},
      {"an empty class",
       [&](TableBuilder& b) { return object(b, "m_categroryId", {}); },
       {},
       FieldStepKind::Other,
       std::nullopt},
      {"an m_id of an empty class",
       [&](TableBuilder& b) { return object(b, "m_categroryId", {object(b, "m_id", {})}); },
       {},
       FieldStepKind::Other,
       std::nullopt},
      {"an m_id64 of a double",
       [&](TableBuilder& b) { return object(b, "m_categroryId", {field("m_id64", type_word(7))}); },
       Bytes(8, 0x40), FieldStepKind::Other, std::nullopt},
      {"an m_id64 of an identifier",
       [&](TableBuilder& b) {
         return object(b, "m_categroryId", {object(b, "m_id64", {field("m_id", type_word(4))})});
       },
       words({{61, 4}}), FieldStepKind::Other, std::nullopt},
      {"one integer under another name",
       [&](TableBuilder& b) {
         return object(b, "m_categroryId", {field("m_value", type_word(4))});
       },
       words({{71, 4}}), FieldStepKind::Other, std::nullopt},
      {"a double", [](TableBuilder&) { return field("m_categroryId", type_word(7)); },
       Bytes(8, 0x40), FieldStepKind::Other, std::nullopt},
      {"a weak reference", [](TableBuilder&) { return field("m_categroryId", type_word(4, 3)); },
       words({{81, 4}}), FieldStepKind::Other, std::nullopt},
      {"an identifier of m_id and a link",
       [&](TableBuilder& b) {
         return object(b, "m_categroryId",
                       {field("m_id", type_word(4)), field("m_linkInstOrHostId", type_word(4))});
       },
       words({{91, 4}, {92, 4}}), std::nullopt, 91},
      {"an identifier of m_id64 after m_id",
       [&](TableBuilder& b) {
         return object(b, "m_categroryId",
                       {field("m_id", type_word(4)), field("m_id64", type_word(11))});
       },
       words({{93, 4}, {94, 8}}), std::nullopt, 94},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableBuilder b;
    const FieldDef category = c.category(b);
    const std::uint16_t root = b.add("Root", {category});
    const ClassTable table = b.build();
    const ClassDef* cd = table.class_def(root);
    ASSERT_TRUE(cd && cd->fields.size() == 1);
    EXPECT_EQ(element_id_read(table, cd->fields[0], kMostSteppedLevels), c.read);
    const RootRead decoded = decoded_root(table, root, c.bytes);
    ASSERT_TRUE(decoded.read);
    EXPECT_EQ(decoded.category, c.id);
    const auto layout = plain_root_layout(table, root);
    ASSERT_EQ(layout != nullptr, c.read.has_value());
    if (layout) {
      EXPECT_EQ(text_of(bytes_read(*layout, c.bytes)), text_of(decoded));
    }
  }
}

TEST(PlainRootLayout, LayoutsAreKeptPerClassAndNoneForAClassTheTableLacks) {
  const HeaderTable t = header_table(4);
  const PlainRootLayouts layouts(std::make_shared<const ClassTable>(t.table));
  const PlainRootLayout* first = layouts.of_class(t.header);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(layouts.of_class(t.header), first);
  EXPECT_EQ(layouts.of_class(0x7000), nullptr);
  EXPECT_EQ(layouts.of_class(t.header), first);
}

}  // namespace
}  // namespace quelmar
