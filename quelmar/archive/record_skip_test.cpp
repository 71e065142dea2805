// Objects whose values a walk does not keep are passed piece by piece from
// their class's plan (fixed bytes at once, references noted in one go,
// lists of fixed items as count times size). These tests hold that walk to
// the field-by-field read through the table's definitions: the same end,
// spans, ownership and indexes, the same refusal at the same place, on
// whole records, records cut at every byte, and damaged ones.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/archive/wanted_fields.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// A field as a stored class table holds it: its type word, its count when
// it is a fixed array, a compound's element, the class it embeds (0: none).
struct StoredField {
  std::string name;
  std::uint32_t type = 0;
  std::uint32_t count = 0;
  std::vector<StoredField> element;  // one, for a compound
  std::uint16_t embeds = 0;
};

struct StoredClassDef {
  std::string name;
  std::vector<StoredField> fields;
};

void put_text(Bytes& out, const std::string& text, unsigned length_bytes) {
  put(out, text.size(), length_bytes);
  out.insert(out.end(), text.begin(), text.end());
}

void put_field(Bytes& out, const StoredField& f) {
  put_text(out, f.name, 4);
  put(out, f.type, 4);
  if (((f.type >> 12) & 0xF) == 1) put(out, f.count, 4);
  if ((f.type & 0xFF) == 13) put_field(out, f.element.at(0));
  if (f.embeds != 0) put(out, f.embeds, 2);
}

// A table read from stored bytes indexes its classes, so that the decoder
// reads the objects of a class it has met often through the class's plan;
// its copy, whose list is its own, is read through the definitions.
struct Tables {
  std::shared_ptr<const ClassTable> planned;
  std::shared_ptr<const ClassTable> by_definitions;
};

Tables stored_tables(const std::vector<StoredClassDef>& classes) {
  Bytes out;
  for (const StoredClassDef& c : classes) {
    put(out, 0, 2);
    put_text(out, c.name, 2);
    put(out, 0, 2);  // no base class
    put(out, 0x1234, 4);
    put(out, c.fields.size(), 4);
    for (const StoredField& f : c.fields) put_field(out, f);
    put(out, 0, 4);  // no dictionary entries
  }
  put(out, 0, 4);
  auto parsed = parse_class_table_consuming(std::move(out));
  QUELMAR_CHECK(parsed.has_value(), "the test's class table parses");
  Tables tables;
  tables.planned = std::make_shared<const ClassTable>(std::move(*parsed));
  auto copy = std::make_shared<ClassTable>(*tables.planned);
  copy->classes.reserve(copy->classes.size());
  tables.by_definitions = copy;
  QUELMAR_CHECK(tables.planned->classes.indexed() && !tables.by_definitions->classes.indexed(),
                "one table read through plans, one through definitions");
  return tables;
}

std::vector<std::uint64_t> flat(const ArenaVector<PositionList>& lists) {
  std::vector<std::uint64_t> out;
  for (const PositionList& list : lists) {
    out.push_back(list.size());
    out.insert(out.end(), list.begin(), list.end());
  }
  return out;
}

// Two decodes of one record agree on everything a walk that keeps no
// values gives: where it ends or is refused, each object's place and class,
// and what owns and points at what.
void expect_same_walk(const DecodedRecord& a, const DecodedRecord& b) {
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.end, b.end);
  EXPECT_EQ(a.spans, b.spans);
  EXPECT_EQ(a.slots, b.slots);
  EXPECT_EQ(flat(a.children), flat(b.children));
  EXPECT_EQ(flat(a.pointer_targets), flat(b.pointer_targets));
  ASSERT_EQ(a.objects.size(), b.objects.size());
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    EXPECT_EQ(a.objects[i].object.tag, b.objects[i].object.tag) << i;
    EXPECT_EQ(a.objects[i].index, b.objects[i].index) << i;
    EXPECT_EQ(a.objects[i].object.fields.size(), b.objects[i].object.fields.size()) << i;
  }
}

// Every object the walk read but the root is owned by one read before it,
// and listed once among that one's children, in the order read; no list
// names an object the walk never read (a record cut short, or refused).
void expect_owners_list_what_was_read(const DecodedRecord& rec) {
  std::vector<std::uint64_t> owner(rec.objects.size(), kNoPosition);
  std::uint64_t last = 0;
  ASSERT_EQ(rec.children.size(), rec.objects.size());
  for (std::uint64_t p = 0; p < rec.children.size(); ++p)
    for (const std::uint64_t child : rec.children[p]) {
      ASSERT_LT(child, rec.objects.size()) << "listed under " << p;
      EXPECT_GT(child, p);
      EXPECT_EQ(child, last + 1) << "children are listed in the order read";
      EXPECT_EQ(owner[child], kNoPosition) << child << " listed twice";
      owner[child] = p;
      last = child;
    }
  EXPECT_EQ(last + 1, std::max<std::size_t>(rec.objects.size(), 1)) << "one left unlisted";
}

// The record read as the open reads a graphics record it does not look
// into (no values, or the root's alone) through plans and through the
// definitions, after enough reads that every class met has its plan.
void expect_walks_agree(const Tables& t, const Bytes& body, std::uint16_t root) {
  for (const ObjectValues values : {ObjectValues::None, ObjectValues::Root}) {
    SCOPED_TRACE(values == ObjectValues::None ? "no values" : "the root's values");
    const DecodedRecord want = decode_record_layout(*t.by_definitions, body, 0, root, 2, values);
    const DecodedRecord got = decode_record_layout(*t.planned, body, 0, root, 2, values);
    expect_same_walk(got, want);
    expect_owners_list_what_was_read(got);
  }
}

// A damage done to a record's bytes, and how the whole record is then
// refused ("" where it is still read whole).
struct DamageCase {
  const char* what;
  std::function<void(Bytes&)> damage;
  const char* refusal;
};

// The record read without values through the definitions: whole where
// `refusal` is empty, else refused with a message that holds it.
void expect_read_or_refused(const Tables& t, const Bytes& body, std::uint16_t root,
                            const char* refusal) {
  const DecodedRecord want =
      decode_record_layout(*t.by_definitions, body, 0, root, 2, ObjectValues::None);
  if (*refusal == '\0') {
    EXPECT_TRUE(want.complete());
  } else {
    ASSERT_TRUE(want.error);
    EXPECT_NE(want.error->msg.find(refusal), std::string::npos) << want.error->msg;
  }
}

// A record read through the definitions at a nesting limit: whole, or
// refused one level past it.
struct NestingCase {
  const char* what;
  std::uint16_t root;
  const Bytes& body;
  bool read_whole;
};

void expect_whole_or_too_deep(const DecodedRecord& want, bool read_whole) {
  if (read_whole) {
    EXPECT_TRUE(want.complete());
  } else {
    ASSERT_TRUE(want.error);
    EXPECT_EQ(want.error->msg, "embedded objects nested too deep");
  }
}

void warm_plans(const Tables& t, const Bytes& body, std::uint16_t root) {
  for (std::uint32_t i = 0; i < 2 * kObjectsBeforePlan; ++i)
    (void)decode_record_layout(*t.planned, body, 0, root, 2, ObjectValues::None);
}

StoredField stored(std::string name, std::uint32_t type, std::uint32_t count = 0,
                   std::vector<StoredField> element = {}, std::uint16_t embeds = 0) {
  return {std::move(name), type, count, std::move(element), embeds};
}
StoredField scalar(std::string name, unsigned code) {
  return stored(std::move(name), type_word(code));
}
StoredField embedded(std::string name, std::uint16_t tag) {
  return stored(std::move(name), type_word(14), 0, {}, tag);
}

// A solid's graphics in small: edges, loops and the body owning them, each
// with a graphics information that embeds an element id that embeds an
// identifier; an edge's faces, neighbours and points as the stored ones
// hold them.
constexpr std::uint16_t kIdent = 12, kElemId = 13, kGInfo = 14, kEdgePnt = 15, kEdge = 16,
                        kLoop = 17, kBody = 18, kMark = 19, kNote = 20;

std::vector<StoredClassDef> solid_classes() {
  const StoredField point = stored("xyz", type_word(7, 0, 1), 3);
  const StoredField weak_pair = stored("", type_word(14, 3, 1), 2);
  const auto named = [](StoredField f, std::string name) {
    f.name = std::move(name);
    return f;
  };
  return {
      {"Ident", {scalar("m_id", 4)}},
      {"ElemId", {embedded("m_id", kIdent)}},
      {"GInfo",
       {scalar("m_tag", 4), scalar("m_cc", 4), embedded("m_categoryId", kElemId),
        scalar("m_flags", 5)}},
      {"EdgePnt", {stored("uv", type_word(13, 0, 1), 2, {point})}},
      {"Edge",
       {embedded("m_GInfo", kGInfo), named(weak_pair, "m_pFace"), named(weak_pair, "m_next"),
        named(weak_pair, "m_prev"), stored("m_interior", type_word(14, 0, 5), 0, {}, kEdgePnt),
        stored("m_ends", type_word(14, 0, 1), 2, {}, kEdgePnt), scalar("m_flags", 2)}},
      {"Loop",
       {embedded("m_GInfo", kGInfo), stored("m_nextLoop", type_word(14, 1)),
        stored("m_owners", type_word(14, 1, 1), 2), stored("m_pFace", type_word(14, 3)),
        stored("m_next", type_word(14, 3)), stored("m_prev", type_word(14, 3)), scalar("m_open", 1),
        stored("m_marks", type_word(14, 0, 5), 0, {}, kMark)}},
      {"Body",
       {embedded("m_GInfo", kGInfo), stored("m_edges", type_word(14, 1, 5)),
        stored("m_loops", type_word(14, 2, 5)), stored("m_refs", type_word(14, 3, 5)),
        scalar("m_n", 4), stored("m_tail", type_word(14, 4)),
        stored("m_origin", type_word(7, 0, 1), 3), scalar("m_mark", 9)}},
      {"Mark", {}},  // items of no bytes: only their count says where they end
      {"Note", {scalar("m_text", 8)}},
  };
}

// Where the pieces of a solid's record lie, for the damaged variants.
struct SolidRecord {
  Bytes body;
  std::size_t edges_count_at = 0;        // the body's list of edges
  std::size_t refs_count_at = 0;         // the body's list of weak references
  std::size_t last_interior_at = 0;      // the last edge's count of interior points
  std::size_t last_face_at = 0;          // the last edge's first reference
  std::size_t last_next_at = 0;          // the last edge's second neighbour
  std::size_t last_prev_at = 0;          // the last edge's last reference
  std::size_t last_loop_pointer_at = 0;  // the last loop's owning pointer
};

SolidRecord solid_record() {
  constexpr std::uint32_t kEdges = 6, kLoops = 3;
  // Indexes: the body 2, its edges 3.., its loops, then the identifier its
  // tail owns (referenced first), then the one the last loop owns (first
  // referenced by the last edge, as the next index: its first reference).
  constexpr std::uint32_t kFirstLoop = 3 + kEdges, kTail = kFirstLoop + kLoops, kLate = kTail + 1;
  SolidRecord rec;
  Bytes& b = rec.body;
  const auto ginfo = [&](std::uint32_t i) {
    put(b, i, 4);
    put(b, 7, 4);
    put(b, 100 + i, 4);
    put(b, 0x80000000u | i, 4);
  };
  const auto edge_point = [&](std::uint32_t i) {
    for (int k = 0; k < 6; ++k) put(b, 0x3FF0000000000000ull + i * 16 + k, 8);
  };
  ginfo(0);
  rec.edges_count_at = b.size();
  put(b, kEdges + 1, 4);
  for (std::uint32_t i = 0; i < kEdges; ++i) {
    if (i == 2) put(b, 0, 4);  // a null pointer among them
    put(b, 3 + i, 4);
    put(b, kEdge, 2);
  }
  put(b, kLoops, 4);
  for (std::uint32_t i = 0; i < kLoops; ++i) {
    put(b, kFirstLoop + i, 4);
    put(b, kLoop, 2);
  }
  rec.refs_count_at = b.size();
  put(b, 3, 4);
  for (const std::uint32_t ref : {kTail, 3u, 0xFFFFFFFFu}) put(b, ref, 4);
  put(b, 42, 4);
  put(b, kTail, 4);
  put(b, kIdent, 2);
  for (int k = 0; k < 3; ++k) put(b, 0x4000000000000000ull + k, 8);
  for (int k = 0; k < 16; ++k) put(b, 0xA0 + k, 1);
  for (std::uint32_t i = 0; i < kEdges; ++i) {
    const bool last = i + 1 == kEdges;
    ginfo(1 + i);
    if (last) rec.last_face_at = b.size();
    put(b, last ? kLate : kFirstLoop + i % kLoops, 4);
    put(b, 0xFFFFFFFF, 4);
    put(b, 3 + (i + 1) % kEdges, 4);
    if (last) rec.last_next_at = b.size();
    put(b, 3 + (i + 2) % kEdges, 4);
    put(b, 3 + (i + kEdges - 1) % kEdges, 4);
    if (last) rec.last_prev_at = b.size();
    put(b, 2, 4);
    if (last) rec.last_interior_at = b.size();
    put(b, i % 3, 4);
    for (std::uint32_t k = 0; k < i % 3; ++k) edge_point(10 * i + k);
    edge_point(10 * i + 8);
    edge_point(10 * i + 9);
    put(b, i & 1, 1);
  }
  for (std::uint32_t i = 0; i < kLoops; ++i) {
    const bool last = i + 1 == kLoops;
    ginfo(20 + i);
    if (last) {
      rec.last_loop_pointer_at = b.size();
      put(b, kLate, 4);
      put(b, kIdent, 2);
    } else {
      put(b, 0, 4);
    }
    put(b, 0, 4);  // its fixed pair of owning pointers, both null
    put(b, 0, 4);
    for (const std::uint32_t ref : {2u, 3 + i, 3 + (i + 1) % kEdges}) put(b, ref, 4);
    put(b, i & 1, 1);
    put(b, i, 4);  // marks
  }
  put(b, 5, 4);  // the tail's identifier
  put(b, 6, 4);  // the late one
  return rec;
}

void set_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Whole, damaged, and cut at every byte (inside every kind of piece:
// fixed bytes, references, lists of fixed items and of pointers, between
// fields), a solid's record is walked through its classes' skip pieces as
// field by field.
TEST(RecordSkip, ASolidsObjectsSteppedOverEndAndFailAsFieldByField) {
  const Tables t = stored_tables(solid_classes());
  const SolidRecord solid = solid_record();
  {
    const DecodedRecord whole =
        decode_record_layout(*t.by_definitions, solid.body, 0, kBody, 2, ObjectValues::None);
    ASSERT_TRUE(whole.complete()) << whole.error->msg;
    EXPECT_EQ(whole.end, solid.body.size());
    ASSERT_EQ(whole.objects.size(), 1u + 6 + 3 + 2);
  }
  warm_plans(t, solid.body, kBody);
  // (Fixed embedded objects are passed whole, never read as objects again.)
  for (const std::uint16_t tag : {kIdent, kEdge, kLoop, kBody})
    ASSERT_NE(t.planned->class_def(tag)->decode_plan.get(), nullptr) << tag;

  using Case = DamageCase;
  const Case cases[] = {
      {"whole", [](Bytes&) {}, ""},
      {"a list of pointers counts past the data",
       [&](Bytes& b) { set_u32(b, solid.edges_count_at, 0x7FFFFFFF); },
       "implausible count 2147483647 for m_edges"},
      {"a list of weak references counts past the data",
       [&](Bytes& b) { set_u32(b, solid.refs_count_at, static_cast<std::uint32_t>(b.size())); },
       "implausible count"},
      {"a list of embedded points counts past the data",
       [&](Bytes& b) { set_u32(b, solid.last_interior_at, 0x01000000); }, "implausible count"},
      {"a list of embedded points holds more than the data",
       [&](Bytes& b) { set_u32(b, solid.last_interior_at, 40); }, "eof reading 8 bytes"},
      {"the next index referenced last among an edge's references",
       [&](Bytes& b) {
         set_u32(b, solid.last_face_at, 9);
         set_u32(b, solid.last_prev_at, 13);
       },
       ""},
      {"a weak reference in an array is beyond the next index",
       [&](Bytes& b) { set_u32(b, solid.last_next_at, 40); }, "weak ref 40 beyond next index 14"},
      // Four at a time the references are compared as unsigned: one with its
      // top bit set is past the next index, not below it.
      {"a weak reference with the top bit set is beyond the next index",
       [&](Bytes& b) {
         set_u32(b, solid.last_face_at, 9);
         set_u32(b, solid.last_next_at, 0x80000040u);
       },
       "weak ref 2147483712 beyond next index"},
      {"the next index, referenced in an array, is never owned",
       [&](Bytes& b) {
         set_u32(b, solid.last_loop_pointer_at, 0);
         const auto tag = b.begin() + static_cast<std::ptrdiff_t>(solid.last_loop_pointer_at + 4);
         b.erase(tag, tag + 2);
       },
       "referenced but never written: {13}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes body = solid.body;
    c.damage(body);
    expect_read_or_refused(t, body, kBody, c.refusal);
    expect_walks_agree(t, body, kBody);
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
      SCOPED_TRACE(cut);
      const Bytes part(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
      expect_walks_agree(t, part, kBody);
    }
  }
}

// Objects of fixed bytes around at most one counted list, their weak
// references among the bytes before it or its items, are passed by the
// walk in one go for their class (a solid's edge is one: see the solid's
// record): its references noted in order, and where any of the tests the
// pieces make fails (a count past the data, items past it, fixed bytes
// cut short) the pieces are read one by one, as field by field. Whole,
// damaged, and cut at every byte, on two objects of each such form the
// walk owns through one list (the first of a class a walk meets is read
// as it looks the class up; the second is passed so), referring to one
// owned only after them.
TEST(RecordSkip, ObjectsOfFixedBytesAroundAListPassAsFieldByField) {
  constexpr std::uint16_t kRefsNumbersFlag = 12, kBytesRefList = 13, kListAlone = 14,
                          kRefListAfterRef = 15, kRefAndBytes = 16, kOwner = 17, kLeaf = 18,
                          kHolder = 19;
  const Tables t = stored_tables({
      {"RefsNumbersFlag",
       {scalar("m_a", 4), stored("m_pair", type_word(14, 3, 1), 2),
        stored("m_numbers", type_word(7, 0, 5)), scalar("m_flag", 2)}},
      {"BytesRefList", {scalar("m_a", 4), stored("m_refs", type_word(14, 3, 5))}},
      {"ListAlone", {stored("m_numbers", type_word(4, 0, 5))}},
      {"RefListAfterRef",
       {stored("m_ref", type_word(14, 3)), stored("m_refs", type_word(14, 3, 5)),
        scalar("m_k", 4)}},
      {"RefAndBytes", {stored("m_ref", type_word(14, 3)), scalar("m_k", 4)}},
      {"Owner", {stored("m_late", type_word(14, 1))}},
      {"Leaf", {scalar("m_v", 4)}},
      {"Holder", {stored("m_items", type_word(14, 1, 5)), scalar("m_after", 4)}},
  });
  // The holder 2 owns the forms, 3 to 12, then an owner, 13, of the leaf
  // 14, which the forms refer to before it is owned.
  const std::uint16_t forms[] = {kRefsNumbersFlag, kBytesRefList, kListAlone, kRefListAfterRef,
                                 kRefAndBytes};
  constexpr std::uint32_t kRounds = 2, kOwnerIndex = 3 + kRounds * std::size(forms),
                          kLate = kOwnerIndex + 1;
  Bytes body;
  put(body, kRounds * std::size(forms) + 1, 4);
  for (std::uint32_t i = 0; i < kRounds * std::size(forms); ++i) {
    put(body, 3 + i, 4);
    put(body, forms[i % std::size(forms)], 2);
  }
  put(body, kOwnerIndex, 4);
  put(body, kOwner, 2);
  put(body, 77, 4);
  // Where the second round's pieces lie, for the damaged variants.
  std::size_t pair_at = 0, numbers_at = 0, refs_at = 0, ints_at = 0, late_ref_at = 0;
  for (std::uint32_t round = 0; round < kRounds; ++round) {
    put(body, 1, 4);  // RefsNumbersFlag
    pair_at = body.size();
    put(body, 2, 4);
    put(body, kLate, 4);
    numbers_at = body.size();
    put(body, 2, 4);
    for (int k = 0; k < 2; ++k) put(body, 0x3FF0000000000000ull + k, 8);
    put(body, 1, 1);
    put(body, 5, 4);  // BytesRefList
    refs_at = body.size();
    put(body, 3, 4);
    for (const std::uint32_t ref : {kLate, 3u, 0xFFFFFFFFu}) put(body, ref, 4);
    ints_at = body.size();
    put(body, 3, 4);  // ListAlone
    for (int k = 0; k < 3; ++k) put(body, 40 + k, 4);
    put(body, 4, 4);  // RefListAfterRef
    put(body, 1, 4);
    late_ref_at = body.size();
    put(body, kLate, 4);
    put(body, 9, 4);
    put(body, kLate, 4);  // RefAndBytes
    put(body, 11, 4);
  }
  put(body, kLate, 4);  // the owner's
  put(body, kLeaf, 2);
  put(body, 12, 4);  // the leaf

  warm_plans(t, body, kHolder);
  for (const std::uint16_t tag : forms)
    ASSERT_NE(t.planned->class_def(tag)->decode_plan.get(), nullptr) << tag;
  {
    const DecodedRecord whole =
        decode_record_layout(*t.planned, body, 0, kHolder, 2, ObjectValues::None);
    ASSERT_TRUE(whole.complete()) << whole.error->msg;
    EXPECT_EQ(whole.end, body.size());
    EXPECT_EQ(whole.objects.size(), kLate - 1);
  }
  using Case = DamageCase;
  const Case cases[] = {
      {"whole", [](Bytes&) {}, ""},
      {"a list of numbers counts past the data",
       [&](Bytes& b) { set_u32(b, numbers_at, 0x7FFFFFFF); }, "implausible count"},
      {"a list of numbers holds more than the data", [&](Bytes& b) { set_u32(b, numbers_at, 20); },
       "eof reading 8 bytes"},
      {"a list of weak references holds more than the data",
       [&](Bytes& b) { set_u32(b, refs_at, 40); }, "eof"},
      {"a list of four-byte numbers counts past the data",
       [&](Bytes& b) { set_u32(b, ints_at, 0xFFFFFFFF); }, "implausible count"},
      {"a weak reference before a list is beyond the next index",
       [&](Bytes& b) { set_u32(b, pair_at + 4, 40); }, "weak ref 40 beyond next index 15"},
      {"a weak reference in a list is beyond the next index",
       [&](Bytes& b) { set_u32(b, late_ref_at, 41); }, "weak ref 41 beyond next index 15"},
      {"the late one is never owned", [&](Bytes& b) { set_u32(b, b.size() - 10, 0); },
       "referenced but never written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = body;
    c.damage(damaged);
    expect_read_or_refused(t, damaged, kHolder, c.refusal);
    for (std::size_t cut = 0; cut <= damaged.size(); ++cut) {
      SCOPED_TRACE(cut);
      expect_walks_agree(
          t, Bytes(damaged.begin(), damaged.begin() + static_cast<std::ptrdiff_t>(cut)), kHolder);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Two decodes of one record agree on everything: the walk (see
// `expect_same_walk`) and every value of every object.
// The whole record of class `root` holding `body`, decoded by `table` for
// `wanted` (every field where none), copied out of its arena.
DecodedRecord decode_wanted(const ClassTable& table, std::uint16_t root, const Bytes& body,
                            const WantedFields* wanted) {
  Bytes record;
  put(record, root, 2);
  record.insert(record.end(), body.begin(), body.end());
  const RecordSpan span{1, 0, record.size(), 0};
  const ArenaDecodedRecord decoded(table, {}, record, span, LongByteLists::Kept, NumberLists::Items,
                                   RecordReach::Whole, wanted);
  return decoded.record();
}

void expect_same_values(const DecodedRecord& a, const DecodedRecord& b) {
  expect_same_walk(a, b);
  ASSERT_EQ(a.objects.size(), b.objects.size());
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    const FieldList& x = a.objects[i].object.fields;
    const FieldList& y = b.objects[i].object.fields;
    ASSERT_EQ(x.size(), y.size()) << i;
    EXPECT_TRUE(object_fields_equal(x, y, x.size())) << i;
  }
}

// A reader that keeps some fields of a solid's objects: of the edges none
// (a class it takes without values), of the loops their owning pointers,
// or a field here and there. The walk reads each object through its
// class's plan and the reader's mask for it, and steps over what the mask
// leaves, as the field-by-field read through the table's definitions
// does: the same values, ends, spans, ownership and refusals, on the whole
// record, damaged ones and ones cut at every byte. The masks are asked once
// per class and kept from one record to the next: read one after the other
// on one thread, each reader's are its own, where the last reader's, kept
// on, would leave the next one's objects with the wrong fields.
TEST(RecordSkip, FieldsAReaderLeavesPassAsFieldByField) {
  const Tables t = stored_tables(solid_classes());
  const SolidRecord solid = solid_record();
  warm_plans(t, solid.body, kBody);
  const std::vector<std::string_view> none, counts{"m_n"}, flags{"m_flags", "m_open", "m_refs"},
      ginfo{"m_GInfo"}, below{"m_cc"};
  const std::vector<std::uint16_t> edges{kEdge}, edges_and_loops{kEdge, kLoop};
  struct Reader {
    const char* what;
    std::vector<std::string_view> names;
    std::vector<std::string_view> left_out_below;
    std::vector<std::uint16_t> valueless;
  };
  const Reader readers[] = {
      {"the edges without values, the loops' first field and pointers", counts, {}, edges},
      {"the edges and loops without values", none, {}, edges_and_loops},
      {"every flag, the first field of each", flags, {}, {}},
      {"graphics information but its class counts", ginfo, below, edges},
      {"every field", {}, {}, {}},
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"whole", [](Bytes&) {}},
      {"a list of weak references counts past the data",
       [&](Bytes& b) { set_u32(b, solid.refs_count_at, static_cast<std::uint32_t>(b.size())); }},
      {"a list of embedded points counts past the data",
       [&](Bytes& b) { set_u32(b, solid.last_interior_at, 0x01000000); }},
      {"a list of embedded points holds more than the data",
       [&](Bytes& b) { set_u32(b, solid.last_interior_at, 40); }},
      {"a weak reference in an array is beyond the next index",
       [&](Bytes& b) { set_u32(b, solid.last_next_at, 40); }},
      {"the next index referenced last among an edge's references",
       [&](Bytes& b) {
         set_u32(b, solid.last_face_at, 9);
         set_u32(b, solid.last_prev_at, 13);
       }},
  };
  const auto decode = [](const ClassTable& table, const Bytes& body, const WantedFields* wanted) {
    return decode_wanted(table, kBody, body, wanted);
  };
  // Each reader's masks over each table; none for the reader of every field.
  std::vector<std::unique_ptr<const WantedFields>> planned, by_definitions;
  for (const Reader& reader : readers) {
    const bool all = reader.names.empty() && reader.valueless.empty();
    const auto make = [&](std::shared_ptr<const ClassTable> table) {
      return all ? nullptr
                 : std::make_unique<const WantedFields>(
                       std::move(table), reader.names, reader.left_out_below,
                       std::span<const ClassField>{}, reader.valueless);
    };
    planned.push_back(make(t.planned));
    by_definitions.push_back(make(t.by_definitions));
    if (!reader.valueless.empty()) {
      const FieldKeepMask* edge = planned.back()->of_class(kEdge);
      ASSERT_NE(edge, nullptr);
      EXPECT_EQ(edge->kept(), 0u) << "an edge keeps nothing: it holds no owning pointer";
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes body = solid.body;
    c.damage(body);
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
      SCOPED_TRACE(cut);
      const Bytes part(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
      std::vector<DecodedRecord> want;
      for (const auto& wanted : by_definitions)
        want.push_back(decode(*t.by_definitions, part, wanted.get()));
      // One reader after the other over the planned table: the walk keeps
      // its plans from one record to the next, and forgets the masks.
      for (std::size_t i = 0; i < std::size(readers); ++i) {
        SCOPED_TRACE(readers[i].what);
        expect_same_values(decode(*t.planned, part, planned[i].get()), want[i]);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A list of owning pointers is passed with room for every pointer its bytes
// can hold made at once, or, past the most a list is first sized for, noted
// pointer by pointer: either way the objects it owns are read and numbered,
// and a list cut short is refused, as field by field. Nulls among them take
// bytes and note nothing.
TEST(RecordSkip, ListsOfOwningPointersShortAndLongPassAsFieldByField) {
  constexpr std::uint16_t kLeaf = 12, kOwner = 13;
  const Tables t = stored_tables({
      {"Leaf", {}},
      {"Owner", {stored("m_items", type_word(14, 1, 5)), scalar("m_after", 4)}},
  });
  struct Case {
    const char* what;
    std::uint32_t owned;
    std::uint32_t nulls_between;  // before each owned pointer
    bool first_again;             // a last pointer at the first object owned
  };
  const Case cases[] = {
      {"a few", 5, 0, false},
      {"a few, the first of them owned again", 5, 0, true},
      {"a few among more nulls than a list is first sized for", 5, 900, false},
      {"more than a list is first sized for", kMaxListPresize + 200, 0, false},
      {"many nulls beside them", 2 * kMaxListPresize, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes body;
    put(body, c.owned * (1 + c.nulls_between) + (c.first_again ? 1 : 0), 4);
    for (std::uint32_t i = 0; i < c.owned; ++i) {
      for (std::uint32_t k = 0; k < c.nulls_between; ++k) put(body, 0, 4);
      put(body, 3 + i, 4);
      put(body, kLeaf, 2);
    }
    if (c.first_again) {
      put(body, 3, 4);
      put(body, kLeaf, 2);
    }
    put(body, 77, 4);
    warm_plans(t, body, kOwner);
    const DecodedRecord whole =
        decode_record_layout(*t.planned, body, 0, kOwner, 2, ObjectValues::None);
    ASSERT_TRUE(whole.complete()) << whole.error->msg;
    EXPECT_EQ(whole.objects.size(), 1u + c.owned);
    expect_walks_agree(t, body, kOwner);
    // In an arena, whose walk shares an object's children with its targets
    // where they are the same, as on the heap, where it never does.
    Bytes record;
    put(record, kOwner, 2);
    record.insert(record.end(), body.begin(), body.end());
    const RecordSpan span{1, 0, record.size(), 0};
    const ArenaDecodedRecord in_arena(*t.planned, {}, record, span);
    expect_same_values(in_arena.record(), decode_element_record(*t.planned, {}, record, span));
    EXPECT_EQ(in_arena.record().children[0].size(), c.owned);
    EXPECT_EQ(in_arena.record().pointer_targets[0].size(), c.owned + (c.first_again ? 1 : 0));
    // Cut inside the last pointer, and inside the field after the list.
    for (const std::size_t short_by : {5u, 8u, 2u}) {
      SCOPED_TRACE(short_by);
      expect_walks_agree(t, Bytes(body.begin(), body.end() - static_cast<std::ptrdiff_t>(short_by)),
                         kOwner);
    }
  }
}

// Objects of the classes a reader names keep their values where the walk
// meets them through their plans, which the thread keeps from one walk to
// the next, and where it finds no plan in the slot of theirs (a class 256
// tags apart took it): each class keeps its own answer, and a walk for
// another reader asks it again rather than take the answer one before it
// gave.
TEST(RecordSkip, ClassesAReaderNamesKeepTheirValuesThroughTheirPlans) {
  constexpr std::uint16_t kRoot = 12, kFirst = 13, kSecond = 14, kThird = kFirst + 256;
  std::vector<StoredClassDef> classes{
      {"Root",
       {stored("m_p0", type_word(0, 1)), stored("m_p1", type_word(0, 1)),
        stored("m_p2", type_word(0, 1)), stored("m_p3", type_word(0, 1)),
        stored("m_p4", type_word(0, 1))}},
      {"First", {scalar("m_v", 4)}},
      {"Second", {scalar("m_v", 4)}},
  };
  while (classes.size() + 12 < kThird)
    classes.push_back({"Filler" + std::to_string(classes.size()), {}});
  classes.push_back({"Third", {scalar("m_v", 4)}});
  const Tables t = stored_tables(classes);
  Bytes body;
  std::uint32_t index = 3;
  for (const std::uint16_t tag : {kFirst, kSecond, kFirst, kSecond, kThird}) {
    put(body, index++, 4);
    put(body, tag, 2);
  }
  for (const std::uint32_t v : {10, 20, 30, 40, 50}) put(body, v, 4);
  warm_plans(t, body, kRoot);
  Bytes record;
  put(record, kRoot, 2);
  record.insert(record.end(), body.begin(), body.end());
  const RecordSpan span{1, 0, record.size(), 0};
  const DecodedRecord whole = decode_element_record(*t.planned, {}, record, span);
  ASSERT_TRUE(whole.complete()) << whole.error->msg;
  struct Case {
    const char* what;
    std::vector<std::uint16_t> named;
    std::vector<std::size_t> fields;  // by position
  };
  // In turn on one thread, whose walks keep their plans from one to the next.
  const Case cases[] = {
      {"the second named", {kSecond}, {5, 0, 1, 0, 1, 0}},
      {"the first named", {kFirst}, {5, 1, 0, 1, 0, 0}},
      {"every one named", {kFirst, kSecond, kThird}, {5, 1, 1, 1, 1, 1}},
      {"none named", {}, {5, 0, 0, 0, 0, 0}},
      {"the third named", {kThird}, {5, 0, 0, 0, 0, 1}},
      {"the second named again", {kSecond}, {5, 0, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedClasses named(c.named);
    const ArenaDecodedRecord held(*t.planned, {}, record, span, LongByteLists::Kept,
                                  NumberLists::Items, RecordReach::Whole, nullptr, &named);
    const DecodedRecord& rec = held.record();
    EXPECT_EQ(rec.spans, whole.spans);
    ASSERT_EQ(rec.objects.size(), c.fields.size());
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      ASSERT_EQ(rec.objects[i].object.fields.size(), c.fields[i]) << i;
      for (std::size_t f = 0; f < c.fields[i]; ++f)
        EXPECT_EQ(rec.objects[i].object.fields[f].value, whole.objects[i].object.fields[f].value)
            << i;
    }
  }
}

// A record decoded in its arena lists each object's children and its
// pointers' targets as one decoded on the heap does, where the walk shares
// the two lists of an object whose every pointer introduced an object of
// its own: whole, damaged, and cut at every byte, where the targets never
// decoded lead nowhere and no object lists them among its children (a
// second pointer at an object already owned: see the lists of pointers).
TEST(RecordSkip, ArenaRecordsListChildrenAndTargetsAsHeapOnes) {
  const Tables t = stored_tables(solid_classes());
  const SolidRecord solid = solid_record();
  warm_plans(t, solid.body, kBody);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"whole", [](Bytes&) {}},
      {"a weak reference in an array is beyond the next index",
       [&](Bytes& b) { set_u32(b, solid.last_next_at, 40); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes body = solid.body;
    c.damage(body);
    Bytes record;
    put(record, kBody, 2);
    record.insert(record.end(), body.begin(), body.end());
    for (std::size_t cut = 2; cut <= record.size(); ++cut) {
      SCOPED_TRACE(cut);
      const Bytes part(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(cut));
      const RecordSpan span{1, 0, part.size(), 0};
      const DecodedRecord on_heap = decode_element_record(*t.planned, {}, part, span);
      const ArenaDecodedRecord in_arena(*t.planned, {}, part, span);
      expect_same_values(in_arena.record(), on_heap);
      expect_owners_list_what_was_read(in_arena.record());
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Objects nested as deep as a walk reads them pass at once; one level
// deeper, from where the object lies in the walk, they are refused as the
// field-by-field read refuses them: a fixed embedded chain, a list of
// fixed items, each at the depth an enclosing object puts it.
TEST(RecordSkip, NestingLimitsHoldFromWhereAPieceIsRead) {
  // Chain0 embeds Chain1 ... Chain23, which holds one number: read from a
  // root's field, Chain23 lies at depth 24, the deepest read.
  constexpr int kChain = 24;
  constexpr std::uint16_t kChain0 = 12;
  constexpr std::uint16_t kHolder = kChain0 + kChain, kWrapper = kHolder + 1,
                          kChainList = kWrapper + 1, kOnce = kChainList + 1, kTwice = kOnce + 1;
  std::vector<StoredClassDef> classes;
  for (int i = 0; i + 1 < kChain; ++i)
    classes.push_back(
        {"Chain" + std::to_string(i),
         {scalar("m_v", 4), embedded("m_e", static_cast<std::uint16_t>(kChain0 + i + 1))}});
  classes.push_back({"Chain" + std::to_string(kChain - 1), {scalar("m_v", 4)}});
  // A weak reference after the chain: its piece then carries the chain's
  // bytes before it, and the depth of what it carries is checked there.
  classes.push_back({"Holder",
                     {scalar("m_n", 4), embedded("m_chain", kChain0),
                      stored("m_ref", type_word(14, 3)), scalar("m_k", 2)}});
  classes.push_back({"Wrapper", {stored("m_holders", type_word(14, 0, 5), 0, {}, kHolder)}});
  classes.push_back(
      {"ChainList",
       {stored("m_chains", type_word(14, 0, 5), 0, {}, kChain0 + 1), scalar("m_k", 1)}});
  classes.push_back({"Once", {embedded("m_list", kChainList)}});
  classes.push_back({"Twice", {embedded("m_once", kOnce)}});
  ASSERT_EQ(classes.size(), std::size_t{kTwice - kChain0 + 1});
  const Tables t = stored_tables(classes);

  const auto chain = [](Bytes& b, int objects) {
    for (int k = 0; k < objects; ++k) put(b, 1000 + k, 4);
  };
  Bytes holder;
  put(holder, 1, 4);
  chain(holder, kChain);
  put(holder, 0, 4);
  put(holder, 2, 2);
  Bytes wrapper;
  put(wrapper, 2, 4);
  for (int k = 0; k < 2; ++k) wrapper.insert(wrapper.end(), holder.begin(), holder.end());
  const auto chain_list = [&](Bytes& b) {
    put(b, 3, 4);
    for (int k = 0; k < 3; ++k) chain(b, kChain - 1);
    put(b, 9, 1);
  };
  Bytes once, twice;
  chain_list(once);
  chain_list(twice);

  const NestingCase cases[] = {
      {"a fixed chain down to the deepest depth read", kHolder, holder, true},
      {"the chain one level deeper, below a list item", kWrapper, wrapper, false},
      {"a list of chains, its last objects at the deepest depth", kOnce, once, true},
      {"the list one level deeper", kTwice, twice, false},
  };
  for (const NestingCase& c : cases) warm_plans(t, c.body, c.root);
  for (const NestingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedRecord want =
        decode_record_layout(*t.by_definitions, c.body, 0, c.root, 2, ObjectValues::None);
    expect_whole_or_too_deep(want, c.read_whole);
    expect_walks_agree(t, c.body, c.root);
    for (std::size_t cut = 0; cut < c.body.size(); ++cut) {
      SCOPED_TRACE(cut);
      expect_walks_agree(
          t, Bytes(c.body.begin(), c.body.begin() + static_cast<std::ptrdiff_t>(cut)), c.root);
    }
  }
}

// An object of fixed bytes whose class the walk has met is passed at once
// where it is stepped over, alone or as the items of a list, as deep as its
// own objects may lie: a chain of objects kept in one field of a record's
// root, then stepped over inside a field the reader leaves, one level deep
// (its last object at the deepest depth read) and two (one level past it,
// refused as the field-by-field read refuses it), whole and cut at every
// byte.
TEST(RecordSkip, AFixedObjectMetAgainDeeperHoldsTheNestingLimit) {
  constexpr int kChain = 24;
  constexpr std::uint16_t kChain0 = 12, kChain1 = kChain0 + 1;
  constexpr std::uint16_t kWrap1 = kChain0 + kChain, kWrap2 = kWrap1 + 1, kOnce = kWrap2 + 1,
                          kTwice = kOnce + 1, kList = kTwice + 1, kListOnce = kList + 1,
                          kListTwice = kListOnce + 1;
  std::vector<StoredClassDef> classes;
  for (int i = 0; i + 1 < kChain; ++i)
    classes.push_back(
        {"Chain" + std::to_string(i),
         {scalar("m_v", 4), embedded("m_e", static_cast<std::uint16_t>(kChain0 + i + 1))}});
  classes.push_back({"Chain" + std::to_string(kChain - 1), {scalar("m_v", 4)}});
  const StoredField wraps = stored("m_items", type_word(14, 0, 5), 0, {}, kWrap1);
  classes.push_back({"Wrap1", {embedded("m_chain", kChain1)}});
  classes.push_back({"Wrap2", {embedded("m_wrap", kWrap1)}});
  classes.push_back({"Once", {embedded("m_first", kChain1), embedded("m_nest", kWrap1)}});
  classes.push_back({"Twice", {embedded("m_first", kChain1), embedded("m_nest", kWrap2)}});
  classes.push_back({"List", {wraps}});
  classes.push_back({"ListOnce", {embedded("m_first", kWrap1), wraps}});
  classes.push_back({"ListTwice", {embedded("m_first", kWrap1), embedded("m_nest", kList)}});
  const Tables t = stored_tables(classes);
  const auto chain = [](Bytes& b, int k0) {
    for (int k = 0; k < kChain - 1; ++k) put(b, k0 + k, 4);
  };
  Bytes two_chains, chain_and_list;
  chain(two_chains, 1000);
  chain(two_chains, 2000);
  chain(chain_and_list, 1000);
  put(chain_and_list, 2, 4);
  chain(chain_and_list, 2000);
  chain(chain_and_list, 3000);

  const std::vector<std::string_view> first{"m_first"};
  const WantedFields planned(t.planned, first), by_definitions(t.by_definitions, first);
  const auto decode = [&](const ClassTable& table, const WantedFields& wanted, std::uint16_t root,
                          const Bytes& part) { return decode_wanted(table, root, part, &wanted); };
  const NestingCase cases[] = {
      {"one level deep: the chain's last object at the deepest depth", kOnce, two_chains, true},
      {"two levels deep: one level past it", kTwice, two_chains, false},
      {"a list of them one level deep", kListOnce, chain_and_list, true},
      {"a list of them two levels deep", kListTwice, chain_and_list, false},
  };
  for (const NestingCase& c : cases)
    for (std::uint32_t i = 0; i < 2 * kObjectsBeforePlan; ++i)
      (void)decode(*t.planned, planned, c.root, c.body);
  for (const NestingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedRecord want = decode(*t.by_definitions, by_definitions, c.root, c.body);
    expect_whole_or_too_deep(want, c.read_whole);
    for (std::size_t cut = 0; cut <= c.body.size(); ++cut) {
      SCOPED_TRACE(cut);
      const Bytes part(c.body.begin(), c.body.begin() + static_cast<std::ptrdiff_t>(cut));
      expect_same_values(decode(*t.planned, planned, c.root, part),
                         decode(*t.by_definitions, by_definitions, c.root, part));
    }
  }
}

// Override bytes follow each object of their class, so a walk given them
// passes objects field by field: a plan the thread holds from a walk
// without them, of the same table, counts a list's items short of their
// override bytes and reads every later field from the wrong place.
TEST(RecordSkip, AWalkWithOverrideBytesPassesNoListByAPlanTheThreadHolds) {
  constexpr std::uint16_t kItem = 12, kHolder = 13;
  const Tables t = stored_tables({
      {"Item", {scalar("m_v", 4), scalar("m_w", 4)}},
      {"Holder",
       {scalar("m_first", 4), stored("m_items", type_word(14, 0, 5), 0, {}, kItem),
        scalar("m_after", 4)}},
  });
  const auto holder = [](std::size_t override_bytes) {
    Bytes record;
    put(record, kHolder, 2);
    put(record, 5, 4);
    put(record, 3, 4);
    for (int k = 0; k < 3; ++k) {
      put(record, 10 + k, 4);
      put(record, 20 + k, 4);
      record.insert(record.end(), override_bytes, 0xAB);
    }
    put(record, 77, 4);
    return record;
  };
  const Bytes with_overrides = holder(2), without = holder(0);
  const std::vector<std::string_view> after{"m_after"};
  const WantedFields wanted(t.planned, after);
  const auto after_value = [&](const Bytes& record, const OverrideLengths& overrides) {
    const RecordSpan span{1, 0, record.size(), 0};
    const ArenaDecodedRecord decoded(*t.planned, overrides, record, span, LongByteLists::Kept,
                                     NumberLists::Items, RecordReach::Whole, &wanted);
    EXPECT_TRUE(decoded.record().complete());
    const ArchiveValue* value = decoded.record().objects.at(0).object.field("m_after");
    return value ? std::optional<ArchiveValue>(*value) : std::nullopt;
  };
  const OverrideLengths overrides{{kItem, 2}};
  EXPECT_EQ(after_value(without, {}), ArchiveValue(av::Int{77}));
  for (std::uint32_t i = 0; i < 2 * kObjectsBeforePlan; ++i) (void)after_value(without, {});
  EXPECT_EQ(after_value(with_overrides, overrides), ArchiveValue(av::Int{77}));
}

// The pieces a class's plan is passed in: fixed bytes (scalars, fixed
// arrays, fixed embedded objects, all merged), references merged, and
// merged with the fixed bytes before and after them, owning pointers
// merged, lists of fixed items sized by one item, pointer lists; steps for
// the rest, and no pieces at all for a class of steps alone.
TEST(RecordSkip, PlansPassFixedFieldsTogetherAndListsByTheirItems) {
  const Tables t = stored_tables(solid_classes());
  // As the objects read before a plan is made read them: a plan sizes only
  // classes whose definitions were read.
  for (std::uint16_t tag = kIdent; tag <= kNote; ++tag)
    ASSERT_NE(t.planned->class_def(tag), nullptr);
  using Kind = SkipPiece::Kind;
  struct Want {
    Kind kind;
    std::uint32_t steps, size;
    std::uint8_t depth;
    std::uint16_t lead = 0, tail = 0;  // fixed bytes around references
  };
  struct Case {
    std::uint16_t tag;
    std::vector<Want> pieces;
  };
  const Case cases[] = {
      {kGInfo, {{Kind::Bytes, 4, 16, 2}}},
      {kEdgePnt, {{Kind::Bytes, 1, 48, 0}}},
      {kEdge,
       {{Kind::WeakRefs, 4, 6, 3, 16, 0},  // the graphics information before them
        {Kind::ItemList, 1, 48, 1},
        {Kind::Bytes, 2, 97, 1}}},
      {kLoop,
       {{Kind::Bytes, 1, 16, 3},
        {Kind::Pointers, 2, 3, 0},        // a lone one beside a fixed pair
        {Kind::WeakRefs, 4, 3, 0, 0, 1},  // lone ones side by side, a lone flag after
        {Kind::ItemList, 1, 0, 1}}},
      {kBody,
       {{Kind::Bytes, 1, 16, 3},
        {Kind::PointerList, 1, 0, 0},
        {Kind::PointerList, 1, 0, 0},
        {Kind::WeakRefList, 1, 0, 0},
        {Kind::Bytes, 1, 4, 0},
        {Kind::Pointers, 1, 1, 0},
        {Kind::Bytes, 2, 40, 0}}},
      {kIdent, {{Kind::Bytes, 1, 4, 0}}},
      {kNote, {}},  // read step by step, as without pieces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(t.planned->class_def(c.tag)->name);
    const ObjectFieldPlan& plan =
        make_object_field_plan(*t.planned, c.tag, *t.planned->class_def(c.tag));
    const std::span<const SkipPiece> pieces = plan.skip_pieces();
    ASSERT_EQ(pieces.size(), c.pieces.size());
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(pieces[i].kind, c.pieces[i].kind);
      EXPECT_EQ(pieces[i].steps, c.pieces[i].steps);
      EXPECT_EQ(pieces[i].size, c.pieces[i].size);
      EXPECT_EQ(pieces[i].depth, c.pieces[i].depth);
      EXPECT_EQ(pieces[i].lead, c.pieces[i].lead);
      EXPECT_EQ(pieces[i].tail, c.pieces[i].tail);
      first += pieces[i].steps;
    }
    if (!pieces.empty()) {
      EXPECT_EQ(first, plan.steps().size());
    }
  }
}

// Classes whose objects hold a field of every kind a plan steps (each plain
// scalar, references and owning pointers alone and in arrays and lists,
// embedded objects of fixed bytes and not, a string, a GUID, a list of
// numbers), owned by a root and embedded in it, with filler classes between
// them so that a class the mixed one embeds takes the walk's slot of it
// while one of its objects is read.
constexpr std::uint16_t kFirstTag = 12, kMixIdent = 12, kMixPair = 13, kMixNamed = 14, kMixed = 15,
                        kMixRoot = 16;
constexpr std::uint16_t kTwin = kMixed + 256;  // the mixed class's slot: one every 256 tags

std::vector<StoredClassDef> mixed_classes() {
  const std::vector<StoredField> mixed = {
      scalar("m_flag", 1),
      scalar("m_i8", 2),
      scalar("m_i16", 3),
      scalar("m_i32", 4),
      scalar("m_u32", 5),
      scalar("m_f32", 6),
      scalar("m_f64", 7),
      scalar("m_u16", 10),
      scalar("m_i64", 11),
      stored("m_ref", type_word(14, 3)),
      stored("m_own", type_word(14, 1)),
      embedded("m_pair", kMixPair),
      embedded("m_named", kMixNamed),
      embedded("m_twin", kTwin),
      scalar("m_text", 8),
      scalar("m_guid", 9),
      stored("m_nums", type_word(4, 0, 5)),
      stored("m_refs", type_word(14, 3, 5)),
      stored("m_owned", type_word(14, 1, 5)),
      stored("m_two", type_word(14, 3, 1), 2),
      scalar("m_tail", 4),
  };
  std::vector<StoredClassDef> classes = {
      {"Ident", {scalar("m_id", 4)}},
      {"Pair", {scalar("m_a", 7), scalar("m_b", 7)}},
      {"Named", {scalar("m_label", 8), scalar("m_v", 4)}},
      {"Mixed", mixed},
      {"Root",
       {stored("m_items", type_word(14, 1, 5)), embedded("m_mixed", kMixed), scalar("m_n", 4)}},
  };
  while (classes.size() < std::size_t{kTwin - kFirstTag})
    classes.push_back({"Filler" + std::to_string(classes.size()), {scalar("m_v", 4)}});
  classes.push_back({"Twin", {scalar("m_label", 8), scalar("m_v", 4)}});
  return classes;
}

// Where the parts of a mixed record lie, for the damaged variants.
struct MixedRecord {
  Bytes body;
  std::size_t last_ref_at = 0;    // the last owned object's weak reference
  std::size_t last_text_at = 0;   // its string's length
  std::size_t last_nums_at = 0;   // its list of numbers' count
  std::size_t last_owned_at = 0;  // its list of owning pointers' count
};

// The root (index 2) owns `kOwned` mixed objects and embeds one; the
// first owned owns an identifier through its pointer, the last one another
// through its list.
MixedRecord mixed_record() {
  constexpr std::uint32_t kOwned = 6, kFirstIdent = 3 + kOwned;
  MixedRecord rec;
  Bytes& b = rec.body;
  const auto mixed = [&](std::uint32_t i, bool last) {
    put(b, i & 1, 1);
    put(b, 0x80 + i, 1);
    put(b, 0x8000 + i, 2);
    put(b, 0x80000000u + i, 4);
    put(b, 0xF0000000u + i, 4);
    put(b, 0x3F800000u + i, 4);
    put(b, 0x4000000000000000ull + i, 8);
    put(b, 0xFFF0 + i, 2);
    put(b, 0x8000000000000000ull + i, 8);
    if (last) rec.last_ref_at = b.size();
    put(b, 2, 4);
    if (i == 0) {
      put(b, kFirstIdent, 4);
      put(b, kMixIdent, 2);
    } else {
      put(b, 0, 4);
    }
    put(b, 0x3FF0000000000000ull + i, 8);
    put(b, 0x4008000000000000ull + i, 8);
    put(b, 2, 4);  // the named object's label, two units
    put(b, 'a' + i % 26, 2);
    put(b, 'z', 2);
    put(b, 100 + i, 4);
    put(b, 1, 4);  // the twin's label, one unit
    put(b, 'T', 2);
    put(b, 200 + i, 4);
    if (last) rec.last_text_at = b.size();
    put(b, 1, 4);
    put(b, '0' + i % 10, 2);
    for (int k = 0; k < 16; ++k) put(b, 0x10 * i + k, 1);
    if (last) rec.last_nums_at = b.size();
    put(b, i % 3, 4);
    for (std::uint32_t k = 0; k < i % 3; ++k) put(b, 7 * i + k, 4);
    put(b, 2, 4);
    put(b, 2, 4);
    put(b, 0xFFFFFFFFu, 4);
    if (last) rec.last_owned_at = b.size();
    if (last) {
      put(b, 2, 4);
      put(b, 0, 4);
      put(b, kFirstIdent + 1, 4);
      put(b, kMixIdent, 2);
    } else {
      put(b, 0, 4);
    }
    put(b, 0xFFFFFFFFu, 4);
    put(b, 2, 4);
    put(b, 1000 + i, 4);
  };
  put(b, kOwned, 4);
  for (std::uint32_t i = 0; i < kOwned; ++i) {
    put(b, 3 + i, 4);
    put(b, kMixed, 2);
  }
  mixed(99, false);  // the root's embedded one, owning nothing
  put(b, 5, 4);
  for (std::uint32_t i = 0; i < kOwned; ++i) mixed(i, i + 1 == kOwned);
  put(b, 41, 4);  // the identifiers
  put(b, 42, 4);
  return rec;
}

// A reader that keeps some fields of objects whose classes hold every kind
// of field reads each through runs of its mask made once per class: kept
// steps side by side, left ones passed as the pieces they make together.
// They read as the field-by-field read through the table's definitions
// (the same values, ends, spans, ownership and refusals) for every mix of
// kept and left fields: ones kept between left ones of each kind, a class's
// objects kept one way in a record's own objects and another where embedded
// in a kept field (`left_out_below`), a field left out of the class alone
// (`left_out_of`), and a class embedded in it whose objects take the walk's
// slot of it (tags 256 apart) while its runs are read.
TEST(RecordSkip, MaskedObjectsOfEveryFieldKindReadAsFieldByField) {
  const Tables t = stored_tables(mixed_classes());
  ASSERT_EQ(t.planned->class_def(kTwin)->name, "Twin");
  const MixedRecord mixed = mixed_record();
  {
    const DecodedRecord whole =
        decode_record_layout(*t.by_definitions, mixed.body, 0, kMixRoot, 2, ObjectValues::All);
    ASSERT_TRUE(whole.complete()) << whole.error->msg;
    EXPECT_EQ(whole.end, mixed.body.size());
    ASSERT_EQ(whole.objects.size(), 1u + 6 + 2);
  }
  struct Reader {
    const char* what;
    std::vector<std::string_view> names;
    std::vector<std::string_view> left_out_below;
    std::vector<ClassField> left_out_of;
  };
  const Reader readers[] = {
      {"every other field",
       {"m_items", "m_mixed", "m_i8", "m_u32", "m_f64", "m_i64", "m_pair", "m_text", "m_nums",
        "m_two"},
       {},
       {}},
      {"the others",
       {"m_flag", "m_i16", "m_i32", "m_f32", "m_u16", "m_ref", "m_named", "m_guid", "m_refs",
        "m_tail"},
       {},
       {}},
      {"the last field alone", {"m_tail"}, {}, {}},
      {"one scalar of the owned, all but it and the string where embedded",
       {"m_items", "m_mixed", "m_i16"},
       {"m_i16", "m_text"},
       {}},
      {"the embedded twin, the mixed without its lists",
       {"m_items", "m_twin", "m_nums", "m_refs", "m_f32"},
       {},
       {{"Mixed", "m_nums"}, {"Mixed", "m_refs"}}},
      {"every field", {}, {}, {}},
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"whole", [](Bytes&) {}},
      {"a weak reference beyond the next index",
       [&](Bytes& b) { set_u32(b, mixed.last_ref_at, 40); }},
      {"a string longer than the data", [&](Bytes& b) { set_u32(b, mixed.last_text_at, 400); }},
      {"a list of numbers counts past the data",
       [&](Bytes& b) { set_u32(b, mixed.last_nums_at, 0x7FFFFFFF); }},
      {"a list of owning pointers holds more than the data",
       [&](Bytes& b) { set_u32(b, mixed.last_owned_at, 9); }},
  };
  const auto decode = [](const ClassTable& table, const Bytes& body, const WantedFields* wanted) {
    return decode_wanted(table, kMixRoot, body, wanted);
  };
  const auto make = [](std::shared_ptr<const ClassTable> table, const Reader& reader) {
    return reader.names.empty()
               ? nullptr
               : std::make_unique<const WantedFields>(std::move(table), reader.names,
                                                      reader.left_out_below, reader.left_out_of);
  };
  std::vector<std::unique_ptr<const WantedFields>> planned, by_definitions;
  for (const Reader& reader : readers) {
    planned.push_back(make(t.planned, reader));
    by_definitions.push_back(make(t.by_definitions, reader));
  }
  for (std::uint32_t i = 0; i < 2 * kObjectsBeforePlan; ++i)
    for (const auto& wanted : planned) (void)decode(*t.planned, mixed.body, wanted.get());
  for (const std::uint16_t tag : {kMixed, kTwin, kMixRoot})
    ASSERT_NE(t.planned->class_def(tag)->decode_plan.get(), nullptr) << tag;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes body = mixed.body;
    c.damage(body);
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
      SCOPED_TRACE(cut);
      const Bytes part(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
      for (std::size_t i = 0; i < std::size(readers); ++i) {
        SCOPED_TRACE(readers[i].what);
        const DecodedRecord want = decode(*t.by_definitions, part, by_definitions[i].get());
        expect_same_values(decode(*t.planned, part, planned[i].get()), want);
        // Again by the same reader, a whole decode between: the runs its
        // masks read by are kept from one record to the next.
        (void)decode(*t.planned, mixed.body, planned[i].get());
        expect_same_values(decode(*t.planned, part, planned[i].get()), want);
      }
      // Stepped over, its fixed bytes and references pass together.
      expect_walks_agree(t, part, kMixRoot);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A list of embedded objects that are not fixed in size (a weak reference,
// an owning pointer and a name each) is stepped over item by item through
// their class's plan: as the field-by-field read, whole, damaged and cut at
// every byte, in a graphics walk and in a reader's mask that leaves the
// list, and with what they embed down to the deepest depth read, one level
// past which they are refused. One part amid a list holds an object of a
// class that takes the walk's slot of the parts' class (tags 256 apart)
// once read: the parts after it are still passed as parts.
TEST(RecordSkip, ListsOfEmbeddedObjectsOfManyFormsPassAsFieldByField) {
  constexpr int kWrappers = 24;
  constexpr std::uint16_t kLeaf = 12, kPart = 13, kHolder = 14, kWrap0 = 15,
                          kMark = kWrap0 + kWrappers;
  constexpr std::uint16_t kPartTwin = kPart + 256;  // the part's slot: one every 256 tags
  const StoredField parts = stored("m_parts", type_word(14, 0, 5), 0, {}, kPart);
  std::vector<StoredClassDef> classes{
      {"Leaf", {}},
      {"Part",
       {scalar("m_v", 4), embedded("m_mark", kMark), stored("m_ref", type_word(14, 3)),
        stored("m_owned", type_word(14, 1)), scalar("m_name", 8),
        stored("m_twins", type_word(14, 0, 5), 0, {}, kPartTwin)}},
      {"Holder",
       {scalar("m_k", 3), parts, stored("m_pair", type_word(14, 0, 1), 2, {}, kPart),
        scalar("m_after", 4)}},
  };
  // Wrap0 embeds Wrap1 ... embeds Wrap23, which embeds a holder: read from
  // Wrap<i>, the holder's parts lie at depth 25 - i, and the mark each part
  // embeds one level below them. The parts Wrap23 holds lie a level above
  // the holder's: read first, through the field's definition, they leave
  // the class's plan with the walk, which the holder's lists then read
  // their items by.
  for (int i = 0; i < kWrappers; ++i) {
    const auto next = static_cast<std::uint16_t>(i + 1 < kWrappers ? kWrap0 + i + 1 : kHolder);
    std::vector<StoredField> fields{scalar("m_w", 1), embedded("m_in", next)};
    if (i + 1 == kWrappers) fields.insert(fields.begin() + 1, parts);
    classes.push_back({"Wrap" + std::to_string(i), std::move(fields)});
  }
  classes.push_back({"Mark", {scalar("m_id", 4)}});
  while (classes.size() < std::size_t{kPartTwin - kFirstTag})
    classes.push_back({"Filler" + std::to_string(classes.size()), {scalar("m_v", 4)}});
  // A string: read step by step, through the field's definition, it takes
  // the walk's slot as it looks its class up.
  classes.push_back({"Twin", {scalar("m_label", 8), scalar("m_v", 4)}});
  const Tables t = stored_tables(classes);
  ASSERT_EQ(t.planned->class_def(kPartTwin)->name, "Twin");

  // A part that owns the next index (0: none), refers to `ref` and holds
  // `twins` twins.
  std::uint32_t next_index = 3;
  const auto part = [&](Bytes& b, bool owns, std::uint32_t ref, const std::string& name,
                        std::uint32_t twins = 0) {
    put(b, 7, 4);
    put(b, 70, 4);
    put(b, ref, 4);
    if (owns) {
      put(b, next_index++, 4);
      put(b, kLeaf, 2);
    } else {
      put(b, 0, 4);
    }
    put(b, name.size(), 4);
    for (const char c : name) put(b, static_cast<unsigned char>(c), 2);
    put(b, twins, 4);
    for (std::uint32_t i = 0; i < twins; ++i) {
      put(b, 1, 4);
      put(b, 'T', 2);
      put(b, 80 + i, 4);
    }
  };
  const auto holder = [&](Bytes& b) {
    next_index = 3;
    put(b, 5, 2);
    put(b, 3, 4);
    part(b, true, 2, "door");
    part(b, false, 0, "", 1);
    part(b, true, 3, "wall");
    part(b, false, 2, "a");
    part(b, true, 0, "bc");
    put(b, 9, 4);
  };
  Bytes whole;
  holder(whole);
  const auto wrapped = [&](int from) {
    Bytes b;
    for (int i = from; i < kWrappers; ++i) put(b, i, 1);
    put(b, 1, 4);
    part(b, false, 0, "x");
    holder(b);
    return b;
  };
  const Bytes below_parts = wrapped(kWrappers - 1), at_deepest = wrapped(2), too_deep = wrapped(1);
  const auto wrap = [](int i) { return static_cast<std::uint16_t>(kWrap0 + i); };

  struct Case {
    const char* what;
    std::uint16_t root;
    Bytes body;
    const char* refusal;  // "" where it is read whole
  };
  const auto damaged = [&](std::size_t at, std::uint32_t value, unsigned bytes) {
    Bytes b = whole;
    for (unsigned k = 0; k < bytes; ++k) b[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
    return b;
  };
  // The list's count lies at 2, its first part's reference at 14, its second
  // part's name's length at 56.
  const Case cases[] = {
      {"whole", kHolder, whole, ""},
      {"a count past the bytes left", kHolder, damaged(2, 1000, 4), "implausible count"},
      {"a reference ahead of the next index", kHolder, damaged(14, 40, 4), "beyond next index"},
      {"a name's length past the bytes left", kHolder, damaged(56, 500, 4),
       "eof reading 1000 bytes"},
      {"the parts a level below a list of parts", wrap(kWrappers - 1), below_parts, ""},
      {"the parts at the deepest depth read", wrap(2), at_deepest, ""},
      {"the parts one level past it", wrap(1), too_deep, "nested too deep"},
  };
  for (const Case& c : cases) warm_plans(t, c.body, c.root);
  // Else the walk through plans would be the read through definitions again,
  // and no twin would take the parts' slot.
  for (const std::uint16_t tag : {kPart, kHolder, kPartTwin})
    ASSERT_NE(t.planned->class_def(tag)->decode_plan.get(), nullptr) << tag;
  // The holder's list of parts and each wrapper's next one are passed by
  // their classes' own pieces; the fixed pair of parts is read step by step.
  {
    using Kind = SkipPiece::Kind;
    using Pieces = std::vector<std::pair<Kind, std::uint32_t>>;
    const auto pieces_of = [&](std::uint16_t tag) {
      Pieces out;
      const ClassDef& cd = *t.planned->class_def(tag);
      for (const SkipPiece& piece : make_object_field_plan(*t.planned, tag, cd).skip_pieces())
        out.emplace_back(piece.kind, piece.size);
      return out;
    };
    EXPECT_EQ(
        pieces_of(kHolder),
        (Pieces{{Kind::Bytes, 2}, {Kind::ObjectList, kPart}, {Kind::Steps, 0}, {Kind::Bytes, 4}}));
    EXPECT_EQ(pieces_of(wrap(3)), (Pieces{{Kind::Bytes, 1}, {Kind::Object, wrap(4)}}));
    EXPECT_EQ(pieces_of(wrap(kWrappers - 1)),
              (Pieces{{Kind::Bytes, 1}, {Kind::ObjectList, kPart}, {Kind::Object, kHolder}}));
  }
  const std::vector<std::string_view> kept{"m_k", "m_after"};
  const WantedFields planned(t.planned, kept), by_definitions(t.by_definitions, kept);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_read_or_refused(t, c.body, c.root, c.refusal);
    for (std::size_t cut = 0; cut <= c.body.size(); ++cut) {
      SCOPED_TRACE(cut);
      const Bytes part_of(c.body.begin(), c.body.begin() + static_cast<std::ptrdiff_t>(cut));
      expect_walks_agree(t, part_of, c.root);
      expect_same_values(decode_wanted(*t.planned, c.root, part_of, &planned),
                         decode_wanted(*t.by_definitions, c.root, part_of, &by_definitions));
    }
  }
  const DecodedRecord read =
      decode_record_layout(*t.planned, whole, 0, kHolder, 2, ObjectValues::None);
  ASSERT_TRUE(read.complete()) << read.error->msg;
  EXPECT_EQ(read.end, whole.size());
  EXPECT_EQ(read.objects.size(), 4u) << "the holder and the three leaves its parts own";
}

// A table whose classes each embed the next, far deeper than any walk
// reads, is sized no further than a walk would read: a plan of its first
// class is made (its chain not fixed, its link passed by the next class's
// own plan) without taking the stack down.
TEST(RecordSkip, AChainOfClassesPastTheDepthReadIsSizedNoFurther) {
  constexpr int kClasses = 30000;
  constexpr std::uint16_t kFirst = 12;
  std::vector<StoredClassDef> classes;
  for (int i = 0; i + 1 < kClasses; ++i)
    classes.push_back({"Link" + std::to_string(i),
                       {embedded("m_next", static_cast<std::uint16_t>(kFirst + i + 1))}});
  classes.push_back({"Link" + std::to_string(kClasses - 1), {scalar("m_v", 4)}});
  const Tables t = stored_tables(classes);
  for (int i = 0; i < kClasses; ++i)
    ASSERT_NE(t.planned->class_def(static_cast<std::uint16_t>(kFirst + i)), nullptr);
  const ObjectFieldPlan& plan =
      make_object_field_plan(*t.planned, kFirst, *t.planned->class_def(kFirst));
  ASSERT_EQ(plan.skip_pieces().size(), 1u);
  EXPECT_EQ(plan.skip_pieces()[0].kind, SkipPiece::Kind::Object);
  EXPECT_EQ(plan.skip_pieces()[0].size, kFirst + 1u);
  // The last 25 links are as deep as a walk reads: their first is fixed.
  const auto last = static_cast<std::uint16_t>(kFirst + kClasses - 25);
  const ObjectFieldPlan& fixed =
      make_object_field_plan(*t.planned, last, *t.planned->class_def(last));
  ASSERT_EQ(fixed.skip_pieces().size(), 1u);
  EXPECT_EQ(fixed.skip_pieces()[0].kind, SkipPiece::Kind::Bytes);
  EXPECT_EQ(fixed.skip_pieces()[0].depth, 24);
}

}  // namespace
}  // namespace quelmar
