// Reading a parameter value set's items straight from its bytes: a set of
// plain numbers or of element ids gets a layout, any other shape none; where the bytes are
// read, they give what the set's decode gives, item for item and bit for
// bit; bytes that are not one count and as many items give nothing.

#include "quelmar/grep_mesh/value_set_layout.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/access/alike_param_lists.hpp"
#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/record_decoder.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

constexpr std::uint32_t kEmbedded = type_word(14);
// The 0 in second place tells this list, whose items lie in the set's own bytes, from the one
// `owning_items` builds with a 1 there, which must get no layout.
constexpr std::uint32_t kEmbeddedList = type_word(14, 0, 5);

using Items = std::vector<std::pair<std::int64_t, ParamValue>>;

// Value sets of every shape a file may hold, and a few it should not.
struct SetTable {
  // Shared because ValueSetLayouts keeps a shared pointer to it. The tags below name classes of
  // this table and mean nothing in another.
  std::shared_ptr<const ClassTable> table;
  std::uint16_t doubles = 0, ints = 0, floats = 0, wide_ids = 0, texts = 0, ids = 0, two_fields = 0,
                owning_items = 0, no_id = 0, value_first_of_two = 0;
  std::uint16_t int8s = 0, int16s = 0, uint16s = 0, uint32s = 0, int64s = 0, bools = 0,
                inherited = 0, plain_ids = 0;
};

SetTable set_table() {
  TableBuilder b;
  SetTable t;
  const auto element_id = b.add("ElementId", {field("m_id", type_word(4))});
  // A 64-bit id sits two objects deep: WideElementId embeds Identifier64, which holds the integer.
  // The layout must still come down to one Int64 read at the id's offset.
  const auto identifier64 = b.add("Identifier64", {field("m_id64", type_word(11))});
  const auto wide_id = b.add("WideElementId", {field("m_id", kEmbedded, {}, identifier64)});
  // The value comes first, so its width is also the id's offset: a double and a 32-bit id give an
  // id at 8 and items of 12 bytes. `set_bytes` writes its items in this same order, and the two
  // must stay in step.
  const auto item = [&](const char* name, std::uint32_t value, std::uint16_t id) {
    return b.add(name, {field("m_value", value), field("m_paramId", kEmbedded, {}, id)});
  };
  // The list is the class's one field and bears the name `value_set_layout` asks for; without
  // either, no layout is made.
  const auto set = [&](const char* name, std::uint16_t of) {
    return b.add(name, {field("m_paramSet", kEmbeddedList, {}, of)});
  };
  t.doubles = set("ParamValueSetDouble", item("ParamValueDouble", type_word(7), element_id));
  t.ints = set("ParamValueSetInt", item("ParamValueInt", type_word(4), element_id));
  t.floats = set("ParamValueSetFloat", item("ParamValueFloat", type_word(6), element_id));
  t.wide_ids = set("ParamValueSetWide", item("ParamValueWide", type_word(7), wide_id));
  t.texts = set("ParamValueSetAString", item("ParamValueAString", type_word(8), element_id));
  t.ids = set("ParamValueSetElementId",
              b.add("ParamValueElementId", {field("m_value", kEmbedded, {}, element_id),
                                            field("m_paramId", kEmbedded, {}, element_id)}));
  // Refused on its count of fields, before the list's stride is asked for.
  t.two_fields = b.add("ParamValueSetTwo", {field("m_count", type_word(4)),
                                            field("m_paramSet", kEmbeddedList, {}, element_id)});
  t.owning_items =
      b.add("ParamValueSetOwned", {field("m_paramSet", type_word(14, 1, 5), {}, element_id)});
  // The value is found here, but no field is named m_paramId, so `item_layout` ends with its id
  // flag unset and gives none.
  t.no_id =
      set("ParamValueSetNoId",
          b.add("ParamValueNoId", {field("m_value", type_word(7)), field("m_x", type_word(4))}));
  // A value of a name read twice: the last one counts, as a lookup finds it.
  t.value_first_of_two = set(
      "ParamValueSetTwice", b.add("ParamValueTwice", {field("m_value", type_word(4)),
                                                      field("m_paramId", kEmbedded, {}, element_id),
                                                      field("m_value", type_word(7))}));
  // Values of one and two bytes put the 32-bit id at offsets 1 and 2. With items of 5 bytes after
  // a 4-byte count, the ids of an Int8 set start at bytes 5, 10 and 15 of the set, so the reads
  // meet unaligned integers.
  t.int8s = set("ParamValueSetInt8", item("ParamValueInt8", type_word(2), element_id));
  t.int16s = set("ParamValueSetInt16", item("ParamValueInt16", type_word(3), element_id));
  t.uint16s = set("ParamValueSetUInt16", item("ParamValueUInt16", type_word(10), element_id));
  t.uint32s = set("ParamValueSetUInt32", item("ParamValueUInt32", type_word(5), element_id));
  t.int64s = set("ParamValueSetInt64", item("ParamValueInt64", type_word(11), element_id));
  t.bools = set("ParamValueSetBool", item("ParamValueBool", type_word(1), element_id));
  // The item's fields are its base class's: the lineage's, as the decode
  // reads them.
  t.inherited =
      set("ParamValueSetDerived",
          b.add("ParamValueDerived", {}, item("ParamValueBase", type_word(7), element_id)));
  // Written out because `item` embeds the id in an object, and here m_paramId is a bare integer.
  t.plain_ids = set("ParamValueSetPlainId",
                    b.add("ParamValuePlainId",
                          {field("m_value", type_word(7)), field("m_paramId", type_word(4))}));
  t.table = std::make_shared<const ClassTable>(b.build());
  return t;
}

// Checks each shape twice: as `value_set_layout` makes it, field by field, and through a
// ValueSetLayouts, for whether there is one at all. Sets of element ids are among those that must
// get a layout.
TEST(ValueSetLayout, OnlySetsOfPlainNumbersGetALayout) {
  const SetTable t = set_table();
  struct Case {
    const char* name;
    std::uint16_t tag;
    std::optional<ValueSetLayout> expected;
  };
  // The braces follow the struct's order: item size, id offset, id kind, value offset, value kind,
  // then whether the value is an id. In the set with two values, the 32-bit one lies at 0, the id
  // at 4 and the double at 8; the second m_value overwrites the offset and kind noted for the
  // first, which gives 16, 4, Int32, 8, F64.
  const std::vector<Case> cases{
      {"doubles", t.doubles, ValueSetLayout{12, 8, FieldStepKind::Int32, 0, FieldStepKind::F64}},
      {"integers", t.ints, ValueSetLayout{8, 4, FieldStepKind::Int32, 0, FieldStepKind::Int32}},
      {"floats", t.floats, ValueSetLayout{8, 4, FieldStepKind::Int32, 0, FieldStepKind::F32}},
      {"ids of 64 bits", t.wide_ids,
       ValueSetLayout{16, 8, FieldStepKind::Int64, 0, FieldStepKind::F64}},
      {"the last of two values", t.value_first_of_two,
       ValueSetLayout{16, 4, FieldStepKind::Int32, 8, FieldStepKind::F64}},
      {"integers of 8 bits", t.int8s,
       ValueSetLayout{5, 1, FieldStepKind::Int32, 0, FieldStepKind::Int8}},
      {"integers of 16 bits", t.int16s,
       ValueSetLayout{6, 2, FieldStepKind::Int32, 0, FieldStepKind::Int16}},
      {"unsigned integers of 16 bits", t.uint16s,
       ValueSetLayout{6, 2, FieldStepKind::Int32, 0, FieldStepKind::UInt16}},
      {"unsigned integers of 32 bits", t.uint32s,
       ValueSetLayout{8, 4, FieldStepKind::Int32, 0, FieldStepKind::UInt32}},
      {"integers of 64 bits", t.int64s,
       ValueSetLayout{12, 8, FieldStepKind::Int32, 0, FieldStepKind::Int64}},
      {"items whose fields are their base class's", t.inherited,
       ValueSetLayout{12, 8, FieldStepKind::Int32, 0, FieldStepKind::F64}},
      {"ids stored as plain integers", t.plain_ids,
       ValueSetLayout{12, 8, FieldStepKind::Int32, 0, FieldStepKind::F64}},
      {"booleans, which give no number", t.bools, std::nullopt},
      {"texts, of no fixed size", t.texts, std::nullopt},
      {"element ids as values", t.ids,
       ValueSetLayout{8, 4, FieldStepKind::Int32, 0, FieldStepKind::Int32, true}},
      {"a set of another field besides", t.two_fields, std::nullopt},
      {"items owned through pointers", t.owning_items, std::nullopt},
      {"items without an id", t.no_id, std::nullopt},
      {"a tag the table lacks", 4000, std::nullopt},
  };
  // One object serves all the cases, so they share its limits: 13 of them take one of its 16
  // layouts, and a case past the sixteenth would get null whatever its shape. The first ask of a
  // tag makes its entry and the second finds it, a refusal being kept as well as a layout.
  const ValueSetLayouts layouts(t.table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ValueSetLayout> layout = value_set_layout(*t.table, c.tag);
    // An assertion, because the comparisons below dereference both optionals and hold only if the
    // two agree on having a value.
    ASSERT_EQ(layout.has_value(), c.expected.has_value());
    // The kept layouts are the ones made, asked once or again.
    for (int ask = 0; ask < 2; ++ask)
      EXPECT_EQ(layouts.of_class(c.tag) != nullptr, c.expected.has_value());
    if (!layout) continue;
    // ValueSetLayout has no equality operator, so a field added to it needs its own line here.
    EXPECT_EQ(layout->item_bytes, c.expected->item_bytes);
    EXPECT_EQ(layout->id_at, c.expected->id_at);
    EXPECT_EQ(layout->id_kind, c.expected->id_kind);
    EXPECT_EQ(layout->value_at, c.expected->value_at);
    EXPECT_EQ(layout->value_kind, c.expected->value_kind);
    EXPECT_EQ(layout->value_is_id, c.expected->value_is_id);
  }
}

// The classes asked are kept in a table of their own: once it is full, a
// class not asked before has no layout (its sets are decoded), and those
// asked keep their answers.
TEST(ValueSetLayout, ClassesPastTheKeptOnesAreDecoded) {
  const SetTable t = set_table();
  const ValueSetLayouts layouts(t.table);
  // These two must be asked before the table fills: one leaves an entry with a layout, the other
  // an entry that says there is none.
  ASSERT_TRUE(layouts.of_class(t.doubles));
  EXPECT_FALSE(layouts.of_class(t.texts));
  // Two classes are already in, so tags 5000 to 5125 take the remaining 126 places and the last of
  // them sets `full_`. Tags 5126 and 5127 then meet an empty slot and get null without an entry
  // being made.
  for (std::size_t i = 0; i < ValueSetLayouts::kMostClasses; ++i)
    EXPECT_FALSE(layouts.of_class(static_cast<std::uint16_t>(5000 + i)));
  // This class does have a layout, and only one of the 16 places for layouts is used, so the null
  // can come only from the full table of classes. The search still ends, since 128 of the 256
  // slots stay empty.
  EXPECT_FALSE(layouts.of_class(t.ints));
  EXPECT_TRUE(layouts.of_class(t.doubles));
  EXPECT_FALSE(layouts.of_class(t.texts));
}

// The items as the information reads them from the decoded set: the last
// id and the last value of each entry.
std::optional<Items> decoded_items(const ClassTable& table, std::uint16_t tag, const Bytes& bytes) {
  static const OverrideLengths none;
  std::uint64_t position = 0;
  const ArenaDecodedObject decoded(table, none, bytes, position, tag);
  // The decode must use up the bytes exactly, as `check_value_set` demands of the same bytes;
  // otherwise the two readings would not be of the same set.
  if (!decoded.object() || position != bytes.size()) return std::nullopt;
  const ArchiveValue* list = last_field_named(*decoded.object(), "m_paramSet"_field);
  const auto* items = list ? list->get_if<av::List>() : nullptr;
  if (!items) return std::nullopt;
  Items out;
  for (const ArchiveValue& item : items->items) {
    const auto* entry = item.get_if<av::Obj>();
    if (!entry) return std::nullopt;
    const ArchiveValue* param = last_field_named(*entry, "m_paramId"_field);
    const ArchiveValue* value = last_field_named(*entry, "m_value"_field);
    const auto id = param ? element_id_of_value(*param) : std::nullopt;
    const auto stored = value ? StoredParamValue::of(*value) : std::nullopt;
    // One unreadable item fails the whole set, so a case stops at its assertion instead of
    // comparing a shortened list.
    if (!id || !stored) return std::nullopt;
    out.emplace_back(*id, stored->made());
  }
  return out;
}

// Collects the items in the form `decoded_items` gives, so that the two lists compare directly. A
// set with no items gives an empty list, while refused bytes give nullopt; the case with no item
// relies on that difference.
std::optional<Items> bytes_items(const ValueSetLayout& layout, const Bytes& bytes) {
  Items out;
  if (!read_value_set_items(layout, bytes, [&](std::int64_t id, const StoredParamValue& value) {
        out.emplace_back(id, value.made());
      }))
    return std::nullopt;
  return out;
}

// A set's bytes: the count, then each item's value and id as `put` writes
// them, of the widths given.
Bytes set_bytes(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& items,
                unsigned value_bytes, unsigned id_bytes) {
  Bytes b;
  // The count takes four bytes, low byte first, as `check_value_set` loads it. One Int8 item of
  // value 0x80 and id 1 becomes 01 00 00 00, 80, 01 00 00 00: nine bytes, of which (9 - 4) / 5
  // gives the one item counted.
  put(b, items.size(), 4);
  for (const auto& [value, id] : items) {
    put(b, value, value_bytes);
    put(b, id, id_bytes);
  }
  return b;
}

// Doubles are handed to `set_bytes` as their bit patterns, so the sign of -0.0 and the bits of a
// NaN reach the bytes unchanged.
std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

TEST(ValueSetLayout, ItemsReadAsTheirDecodeAndOtherBytesAreRefused) {
  const SetTable t = set_table();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::uint16_t tag;
    Bytes bytes;
  };
  // Values are raw patterns, chosen where a wrong width or sign would show: 0x80 is -128 as an
  // Int8, while 0xffff is -1 as an Int16 and 65535 as a UInt16. The id 0xfff08ba3 reads as
  // -1012829 in 32 signed bits. Cases with several items also test the step from one item to the
  // next.
  const std::vector<Case> cases{
      {"no item", t.doubles, set_bytes({}, 8, 4)},
      {"doubles of built-in parameters", t.doubles,
       set_bytes({{bits(20.0), 0xfff08ba3}, {bits(-0.0), 0xfff08ba4}, {bits(nan), 7}}, 8, 4)},
      {"integers at the ends of their width", t.ints,
       set_bytes({{0x7fffffff, 0xfff08ba3}, {0x80000000, 1}}, 4, 4)},
      {"floats", t.floats, set_bytes({{std::bit_cast<std::uint32_t>(2.5f), 12}}, 4, 4)},
      {"ids of 64 bits", t.wide_ids, set_bytes({{bits(1.5), 0x8000000000000001}}, 8, 8)},
      {"element ids, none among them", t.ids, set_bytes({{0xffffffff, 3}, {0x4d2, 4}}, 4, 4)},
      {"integers of 8 bits, signed", t.int8s, set_bytes({{0x80, 1}, {0x7f, 2}, {0xff, 3}}, 1, 4)},
      {"integers of 16 bits, signed", t.int16s, set_bytes({{0x8000, 1}, {0xffff, 2}}, 2, 4)},
      {"unsigned integers of 16 bits", t.uint16s, set_bytes({{0xffff, 1}, {0x8000, 2}}, 2, 4)},
      {"unsigned integers of 32 bits", t.uint32s,
       set_bytes({{0xffffffff, 1}, {0x80000000, 2}}, 4, 4)},
      {"integers of 64 bits", t.int64s,
       set_bytes({{0x8000000000000000, 1}, {0xfffffffffffffffe, 2}}, 8, 4)},
      {"items whose fields are their base class's", t.inherited,
       set_bytes({{bits(3.25), 0xfff08ba3}}, 8, 4)},
      {"ids stored as plain integers", t.plain_ids,
       set_bytes({{bits(-1.0), 0xfff08ba3}, {bits(0.5), 9}}, 8, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ValueSetLayout> layout = value_set_layout(*t.table, c.tag);
    // A class listed above must have a layout; shapes that get none belong in the test before.
    ASSERT_TRUE(layout);
    const std::optional<Items> decoded = decoded_items(*t.table, c.tag, c.bytes);
    ASSERT_TRUE(decoded);
    const std::optional<Items> read = bytes_items(*layout, c.bytes);
    ASSERT_TRUE(read);
    // Checked before the loop, which indexes both lists by the size of one.
    ASSERT_EQ(read->size(), decoded->size());
    for (std::size_t i = 0; i < read->size(); ++i) {
      EXPECT_EQ((*read)[i].first, (*decoded)[i].first);
      // Bit for bit, a NaN and a negative zero among them.
      EXPECT_TRUE(ParamItem::same((*read)[i], (*decoded)[i])) << "item " << i;
    }
    // Cut short, or with a byte more, the bytes are no set's fields.
    for (std::size_t n = 0; n < c.bytes.size(); ++n)
      EXPECT_FALSE(bytes_items(*layout, Bytes(c.bytes.begin(), c.bytes.begin() + n))) << n;
    // The remainder catches the added byte. One item of 12 bytes with its count and a byte more is
    // 17 bytes: 13 / 12 is still the 1 counted, but 13 % 12 leaves 1.
    Bytes longer = c.bytes;
    longer.push_back(0);
    EXPECT_FALSE(bytes_items(*layout, longer));
  }
  // A count past the items there are, up to one of 2^32 - 1, is refused.
  const auto layout = value_set_layout(*t.table, t.doubles);
  ASSERT_TRUE(layout);
  Bytes counted_more = set_bytes({{bits(1.0), 1}}, 8, 4);
  // Raises the count's low byte from 1 to 2 over 16 bytes, where (16 - 4) / 12 finds only one
  // item.
  counted_more[0] = 2;
  EXPECT_FALSE(bytes_items(*layout, counted_more));
  // The check divides the bytes present instead of multiplying the count, so a count of 4294967295
  // cannot wrap round to a size that fits.
  counted_more[0] = counted_more[1] = counted_more[2] = counted_more[3] = 0xff;
  EXPECT_FALSE(bytes_items(*layout, counted_more));
}

}  // namespace
}  // namespace quelmar
