#include "quelmar/schema/class_table.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/schema/schema_test_support.hpp"

namespace quelmar {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A writer of "Formats/Latest" class records, as small as the tests need.
struct Schema {
  std::vector<std::uint8_t> bytes;
  bool with_dictionary = true;

  Schema& u16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Schema& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Schema& raw(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // Class header up to and including the base reference.
  Schema& head(std::string_view name, std::uint16_t base = 0) {
    return u16(0).u16(static_cast<std::uint16_t>(name.size())).raw(name).u16(base);
  }
  // Info word, field count; the fields follow, then `tail`.
  Schema& counts(std::uint32_t fields) { return u32(0x1234).u32(fields); }
  Schema& tail(std::uint32_t dictionary_entries = 0) {
    if (!with_dictionary) return *this;
    u32(dictionary_entries);
    for (std::uint32_t i = 0; i < dictionary_entries * 16; ++i) bytes.push_back(0xAB);
    return *this;
  }
  // A plain field: a type code without count, element or class reference.
  Schema& field(std::string_view name, std::uint32_t type = 5) {
    return u32(static_cast<std::uint32_t>(name.size())).raw(name).u32(type);
  }
  Schema& cls(std::string_view name, std::vector<std::string_view> fields = {},
              std::uint16_t base = 0) {
    head(name, base).counts(static_cast<std::uint32_t>(fields.size()));
    for (const auto f : fields) field(f);
    return tail();
  }
  Schema& end() { return u16(0).u16(0); }
};

std::string error_text(const RvtResult<ClassTable>& r) {
  EXPECT_FALSE(r.has_value());
  if (r.has_value()) return {};
  EXPECT_EQ(r.error().kind(), RvtErrorKind::MalformedData);
  return r.error().text();
}

TEST(ClassTable, ReadsClassesFieldsAndTagsInOrder) {
  Schema s;
  s.cls("Base", {"m_a", "m_b"}).cls("Derived", {"m_c", "m_a"}, 12).end();
  auto table = parse_class_table(s.bytes);
  ASSERT_TRUE(table) << table.error().display();
  ASSERT_EQ(table->classes.size(), 2u);
  EXPECT_EQ(table->classes[0].name, "Base");
  EXPECT_EQ(table->classes[0].tag, 12);
  EXPECT_FALSE(table->classes[0].has_parent);
  EXPECT_EQ(table->classes[0].info_word, 0x1234u);
  EXPECT_EQ(table->classes[1].tag, 13);
  EXPECT_TRUE(table->classes[1].has_parent);
  EXPECT_EQ(table->classes[1].parent, 12);
  EXPECT_EQ(table->tag_of("Derived"), 13);
  EXPECT_FALSE(table->tag_of("derived"));
  // Each class's own stretch of the one block of ancestries, the first's
  // from its start.
  EXPECT_THAT(table->lineage_of(12)->ancestry, ElementsAre(12));
  EXPECT_THAT(table->lineage_of(13)->ancestry, ElementsAre(12, 13));
  EXPECT_EQ(table->lineage_of(13)->total_fields, 4u);
  EXPECT_TRUE(table->derives_from(13, 12));
  EXPECT_FALSE(table->derives_from(12, 13));

  // Field names are interned: one string object per distinct name.
  ASSERT_EQ(table->numbering().field_names.size(), 3u);
  EXPECT_THAT(table->numbering().class_field_ids[1], ElementsAre(2, 0));
  EXPECT_EQ(table->classes[1].fields[1].name.get(), table->numbering().field_names[0].get());
  EXPECT_EQ(table->classes[0].fields[0].name.get(), table->numbering().field_names[0].get());
}

TEST(ClassTable, FieldTypeParts) {
  Schema s;
  s.head("Holder").counts(3);
  s.u32(5).raw("m_cnt").u32(0x1005).u32(7);    // count follows when bits 12..15 are 1
  s.u32(5).raw("m_ptr").u32(0x0E).u16(12);     // class reference for low byte >= 14
  s.u32(5).raw("m_lst").u32(0x0D);             // element chain down to a referencing type:
  s.u32(4).raw("elem").u32(0x0E).u16(0x000C);  // the element's own reference,
  s.u16(0x000D);                               // then the list field's
  s.tail().end();
  auto table = parse_class_table(s.bytes);
  ASSERT_TRUE(table) << table.error().display();
  const auto& f = table->classes[0].fields;
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].count, 7u);
  EXPECT_FALSE(f[0].class_ref);
  EXPECT_EQ(f[1].class_ref, 12);
  ASSERT_TRUE(f[2].element);
  EXPECT_EQ(f[2].element->name_text(), "elem");
  EXPECT_EQ(f[2].element->class_ref, 12);
  EXPECT_EQ(f[2].class_ref, 13);  // decided by the innermost type code
}

TEST(ClassTable, ShortDataAndEmptyTablesHaveNoClasses) {
  for (const std::vector<std::uint8_t>& data :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0, 0, 5}, Schema().end().bytes}) {
    EXPECT_EQ(error_text(parse_class_table(data)), "class table: no classes");
  }
}

TEST(ClassTable, IgnoresStrayTailAndBytesAfterEndMark) {
  for (int stray = 1; stray <= 3; ++stray) {
    Schema s;
    s.cls("A", {"m_x"});
    s.bytes.insert(s.bytes.end(), stray, 0x7F);
    EXPECT_TRUE(parse_class_table(s.bytes)) << stray;
  }
  Schema s;
  s.cls("A").end().raw("garbage that is not a class record");
  auto table = parse_class_table(s.bytes);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->classes.size(), 1u);
}

TEST(ClassTable, Refusals) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    const char* text;
  };
  auto field_count = [](std::uint32_t n) {
    Schema s;
    s.head("Big").counts(n);
    for (std::uint32_t i = 0; i < n; ++i) s.field("f");
    s.tail().end();
    return s.bytes;
  };
  auto name_length = [](std::uint32_t n) {
    Schema s;
    s.head("A").counts(1).u32(n).raw(std::string(n, 'x')).u32(5).tail().end();
    return s.bytes;
  };
  auto element_chain = [](int depth) {
    Schema s;
    s.head("A").counts(1).field("top", 0x0D);
    for (int i = 1; i < depth; ++i) s.field("e", 0x0D);
    s.field("leaf", 5).tail().end();
    return s.bytes;
  };
  Schema cut;
  cut.head("A").counts(2).field("m_x");  // second field missing
  Schema overrun;
  overrun.head("A").counts(0).u32(2).raw("short");

  const Case accepted[] = {
      {"4096 fields", field_count(4096), nullptr},
      {"1-byte field name", name_length(1), nullptr},
      {"63-byte field name", name_length(63), nullptr},
      {"element chain 8 deep", element_chain(8), nullptr},
  };
  for (const auto& c : accepted) EXPECT_TRUE(parse_class_table(c.data)) << c.what;

  const Case refused[] = {
      {"4097 fields", field_count(4097), "class table: class Big at 0x0: 4097 fields"},
      {"empty field name", name_length(0), "class table: bad field name length 0 at 0xf"},
      {"64-byte field name", name_length(64), "class table: bad field name length 64 at 0xf"},
      {"element chain 9 deep", element_chain(9), "class table: field nesting too deep at 0x62"},
      {"cut inside the fields", cut.bytes, "class table: eof at 0x1a"},
      {"dictionary past the end", overrun.bytes, "class table: dict overrun at 0x13"},
  };
  for (const auto& c : refused) EXPECT_EQ(error_text(parse_class_table(c.data)), c.text) << c.what;
}

// With 17 classes read (16 before the holder, the holder itself), the next
// free tag is 29: an inline base must announce exactly that.
Schema holder_with_inline_base(std::uint16_t reference) {
  Schema s;
  for (int i = 0; i < 16; ++i) s.cls("C" + std::to_string(i));
  s.head("Holder", reference).cls("Base", {"m_b"}).counts(0).tail().end();
  return s;
}

TEST(ClassTable, InlineClassMustAnnounceTheNextFreeTag) {
  auto table = parse_class_table(holder_with_inline_base(0x801D).bytes);
  ASSERT_TRUE(table) << table.error().display();
  EXPECT_EQ(table->tag_of("Holder"), 28);
  EXPECT_EQ(table->tag_of("Base"), 29);
  EXPECT_EQ(table->class_def(28)->parent, 29);
  EXPECT_THAT(table->lineage_of(28)->ancestry, ElementsAre(29, 28));
  EXPECT_EQ(table->lineage_of(28)->total_fields, 1u);

  EXPECT_EQ(error_text(parse_class_table(holder_with_inline_base(0x801E).bytes)),
            "class table: nested class Base at 0x152: announced tag 30, assigned 29");
}

TEST(ClassTable, HighBitReferenceWithoutRecordIsPlain) {
  // The four bytes after the reference are read as the info word, then a
  // field count and what it needs: none of them look like an inline record.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> after;
  };
  const Case cases[] = {
      {"lead word not zero", {1, 0, 4, 0, 0, 0, 0, 0}},
      {"name length zero", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"name of 65 bytes", {0, 0, 65, 0, 0, 0, 0, 0}},
      {"non-printable name byte", {0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'm', 5, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Schema s;
    s.head("A", 0x8000 | 40);
    s.bytes.insert(s.bytes.end(), c.after.begin(), c.after.end());
    s.tail().end();
    auto table = parse_class_table(s.bytes);
    ASSERT_TRUE(table) << c.what << ": " << table.error().display();
    ASSERT_EQ(table->classes.size(), 1u) << c.what;
    EXPECT_TRUE(table->classes[0].has_parent);
    EXPECT_EQ(table->classes[0].parent, 40) << c.what;
    EXPECT_FALSE(table->class_def(40));
  }
}

TEST(ClassTable, LookupsAndAncestry) {
  Schema s;
  s.cls("A", {}, 13).cls("B", {}, 12).cls("A").u16(0).u16(6).raw("caf\xE9\x20x").u16(0);
  s.counts(0).tail().end();
  auto table = parse_class_table(s.bytes);
  ASSERT_TRUE(table) << table.error().display();
  EXPECT_EQ(table->tag_of("A"), 12);                      // duplicates: the lower tag
  EXPECT_THAT(table->ancestry(12), ElementsAre(13, 12));  // cycle A -> B -> A
  EXPECT_TRUE(table->derives_from(12, 13));
  EXPECT_TRUE(table->derives_from(13, 12));
  for (std::uint16_t tag = 12; tag < 12 + table->classes.size(); ++tag)
    EXPECT_TRUE(table->derives_from(tag, tag));
  EXPECT_FALSE(table->derives_from(5, 5));
  EXPECT_FALSE(table->derives_from(99, 12));
  EXPECT_THAT(table->ancestry(7), ElementsAre(7));
  EXPECT_EQ(table->tag_of("caf\u00e9 x"), 15);  // Latin-1 0xE9 is U+00E9
  EXPECT_FALSE(table->tag_of("caf\xE9 x"));
  EXPECT_EQ(table->class_def(11), nullptr);
  EXPECT_FALSE(table->lineage_of(16));
  // Every class found by its name, also where a name is missing between
  // others in the name order; a copy changed after parsing (a class
  // renamed, as tests of schemas without a class do) answers for its own
  // names, the name index notwithstanding.
  EXPECT_EQ(table->tag_of("B"), 13);
  EXPECT_FALSE(table->tag_of("AA"));
  EXPECT_FALSE(table->tag_of(""));
  ClassTable renamed = *table;
  renamed.classes[1].name = "0 first";
  EXPECT_EQ(renamed.tag_of("0 first"), 13);
  EXPECT_FALSE(renamed.tag_of("B"));
  EXPECT_EQ(renamed.tag_of("A"), 12);
}

// The name index against a plain stable sort of the names: names that share
// their first eight or sixteen bytes or differ only in length, a byte past
// 0x7F (two bytes once read), a zero byte, and repeats, which keep their
// order.
TEST(ClassTable, NameIndexOrdersLikeTheNamesThemselves) {
  const std::vector<std::string> names = {
      "AbcdefghZ", "AbcdefghA", "Abcdefgh", "Abc", "Abcdefgh", "B", "Abcdefg\xE9", "Abcdefgz",
      "abc", "Ab", "AbcdefghA", "A", "Ab\x7F", std::string("Ab\0c", 4), "Z", "Abcdefg\x7F",
      // Alike in both words the sort keys hold, or only past them.
      "AbcdefghIjklmnopQ", "AbcdefghIjklmnop", "AbcdefghIjklmnoq", "AbcdefghIjklmnopA",
      "AbcdefghIjklmno",
      // A byte past 0x7F in a later word, past the last whole word, or in
      // a name shorter than a half word.
      "Abcdefgh\xE9jklmno", "AbcdefghIjklmnop\xE9", "a\xE9"};
  Schema s;
  for (const std::string& name : names) s.cls(name);
  auto table = parse_class_table(s.end().bytes);
  ASSERT_TRUE(table) << table.error().display();
  ASSERT_EQ(table->classes.size(), names.size());
  std::vector<std::uint16_t> expected(names.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint16_t>(i);
  std::stable_sort(expected.begin(), expected.end(), [&](std::uint16_t a, std::uint16_t b) {
    return table->classes[a].name < table->classes[b].name;
  });
  EXPECT_EQ(table->by_name, expected);
  EXPECT_EQ(table->tag_of("AbcdefghA"), 13);  // the first of two
  EXPECT_EQ(table->tag_of("Abcdefg\u00e9"), 18);
  EXPECT_EQ(table->tag_of(std::string_view("Ab\0c", 4)), 25);
  EXPECT_EQ(table->tag_of("Abcdefgh\u00e9jklmno"), 33);
  EXPECT_EQ(table->tag_of("AbcdefghIjklmnop\u00e9"), 34);
  EXPECT_EQ(table->tag_of("a\u00e9"), 35);
  EXPECT_FALSE(table->tag_of("Abcdefg"));
}

// Every class's lineage as its ancestry traced on its own, with the fields
// of all its classes: over several hundred classes, so that the lineages
// are traced in more than one share, with bases before and after a class,
// in other shares, and in cycles.
TEST(ClassTable, LineagesAreTheAncestriesOfEveryClass) {
  constexpr std::size_t kClasses = 700;
  const std::vector<std::string> field_names = {"m_a", "m_b", "m_c"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kClasses; ++i) names.push_back("C" + std::to_string(i));
  Schema s;
  for (std::size_t i = 0; i < kClasses; ++i) {
    std::vector<std::string_view> fields(field_names.begin(), field_names.begin() + i % 4 % 3);
    // Every seventh class has no base; the others point anywhere.
    const auto base =
        i % 7 == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(12 + (i * 7919) % kClasses);
    s.cls(names[i], fields, base);
  }
  auto parsed = parse_class_table(s.end().bytes);
  ASSERT_TRUE(parsed) << parsed.error().display();
  ClassTable copied = *parsed;
  trace_lineages(copied);
  for (const ClassTable* table : {&*parsed, &copied}) {
    for (std::uint16_t tag = 12; tag < 12 + kClasses; ++tag) {
      const std::optional<ClassLineage> lineage = table->lineage_of(tag);
      ASSERT_TRUE(lineage) << tag;
      const std::vector<std::uint16_t> ancestry = table->ancestry(tag);
      EXPECT_THAT(lineage->ancestry, ::testing::ElementsAreArray(ancestry)) << tag;
      std::uint64_t fields = 0;
      for (const std::uint16_t t : ancestry) fields += table->classes[t - 12].fields.size();
      EXPECT_EQ(lineage->total_fields, fields) << tag;
    }
  }
}

// Field names read as one name per text, however often and wherever they
// stand: more than the name index's first room, names alike in their first
// eight bytes, a Latin-1 name, and inline classes where the classes read so
// far fill a block.
TEST(ClassTable, FieldNamesOfOneTextAreOneName) {
  Schema s;
  const auto text_of = [](int i) {
    return i % 5 == 0 ? "m_sharedPrefix" + std::to_string(i % 97) : "m_f" + std::to_string(i % 331);
  };
  std::vector<std::vector<std::string>> written;
  std::uint16_t next = kFirstClassTag;
  for (int c = 0; c < 600; ++c) {
    std::vector<std::string> fields = {text_of(c * 3), text_of(c * 7 + 1), "m_caf\xE9"};
    const bool holds_inline = c == 254 || c == 255 || c == 511;
    s.head("C" + std::to_string(c),
           holds_inline ? static_cast<std::uint16_t>(0x8000 | (next + 1)) : 0);
    ++next;
    if (holds_inline) {
      s.cls("Inline" + std::to_string(c), {text_of(c)});
      written.push_back({text_of(c)});
      ++next;
    }
    s.counts(static_cast<std::uint32_t>(fields.size()));
    for (const std::string& f : fields) s.field(f);
    s.tail();
    written.insert(written.end() - (holds_inline ? 1 : 0), fields);
  }
  auto table = parse_class_table(s.end().bytes);
  ASSERT_TRUE(table) << table.error().display();
  ASSERT_EQ(table->classes.size(), written.size());
  std::map<std::string, FieldName> seen;
  for (std::size_t c = 0; c < written.size(); ++c) {
    const ClassDef& def = table->classes[c];
    ASSERT_EQ(def.fields.size(), written[c].size()) << def.name;
    for (std::size_t f = 0; f < written[c].size(); ++f) {
      std::string text = written[c][f];
      if (text == "m_caf\xE9") text = "m_caf\u00e9";
      const FieldName name = def.fields[f].name;
      EXPECT_EQ(*name, text) << def.name;
      EXPECT_EQ(name, FieldName::of(text)) << text;  // the process's kept name
      if (const auto [at, added] = seen.emplace(text, name); !added) {
        EXPECT_EQ(at->second, name) << text;
      }
    }
  }
  EXPECT_EQ(table->numbering().field_names.size(), seen.size());
  EXPECT_EQ(table->tag_of("Inline255"), *table->tag_of("C255") + 1);
  EXPECT_EQ(table->class_def(*table->tag_of("C511"))->parent, *table->tag_of("Inline511"));
}

TEST(ClassTable, IdsAreTakenOnlyBySuccessfulParses) {
  Schema s;
  s.cls("A").end();
  auto first = parse_class_table(s.bytes);
  ASSERT_TRUE(first);
  EXPECT_NE(first->id, 0u);
  EXPECT_FALSE(parse_class_table(Schema().end().bytes));
  auto second = parse_class_table(s.bytes);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, first->id + 1);
}

TEST(ClassTable, CopyIsDeepAndEqual) {
  Schema s;
  s.head("A").counts(1).field("m_list", 0x0D).field("inner", 5).tail().cls("B", {"m_b"}, 12).end();
  auto table = parse_class_table(s.bytes);
  ASSERT_TRUE(table);
  ClassTable copy = *table;
  EXPECT_EQ(copy.classes, table->classes);
  EXPECT_NE(copy.classes[0].fields[0].element.get(), table->classes[0].fields[0].element.get());
  EXPECT_EQ(copy.id, table->id);
  // The lineages stay readable once the table they were copied from is gone.
  table = fail(RvtError::malformed("gone"));
  EXPECT_THAT(copy.lineage_of(13)->ancestry, ElementsAre(12, 13));
  EXPECT_EQ(copy.lineage_of(13)->total_fields, 2u);
}

// What readers work out from a table's classes is kept with that table:
// asked again of it, the kept value comes back without being made again;
// another table, or a copy (which may be changed before it is read), makes
// its own; a move keeps the value; and each type is a value of its own.
TEST(ClassTable, DerivedValuesAreKeptPerTableAndType) {
  struct Kinds {
    std::vector<int> by_index;
  };
  struct OtherKinds {
    int value = 0;
  };
  Schema s;
  s.cls("A").cls("B", {}, 12).end();
  auto parsed = parse_class_table(s.bytes);
  ASSERT_TRUE(parsed);
  const auto first = std::make_shared<const ClassTable>(std::move(*parsed));
  int made = 0;
  const auto kinds_of = [&made](const ClassTable& table) {
    return [&made, &table] {
      ++made;
      return Kinds{std::vector<int>(table.classes.size(), made)};
    };
  };
  const auto kept = first->derived.get_or_make<Kinds>(kinds_of(*first));
  EXPECT_EQ(first->derived.get_or_make<Kinds>(kinds_of(*first)), kept);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(first->derived.get_or_make<OtherKinds>([] { return OtherKinds{7}; })->value, 7);
  EXPECT_EQ(first->derived.get_or_make<Kinds>(kinds_of(*first)), kept);

  Schema other_schema;
  other_schema.cls("A").end();
  auto other = parse_class_table(other_schema.bytes);
  ASSERT_TRUE(other);
  const auto own = other->derived.get_or_make<Kinds>(kinds_of(*other));
  EXPECT_NE(own, kept);
  EXPECT_EQ(own->by_index.size(), 1u);
  EXPECT_EQ(made, 2);

  ClassTable copy = *first;
  EXPECT_NE(copy.derived.get_or_make<Kinds>(kinds_of(copy)), kept);
  EXPECT_EQ(made, 3);
  ClassTable assigned = *other;
  assigned = *first;
  EXPECT_NE(assigned.derived.get_or_make<Kinds>(kinds_of(assigned)), kept);
  EXPECT_EQ(made, 4);

  ClassTable moved_from = *first;
  const auto before_move = moved_from.derived.get_or_make<Kinds>(kinds_of(moved_from));
  const ClassTable moved = std::move(moved_from);
  EXPECT_EQ(moved.derived.get_or_make<Kinds>(kinds_of(moved)), before_move);
  EXPECT_EQ(made, 5);

  // A table changed by hand and traced again is worked out anew.
  ClassTable changed = *first;
  const auto before_change = changed.derived.get_or_make<Kinds>(kinds_of(changed));
  ClassDef added;
  added.name = "C";
  added.tag = static_cast<std::uint16_t>(changed.classes.size() + kFirstClassTag);
  changed.classes.push_back(added);
  trace_lineages(changed);
  const auto after_change = changed.derived.get_or_make<Kinds>(kinds_of(changed));
  EXPECT_NE(after_change, before_change);
  EXPECT_EQ(after_change->by_index.size(), first->classes.size() + 1);
  EXPECT_EQ(made, 7);
}

// Files saved before 2014 have no dictionary count after a field list.
TEST(ClassTable, ReadsTablesWithoutDictionaryCounts) {
  Schema s;
  s.with_dictionary = false;
  s.cls("Base", {"m_a"}).cls("Derived", {"m_b", "m_c"}, 12).cls("Third").end();
  auto table = parse_class_table(s.bytes);
  ASSERT_TRUE(table) << table.error().display();
  ASSERT_EQ(table->classes.size(), 3u);
  EXPECT_EQ(table->tag_of("Third"), 14);
  EXPECT_EQ(table->classes[1].fields.size(), 2u);
}

// Read without dictionaries, a newer table would stop at the first zero
// dictionary count as at an end mark; a damaged newer table must keep its
// own error instead of shrinking to one class.
TEST(ClassTable, DamagedNewerTableKeepsItsError) {
  Schema s;
  s.cls("A", {"m_a"}).cls("B", {"m_b"}).cls("C", {"m_c"});
  s.head("D").counts(5000);
  EXPECT_EQ(error_text(parse_class_table(s.bytes)), "class table: class D at 0x5a: 5000 fields");
}

// The table an open reads is an index into a compact copy of its stream,
// each class decoded when asked for: it must be the table the whole parse
// reads, and refuse what the whole parse refuses with the same message.
TEST(ClassTable, AnIndexedTableIsTheWholeParse) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    bool indexed = true;  // or read whole, as the whole parse reads it
  };
  Schema plain;
  plain.cls("Base", {"m_a", "m_b"}).cls("Derived", {"m_c", "m_a"}, 12).end();
  Schema nested;
  nested.head("A").counts(1).field("m_list", 0x0D).field("inner", 5).tail();
  nested.cls("B", {"m_b"}, 12).end();
  Schema latin1;  // a class name that is not ASCII is kept as UTF-8
  latin1.cls("Base")
      .cls(
          "Fl\xE4"
          "che",
          {"m_f"}, 12)
      .cls("Z", {}, 13)
      .end();
  Schema older;
  older.with_dictionary = false;
  older.cls("Base", {"m_a"}).cls("Derived", {"m_b", "m_c"}, 12).cls("Third").end();
  Schema damaged;
  damaged.cls("A", {"m_a"}).cls("B", {"m_b"}).cls("C", {"m_c"});
  damaged.head("D").counts(5000);
  Schema cut;
  cut.head("A").counts(2).field("m_x");
  // A reference announcing a class it does not give inline (the next bytes,
  // a name's length, are no class record), before a field that the compact
  // copy writes as bytes that do read as one: its name numbered 0 and a
  // type code whose halves read as a name's length of 2 and the name "AA".
  Schema no_inline_class;
  no_inline_class.head("Holder").counts(2).field("m_a", 14).u16(0x800D);
  no_inline_class.field("m_a", 0x41410002).tail().cls("Named", {"m_b"}).end();
  // A Latin-1 class name whose UTF-8 is longer than the index holds.
  Schema long_name;
  long_name.cls("Base").cls(std::string(40000, '\xE4'), {"m_a"}, 12).cls("After", {}, 13).end();
  // An ASCII class name longer than the blocks the compact copy is
  // written in, copied whole into it across several of them.
  Schema long_ascii_name;
  long_ascii_name.cls("Base").cls(std::string(40000, 'N'), {"m_a"}, 12).cls("After", {"m_b"}, 13);
  long_ascii_name.end();
  Schema many;  // enough for the whole parse to read in ranges
  for (int i = 0; i < 3000; ++i)
    many.cls("C" + std::to_string(i), {"m_a", "m_" + std::to_string(i % 97)},
             i == 0 ? 0 : static_cast<std::uint16_t>(12 + i / 2));
  many.end();
  const Case cases[] = {
      {"plain", plain.bytes},
      {"inline base", holder_with_inline_base(0x801D).bytes},
      {"inline base announcing the wrong tag", holder_with_inline_base(0x801E).bytes},
      {"element fields", nested.bytes},
      {"Latin-1 class name", latin1.bytes},
      {"without dictionary counts", older.bytes},
      {"damaged newer table", damaged.bytes},
      {"cut inside the fields", cut.bytes},
      {"a reference to a class not given inline", no_inline_class.bytes},
      {"a class name too long to index", long_name.bytes, false},
      {"a class name across the compact copy's blocks", long_ascii_name.bytes},
      {"no classes", Schema().end().bytes},
      {"many classes", many.bytes},
  };
  for (const auto& c : cases) {
    for (const int threads : {1, 8}) {
      tbb::task_arena arena(threads);
      std::optional<RvtResult<ClassTable>> whole, indexed;
      arena.execute([&] {
        whole.emplace(parse_class_table(c.data));
        indexed.emplace(parse_class_table_consuming(std::vector<std::uint8_t>(c.data)));
      });
      ASSERT_EQ(whole->has_value(), indexed->has_value()) << c.what;
      if (!*whole) {
        EXPECT_EQ(indexed->error().text(), whole->error().text()) << c.what;
        continue;
      }
      EXPECT_EQ((*indexed)->classes.indexed(), c.indexed) << c.what;
      testing::expect_same_table(**whole, **indexed);
      // Names the table holds and names it lacks (longer, shorter, empty)
      // answer alike, as do those of a written copy of the indexed table: a
      // class renamed and one added are found by their new names there.
      std::vector<std::string> asked = {"", "0", "~"};
      for (const ClassDef& def : (*whole)->classes) {
        asked.push_back(def.name);
        asked.push_back(def.name + "x");
        if (!def.name.empty()) asked.push_back(def.name.substr(0, def.name.size() - 1));
      }
      for (const std::string& name : asked)
        EXPECT_EQ((*indexed)->tag_of(name), (*whole)->tag_of(name)) << c.what << ": " << name;
      if ((*indexed)->classes.empty()) continue;
      // Renamed, the copy keeps as many classes as its name index lists.
      ClassTable renamed = **indexed;
      renamed.classes[0].name = "renamed after the parse";
      EXPECT_FALSE(renamed.classes.indexed()) << c.what;
      EXPECT_EQ(renamed.tag_of("renamed after the parse"), renamed.classes.tag_at(0)) << c.what;
      ClassTable added = **indexed;
      added.classes.push_back(ClassDef{});
      added.classes.back().name = "added after the parse";
      added.classes.back().tag = 4000;
      EXPECT_EQ(added.tag_of("added after the parse"), 4000) << c.what;
    }
  }
}

TEST(ClassTable, AnIndexedClassIsDecodedOnceWhenFirstAskedFor) {
  // Field names no other test uses: a name is kept for the process once
  // its class is decoded, and not before.
  Schema s;
  s.cls("Base", {"m_indexedBaseField"});
  s.cls("Derived", {"m_indexedDerivedField", "m_indexedDerivedList"}, 12).end();
  std::vector<std::uint8_t> data = s.bytes;
  auto table = parse_class_table_consuming(std::move(data));
  ASSERT_TRUE(table) << table.error().display();
  EXPECT_TRUE(data.empty());
  const FieldNameTable& kept = FieldNameTable::process();
  // Names, tags, lineages and field counts come from the index alone.
  EXPECT_EQ(table->tag_of("Derived"), 13);
  EXPECT_THAT(table->lineage_of(13)->ancestry, ElementsAre(12, 13));
  EXPECT_EQ(table->lineage_of(13)->total_fields, 3u);
  EXPECT_EQ(table->classes.name_of(1), "Derived");
  EXPECT_FALSE(kept.find("m_indexedDerivedField"));
  // A tag the table lacks is no class, and decodes nothing.
  for (const std::uint16_t tag : {std::uint16_t{0}, std::uint16_t{11}, std::uint16_t{14}}) {
    EXPECT_FALSE(table->class_def(tag)) << tag;
    EXPECT_FALSE(table->lineage_of(tag)) << tag;
  }
  EXPECT_FALSE(kept.find("m_indexedDerivedField"));

  // Classes by a field of their own: only the classes whose records hold
  // the name are decoded, and the answer is the whole list's.
  EXPECT_EQ(table->classes.decoded_classes(), 0u);
  EXPECT_THAT(table->classes.with_own_field("m_indexedDerivedList"), ElementsAre(13));
  EXPECT_THAT(table->classes.with_own_field("m_indexedDerived"), ElementsAre());
  EXPECT_EQ(table->classes.decoded_classes(), 1u);

  // Asked for by eight threads at once: one object for all of them.
  std::vector<const ClassDef*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = table->class_def(13); });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(seen[0]);
  for (const ClassDef* c : seen) EXPECT_EQ(c, seen[0]);
  EXPECT_EQ(seen[0]->name, "Derived");
  ASSERT_EQ(seen[0]->fields.size(), 2u);
  EXPECT_EQ(seen[0]->fields[0].name, kept.find("m_indexedDerivedField"));
  EXPECT_EQ(&std::as_const(table->classes)[1], seen[0]);
  EXPECT_FALSE(kept.find("m_indexedBaseField"));  // its base is not decoded with it

  const ClassList& indexed = std::as_const(table->classes);
  const ClassList whole(std::vector<ClassDef>(indexed.begin(), indexed.end()));
  EXPECT_EQ(whole, indexed);
  EXPECT_THAT(whole.with_own_field("m_indexedDerivedList"), ElementsAre(13));
  EXPECT_THAT(whole.with_own_field("m_indexedBaseField"), ElementsAre(12));
  EXPECT_THAT(indexed.with_own_field("m_indexedBaseField"), ElementsAre(12));
}

TEST(ClassTable, AClassIndexRefusesWhatItsStreamCannotHold) {
  // A compact copy as the skim makes it: each field named by the number of
  // its name, no dictionaries, no end mark.
  Schema s;
  s.with_dictionary = false;
  s.head("Base").counts(1).u16(0).u32(5);
  const auto second = static_cast<std::uint32_t>(s.bytes.size());  // where "Derived" starts
  s.head("Derived", 12).counts(1).u16(1).u32(5);
  StoredFieldNames names;
  names.push_back("m_a");
  names.push_back("m_b");
  const auto head = [](std::uint32_t name_at, std::uint16_t length, std::uint16_t record) {
    ClassHead h;
    h.name_at = name_at;
    h.name_length = length;
    h.field_count = 1;
    h.record = record;
    return h;
  };
  struct Case {
    const char* what;
    std::vector<ClassHead> heads;
    std::vector<ClassRecordSpan> records;
    const char* text;  // none: accepted
  };
  const auto size = static_cast<std::uint32_t>(s.bytes.size());
  const Case cases[] = {
      {"as the skim reads it",
       {head(4, 4, 0), head(second + 4, 7, 1)},
       {{0, second, 0}, {second, size, 1}},
       nullptr},
      {"a record past the stream's end",
       {head(4, 4, 0), head(second + 4, 7, 1)},
       {{0, second, 0}, {second, size + 1, 1}},
       "class index: record 1 at 0x18..0x34 outside the stream's 51 bytes"},
      {"records out of order",
       {head(4, 4, 0), head(second + 4, 7, 1)},
       {{second, size, 0}, {0, second, 1}},
       "class index: record 1 at 0x0..0x18 outside the stream's 51 bytes"},
      {"a name past the stream's end",
       {head(4, 4, 0), head(size - 2, 7, 1)},
       {{0, second, 0}, {second, size, 1}},
       "class index: class 13: name outside its block"},
      {"a class outside its record",
       {head(4, 4, 0), head(second + 4, 7, 0)},
       {{0, second, 0}, {second, size, 1}},
       "class index: class 13: not in its record 0"},
      {"a record of no classes",
       {head(4, 4, 0), head(second + 4, 7, 0)},
       {{0, second, 0}, {second, size, 2}},
       "class index: record 1 holds no classes from 2"},
  };
  for (const auto& c : cases) {
    auto index = ClassIndex::make(s.bytes, names, c.heads, c.records, {});
    if (!c.text) {
      ASSERT_TRUE(index) << c.what << ": " << index.error().display();
      const ClassList list(*index);
      EXPECT_EQ(list[1].name, "Derived") << c.what;
      ASSERT_EQ(list[1].fields.size(), 1u) << c.what;
      EXPECT_EQ(list[1].fields[0].name_text(), "m_b") << c.what;
      EXPECT_THAT(list.with_own_field("m_b"), ElementsAre(13)) << c.what;
      continue;
    }
    ASSERT_FALSE(index) << c.what;
    EXPECT_EQ(index.error().kind(), RvtErrorKind::MalformedData) << c.what;
    EXPECT_EQ(index.error().text(), c.text) << c.what;
  }

  // A record that lies in the stream but does not read as its classes
  // (here its field's name is numbered past the names): the class keeps
  // what the index says of it, and reads as one the table lacks.
  StoredFieldNames fewer;
  fewer.push_back("m_a");
  auto index = ClassIndex::make(s.bytes, fewer, {head(4, 4, 0), head(second + 4, 7, 1)},
                                {{0, second, 0}, {second, size, 1}}, {});
  ASSERT_TRUE(index);
  const ClassList list(*index);
  EXPECT_EQ(list[1].name, "Derived");
  EXPECT_EQ(list[1].tag, 13);
  EXPECT_TRUE(list[1].fields.empty());
  EXPECT_FALSE(list.find(1));
  EXPECT_EQ(list.field_count_of(1), 1u);
  EXPECT_TRUE(list.find(0));
  // Nor does a search by name read it: every record may hold the name.
  EXPECT_THAT(list.with_own_field("m_a"), ElementsAre(12));
}

TEST(ClassTable, RefusesDeeplyNestedInlineClasses) {
  // Each class's base is the next one, inline: a hostile stream could nest
  // far beyond any real schema and exhaust the stack.
  Schema s;
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) {
    s.u16(0).u16(1).raw("N").u16(static_cast<std::uint16_t>(0x8000 | ((12 + i + 1) & 0x7FFF)));
  }
  auto result = parse_class_table(s.bytes);
  EXPECT_THAT(error_text(result), HasSubstr("nested classes deeper than"));
}

// `count` classes of `per_class` fields, every field name distinct from all
// others and carrying `prefix`.
std::vector<std::uint8_t> distinct_names(std::string_view prefix, std::size_t count,
                                         std::size_t per_class) {
  Schema s;
  for (std::size_t c = 0; c < count; ++c) {
    s.head("C" + std::to_string(c)).counts(static_cast<std::uint32_t>(per_class));
    for (std::size_t f = 0; f < per_class; ++f)
      s.field(std::string(prefix) + std::to_string(c) + "_" + std::to_string(f));
    s.tail();
  }
  return s.end().bytes;
}

TEST(ClassTable, AHostileTableCannotGrowTheKeptNamesWithoutBound) {
  // Far more distinct names than any real table (some 8,100): refused
  // before the first name past the limit is kept.
  {
    FieldNameTable kept(1 << 20);
    const auto at_limit = distinct_names("m_", 16, 4096);  // 65,536 names
    EXPECT_TRUE(parse_class_table(at_limit, kept));
    const auto past_limit = distinct_names("m_", 17, 4096);
    EXPECT_THAT(error_text(parse_class_table(past_limit, kept)),
                HasSubstr("more than 65536 distinct field names"));
    EXPECT_EQ(kept.size(), 65536u);
  }
  // File after file of new names: once the kept table is full, a table
  // with a name it does not hold is refused with the reason, the table
  // stays at its limit, and tables of names already kept still read.
  FieldNameTable kept(100);
  EXPECT_TRUE(parse_class_table(distinct_names("a_", 2, 30), kept));
  EXPECT_EQ(kept.size(), 60u);
  for (const char* prefix : {"b_", "c_", "d_"}) {
    EXPECT_THAT(error_text(parse_class_table(distinct_names(prefix, 2, 30), kept)),
                HasSubstr("not kept: the 100 names kept from the files read before fill"))
        << prefix;
    EXPECT_EQ(kept.size(), 100u) << prefix;
  }
  const auto again = parse_class_table(distinct_names("a_", 2, 30), kept);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->numbering().field_names.size(), 60u);
  EXPECT_EQ(kept.size(), 100u);
}

TEST(ClassTable, KeptNamesAreSharedAndTheProgramsOwnAlwaysKept) {
  FieldNameTable kept(2);
  const auto a = kept.admit("m_a");
  ASSERT_TRUE(a);
  EXPECT_EQ(kept.admit("m_a"), a);
  EXPECT_EQ(**a, "m_a");
  EXPECT_TRUE(kept.admit("m_b"));
  EXPECT_FALSE(kept.admit("m_c"));
  EXPECT_EQ(kept.admit("m_b"), kept.admit("m_b"));
  // The program's own names are few and never refused.
  const FieldName own = kept.keep("m_c");
  EXPECT_EQ(*own, "m_c");
  EXPECT_EQ(kept.admit("m_c"), own);
  EXPECT_EQ(kept.size(), 3u);
  // The process's table is the one names by text come from.
  EXPECT_EQ(FieldNameTable::process().keep("m_a"), FieldName::of("m_a"));
  EXPECT_EQ(FieldNameTable::process().limit(), kMaxKeptFieldNames);
}

TEST(ClassTable, KeptNamesHoldTheirLimitAndIdentityAcrossThreads) {
  // Eight readers admit overlapping names at once, as corpus-wide tools
  // read tables: each text is kept once (every reader gets the same name),
  // and the racing readers never keep more than the limit between them.
  constexpr std::size_t kLimit = 1000;
  FieldNameTable kept(kLimit);
  constexpr int kThreads = 8;
  std::vector<std::vector<std::optional<FieldName>>> got(kThreads);
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; ++t)
    readers.emplace_back([&, t] {
      for (int i = 0; i < 1500; ++i)
        got[t].push_back(kept.admit("m_" + std::to_string((i * 7 + t * 131) % 1500)));
    });
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(kept.size(), kLimit);
  std::map<std::string, const std::string*> seen;
  std::size_t admitted = 0;
  for (const auto& list : got)
    for (const auto& name : list) {
      if (!name) continue;
      ++admitted;
      const auto [at, added] = seen.emplace(**name, name->get());
      EXPECT_EQ(at->second, name->get()) << **name;
    }
  EXPECT_EQ(seen.size(), kLimit);
  EXPECT_GT(admitted, kLimit);
  // Once full, a kept name is still found and a new one refused.
  EXPECT_EQ(kept.admit(seen.begin()->first)->get(), seen.begin()->second);
  EXPECT_FALSE(kept.admit("m_new"));
}

// A newer table large enough to be read in ranges on many threads, with
// what makes a range depend on those before it: inline classes (as bases
// and behind fields) that take the next tag, base references across the
// table, element chains, counted fields, dictionaries, and names that
// repeat from class to class beside names of one class only.
std::vector<std::uint8_t> large_table(std::size_t classes) {
  Schema s;
  std::uint16_t next = kFirstClassTag;
  const auto shared_name = [](std::size_t i) { return "m_shared" + std::to_string(i % 700); };
  for (std::size_t c = 0; static_cast<std::size_t>(next - kFirstClassTag) < classes; ++c) {
    const std::uint16_t own = next++;
    const std::string name = "C" + std::to_string(c);
    if (c % 37 == 5) {
      s.head(name, static_cast<std::uint16_t>(0x8000 | next));
      s.cls("Base" + std::to_string(c), {"m_base"}, c > 40 ? own - 30 : 0);
      ++next;
    } else {
      s.head(name, c > 10 && c % 3 == 0 ? static_cast<std::uint16_t>(own - 7) : 0);
    }
    s.counts(6);
    s.field(shared_name(c * 7)).field(shared_name(c * 11 + 3), 6);
    s.field("m_own" + std::to_string(c));
    s.field(shared_name(c), 0x0D).field(shared_name(c + 1), 0x0D).field("m_leaf", 5);
    s.field("m_arr", 0x1005).u32(3);
    if (c % 29 == 7) {
      s.field("m_obj", 14).u16(static_cast<std::uint16_t>(0x8000 | next));
      s.cls("Held" + std::to_string(c), {shared_name(c * 3), "m_held"});
      ++next;
    } else {
      s.field("m_ref", 14).u16(c % 2 ? static_cast<std::uint16_t>(kFirstClassTag) : 0);
    }
    s.tail(c % 13 == 0 ? 2 : 0);
  }
  return s.end().bytes;
}

// The same table read in ranges (eight threads) and by the one pass (one
// thread), in that order: given one table of names, the ranges meet every
// name as new.
struct BothReadings {
  RvtResult<ClassTable> one_pass;
  RvtResult<ClassTable> ranges;
};
BothReadings read_both_ways(std::span<const std::uint8_t> data, FieldNameTable& kept_one,
                            FieldNameTable& kept_ranges) {
  tbb::task_arena one(1), eight(8);
  BothReadings out{fail(RvtError::malformed("unread")), fail(RvtError::malformed("unread"))};
  eight.execute([&] { out.ranges = parse_class_table(data, kept_ranges); });
  one.execute([&] { out.one_pass = parse_class_table(data, kept_one); });
  return out;
}

TEST(ClassTable, ReadInRangesAsInOnePass) {
  const auto data = large_table(3000);
  ASSERT_GT(data.size(), 256u * 1024);
  FieldNameTable kept(1 << 20);
  const BothReadings both = read_both_ways(data, kept, kept);
  ASSERT_TRUE(both.one_pass) << both.one_pass.error().display();
  ASSERT_TRUE(both.ranges) << both.ranges.error().display();
  EXPECT_EQ(both.one_pass->classes.size(), 3000u);
  EXPECT_EQ(both.one_pass->tag_of("Held7"), both.one_pass->tag_of("C7").value() + 1);
  testing::expect_same_table(*both.one_pass, *both.ranges);
  EXPECT_NE(both.one_pass->id, both.ranges->id);
  // The names the ranges kept for themselves were given the kept ones.
  for (const FieldName& name : both.ranges->numbering().field_names)
    EXPECT_EQ(kept.find(*name), name);

  // Read again in ranges, now that every name is kept: taken as they are.
  tbb::task_arena eight(8);
  eight.execute([&] {
    const auto again = parse_class_table(data, kept);
    ASSERT_TRUE(again);
    testing::expect_same_table(*both.one_pass, *again);
  });
  // Under a process limit of one thread the arena still counts eight: the
  // one pass reads it, as on an arena of one.
  eight.execute([&] {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const auto limited = parse_class_table(data, kept);
    ASSERT_TRUE(limited);
    testing::expect_same_table(*both.one_pass, *limited);
  });
}

TEST(ClassTable, ATableTheRangesCannotTakeGetsTheOnePassMessageAndNames) {
  const auto whole = large_table(3000);
  // An inline class late in the table announcing the wrong tag.
  std::vector<std::uint8_t> misnumbered = whole;
  const std::string held = "Held2791";
  const auto at = std::search(misnumbered.begin(), misnumbered.end(), held.begin(), held.end());
  ASSERT_NE(at, misnumbered.end());
  // The announcing reference stands before the record's lead word and name length.
  *(at - 6) ^= 1;
  const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + whole.size() * 9 / 10);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::size_t kept_limit;
  };
  const Case cases[] = {
      {"inline class misnumbered", misnumbered, 1 << 20},
      {"cut short", cut, 1 << 20},
      {"more names than the process keeps", whole, 2000},
  };
  for (const Case& c : cases) {
    FieldNameTable kept_one(c.kept_limit), kept_ranges(c.kept_limit);
    const BothReadings both = read_both_ways(c.data, kept_one, kept_ranges);
    ASSERT_FALSE(both.one_pass) << c.what;
    ASSERT_FALSE(both.ranges) << c.what;
    EXPECT_EQ(both.ranges.error().text(), both.one_pass.error().text()) << c.what;
    EXPECT_EQ(kept_ranges.size(), kept_one.size()) << c.what;
  }
  // A table of more distinct names than one table may bring: refused as the
  // one pass refuses it, with as many names kept.
  const auto hostile = distinct_names("m_", 17, 4096);
  FieldNameTable kept_one(1 << 20), kept_ranges(1 << 20);
  const BothReadings both = read_both_ways(hostile, kept_one, kept_ranges);
  ASSERT_FALSE(both.ranges);
  EXPECT_EQ(both.ranges.error().text(), both.one_pass.error().text());
  EXPECT_EQ(kept_ranges.size(), 65536u);
}

TEST(ClassTable, RefusesTablesWhoseTagsWouldWrap) {
  Schema s;
  const std::size_t fit = 0xFFFF - 12 + 1;  // tags 12 .. 65535
  s.bytes.reserve((fit + 1) * 16);
  for (std::size_t i = 0; i < fit; ++i) s.cls("K");
  auto full = parse_class_table(s.bytes);
  ASSERT_TRUE(full) << full.error().display();
  EXPECT_EQ(full->classes.back().tag, 0xFFFF);
  s.cls("Wrap");
  EXPECT_THAT(error_text(parse_class_table(s.bytes)), HasSubstr("tags would wrap"));
}

}  // namespace
}  // namespace quelmar
