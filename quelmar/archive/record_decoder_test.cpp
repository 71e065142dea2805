#include "quelmar/archive/record_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/archive/wanted_fields.hpp"
#include "quelmar/base/check.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

struct Schema {
  ClassTable table;
  std::uint16_t node = 0;  // m_a, m_b, m_c: owning pointers; m_r: weak reference
  std::uint16_t leaf = 0;  // m_v: i32
  std::uint16_t holder = 0;
  std::uint16_t nest = 0;  // embeds itself
};

Schema schema() {
  TableBuilder b;
  Schema s;
  s.node = b.add("Node", {field("m_a", type_word(0, 1)), field("m_b", type_word(0, 2)),
                          field("m_c", type_word(0, 4)), field("m_r", type_word(0, 3))});
  s.leaf = b.add("Leaf", {field("m_v", type_word(4))});
  s.holder = b.add("Holder", {field("m_blob", type_word(0, 1)), field("m_c", type_word(0, 1))});
  s.nest = b.next_tag();
  b.add("Nest", {field("m_inner", type_word(14), {}, s.nest)});
  s.table = b.build();
  return s;
}

void ptr(Bytes& b, std::uint32_t index, std::uint16_t tag) {
  put(b, index, 4);
  if (index != 0) put(b, tag, 2);
}

// A Node: three owning pointers and a weak reference.
Bytes node(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t r, std::uint16_t tag) {
  Bytes out;
  ptr(out, a, tag);
  ptr(out, b, tag);
  ptr(out, c, tag);
  put(out, r, 4);
  return out;
}

Bytes leaf(std::int32_t v) {
  Bytes out;
  put(out, static_cast<std::uint32_t>(v), 4);
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

DecodedRecord decode(const Schema& s, const Bytes& archive, std::uint16_t root) {
  return decode_record(s.table, {}, archive, 0, root, 2);
}

// An element record's body: the root's class tag, then the archive.
Bytes element_payload(std::uint16_t root, const Bytes& archive) {
  Bytes payload;
  put(payload, root, 2);
  payload.insert(payload.end(), archive.begin(), archive.end());
  return payload;
}

TEST(RecordDecoder, ScalarCodesReadTheirStoredWidths) {
  TableBuilder b;
  const std::uint16_t tag =
      b.add("Scalars",
            {field("b", type_word(1)), field("i8", type_word(2)), field("i16", type_word(3)),
             field("i32", type_word(4)), field("u32", type_word(5)), field("u16", type_word(10)),
             field("i64", type_word(11)), field("g", type_word(9)), field("s", type_word(8)),
             field("t", type_word(8, 0, 6))});
  const ClassTable t = b.build();
  Bytes d = {2, 0xFF, 0x00, 0x80};
  put(d, 0xFFFFFFFF, 4);
  put(d, 0xFFFFFFFF, 4);
  put(d, 0xFFFF, 2);
  put(d, 0x8000000000000000ull, 8);
  for (int i = 0; i < 16; ++i) d.push_back(static_cast<std::uint8_t>(i * 17));
  // "aé😀" then an unpaired high surrogate before "b".
  put(d, 6, 4);
  for (std::uint16_t u : {0x61, 0xE9, 0xD83D, 0xDE00, 0xD800, 0x62}) put(d, u, 2);
  put(d, 2, 4);
  put(d, 'o', 2);
  put(d, 'k', 2);
  const auto rec = decode_record(t, {}, d, 0, tag, 2);
  ASSERT_TRUE(rec.complete()) << rec.error->msg;
  const Object& o = *rec.root();
  EXPECT_EQ(*o.field("b"), ArchiveValue(av::Bool{true}));
  EXPECT_EQ(*o.field("i8"), ArchiveValue(av::Int{-1}));
  EXPECT_EQ(*o.field("i16"), ArchiveValue(av::Int{-32768}));
  EXPECT_EQ(*o.field("i32"), ArchiveValue(av::Int{-1}));
  EXPECT_EQ(*o.field("u32"), ArchiveValue(av::Int{4294967295}));
  EXPECT_EQ(*o.field("u16"), ArchiveValue(av::Int{65535}));
  EXPECT_EQ(*o.field("i64"), ArchiveValue(av::Int{INT64_MIN}));
  EXPECT_EQ(*o.field("g"), ArchiveValue(av::Str{"00112233445566778899aabbccddeeff"}));
  EXPECT_EQ(*o.field("s"), ArchiveValue(av::Str{"a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD"
                                                "b"}));
  EXPECT_EQ(*o.field("t"), ArchiveValue(av::Str{"ok"}));
  EXPECT_EQ(rec.end, d.size());
  EXPECT_EQ(rec.spans[0], (ByteRange{0, d.size()}));
}

// The layout two decodes of one record must share: where it stopped and
// why, its objects' places, their children, pointer targets and slots.
void expect_same_layout(const DecodedRecord& got, const DecodedRecord& want) {
  EXPECT_EQ(got.error, want.error);
  EXPECT_EQ(got.end, want.end);
  EXPECT_EQ(got.spans, want.spans);
  EXPECT_EQ(got.children, want.children);
  EXPECT_EQ(got.pointer_targets, want.pointer_targets);
  EXPECT_EQ(got.slots, want.slots);
  EXPECT_EQ(got.raw_tail, want.raw_tail);
}

TEST(RecordDecoder, NumberingRules) {
  const Schema s = schema();
  const std::uint16_t L = s.leaf;
  struct Case {
    const char* what;
    Bytes archive;
    std::size_t objects;
    const char* error;  // nullptr: decodes fully
    // Per object: its pointers' targets. One the walk queued but never read
    // (it stopped first) is no position: readers index the objects by it.
    std::vector<PositionList> targets;
    // Per object: the objects it owns, each once; none the walk never read.
    std::vector<PositionList> children;
  };
  const Case cases[] = {
      {"owning pointers in sequence",
       cat({node(3, 4, 0, 0, L), leaf(1), leaf(2)}),
       3,
       nullptr,
       {{1, 2}, {}, {}},
       {{1, 2}, {}, {}}},
      {"an index skipped",
       cat({node(3, 5, 0, 0, L), leaf(1)}),
       1,
       "owned index 5 out of sequence (expected 4)",
       {{kNoPosition}},
       {{}}},
      {"weak reference to the next index, owned later",
       cat({node(0, 0, 0, 3, L), leaf(1)}) /* no owner */,
       1,
       "referenced but never written: {3}",
       {{}},
       {{}}},
      {"weak reference beyond the next index",
       cat({node(0, 0, 0, 7, L)}),
       1,
       "weak ref 7 beyond next index 3",
       {{}},
       {{}}},
      {"weak reference to 0 and to an owned index",
       cat({node(3, 0, 0, 3, L), leaf(1)}),
       2,
       nullptr,
       {{1}, {}},
       {{1}, {}}},
      {"no-index object",
       cat({node(0xFFFFFFFF, 0, 0, 0, L), leaf(1)}),
       2,
       nullptr,
       {{1}, {}},
       {{1}, {}}},
      {"an object pointed at twice",
       cat({node(3, 4, 3, 0, L), leaf(1), leaf(2)}),
       3,
       nullptr,
       {{1, 2, 1}, {}, {}},
       {{1, 2}, {}, {}}},
      {"the second of two children cut short",
       cat({node(3, 4, 0, 0, L), leaf(1), Bytes{1, 2}}),
       2,
       "eof reading 4 bytes",
       {{1, kNoPosition}, {}},
       {{1}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rec = decode(s, c.archive, s.node);
    EXPECT_EQ(rec.objects.size(), c.objects);
    EXPECT_EQ(rec.pointer_targets, c.targets);
    EXPECT_EQ(rec.children, c.children);
    const auto walk = decode_record_layout(s.table, c.archive, 0, s.node, 2, ObjectValues::Root);
    EXPECT_EQ(walk.spans, rec.spans);
    EXPECT_EQ(walk.pointer_targets, rec.pointer_targets);
    EXPECT_EQ(walk.children, rec.children);
    EXPECT_EQ(walk.error, rec.error);
    if (!rec.objects.empty()) {
      EXPECT_EQ(walk.objects[0].object.fields.size(), 4u);
    }
    for (std::size_t i = 1; i < walk.objects.size(); ++i)
      EXPECT_TRUE(walk.objects[i].object.fields.empty());
    if (c.error) {
      ASSERT_TRUE(rec.error);
      EXPECT_EQ(rec.error->msg, c.error);
    } else {
      EXPECT_FALSE(rec.error) << rec.error->msg;
    }
    // As an element record, decoded in an arena, which holds the record's
    // own lists too: the same objects, numbering and refusal as the heap's.
    const Bytes payload = element_payload(s.node, c.archive);
    const RecordSpan span{1, 0, payload.size(), 0};
    const DecodedRecord heap = decode_element_record(s.table, {}, payload, span);
    const ArenaDecodedRecord held(s.table, {}, payload, span);
    const DecodedRecord& in_arena = held.record();
    EXPECT_TRUE(in_arena.objects.in_arena());
    EXPECT_FALSE(heap.objects.in_arena());
    EXPECT_EQ(in_arena.objects.size(), c.objects);
    EXPECT_EQ(in_arena.pointer_targets, c.targets);
    expect_same_layout(in_arena, heap);
    if (c.error) {
      ASSERT_TRUE(in_arena.error);
      EXPECT_EQ(in_arena.error->msg, c.error);
    }
  }
}

// A root's list of owning pointers, after a list of weak references to
// the first of the indexes it owns, of every length about the room the walk
// first has for an object's pointers, its queue and its known indexes (64,
// 256): each pointer finds its object, and a second pointer to one owns
// nothing new, whether the lists stay in their first room or outgrow it.
// A stored count other than the pointers stored is refused, never read past
// the lists' room, alike on the heap and in an arena.
TEST(RecordDecoder, PointerListsOfEveryLengthAboutTheWalksFirstRoom) {
  TableBuilder b;
  const std::uint16_t leaf = b.add("Leaf", {field("m_v", type_word(4))});
  const std::uint16_t mix =
      b.add("Mix", {field("m_weak", type_word(0, 3, 2)), field("m_items", type_word(0, 2, 2))});
  const ClassTable table = b.build();
  // The stored count less the pointers stored: one short, one over (which
  // reads on into the leaves' bytes), far over the bytes left.
  const std::int64_t count_offs[] = {0, -1, 1, 0x7FFFFFF0};
  for (const std::uint32_t n : {0, 1, 2, 63, 64, 65, 127, 128, 255, 256, 257, 300, 600})
    for (const bool twice : {false, true})
      for (const std::uint32_t weak_ahead : {0u, n / 2, n})
        for (const std::int64_t off : count_offs) {
          if (off < 0 && n == 0) continue;
          SCOPED_TRACE(::testing::Message()
                       << n << " objects owned" << (twice ? " twice" : "") << ", " << weak_ahead
                       << " referenced ahead, count off by " << off);
          // Indexes 3 .. 3 + n - 1, each owned once or twice in turn.
          std::vector<std::uint32_t> owned;
          for (std::uint32_t i = 0; i < n; ++i) {
            owned.push_back(3 + i);
            if (twice) owned.push_back(3 + i);
          }
          Bytes archive;
          put(archive, weak_ahead, 4);
          for (std::uint32_t i = 0; i < weak_ahead; ++i) put(archive, 3 + i, 4);
          put(archive, static_cast<std::uint32_t>(static_cast<std::int64_t>(owned.size()) + off),
              4);
          for (const std::uint32_t index : owned) ptr(archive, index, leaf);
          for (std::uint32_t i = 0; i < n; ++i) put(archive, 0x7FFF0000u + i, 4);
          const DecodedRecord rec = decode_record(table, {}, archive, 0, mix, 2);
          const Bytes payload = element_payload(mix, archive);
          const RecordSpan span{1, 0, payload.size(), 0};
          const ArenaDecodedRecord held(table, {}, payload, span);
          ASSERT_EQ(held.record().objects.size(), rec.objects.size());
          EXPECT_EQ(held.record().error.has_value(), rec.error.has_value());
          EXPECT_EQ(held.record().children, rec.children);
          EXPECT_EQ(held.record().pointer_targets, rec.pointer_targets);
          EXPECT_EQ(held.record().slots, rec.slots);
          // One short leaves the last pointer's bytes to the leaves: the
          // record ends before its bytes do, or is refused.
          if (off != 0) {
            EXPECT_TRUE(rec.error || rec.end != archive.size());
            continue;
          }
          ASSERT_FALSE(rec.error) << rec.error->msg;
          ASSERT_EQ(rec.objects.size(), n + 1);
          PositionList targets, children;
          for (const std::uint32_t index : owned) targets.push_back(index - 2);
          for (std::uint64_t i = 1; i <= n; ++i) children.push_back(i);
          EXPECT_EQ(rec.pointer_targets[0], targets);
          EXPECT_EQ(rec.children[0], children);
          std::vector<std::uint64_t> slots{kNoPosition, kNoPosition, 0};
          for (std::uint64_t i = 1; i <= n; ++i) slots.push_back(i);
          EXPECT_EQ(rec.slots, slots);
          for (std::uint64_t i = 1; i <= n; ++i) {
            ASSERT_EQ(rec.objects[i].index, 2 + i);
            EXPECT_EQ(*rec.objects[i].object.field("m_v"),
                      ArchiveValue(av::Int{0x7FFF0000 + static_cast<std::int64_t>(i) - 1}));
          }
          EXPECT_EQ(rec.end, archive.size());
        }
}

// A kept list of pointers reads as the same pointers stored as fields one
// by one, its count where a leading integer field is: the same values in
// order, the same objects owned and pointed at, and where the bytes run out
// or a blob's GUID follows, the same refusal at the same byte.
TEST(RecordDecoder, AKeptListOfPointersReadsAsThosePointersFieldByField) {
  struct Pointer {
    std::uint32_t index;
    std::uint16_t tag;  // of an owning pointer that is not null
  };
  struct Case {
    const char* what;
    unsigned kind;  // of pointer
    const char* name;
    std::vector<Pointer> pointers;
    std::size_t cut = 0;  // bytes taken off the end
  };
  constexpr std::uint16_t kLeafTag = 12;
  const Case cases[] = {
      {"owning, a null among them", 2, "m_items", {{3, kLeafTag}, {0, 0}, {4, kLeafTag}}},
      {"owning, kind 1", 1, "m_items", {{3, kLeafTag}, {4, kLeafTag}}},
      {"owning, kind 4", 4, "m_items", {{0, 0}, {3, kLeafTag}}},
      {"weak, back at the root and one ahead never written",
       3,
       "m_items",
       {{2, 0}, {3, 0}, {2, 0}}},
      {"cut in the second's tag",
       2,
       "m_items",
       {{3, kLeafTag}, {4, kLeafTag}, {5, kLeafTag}},
       4 + 4 + 1},
      {"cut in the third's index",
       2,
       "m_items",
       {{3, kLeafTag}, {4, kLeafTag}, {5, kLeafTag}},
       4 + 4 + 4},
      {"a blob's GUID after its index", 1, "m_blob", {{3, 0}}},
      // The data's end where each pointer of the list could take six bytes
      // (one that is not null) or fewer are left: read alike either way.
      {"owning, six bytes left for each at the data's end",
       2,
       "m_items",
       {{3, kLeafTag}, {0, 0}, {0, 0}}},
      {"owning, nulls alone ending the data", 2, "m_items", {{0, 0}, {0, 0}}},
      {"owning, cut in a null after one", 2, "m_items", {{3, kLeafTag}, {0, 0}}, 4 + 1},
      {"weak, cut in the last", 3, "m_items", {{2, 0}, {2, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableBuilder b;
    ASSERT_EQ(b.add("Leaf", {field("m_v", type_word(4))}), kLeafTag);
    const std::uint16_t list = b.add("List", {field(c.name, type_word(0, c.kind, 2))});
    std::vector<FieldDef> fields{field("m_n", type_word(4))};
    for (std::size_t i = 0; i < c.pointers.size(); ++i)
      fields.push_back(field(c.name, type_word(0, c.kind)));
    const std::uint16_t singles = b.add("Singles", std::move(fields));
    const ClassTable table = b.build();
    Bytes archive;
    put(archive, c.pointers.size(), 4);
    std::size_t owned = 0;
    for (const Pointer& p : c.pointers) {
      put(archive, p.index, 4);
      if (c.kind == 3 || p.index == 0) continue;
      if (std::string_view(c.name) == "m_blob") {
        for (int k = 0; k < 16; ++k) archive.push_back(static_cast<std::uint8_t>(0xC0 + k));
      } else {
        put(archive, p.tag, 2);
        ++owned;
      }
    }
    for (std::size_t i = 0; i < owned; ++i) put(archive, 100 + i, 4);
    archive.resize(archive.size() - std::min(c.cut, archive.size()));
    const DecodedRecord as_list = decode_record(table, {}, archive, 0, list, 2);
    const DecodedRecord as_fields = decode_record(table, {}, archive, 0, singles, 2);
    expect_same_layout(as_list, as_fields);
    EXPECT_EQ(as_list.stopped_at_blob, as_fields.stopped_at_blob);
    ASSERT_EQ(as_list.objects.size(), as_fields.objects.size());
    if (as_list.objects.empty()) {
      EXPECT_TRUE(as_list.error);
      continue;
    }
    const FieldList& got = as_list.objects[0].object.fields;
    const FieldList& want = as_fields.objects[0].object.fields;
    ASSERT_EQ(got.size(), 1u);
    const auto* items = got[0].value.get_if<av::List>();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->items.size() + 1, want.size());
    for (std::size_t i = 0; i < items->items.size(); ++i)
      EXPECT_EQ(items->items[i], want[i + 1].value) << i;
    for (std::size_t i = 1; i < as_list.objects.size(); ++i)
      EXPECT_TRUE(object_fields_equal(as_list.objects[i].object.fields,
                                      as_fields.objects[i].object.fields,
                                      as_fields.objects[i].object.fields.size()))
          << i;
  }
}

TEST(RecordDecoder, WeakReferenceThenOwnerAndNoIndexObjects) {
  const Schema s = schema();
  // Root: weak ref to 3; its child (index 4... no: the first owner) owns 3.
  Bytes root;
  ptr(root, 0xFFFFFFFF, s.node);  // m_a: a Node without index
  ptr(root, 0, 0);
  ptr(root, 0, 0);
  put(root, 3, 4);                           // m_r reserves 3
  const Bytes a = node(3, 0, 0, 0, s.leaf);  // owns the reserved index
  const auto rec = decode(s, cat({root, a, leaf(5)}), s.node);
  ASSERT_TRUE(rec.complete()) << rec.error->msg;
  ASSERT_EQ(rec.objects.size(), 3u);
  EXPECT_EQ(rec.objects[1].index, std::nullopt);
  EXPECT_EQ(rec.objects[2].index, 3u);
  EXPECT_EQ(rec.slots, (std::vector<std::uint64_t>{kNoPosition, kNoPosition, 0, 2}));
  EXPECT_EQ(rec.children, (std::vector<PositionList>{{1}, {2}, {}}));
  EXPECT_EQ(rec.object_at(3), &rec.objects[2].object);
  EXPECT_EQ(rec.object_at(0), nullptr);
  EXPECT_EQ(rec.object_at(1), nullptr);
  EXPECT_EQ(rec.object_at(99), nullptr);
}

// What the walk queues for each owning pointer comes back out whole: the
// index (a root's of any size, which sizes what is known of the indexes
// below it, past the walk's first room for them), the class tag in all its
// bits beside whether the object has an index, and no index for an object
// written without one. A tag that lost or gained a bit would read the
// object as another class or refuse it as one of another number; a kind
// read from the wrong bit would give an indexed object no slot or an
// unindexed one a slot, or stop at a blob that is none.
TEST(RecordDecoder, TheWalksQueueKeepsEachPointersIndexTagAndKind) {
  const Schema s = schema();
  struct Case {
    const char* what;
    std::uint32_t root_index;
    std::uint16_t owned_tag;  // of both objects the root owns
    const char* error;        // nullptr: the root and both leaves read
  };
  const Case cases[] = {
      {"a root numbered as element records number theirs", 2, s.leaf, nullptr},
      {"a root numbered past the first room of known indexes", 300, s.leaf, nullptr},
      {"a root numbered far past it", 70'000, s.leaf, nullptr},
      {"the largest root index taken", kMaxRootIndex, s.leaf, nullptr},
      {"a tag of the top bit only", 2, 0x8000, "unknown class tag 0x8000"},
      {"a tag of every bit but the blob's last", 2, 0xFFFE, "unknown class tag 0xfffe"},
      {"a tag of the high byte's low bit", 300, 0x0100, "unknown class tag 0x100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes archive =
        cat({node(c.root_index + 1, 0xFFFFFFFF, 0, 0, c.owned_tag), leaf(7), leaf(8)});
    const DecodedRecord heap = decode_record(s.table, {}, archive, 0, s.node, c.root_index);
    const DecodedRecord layout =
        decode_record_layout(s.table, archive, 0, s.node, c.root_index, ObjectValues::Root);
    for (const DecodedRecord* rec : {&heap, &layout}) {
      EXPECT_FALSE(rec->stopped_at_blob);
      if (c.error) {
        ASSERT_TRUE(rec->error);
        EXPECT_EQ(rec->error->msg, c.error);
        EXPECT_EQ(rec->error->at, 20u);  // after the root: the first owned object's bytes
        ASSERT_EQ(rec->objects.size(), 1u);
        EXPECT_EQ(rec->pointer_targets[0], (PositionList{kNoPosition, kNoPosition}));
        continue;
      }
      ASSERT_FALSE(rec->error) << rec->error->msg;
      ASSERT_EQ(rec->objects.size(), 3u);
      EXPECT_EQ(rec->objects[0].index, c.root_index);
      EXPECT_EQ(rec->objects[1].index, c.root_index + 1);
      EXPECT_EQ(rec->objects[2].index, std::nullopt);
      EXPECT_EQ(rec->objects[1].object.tag, s.leaf);
      EXPECT_EQ(rec->objects[2].object.tag, s.leaf);
      EXPECT_EQ(rec->children[0], (PositionList{1, 2}));
      EXPECT_EQ(rec->pointer_targets[0], (PositionList{1, 2}));
      ASSERT_EQ(rec->slots.size(), std::size_t{c.root_index} + 2);
      EXPECT_EQ(rec->slot_position(c.root_index), 0u);
      EXPECT_EQ(rec->slot_position(c.root_index + 1), 1u);
      EXPECT_EQ(rec->end, archive.size());
    }
    if (!c.error) {
      EXPECT_EQ(*heap.objects[1].object.field("m_v"), ArchiveValue(av::Int{7}));
      EXPECT_EQ(*heap.objects[2].object.field("m_v"), ArchiveValue(av::Int{8}));
    }
  }
}

TEST(RecordDecoder, PointerTargetsStayAlignedAfterASecondPointerToAnObject) {
  // Fault mended: m_b points at the object m_a introduced, so it introduces
  // no child; m_c must still lead to its own target, not to nothing.
  const Schema s = schema();
  const auto rec = decode(s, cat({node(3, 3, 4, 0, s.leaf), leaf(10), leaf(20)}), s.node);
  ASSERT_TRUE(rec.complete()) << rec.error->msg;
  ASSERT_EQ(rec.objects.size(), 3u);
  EXPECT_EQ(rec.children[0], (std::vector<std::uint64_t>{1, 2}));  // each object once
  EXPECT_EQ(rec.pointer_targets[0], (std::vector<std::uint64_t>{1, 1, 2}));
  EXPECT_EQ(rec.field_pointer_targets(0, "m_a"), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(rec.field_pointer_targets(0, "m_b"), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(rec.field_pointer_targets(0, "m_c"), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(rec.single_field_pointer_target(0, "m_c"), 2u);
  EXPECT_EQ(*rec.objects[2].object.field("m_v"), ArchiveValue(av::Int{20}));
}

TEST(RecordDecoder, FieldPointerLookupsAgreeOnEveryLayout) {
  // The root's fields, their pointer targets (kNoPosition: not decoded) and
  // what the three lookups of "m_a" give. The first and the single target
  // are found without the list; each must still count the pointers of the
  // fields before it and skip targets that were not decoded. The lookups by
  // name number must find what those by text find, the field too.
  const auto ptr = [](std::uint32_t index) { return ArchiveValue(av::Ptr{index, 7}); };
  const auto list = [&](std::vector<ArchiveValue> items) {
    return ArchiveValue(av::List{std::move(items)});
  };
  const auto field = [](std::string_view name, ArchiveValue value) {
    return ObjectField{FieldName::of(name), std::move(value)};
  };
  struct Case {
    const char* what;
    FieldList fields;
    std::vector<std::uint64_t> targets;
    std::vector<std::uint64_t> all;
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> single;
  };
  const Case cases[] = {
      {"one pointer", {field("m_a", ptr(3))}, {1}, {1}, 1, 1},
      {"after another field's pointers",
       {field("m_b", list({ptr(3), ptr(4)})), field("m_a", ptr(5))},
       {1, 2, 3},
       {3},
       3,
       3},
      {"a list: no single target", {field("m_a", list({ptr(3), ptr(4)}))}, {1, 2}, {1, 2}, 1, {}},
      {"the first not decoded",
       {field("m_a", list({ptr(3), ptr(4)}))},
       {kNoPosition, 2},
       {2},
       2,
       {}},
      {"not decoded", {field("m_a", ptr(3))}, {kNoPosition}, {}, {}, {}},
      {"two fields of the name: the later holds the pointer",
       {field("m_a", ArchiveValue(av::Int{1})), field("m_a", ptr(3))},
       {1},
       {1},
       1,
       1},
      {"two fields of the name, each with a pointer: no single target",
       {field("m_a", ptr(3)), field("m_a", ptr(4))},
       {1, 2},
       {1, 2},
       1,
       {}},
      {"no such field", {field("m_b", ptr(3))}, {1}, {}, {}, {}},
      {"fewer targets than pointers",
       {field("m_b", ptr(3)), field("m_a", ptr(4))},
       {1},
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedRecord rec;
    rec.objects.push_back({2, Object{9, c.fields}});
    for (std::size_t i = 0; i < 3; ++i) rec.objects.push_back({std::nullopt, Object{7, {}}});
    rec.pointer_targets = {c.targets, {}, {}, {}};
    EXPECT_EQ(rec.field_pointer_targets(0, "m_a"), c.all);
    EXPECT_EQ(rec.first_field_pointer_target(0, "m_a"), c.first);
    EXPECT_EQ(rec.single_field_pointer_target(0, "m_a"), c.single);
    // A position without an object has no targets.
    EXPECT_EQ(rec.first_field_pointer_target(9, "m_a"), std::nullopt);
    EXPECT_EQ(pointer_targets_named(rec, 0, "m_a"_field), c.all);
    EXPECT_EQ(first_pointer_target_named(rec, 0, "m_a"_field), c.first);
    EXPECT_EQ(first_pointer_target_named(rec, 9, "m_a"_field), std::nullopt);
    EXPECT_EQ(last_field_named(rec.objects[0].object, "m_a"_field),
              rec.objects[0].object.field("m_a"));
  }
}

TEST(RecordDecoder, BlobPointerStopsDecodingKeepsTheTailAndLaterTargetsAligned) {
  const Schema s = schema();
  Bytes root;
  put(root, 3, 4);  // m_blob: index 3, then the schema GUID
  for (int i = 0; i < 16; ++i) root.push_back(0xAB);
  ptr(root, 4, s.leaf);                // m_c
  const Bytes tail = {9, 8, 7, 6, 5};  // bytes of the blob's own schema
  const auto rec = decode(s, cat({root, tail}), s.holder);
  EXPECT_FALSE(rec.error);
  EXPECT_TRUE(rec.stopped_at_blob);
  EXPECT_FALSE(rec.complete());
  ASSERT_EQ(rec.objects.size(), 1u);
  EXPECT_EQ(*rec.root()->field("m_blob"), ArchiveValue(av::Ptr{3, kBlobPointerTag}));
  EXPECT_EQ(rec.raw_tail, tail);
  EXPECT_EQ(rec.end, root.size());
  // Neither the blob object nor the leaf behind it was decoded.
  EXPECT_EQ(rec.pointer_targets[0], (std::vector<std::uint64_t>{kNoPosition, kNoPosition}));
  EXPECT_TRUE(rec.field_pointer_targets(0, "m_c").empty());
}

// A blob pointer owned below the root stops the walk where its object would
// be read, wherever that falls against the room the record's lists were
// first given (four objects, for a record this small): before it, or at
// its end, where the lists would grow for an object of their own.
TEST(RecordDecoder, BlobPointerBelowTheRootStopsTheWalkAtAnyRoom) {
  const Schema s = schema();
  // A holder owning a blob, at index `index`, then nothing.
  const auto blob_holder = [](std::uint32_t index) {
    Bytes out;
    put(out, index, 4);
    for (int i = 0; i < 16; ++i) out.push_back(0xAB);
    ptr(out, 0, 0);
    return out;
  };
  const Bytes empty_holder = cat({Bytes{0, 0, 0, 0}, Bytes{0, 0, 0, 0}});
  const Bytes tail = {9, 8, 7};
  for (const std::uint32_t holders : {1u, 2u, 3u}) {
    SCOPED_TRACE(holders);
    // The root node owns the holders at 3 ..; the first owns the blob next.
    std::uint32_t owned[3] = {0, 0, 0};
    for (std::uint32_t k = 0; k < holders; ++k) owned[k] = 3 + k;
    Bytes body = node(owned[0], owned[1], owned[2], 0, s.holder);
    body = cat({body, blob_holder(3 + holders)});
    for (std::uint32_t k = 1; k < holders; ++k) body = cat({body, empty_holder});
    const std::size_t objects_end = body.size();
    const auto rec = decode(s, cat({body, tail}), s.node);
    EXPECT_FALSE(rec.error);
    EXPECT_TRUE(rec.stopped_at_blob);
    EXPECT_EQ(rec.objects.size(), holders + 1);
    EXPECT_EQ(rec.end, objects_end);
    EXPECT_EQ(rec.raw_tail, tail);
    ASSERT_EQ(rec.pointer_targets.size(), holders + 1);
    EXPECT_EQ(rec.pointer_targets[1], (std::vector<std::uint64_t>{kNoPosition}));
  }
}

TEST(RecordDecoder, ABodyThatStartsWithFFFFIsAnErrorWithNoObject) {
  // Fault mended: such a body used to decode as an empty record without
  // error, and callers read objects[0].
  const Schema s = schema();
  Bytes payload;
  Bytes body = {0xFF, 0xFF, 1, 2, 3, 4};
  append_record(payload, 5, body, 4, false);
  const auto spans = scan_tagged_records(payload, 4);
  ASSERT_EQ(spans.size(), 1u);
  const auto rec = decode_element_record(s.table, {}, payload, spans[0]);
  ASSERT_TRUE(rec.error);
  EXPECT_EQ(rec.error->msg, "unknown class tag 0xffff");
  EXPECT_TRUE(rec.objects.empty());
  EXPECT_EQ(rec.root(), nullptr);
  EXPECT_FALSE(rec.complete());
  EXPECT_FALSE(rec.stopped_at_blob);
  EXPECT_TRUE(rec.field_pointer_targets(0, "m_a").empty());
  EXPECT_EQ(rec.single_field_pointer_target(0, "m_a"), std::nullopt);
  EXPECT_FALSE(encode_record_body(s.table, {}, rec));
}

TEST(RecordDecoder, RootOnlyDecodingStopsBelowTheRootsChildren) {
  const Schema s = schema();
  const Bytes archive = cat({node(3, 0, 0, 0, s.node), node(4, 0, 0, 0, s.leaf), leaf(1)});
  const auto full = decode(s, archive, s.node);
  EXPECT_TRUE(full.complete());
  EXPECT_EQ(full.objects.size(), 3u);
  const auto root = decode_record_root(s.table, {}, archive, 0, s.node, 2);
  EXPECT_FALSE(root.error);
  EXPECT_EQ(root.objects.size(), 2u);
  // The child's own child was never read: its pointer leads nowhere.
  EXPECT_EQ(root.pointer_targets, (std::vector<PositionList>{{1}, {kNoPosition}}));
  // A weak reference left pending is not reported in root-only mode.
  const auto pending = decode_record_root(s.table, {}, node(0, 0, 0, 3, s.leaf), 0, s.node, 2);
  EXPECT_FALSE(pending.error);
}

// A walk of the root and what it owns reads every object the root owns, the
// last of them too, and none that one of them owns, however many the root
// owns and wherever the first one owned below it comes.
TEST(RecordDecoder, RootOnlyDecodingReadsEveryObjectTheRootOwnsAndNoneBelow) {
  const Schema s = schema();
  struct Case {
    const char* what;
    Bytes archive;
    std::size_t objects;  // read by the root-only walk
    std::vector<PositionList> targets;
  };
  const Case cases[] = {
      {"three owned, the first owning one",
       cat({node(3, 4, 5, 0, s.node), node(6, 0, 0, 0, s.leaf), node(0, 0, 0, 0, s.leaf),
            node(0, 0, 0, 0, s.leaf), leaf(1)}),
       4,
       {{1, 2, 3}, {kNoPosition}, {}, {}}},
      {"three owned, the last owning one",
       cat({node(3, 4, 5, 0, s.node), node(0, 0, 0, 0, s.leaf), node(0, 0, 0, 0, s.leaf),
            node(6, 0, 0, 0, s.leaf), leaf(1)}),
       4,
       {{1, 2, 3}, {}, {}, {kNoPosition}}},
      {"nothing owned", node(0, 0, 0, 0, s.leaf), 1, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto full = decode(s, c.archive, s.node);
    ASSERT_TRUE(full.complete()) << full.error->msg;
    const auto root = decode_record_root(s.table, {}, c.archive, 0, s.node, 2);
    EXPECT_FALSE(root.error);
    ASSERT_EQ(root.objects.size(), c.objects);
    EXPECT_EQ(root.pointer_targets, c.targets);
    for (std::size_t i = 0; i < c.objects; ++i) {
      EXPECT_EQ(root.objects[i].index, full.objects[i].index) << i;
      EXPECT_EQ(root.spans[i], full.spans[i]) << i;
    }
  }
}

// The slots name the decoded objects alone, and end at the last of them
// that has an index: an object queued but never read (below the root's
// children in a root-only walk, after an error), or an index referenced
// and never owned, has none, whether the lists lie on the heap or in the
// record's arena.
TEST(RecordDecoder, SlotsEndAtTheLastIndexedObjectDecoded) {
  const Schema s = schema();
  struct Case {
    const char* what;
    Bytes archive;
    bool root_only;
    bool error;
    std::vector<std::uint64_t> slots;
  };
  const Case cases[] = {
      {"whole",
       cat({node(3, 4, 0, 0, s.node), node(5, 0, 0, 0, s.leaf), node(0, 0, 0, 0, s.leaf), leaf(1)}),
       false,
       false,
       {kNoPosition, kNoPosition, 0, 1, 2, 3}},
      {"root and owned",
       cat({node(3, 4, 0, 0, s.node), node(5, 0, 0, 0, s.leaf), node(0, 0, 0, 0, s.leaf), leaf(1)}),
       true,
       false,
       {kNoPosition, kNoPosition, 0, 1, 2}},
      {"root and owned, the owned not indexed",
       cat({node(0xFFFFFFFF, 0, 0, 0, s.node), node(3, 0, 0, 0, s.leaf), leaf(1)}),
       true,
       false,
       {kNoPosition, kNoPosition, 0}},
      {"an error at the second owned",
       cat({node(3, 4, 0, 0, s.leaf), leaf(1)}),
       false,
       true,
       {kNoPosition, kNoPosition, 0, 1}},
      {"referenced and never owned",
       node(0, 0, 0, 3, s.leaf),
       false,
       true,
       {kNoPosition, kNoPosition, 0}},
      {"owned after a reference ahead",
       cat({node(0xFFFFFFFF, 0, 0, 3, s.node), node(3, 0, 0, 0, s.leaf), leaf(1)}),
       false,
       false,
       {kNoPosition, kNoPosition, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedRecord heap = c.root_only
                                   ? decode_record_root(s.table, {}, c.archive, 0, s.node, 2)
                                   : decode(s, c.archive, s.node);
    EXPECT_EQ(heap.error.has_value(), c.error);
    EXPECT_EQ(heap.slots, c.slots);
    for (std::uint32_t index = 0; index < c.slots.size() + 2; ++index) {
      const std::optional<std::uint64_t> at = heap.slot_position(index);
      if (!at) continue;
      ASSERT_LT(*at, heap.objects.size()) << index;
      EXPECT_EQ(heap.objects[*at].index, index);
    }
    const Bytes payload = element_payload(s.node, c.archive);
    const ArenaDecodedRecord held(s.table, {}, payload, RecordSpan{1, 0, payload.size(), 0},
                                  LongByteLists::Kept, NumberLists::Items,
                                  c.root_only ? RecordReach::RootAndOwned : RecordReach::Whole);
    EXPECT_EQ(held.record().slots, c.slots);
  }
}

TEST(RecordDecoder, LimitsAndMalformedDataGiveErrorsWithPositions) {
  TableBuilder b;
  FieldDef deep = field("e", type_word(4));
  for (int i = 0; i < 17; ++i) deep = field("c", type_word(13), {}, {}, std::move(deep));
  const std::uint16_t counted = b.add("Counted", {field("m_list", type_word(4, 0, 5))});
  const std::uint16_t text = b.add("Text", {field("m_text", type_word(8, 0, 6))});
  const std::uint16_t str = b.add("Str", {field("m_s", type_word(8))});
  const std::uint16_t compound = b.add("Deep", {std::move(deep)});
  const std::uint16_t kind5 = b.add("Kind5", {field("m_p", type_word(0, 5))});
  const std::uint16_t code0 = b.add("Code0", {field("m_x", type_word(0))});
  const std::uint16_t code12 = b.add("Code12", {field("m_x", type_word(12))});
  const std::uint16_t classless = b.add("Classless", {field("m_e", type_word(20))});
  const std::uint16_t bare = b.add("Bare", {field("m_c", type_word(13))});
  const std::uint16_t nest = b.next_tag();
  b.add("Nest", {field("m_inner", type_word(14), {}, nest)});
  const ClassTable t = b.build();

  struct Case {
    const char* what;
    std::uint16_t tag;
    Bytes data;
    const char* msg;
    std::uint64_t at;
  };
  Bytes big_count;
  put(big_count, 3, 4);
  put(big_count, 1, 4);
  put(big_count, 2, 4);  // three announced, 8 bytes left... 2 whole ints
  Bytes huge_count;
  put(huge_count, 100, 4);
  put(huge_count, 1, 4);
  Bytes long_text;
  put(long_text, kMaxArchiveStringUnits + 1, 4);
  Bytes long_str = long_text;
  const Case cases[] = {
      {"count past the bytes left", counted, huge_count, "implausible count 100 for m_list", 4},
      {"list element past the end", counted, big_count, "eof reading 4 bytes", 12},
      {"string field too long", text, long_text, "implausible string length 1048577 for m_text", 4},
      {"string value too long", str, long_str, "implausible string length 1048577", 4},
      {"compound nesting", compound, leaf(1), "field nesting too deep", 0},
      {"pointer kind 5", kind5, leaf(1), "pointer kind 5 in m_p not decoded yet", 0},
      {"base code 0", code0, leaf(1), "unsupported data type 0x0 in m_x", 0},
      {"base code 12", code12, leaf(1), "unsupported data type 0xc in m_x", 0},
      {"embedded without class", classless, leaf(1), "embedded m_e without class", 0},
      {"compound without element", bare, leaf(1), "compound without element", 0},
      {"embedded nesting", nest, {}, "embedded objects nested too deep", 0},
      {"unknown tag", 11, {}, "unknown class tag 0xb", 0},
      {"eof", counted, {1, 0}, "eof reading 4 bytes", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rec = decode_record(t, {}, c.data, 0, c.tag, 2);
    ASSERT_TRUE(rec.error);
    EXPECT_EQ(rec.error->msg, c.msg);
    EXPECT_EQ(rec.error->at, c.at);
    EXPECT_TRUE(rec.objects.empty());
    EXPECT_EQ(rec.root(), nullptr);
    // The walk that keeps no values meets every fault where the decode does.
    for (const ObjectValues values : {ObjectValues::None, ObjectValues::Root})
      EXPECT_EQ(decode_record_layout(t, c.data, 0, c.tag, 2, values).error, rec.error);
  }
  // The longest string there may be is read.
  Bytes longest;
  put(longest, kMaxArchiveStringUnits, 4);
  longest.resize(longest.size() + 2 * kMaxArchiveStringUnits, 'a');
  EXPECT_TRUE(decode_record(t, {}, longest, 0, text, 2).complete());
  // A huge root index is refused before anything is sized by it.
  EXPECT_TRUE(decode_record(t, {}, leaf(1), 0, counted, 0xFFFFFFF0).error);
}

// A reader may step over long lists of one-byte values (stored images): the
// fields after them must still read, every other list must be kept whole,
// and the record must say that it is not whole.
TEST(RecordDecoder, LongByteListsLeftOutAreSteppedOverExactly) {
  TableBuilder b;
  const std::uint16_t tag =
      b.add("Image", {field("m_image", type_word(2, 0, 5)), field("m_flags", type_word(1, 0, 5)),
                      field("m_ints", type_word(4, 0, 5)), field("m_after", type_word(4))});
  const ClassTable t = b.build();
  const auto archive = [&](std::uint32_t image_bytes, std::uint32_t flag_bytes) {
    Bytes d;
    put(d, tag, 2);
    put(d, image_bytes, 4);
    d.resize(d.size() + image_bytes, 0x7F);
    put(d, flag_bytes, 4);
    d.resize(d.size() + flag_bytes, 1);
    put(d, kLongByteListItems + 1, 4);
    for (std::uint32_t i = 0; i <= kLongByteListItems; ++i) put(d, i, 4);
    put(d, 0x12345678, 4);
    return d;
  };
  const auto items = [](const DecodedRecord& rec, const char* name) {
    return rec.root()->field(name)->get_if<av::List>()->items.size();
  };
  struct Case {
    const char* what;
    std::uint32_t image_bytes;
    std::uint32_t flag_bytes;
    std::size_t image_items_left_out;  // with LeftOut
    std::size_t flag_items_left_out;
  };
  const Case cases[] = {
      {"a long image", 3 * kLongByteListItems, 3, 0, 3},
      {"at the limit", kLongByteListItems, kLongByteListItems + 1, kLongByteListItems, 0},
      {"empty", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes d = archive(c.image_bytes, c.flag_bytes);
    const RecordSpan span{1, 0, d.size(), 0};
    const auto whole = decode_element_record(t, {}, d, span);
    const auto lean = decode_element_record(t, {}, d, span, LongByteLists::LeftOut);
    ASSERT_TRUE(whole.complete()) << whole.error->msg;
    ASSERT_TRUE(lean.complete()) << lean.error->msg;
    EXPECT_EQ(items(whole, "m_image"), c.image_bytes);
    EXPECT_EQ(items(whole, "m_flags"), c.flag_bytes);
    EXPECT_EQ(items(lean, "m_image"), c.image_items_left_out);
    EXPECT_EQ(items(lean, "m_flags"), c.flag_items_left_out);
    EXPECT_EQ(items(lean, "m_ints"), kLongByteListItems + 1);
    EXPECT_EQ(*lean.root()->field("m_after"), ArchiveValue(av::Int{0x12345678}));
    EXPECT_EQ(lean.end, whole.end);
    EXPECT_EQ(lean.spans, whole.spans);
    EXPECT_FALSE(whole.long_byte_lists_left_out);
    EXPECT_EQ(lean.long_byte_lists_left_out,
              c.image_items_left_out != c.image_bytes || c.flag_items_left_out != c.flag_bytes);
  }
  // A long list cut short is an error either way, never a read past the end.
  Bytes cut = archive(3 * kLongByteListItems, 0);
  cut.resize(6 + kLongByteListItems * 2);
  const RecordSpan span{1, 0, cut.size(), 0};
  for (const LongByteLists mode : {LongByteLists::Kept, LongByteLists::LeftOut}) {
    const auto rec = decode_element_record(t, {}, cut, span, mode);
    ASSERT_TRUE(rec.error);
    EXPECT_EQ(rec.root(), nullptr);
  }
}

// The record in `d` decoded item by item and with packed number lists,
// which must stop and refuse alike.
std::pair<DecodedRecord, DecodedRecord> decode_items_and_packed(const ClassTable& t,
                                                                const Bytes& d) {
  const RecordSpan span{1, 0, d.size(), 0};
  DecodedRecord items = decode_element_record(t, {}, d, span);
  DecodedRecord packed =
      decode_element_record(t, {}, d, span, LongByteLists::Kept, NumberLists::Packed);
  EXPECT_EQ(packed.error, items.error);
  EXPECT_EQ(packed.end, items.end);
  EXPECT_EQ(packed.objects.size(), items.objects.size());
  return {std::move(items), std::move(packed)};
}

TEST(RecordDecoder, PackedNumberListsStopWhereTheItemByItemReadStops) {
  TableBuilder b;
  const std::uint16_t tag =
      b.add("Curve", {field("m_pts", type_word(7, 0, 5)), field("m_ids", type_word(3, 0, 1), 3),
                      field("m_after", type_word(4))});
  const ClassTable t = b.build();
  struct Case {
    const char* what;
    std::uint32_t stored_count;  // the count word of m_pts
    std::size_t doubles_present;
    bool ids_present;
  };
  const Case cases[] = {
      {"whole", 5, 5, true},
      {"the doubles cut short", 5, 3, false},
      {"a count beyond the bytes", 0xFFFF, 2, false},
      {"the fixed list cut short", 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes d;
    put(d, tag, 2);
    put(d, c.stored_count, 4);
    for (std::size_t i = 0; i < c.doubles_present; ++i) {
      const double v = 0.5 + static_cast<double>(i);
      std::uint64_t bits;
      std::memcpy(&bits, &v, 8);
      put(d, bits, 8);
    }
    if (c.ids_present) {
      for (const std::uint32_t id : {0xFFFFu, 2u, 0x8000u}) put(d, id, 2);
      put(d, 9, 4);
    } else {
      put(d, 1, 2);  // a fixed list one item short, then nothing
    }
    const auto [items, packed] = decode_items_and_packed(t, d);
    if (!c.ids_present) continue;
    ASSERT_TRUE(packed.complete());
    const auto* pts = packed.root()->field("m_pts")->get_if<av::Numbers>();
    const auto* ids = packed.root()->field("m_ids")->get_if<av::Numbers>();
    ASSERT_TRUE(pts && ids);
    EXPECT_EQ(pts->size(), 5u);
    EXPECT_EQ(pts->number(4), 4.5);
    // Signed 16-bit items are sign-extended as the items are.
    EXPECT_EQ(ids->item(0), ArchiveValue(av::Int{-1}));
    EXPECT_EQ(ids->item(2), ArchiveValue(av::Int{-32768}));
    EXPECT_EQ(*packed.root()->field("m_pts"), *items.root()->field("m_pts"));
    EXPECT_EQ(*items.root()->field("m_ids"), *packed.root()->field("m_ids"));
    EXPECT_EQ(*packed.root()->field("m_after"), ArchiveValue(av::Int{9}));
  }
}

// A packed list that ends exactly where the data ends is read packed, and
// one byte fewer refuses it as the item-by-item read does: the check of
// whether the list fits is off by nothing either way.
TEST(RecordDecoder, PackedNumberListEndingTheDataFitsExactly) {
  TableBuilder b;
  const std::uint16_t tag = b.add("Ends", {field("m_pts", type_word(7, 0, 5))});
  const ClassTable t = b.build();
  Bytes whole;
  put(whole, tag, 2);
  put(whole, 4, 4);
  for (const std::uint64_t bits : {1u, 2u, 3u, 4u}) put(whole, bits, 8);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(cut);
    const Bytes d(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
    const auto [items, packed] = decode_items_and_packed(t, d);
    if (cut != 0) {
      EXPECT_TRUE(packed.error);
      continue;
    }
    ASSERT_TRUE(packed.complete());
    const auto* pts = packed.root()->field("m_pts")->get_if<av::Numbers>();
    ASSERT_TRUE(pts);
    EXPECT_EQ(pts->size(), 4u);
    EXPECT_EQ(*packed.root()->field("m_pts"), *items.root()->field("m_pts"));
  }
}

// A mesh-like class: a list of points (each a compound of three floats),
// a list of 32-bit numbers, then one number.
struct PointsSchema {
  ClassTable table;
  std::uint16_t tag = 0;
};

PointsSchema points_schema() {
  TableBuilder b;
  PointsSchema s;
  s.tag = b.add("Points",
                {field("m_pts", type_word(13, 0, 2), {}, {}, field("xyz", type_word(6, 0, 1), 3)),
                 field("m_ids", type_word(4, 0, 2)), field("m_after", type_word(4))});
  s.table = b.build();
  return s;
}

float point_coordinate(std::size_t i, int k) {
  return static_cast<float>(i) + 0.25f * static_cast<float>(k);
}

// `points` points and `ids` numbers stored, the point list's count word
// saying `stated` (a stored list may say more than it holds).
Bytes points_record(const PointsSchema& s, std::uint32_t stated, std::size_t points,
                    std::size_t ids) {
  Bytes d;
  put(d, s.tag, 2);
  put(d, stated, 4);
  for (std::size_t i = 0; i < points; ++i)
    for (int k = 0; k < 3; ++k) {
      const float v = point_coordinate(i, k);
      std::uint32_t bits;
      std::memcpy(&bits, &v, 4);
      put(d, bits, 4);
    }
  if (stated == points) {
    put(d, static_cast<std::uint32_t>(ids), 4);
    for (std::size_t i = 0; i < ids; ++i) put(d, static_cast<std::uint32_t>(i * 3), 4);
    put(d, 7, 4);
  }
  return d;
}

// A list of short compounds of plain numbers (points, pairs) is read packed
// item by item, each item as the numbers the item-by-item read gives, of
// every stored width and signedness, the last item's last number too.
TEST(RecordDecoder, PackedCompoundItemsHoldTheItemByItemNumbers) {
  struct Case {
    const char* what;
    unsigned code;
    unsigned width;
  };
  const Case cases[] = {
      {"8-bit", 2, 1},  {"16-bit", 3, 2},  {"32-bit", 4, 4},           {"unsigned 32-bit", 5, 4},
      {"floats", 6, 4}, {"doubles", 7, 8}, {"unsigned 16-bit", 10, 2}, {"64-bit", 11, 8},
  };
  constexpr std::size_t kItems = 5;
  constexpr std::uint32_t kCount = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableBuilder b;
    const std::uint16_t tag = b.add("Pts", {field("m_pts", type_word(13, 0, 2), {}, {},
                                                  field("xyz", type_word(c.code, 0, 1), kCount)),
                                            field("m_after", type_word(4))});
    const ClassTable t = b.build();
    Bytes d;
    put(d, tag, 2);
    put(d, kItems, 4);
    for (std::size_t i = 0; i < kItems * kCount; ++i) {
      // High bits set in every other number: sign extension shows. Floating
      // numbers are ones that compare equal (no NaN), negative in turn.
      std::uint64_t bits = (i % 2 ? ~std::uint64_t{0} << 4 : 0) | (i * 0x0102030405060708u);
      const double v = (i % 2 ? -1.0 : 1.0) * (static_cast<double>(i) + 0.25) * 1e10;
      if (c.code == 7) std::memcpy(&bits, &v, 8);
      if (c.code == 6) {
        const auto f = static_cast<float>(v);
        std::uint32_t word;
        std::memcpy(&word, &f, 4);
        bits = word;
      }
      put(d, bits, c.width);
    }
    put(d, 9, 4);
    const auto [items, packed] = decode_items_and_packed(t, d);
    ASSERT_TRUE(packed.complete());
    ASSERT_TRUE(items.complete());
    const auto* packed_pts = packed.root()->field("m_pts")->get_if<av::List>();
    const auto* item_pts = items.root()->field("m_pts")->get_if<av::List>();
    ASSERT_TRUE(packed_pts && item_pts);
    ASSERT_EQ(packed_pts->items.size(), kItems);
    ASSERT_TRUE(packed_pts->items[kItems - 1].get_if<av::Numbers>());
    EXPECT_EQ(*packed.root()->field("m_pts"), *items.root()->field("m_pts"));
    EXPECT_EQ(*packed.root()->field("m_after"), ArchiveValue(av::Int{9}));
  }
}

// Long lists of fixed-size items are read in ranges at once: the values,
// the end and any error are those of reading item by item, whichever the
// number of threads and the list form, and a list that says more items
// than the bytes hold fails where its bytes run out.
TEST(RecordDecoder, LongListsOfFixedItemsReadAsItemByItem) {
  const PointsSchema s = points_schema();
  struct Case {
    const char* what;
    std::uint32_t stated;
    std::size_t points, ids;
  };
  const Case cases[] = {
      {"short lists", 5, 5, 7},
      {"short list cut short", 5, 4, 0},
      {"long lists", 70'001, 70'001, 50'000},
      {"long list cut short", 70'001, 69'999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes d = points_record(s, c.stated, c.points, c.ids);
    const RecordSpan span{1, 0, d.size(), 0};
    // A walk that keeps no values steps over the points at once where they
    // fit, and stops at the missing coordinate where the decode does.
    const DecodedRecord decoded = decode_element_record(s.table, {}, d, span);
    const DecodedRecord stepped =
        decode_record_layout(s.table, d, 2, s.tag, kElementRootIndex, ObjectValues::None);
    EXPECT_EQ(stepped.error, decoded.error);
    EXPECT_EQ(stepped.end, decoded.end);
    EXPECT_EQ(stepped.objects.size(), decoded.objects.size());
    for (const NumberLists form : {NumberLists::Items, NumberLists::Packed}) {
      DecodedRecord many, one;
      many = decode_element_record(s.table, {}, d, span, LongByteLists::Kept, form);
      tbb::task_arena(1).execute(
          [&] { one = decode_element_record(s.table, {}, d, span, LongByteLists::Kept, form); });
      EXPECT_EQ(many.error, one.error);
      EXPECT_EQ(many.end, one.end);
      ASSERT_EQ(many.objects.size(), one.objects.size());
      if (c.stated != c.points) {
        // The bytes hold 69,999 of the points: the read stops at the first
        // coordinate that is missing.
        ASSERT_TRUE(many.error.has_value());
        EXPECT_EQ(many.error->at, 2u + 4u + 12u * c.points);
        continue;
      }
      ASSERT_TRUE(many.complete());
      EXPECT_EQ(*many.root()->field("m_pts"), *one.root()->field("m_pts"));
      EXPECT_EQ(*many.root()->field("m_ids"), *one.root()->field("m_ids"));
      const ArchiveValue* pts = many.root()->field("m_pts");
      const auto* list = pts->get_if<av::List>();
      ASSERT_TRUE(list);
      ASSERT_EQ(list->items.size(), c.points);
      for (const std::size_t i : {std::size_t{0}, c.points / 2, c.points - 1}) {
        const auto xyz = list->items[i].xyz();
        ASSERT_TRUE(xyz) << i;
        for (int k = 0; k < 3; ++k) EXPECT_EQ((*xyz)[k], point_coordinate(i, k)) << i;
      }
      EXPECT_EQ(*many.root()->field("m_after"), ArchiveValue(av::Int{7}));
    }
  }
}

// A record of thousands of small objects is held in about the room its
// objects take: its per-object lists grown by doubling held up to twice that.
// Each node but the last owns the next node and two leaves, which come
// after the next node in the archive's breadth-first order; every node's
// weak reference takes no room among its pointers' targets.
Bytes node_chain(const Schema& s, std::uint32_t nodes) {
  Bytes archive;
  for (std::uint32_t k = 0; k < nodes; ++k) {
    const std::uint32_t next = 3 * k + 3;  // the root is index 2
    const bool last = k + 1 == nodes;
    ptr(archive, last ? 0 : next, s.node);
    ptr(archive, last ? 0 : next + 1, s.leaf);
    ptr(archive, last ? 0 : next + 2, s.leaf);
    put(archive, 0, 4);
    if (k == 0) continue;
    for (const std::uint32_t v : {1u, 2u}) put(archive, v, 4);  // the leaves of the node before
  }
  return archive;
}

TEST(RecordDecoder, ManySmallObjectsAreHeldInTheRoomTheyTake) {
  const Schema s = schema();
  // Records of more objects than first guessed grow their lists together:
  // by doubling (a few objects past the guess, several times), by their
  // bytes (a large one).
  for (const std::uint32_t nodes : {1u, 2u, 3u, 40u, 90u, 3000u}) {
    const DecodedRecord rec = decode(s, node_chain(s, nodes), s.node);
    SCOPED_TRACE(nodes);
    ASSERT_TRUE(rec.complete()) << rec.error->msg;
    ASSERT_EQ(rec.objects.size(), 3 * nodes - 2);
    const std::size_t n = rec.objects.size();
    for (const std::size_t capacity : {rec.objects.capacity(), rec.children.capacity(),
                                       rec.pointer_targets.capacity(), rec.spans.capacity()})
      EXPECT_LE(capacity, std::max<std::size_t>(n + n / 4, 256));
    // The walk appends to the other lists in the objects' room untested:
    // one grown apart from them would be written past its end.
    EXPECT_EQ(rec.children.capacity(), rec.objects.capacity());
    EXPECT_EQ(rec.pointer_targets.capacity(), rec.objects.capacity());
    EXPECT_EQ(rec.spans.capacity(), rec.objects.capacity());
    for (const auto& owned : rec.children) EXPECT_EQ(owned.capacity(), owned.size());
    for (const auto& targets : rec.pointer_targets) EXPECT_EQ(targets.capacity(), targets.size());
  }
}

// Hands `visit` the value and every value inside it, outermost first.
template <class Visit>
void each_value(const ArchiveValue& value, Visit& visit) {
  visit(value);
  if (const auto* list = value.get_if<av::List>()) {
    for (const ArchiveValue& item : list->items) each_value(item, visit);
  } else if (const auto* obj = value.get_if<av::Obj>()) {
    for (const ObjectField& f : obj->fields) each_value(f.value, visit);
  }
}

// A record whose fields take somewhat more than its stored bytes (numbers
// stored in four bytes and kept in eight, as a wall's root holds) decodes
// in its arena's first block, as a record of as many stored bytes that
// keeps them at their stored size does: sized by the stored bytes alone, a
// large project's walls each took a second block for the last of their
// fields. Both lists are packed, so that only the fields' room differs.
TEST(RecordDecoder, ArenaFirstBlockHoldsFieldsSomewhatLargerThanTheirBytes) {
  TableBuilder tb;
  const std::uint16_t numbers =
      tb.add("Numbers", {field("m_f64", type_word(7, 0, 5)), field("m_i32", type_word(4, 0, 5))});
  const ClassTable table = tb.build();
  // `wide` doubles and `narrow` 4-byte integers.
  const auto archive = [](std::uint32_t wide, std::uint32_t narrow) {
    Bytes out;
    put(out, wide, 4);
    for (std::uint32_t i = 0; i < wide; ++i) {
      const double v = 0.25 + static_cast<double>(i);
      std::uint64_t bits;
      std::memcpy(&bits, &v, 8);
      put(out, bits, 8);
    }
    put(out, narrow, 4);
    for (std::uint32_t i = 0; i < narrow; ++i) put(out, i * 7, 4);
    return out;
  };
  struct Case {
    const char* what;
    std::uint32_t doubles;  // of the record that keeps its stored size
    std::uint32_t moved;    // doubles' bytes stored as integers instead
  };
  const Case cases[] = {
      {"a tenth more, about a kilobyte", 128, 13},  {"a fifth more, about a kilobyte", 128, 26},
      {"a tenth more, a wall's size", 410, 41},     {"a fifth more, a wall's size", 410, 82},
      {"a fifth more, eight kilobytes", 1000, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes as_stored = element_payload(numbers, archive(c.doubles, 0));
    const Bytes larger = element_payload(numbers, archive(c.doubles - c.moved, 2 * c.moved));
    ASSERT_EQ(as_stored.size(), larger.size());
    const RecordSpan span{1, 0, larger.size(), 0};
    const ArenaDecodedRecord plain(table, {}, as_stored, span, LongByteLists::Kept,
                                   NumberLists::Packed);
    const ArenaDecodedRecord held(table, {}, larger, span, LongByteLists::Kept,
                                  NumberLists::Packed);
    ASSERT_FALSE(held.record().error) << held.record().error->msg;
    ASSERT_FALSE(plain.record().error) << plain.record().error->msg;
    const auto* ints = held.record().root()->field("m_i32")->get_if<av::Numbers>();
    ASSERT_TRUE(ints);
    ASSERT_TRUE(ints->in_arena());
    EXPECT_EQ(ints->size(), 2 * c.moved);
    EXPECT_EQ(ints->item(2 * c.moved - 1), ArchiveValue(av::Int{(2 * c.moved - 1) * 7}));
    EXPECT_EQ(held.arena_bytes(), plain.arena_bytes());
  }
}

// A record decoded in an arena of its own is the record the heap decode
// gives, on records of one object, of thousands (several arena blocks), with
// strings on the heap inside arena fields, with lists of strings, of lists,
// of more items than a list is first sized for and of enough for the pool,
// packed number lists, and cut short by an error or a blob. Its lists'
// items and packed numbers lie in the arena (but for a list that outgrew
// its first room), and so do its objects' children and pointer targets. A
// copy of it lies on the heap, every list in it too, and reads the same once
// the arena is gone (under the sanitizers, a copy left in the arena is a use
// after free). The record's own lists (its objects, their children, pointer
// targets, spans and slots) lie in the arena as well, on records of no
// object, of one, of more than first guessed (grown there), and on such a
// record cut short or broken off by a pointer out of sequence or a weak
// reference past the next index; a record of more objects than they grow
// there for once, and a large one, hold them on the heap, and the
// teardown, which lets go of them without a visit of each, leaks none (the
// sanitizers say so). The same holds of the root and its own objects
// decoded alone in an arena (the heap's root-only decode), and of the root
// object read alone in an arena of its own (the standalone read).
TEST(RecordDecoder, ArenaDecodedRecordsAreTheHeapDecodeAndCopiesOutliveThem) {
  const Schema s = schema();
  TableBuilder tb;
  const std::uint16_t text =
      tb.add("Text", {field("m_s", type_word(8)), field("m_next", type_word(0, 1)),
                      field("m_r", type_word(0, 3))});
  const std::uint16_t lists = tb.add(
      "Lists", {field("m_texts", type_word(8, 0, 5)),
                field("m_nested", type_word(13, 0, 5), {}, {}, field("inner", type_word(4, 0, 5))),
                field("m_long", type_word(3, 0, 5))});
  const std::uint16_t guid =
      tb.add("Guid", {field("m_g", type_word(9)), field("m_v", type_word(4))});
  const ClassTable text_table = tb.build();
  // More nested lists than a list of items of no fixed size is first sized
  // for: that one grows past its arena room onto the heap.
  constexpr std::uint32_t kNested = kMaxListPresize + 900;
  constexpr std::uint32_t kLong = 20'000;  // enough to be read on the pool
  // Each kind of storage a value may hold outside the arena alone too (a
  // long string, a list grown out of its room, items read on the pool), so
  // that a teardown which let go of such a record without visiting it
  // leaks, and the sanitizers say so.
  const auto lists_archive = [](bool with_texts, std::uint32_t nested, std::uint32_t longs) {
    Bytes archive;
    const std::vector<std::string> values =
        with_texts
            ? std::vector<std::string>{"", "short", "a text long enough for the heap, in a list"}
            : std::vector<std::string>{};
    put(archive, static_cast<std::uint32_t>(values.size()), 4);
    for (const std::string& value : values) {
      put(archive, static_cast<std::uint32_t>(value.size()), 4);
      for (const char c : value) put(archive, static_cast<std::uint8_t>(c), 2);
    }
    put(archive, nested, 4);
    for (std::uint32_t k = 0; k < nested; ++k) {
      put(archive, k % 3, 4);
      for (std::uint32_t i = 0; i < k % 3; ++i) put(archive, k + i, 4);
    }
    put(archive, longs, 4);
    for (std::uint32_t k = 0; k < longs; ++k) put(archive, k, 2);
    return archive;
  };
  const Bytes list_archive = lists_archive(true, kNested, kLong);
  Bytes guid_archive(16, 0xCD);
  put(guid_archive, 5, 4);
  // A chain of `count` objects of a string each, long enough for the heap;
  // the object at `broken` owns an index far past the next one, the one at
  // `ahead` refers to one a hundred past its own.
  const auto texts = [&](std::uint32_t count, std::uint32_t broken = ~0u,
                         std::string_view text_start = "a text long enough for the heap, number ",
                         std::uint32_t ahead = ~0u) {
    Bytes archive;
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::string value = std::string(text_start) + std::to_string(k);
      put(archive, static_cast<std::uint32_t>(value.size()), 4);
      for (const char c : value) put(archive, static_cast<std::uint8_t>(c), 2);
      ptr(archive, k + 1 == count ? 0 : (k == broken ? 0x10000 : 0) + k + 3, text);
      put(archive, k == ahead ? k + 102 : 0, 4);
    }
    return archive;
  };
  Bytes blob;
  put(blob, 3, 4);
  for (int i = 0; i < 16; ++i) blob.push_back(0xAB);
  ptr(blob, 4, s.leaf);
  struct Case {
    const char* what;
    const ClassTable* table;
    std::uint16_t root;
    Bytes archive;
    bool lists_in_arena;  // the record's own lists, read whole
    NumberLists numbers = NumberLists::Items;
  };
  Bytes cut = node_chain(s, 500);
  cut.resize(cut.size() / 2);
  // Sixty objects of some 52 bytes each, for a first guess of 48 (of 36
  // for the first three quarters of their bytes).
  constexpr std::string_view kShortText = "a heap text, no. ";
  const Bytes grown = texts(60, ~0u, kShortText);
  Bytes short_cut = grown;
  short_cut.resize(short_cut.size() * 3 / 4);
  const Bytes broken = texts(60, 50, kShortText);
  const Bytes ahead = texts(60, ~0u, kShortText, 50);
  const Case cases[] = {
      {"no object", &s.table, 0xFFFF, leaf(7), true},
      {"one object", &s.table, s.leaf, leaf(7), true},
      {"more objects than first guessed", &text_table, text, grown, true},
      {"as many objects as first guessed", &text_table, text, texts(60), true},
      {"more objects than grown for once", &s.table, s.node, node_chain(s, 30), false},
      {"thousands of objects", &s.table, s.node, node_chain(s, 3000), false},
      {"strings in every object", &s.table, 0, {}, false},
      {"cut short", &s.table, s.node, cut, false},
      {"cut short after the lists grew", &text_table, text, short_cut, true},
      {"owned index out of sequence after the lists grew", &text_table, text, broken, true},
      {"weak reference past the next index after the lists grew", &text_table, text, ahead, true},
      {"stopped at a blob", &s.table, s.holder, cat({blob, {9, 8, 7}}), true},
      {"nested too deep", &s.table, s.nest, Bytes(64, 0), true},
      {"lists of every kind", &text_table, lists, list_archive, false},
      {"packed number lists", &text_table, lists, list_archive, false, NumberLists::Packed},
      {"a list grown out of its room alone", &text_table, lists, lists_archive(false, kNested, 0),
       false},
      {"items read on the pool alone", &text_table, lists, lists_archive(false, 0, kLong), false},
      {"short lists alone", &text_table, lists, lists_archive(false, 5, 3), true},
      {"a GUID's text", &text_table, guid, guid_archive, true},
  };
  const auto same_fields = [](const Object& a, const Object& b) {
    return a.fields.size() == b.fields.size() &&
           object_fields_equal(a.fields, b.fields, a.fields.size());
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    if (c.root == 0) {
      c.table = &text_table;
      c.root = text;
      c.archive = texts(200);
    }
    const Bytes payload = element_payload(c.root, c.archive);
    const RecordSpan span{1, 0, payload.size(), 0};
    // The root and its own objects alone, as the heap's root-only decode
    // reads them, and the root object read alone, as the standalone read
    // gives it: in an arena each, and copies of them outlive it.
    {
      SCOPED_TRACE("the root alone");
      std::uint64_t at_heap = 2;
      std::uint64_t at_arena = 2;
      const auto alone = decode_standalone_object(*c.table, {}, payload, at_heap, c.root);
      std::optional<Object> kept;
      {
        const ArenaDecodedObject held(*c.table, {}, payload, at_arena, c.root);
        ASSERT_EQ(held.object().has_value(), alone.has_value());
        EXPECT_EQ(at_arena, at_heap);
        if (!alone) {
          EXPECT_EQ(held.object().error(), alone.error());
        } else {
          EXPECT_TRUE(same_fields(*held.object(), *alone));
          EXPECT_TRUE(held.object()->fields.empty() || held.object()->fields.in_arena());
          kept = *held.object();
        }
      }
      if (kept) {
        EXPECT_FALSE(kept->fields.in_arena());
        EXPECT_TRUE(same_fields(*kept, *alone));
      }
    }
    for (const RecordReach reach : {RecordReach::Whole, RecordReach::RootAndOwned}) {
      // The root-only decode reads lists item by item only.
      if (reach == RecordReach::RootAndOwned && c.numbers == NumberLists::Packed) continue;
      SCOPED_TRACE(reach == RecordReach::Whole ? "whole" : "root and owned");
      const DecodedRecord heap =
          reach == RecordReach::Whole
              ? decode_element_record(*c.table, {}, payload, span, LongByteLists::Kept, c.numbers)
              : decode_record_root(*c.table, {}, payload, 2, c.root, kElementRootIndex);
      DecodedRecord copy;
      ArchiveValue value;
      {
        const ArenaDecodedRecord held(*c.table, {}, payload, span, LongByteLists::Kept, c.numbers,
                                      reach);
        const DecodedRecord& rec = held.record();
        expect_same_layout(rec, heap);
        ASSERT_EQ(rec.objects.size(), heap.objects.size());
        const bool lists_in_arena = c.lists_in_arena || reach == RecordReach::RootAndOwned;
        EXPECT_EQ(rec.objects.in_arena(), lists_in_arena);
        EXPECT_EQ(rec.children.in_arena(), lists_in_arena);
        EXPECT_EQ(rec.pointer_targets.in_arena(), lists_in_arena);
        EXPECT_EQ(rec.spans.in_arena(), lists_in_arena);
        EXPECT_EQ(rec.slots.in_arena(), lists_in_arena);
        for (std::size_t i = 0; i < rec.objects.size(); ++i) {
          const Object& o = rec.objects[i].object;
          EXPECT_EQ(o.tag, heap.objects[i].object.tag);
          EXPECT_TRUE(same_fields(o, heap.objects[i].object)) << i;
          EXPECT_TRUE(o.fields.empty() || o.fields.in_arena()) << i;
          EXPECT_TRUE(rec.children[i].empty() || rec.children[i].in_arena()) << i;
          EXPECT_TRUE(rec.pointer_targets[i].empty() || rec.pointer_targets[i].in_arena()) << i;
          for (const ObjectField& f : o.fields) {
            auto in_arena = [&](const ArchiveValue& v) {
              if (const auto* list = v.get_if<av::List>()) {
                EXPECT_TRUE(list->items.empty() || list->items.in_arena() ||
                            list->items.size() > kMaxListPresize)
                    << f.name_text();
              }
              if (const auto* numbers = v.get_if<av::Numbers>()) {
                EXPECT_EQ(numbers->in_arena(), numbers->size() > av::Numbers::kInline)
                    << f.name_text();
              }
            };
            each_value(f.value, in_arena);
          }
        }
        copy = rec;
        // A value copied out alone owns its items as well.
        if (!rec.objects.empty() && !rec.objects[0].object.fields.empty())
          value = rec.objects[0].object.fields.back().value;
      }
      if (!heap.objects.empty() && !heap.objects[0].object.fields.empty()) {
        EXPECT_EQ(value, heap.objects[0].object.fields.back().value);
      }
      ASSERT_EQ(copy.objects.size(), heap.objects.size());
      for (const bool in_arena :
           {copy.objects.in_arena(), copy.children.in_arena(), copy.pointer_targets.in_arena(),
            copy.spans.in_arena(), copy.slots.in_arena()})
        EXPECT_FALSE(in_arena);
      if (c.archive == broken && reach == RecordReach::Whole) {
        ASSERT_TRUE(copy.error);
        EXPECT_EQ(copy.error->msg, "owned index 65589 out of sequence (expected 53)");
      }
      if (c.archive == ahead && reach == RecordReach::Whole) {
        ASSERT_TRUE(copy.error);
        EXPECT_EQ(copy.error->msg, "weak ref 152 beyond next index 54");
        EXPECT_EQ(copy.objects.size(), 51u);
      }
      std::size_t items = 0;
      std::size_t packed = 0;
      auto on_heap = [&](const ArchiveValue& v) {
        if (const auto* list = v.get_if<av::List>()) {
          EXPECT_FALSE(list->items.in_arena());
          items += list->items.size();
        }
        if (const auto* numbers = v.get_if<av::Numbers>()) {
          EXPECT_FALSE(numbers->in_arena());
          items += numbers->size();
          ++packed;
        }
      };
      for (std::size_t i = 0; i < copy.objects.size(); ++i) {
        EXPECT_FALSE(copy.objects[i].object.fields.in_arena());
        EXPECT_FALSE(copy.children[i].in_arena());
        EXPECT_FALSE(copy.pointer_targets[i].in_arena());
        EXPECT_TRUE(same_fields(copy.objects[i].object, heap.objects[i].object)) << i;
        for (const ObjectField& f : copy.objects[i].object.fields) each_value(f.value, on_heap);
      }
      if (c.archive == list_archive) {
        EXPECT_TRUE(copy.complete());
        EXPECT_EQ(items, 3 + kNested + kNested - 1 + kLong);  // k % 3 inner items: 0, 1, 2, ...
        EXPECT_EQ(packed, c.numbers == NumberLists::Packed ? kNested + 1 : 0);
      }
    }
  }
}

// The names of an object's fields, in order.
std::vector<std::string> field_names_of(const Object& o) {
  std::vector<std::string> out;
  for (const ObjectField& f : o.fields) out.push_back(f.name_text());
  return out;
}

// What an object of each kind of class keeps when a reader wants some of
// its fields: the wanted ones, its first (an object that stores fields never
// comes back without any), every field that can own a pointer, whatever its
// name, and nothing else.
TEST(RecordDecoder, WantedFieldsKeepTheFirstFieldAndEveryOwningPointer) {
  TableBuilder b;
  const std::uint16_t leaf_tag = b.add(
      "Leaf", {field("m_a", type_word(4)), field("m_b", type_word(7)), field("m_c", type_word(8))});
  const std::uint16_t holder =
      b.add("Holder", {field("m_n", type_word(4)), field("m_ref", type_word(0, 3)),
                       field("m_owned", type_word(0, 1)),
                       field("m_list", type_word(13, 0, 5), {}, {}, field("p", type_word(0, 2)))});
  const std::uint16_t empty = b.add("Empty", {});
  const auto table = std::make_shared<const ClassTable>(b.build());
  const auto text = [](const std::string& value) {
    Bytes out;
    put(out, static_cast<std::uint32_t>(value.size()), 4);
    for (const char c : value) put(out, static_cast<std::uint8_t>(c), 2);
    return out;
  };
  const auto f64 = [](double d) {
    Bytes out(8);
    std::memcpy(out.data(), &d, 8);
    return out;
  };
  // A holder (index 2) that owns a leaf (3) through m_owned and an empty
  // object (4) through its list, and refers back to itself.
  Bytes body;
  put(body, holder, 2);
  put(body, 9, 4);  // m_n
  put(body, 2, 4);  // m_ref
  ptr(body, 3, leaf_tag);
  put(body, 1, 4);  // m_list: one pointer
  ptr(body, 4, empty);
  body = cat({body, leaf(5), f64(2.5), text("abc")});
  const RecordSpan span{0, 0, body.size(), 0};
  const DecodedRecord whole = decode_element_record(*table, {}, body, span);
  ASSERT_TRUE(whole.complete()) << whole.error->msg;
  ASSERT_EQ(whole.objects.size(), 3u);
  struct Case {
    std::vector<std::string_view> wanted;
    std::vector<std::string> holder, leaf;
  };
  const Case cases[] = {
      {{}, {"m_n", "m_owned", "m_list"}, {"m_a"}},
      {{"m_c"}, {"m_n", "m_owned", "m_list"}, {"m_a", "m_c"}},
      {{"m_ref", "m_b", "m_a"}, {"m_n", "m_ref", "m_owned", "m_list"}, {"m_a", "m_b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.wanted));
    const WantedFields wanted(table, c.wanted);
    const DecodedRecord part = decode_element_record(*table, {}, body, span, LongByteLists::Kept,
                                                     NumberLists::Items, &wanted);
    ASSERT_TRUE(part.complete());
    EXPECT_EQ(part.values, ObjectValues::Some);
    ASSERT_EQ(part.objects.size(), 3u);
    EXPECT_EQ(field_names_of(part.objects[0].object), c.holder);
    EXPECT_EQ(field_names_of(part.objects[1].object), c.leaf);
    EXPECT_TRUE(part.objects[2].object.fields.empty());
    EXPECT_EQ(part.spans, whole.spans);
    EXPECT_EQ(part.single_field_pointer_target(0, "m_owned"), std::optional<std::uint64_t>(1));
    EXPECT_EQ(part.field_pointer_targets(0, "m_list"), std::vector<std::uint64_t>{2});
  }
}

// Below the fields a reader takes, an embedded object keeps every field but
// those the reader leaves out there, save one that can own a pointer (the
// pointer lookups stay aligned) and its first when nothing else is left;
// and at the root, an embedded field that can own no pointer, wanted by no
// name, goes with the other unwanted fields.
TEST(RecordDecoder, WantedFieldsLeaveOutFieldsBelowTheKeptOnes) {
  TableBuilder b;
  const std::uint16_t id = b.add("Id", {field("m_v", type_word(4))});
  const std::uint16_t info =
      b.add("Info", {field("m_cat", type_word(14), {}, id), field("m_tag", type_word(4)),
                     field("m_flags", type_word(4))});
  const std::uint16_t only_gone = b.add("OnlyGone", {field("m_cat", type_word(14), {}, id)});
  const std::uint16_t boxed =
      b.add("Boxed", {field("m_cat", type_word(14), {}, id), field("m_owned", type_word(0, 1))});
  const std::uint16_t leaf_tag = b.add("Leaf", {field("m_v", type_word(4))});
  const std::uint16_t holder = b.add(
      "Holder",
      {field("m_n", type_word(4)), field("m_info", type_word(14), {}, info),
       field("m_gone", type_word(14), {}, only_gone), field("m_box", type_word(14), {}, boxed),
       field("m_spare", type_word(14), {}, info), field("m_last", type_word(0, 1))});
  const auto table = std::make_shared<const ClassTable>(b.build());
  // A holder (index 2) with its embedded objects, owning a leaf (3) through
  // the box and another (4) through its last field.
  Bytes body;
  put(body, holder, 2);
  const auto info_bytes = [](std::int32_t category, std::int32_t tag, std::int32_t flags) {
    return cat({leaf(category), leaf(tag), leaf(flags)});
  };
  body = cat({body, leaf(1), info_bytes(7, 8, 9), leaf(6), leaf(5)});
  ptr(body, 3, leaf_tag);
  body = cat({body, info_bytes(1, 2, 3)});
  ptr(body, 4, leaf_tag);
  body = cat({body, leaf(10), leaf(11)});
  const RecordSpan span{0, 0, body.size(), 0};
  const DecodedRecord whole = decode_element_record(*table, {}, body, span);
  ASSERT_TRUE(whole.complete()) << whole.error->msg;
  ASSERT_EQ(whole.objects.size(), 3u);
  const auto embedded = [&](const Object& o, std::string_view name) {
    const ArchiveValue* value = o.field(name);
    const auto* object = value ? value->get_if<av::Obj>() : nullptr;
    return object ? field_names_of(*object) : std::vector<std::string>{"(not kept)"};
  };
  const std::string_view taken[] = {"m_info", "m_gone", "m_box"};
  const std::string_view left_out[] = {"m_cat", "m_tag"};
  const WantedFields wanted(table, taken, left_out);
  const DecodedRecord part = decode_element_record(*table, {}, body, span, LongByteLists::Kept,
                                                   NumberLists::Items, &wanted);
  ASSERT_TRUE(part.complete());
  ASSERT_EQ(part.objects.size(), 3u);
  EXPECT_EQ(part.spans, whole.spans);
  const Object& root = part.objects[0].object;
  // m_spare embeds nothing that can own a pointer and is not wanted.
  EXPECT_EQ(field_names_of(root),
            (std::vector<std::string>{"m_n", "m_info", "m_gone", "m_box", "m_last"}));
  EXPECT_EQ(embedded(root, "m_info"), std::vector<std::string>{"m_flags"});
  EXPECT_EQ(embedded(root, "m_gone"), std::vector<std::string>{"m_cat"});
  EXPECT_EQ(embedded(root, "m_box"), std::vector<std::string>{"m_owned"});
  EXPECT_EQ(part.single_field_pointer_target(0, "m_box"), std::optional<std::uint64_t>(1));
  EXPECT_EQ(part.single_field_pointer_target(0, "m_last"), std::optional<std::uint64_t>(2));
  // Without names left out below, embedded objects are kept whole.
  const WantedFields whole_below(table, taken);
  const DecodedRecord kept = decode_element_record(*table, {}, body, span, LongByteLists::Kept,
                                                   NumberLists::Items, &whole_below);
  ASSERT_TRUE(kept.complete());
  EXPECT_EQ(embedded(kept.objects[0].object, "m_info"),
            (std::vector<std::string>{"m_cat", "m_tag", "m_flags"}));
}

// A field left out of one class's objects: gone from that class and the
// classes derived from it, kept wherever else its name is wanted, kept
// where it can own a pointer, and the first field goes with it only while
// something else is kept. The objects, their spans and their pointers are
// the whole decode's either way.
TEST(RecordDecoder, WantedFieldsLeaveANamedFieldOutOfOneClassAndItsDescendants) {
  TableBuilder b;
  const auto int32 = type_word(4);
  const std::uint16_t base = b.add("Base", {field("m_info", int32), field("m_x", int32)});
  const std::uint16_t edge_base = b.add("EdgeBase", {}, base);
  const std::uint16_t edge =
      b.add("Edge", {field("m_link", type_word(0, 1)), field("m_n", int32)}, edge_base);
  const std::uint16_t loop = b.add("Loop", {field("m_y", int32)}, edge_base);
  const std::uint16_t node = b.add(
      "Node",
      {field("m_n", int32), field("m_edge", type_word(0, 1)), field("m_loop", type_word(0, 1))},
      base);
  const auto table = std::make_shared<const ClassTable>(b.build());
  // A node (index 2) owning an edge (3) and a loop (4); the edge's own
  // pointer is null.
  Bytes body;
  put(body, node, 2);
  for (const std::uint32_t v : {1u, 2u, 3u}) put(body, v, 4);  // m_info, m_x, m_n
  put(body, 3, 4);
  put(body, edge, 2);
  put(body, 4, 4);
  put(body, loop, 2);
  for (const std::uint32_t v : {4u, 5u, 0u, 6u}) put(body, v, 4);  // edge: info, x, link, n
  for (const std::uint32_t v : {7u, 8u, 9u}) put(body, v, 4);      // loop: info, x, y
  const RecordSpan span{0, 0, body.size(), 0};
  const DecodedRecord whole = decode_element_record(*table, {}, body, span);
  ASSERT_TRUE(whole.complete()) << whole.error->msg;
  ASSERT_EQ(whole.objects.size(), 3u);

  struct Case {
    const char* what;
    std::vector<std::string_view> wanted;
    std::vector<ClassField> left_out_of;
    std::vector<std::string> node, edge, loop;
    std::vector<std::uint16_t> valueless = {};
  };
  const Case cases[] = {
      {"nothing left out",
       {"m_info", "m_n"},
       {},
       {"m_info", "m_n", "m_edge", "m_loop"},
       {"m_info", "m_link", "m_n"},
       {"m_info"}},
      {"left out of a base: its descendants lose it, the first field goes with it "
       "where more is kept, and stays where nothing else is",
       {"m_info", "m_n"},
       {{"EdgeBase", "m_info"}},
       {"m_info", "m_n", "m_edge", "m_loop"},
       {"m_link", "m_n"},
       {"m_info"}},
      {"left out of one class alone",
       {"m_info", "m_y"},
       {{"Loop", "m_info"}},
       {"m_info", "m_edge", "m_loop"},
       {"m_info", "m_link"},
       {"m_y"}},
      {"a field that can own a pointer stays",
       {"m_link", "m_n"},
       {{"Edge", "m_link"}, {"Edge", "m_n"}},
       {"m_info", "m_n", "m_edge", "m_loop"},
       {"m_info", "m_link"},
       {"m_info"}},
      {"a class the table lacks leaves nothing out",
       {"m_info", "m_n"},
       {{"Missing", "m_info"}},
       {"m_info", "m_n", "m_edge", "m_loop"},
       {"m_info", "m_link", "m_n"},
       {"m_info"}},
      {"a class kept without values keeps no field, not even its first",
       {"m_info", "m_n", "m_y"},
       {},
       {"m_info", "m_n", "m_edge", "m_loop"},
       {"m_info", "m_link", "m_n"},
       {},
       {loop}},
      {"a class kept without values keeps a field that can own a pointer",
       {"m_info", "m_n"},
       {},
       {"m_info", "m_n", "m_edge", "m_loop"},
       {"m_link"},
       {"m_info"},
       {edge}},
      {"a class kept without values leaves the classes derived from it theirs",
       {"m_info", "m_n"},
       {},
       {"m_info", "m_n", "m_edge", "m_loop"},
       {"m_info", "m_link", "m_n"},
       {"m_info"},
       {edge_base, 999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WantedFields wanted(table, c.wanted, {}, c.left_out_of, c.valueless);
    const DecodedRecord part = decode_element_record(*table, {}, body, span, LongByteLists::Kept,
                                                     NumberLists::Items, &wanted);
    ASSERT_TRUE(part.complete());
    ASSERT_EQ(part.objects.size(), 3u);
    EXPECT_EQ(field_names_of(part.objects[0].object), c.node);
    EXPECT_EQ(field_names_of(part.objects[1].object), c.edge);
    EXPECT_EQ(field_names_of(part.objects[2].object), c.loop);
    EXPECT_EQ(part.spans, whole.spans);
    EXPECT_EQ(part.pointer_targets, whole.pointer_targets);
    EXPECT_EQ(part.single_field_pointer_target(0, "m_loop"), std::optional<std::uint64_t>(2));
  }
}

TEST(RecordDecoder, ObjectsOfClassesNoReaderNamesKeepTheirPlaceWithoutValues) {
  const Schema s = schema();
  Bytes cut = node_chain(s, 40);
  cut.resize(cut.size() / 2);
  Bytes blob;
  put(blob, 3, 4);
  for (int i = 0; i < 16; ++i) blob.push_back(0xAB);
  ptr(blob, 4, s.leaf);
  struct Case {
    const char* what;
    std::uint16_t root;
    Bytes archive;
    std::vector<std::uint16_t> named;
  };
  const Case cases[] = {
      {"the leaves named", s.node, node_chain(s, 40), {s.leaf}},
      {"nothing named: the root alone", s.node, node_chain(s, 40), {}},
      {"the root's class named: every node", s.node, node_chain(s, 40), {s.node}},
      {"a weak reference owned below",
       s.node,
       cat({node(0xFFFFFFFF, 0, 0, 3, s.node), node(3, 0, 0, 0, s.leaf), leaf(5)}),
       {s.leaf}},
      {"cut short", s.node, cut, {s.leaf}},
      {"stopped at a blob", s.holder, cat({blob, {9, 8, 7}}), {s.leaf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes payload = element_payload(c.root, c.archive);
    const RecordSpan span{1, 0, payload.size(), 0};
    const DecodedRecord whole = decode_element_record(s.table, {}, payload, span,
                                                      LongByteLists::LeftOut, NumberLists::Packed);
    const NamedClasses named(c.named);
    const ArenaDecodedRecord held(s.table, {}, payload, span, LongByteLists::LeftOut,
                                  NumberLists::Packed, RecordReach::Whole, nullptr, &named);
    const DecodedRecord& rec = held.record();
    // Read over, the other objects leave the record's layout as it was.
    expect_same_layout(rec, whole);
    EXPECT_EQ(rec.values, ObjectValues::RootAndClasses);
    ASSERT_EQ(rec.objects.size(), whole.objects.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rec.objects.size(); ++i) {
      const Object& o = rec.objects[i].object;
      const Object& w = whole.objects[i].object;
      EXPECT_EQ(o.tag, w.tag) << i;
      EXPECT_EQ(rec.objects[i].index, whole.objects[i].index) << i;
      if (i == 0 || named.valued(o.tag)) {
        ++kept;
        EXPECT_EQ(o.fields.size(), w.fields.size()) << i;
        EXPECT_TRUE(object_fields_equal(o.fields, w.fields, w.fields.size())) << i;
      } else {
        EXPECT_TRUE(o.fields.empty()) << i;
      }
    }
    if (!rec.objects.empty()) {
      EXPECT_GE(kept, 1u);
    }
  }
}

// Classes whose tags fall in one slot of the walk's answers (64 apart), met
// in turn: each object keeps its values as its own class's answer says, not
// the one the other class left in the slot.
TEST(RecordDecoder, ClassesSharingAnAnswersSlotKeepTheirOwnAnswers) {
  TableBuilder b;
  std::vector<FieldDef> pointers;
  for (const char* name : {"m_p0", "m_p1", "m_p2", "m_p3"})
    pointers.push_back(field(name, type_word(0, 1)));
  const std::uint16_t root = b.add("Root", std::move(pointers));
  const std::uint16_t first = b.add("First", {field("m_v", type_word(4))});
  while (b.next_tag() != first + 64) b.add("Filler" + std::to_string(b.next_tag()), {});
  const std::uint16_t second = b.add("Second", {field("m_v", type_word(4))});
  const ClassTable table = b.build();
  Bytes archive;
  ptr(archive, 3, first);
  ptr(archive, 4, second);
  ptr(archive, 5, first);
  ptr(archive, 6, second);
  for (const std::int32_t v : {10, 20, 30, 40}) put(archive, static_cast<std::uint32_t>(v), 4);
  const Bytes payload = element_payload(root, archive);
  const RecordSpan span{1, 0, payload.size(), 0};
  struct Case {
    const char* what;
    std::vector<std::uint16_t> named;
    std::vector<std::size_t> fields;  // by position
  };
  const Case cases[] = {
      {"the second named", {second}, {4, 0, 1, 0, 1}},
      {"the first named", {first}, {4, 1, 0, 1, 0}},
      {"both named", {first, second}, {4, 1, 1, 1, 1}},
  };
  const DecodedRecord whole = decode_element_record(table, {}, payload, span);
  ASSERT_TRUE(whole.complete()) << whole.error->msg;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedClasses named(c.named);
    const ArenaDecodedRecord held(table, {}, payload, span, LongByteLists::Kept, NumberLists::Items,
                                  RecordReach::Whole, nullptr, &named);
    const DecodedRecord& rec = held.record();
    expect_same_layout(rec, whole);
    ASSERT_EQ(rec.objects.size(), c.fields.size());
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(rec.objects[i].object.fields.size(), c.fields[i]) << i;
      if (c.fields[i] != 0 && rec.objects[i].object.fields.size() == c.fields[i]) {
        EXPECT_TRUE(object_fields_equal(rec.objects[i].object.fields,
                                        whole.objects[i].object.fields, c.fields[i]))
            << i;
      }
    }
  }
}

// The objects a test names by position as beginning quiet subtrees, and
// every position the decoder asked of, with the owner it gave for each.
class NamedPositions final : public QuietSubtrees {
 public:
  explicit NamedPositions(std::vector<std::uint64_t> positions)
      : positions_(std::move(positions)) {}
  bool quiet_below(const DecodedRecord& so_far, std::uint64_t owner, std::uint64_t position,
                   const Object& object) const override {
    EXPECT_EQ(so_far.objects.size() > position ? so_far.objects[position].object.tag : object.tag,
              object.tag);
    EXPECT_TRUE(owner == kNoPosition ? position == 0 : owner < position);
    // The record as read so far: this object the last, and the lists of
    // the objects before it, each with its size.
    EXPECT_EQ(so_far.objects.size(), position + 1);
    EXPECT_EQ(so_far.children.size(), position);
    EXPECT_EQ(so_far.pointer_targets.size(), position);
    EXPECT_EQ(so_far.spans.size(), position);
    asked.push_back(position);
    owners.push_back(owner);
    return std::ranges::find(positions_, position) != positions_.end();
  }
  mutable std::vector<std::uint64_t> asked;
  mutable std::vector<std::uint64_t> owners;

 private:
  std::vector<std::uint64_t> positions_;
};

// A Node owning (or pointing at) up to three objects, each with its class.
Bytes node_of(std::initializer_list<std::pair<std::uint32_t, std::uint16_t>> pointers,
              std::uint32_t weak = 0) {
  Bytes out;
  for (const auto& [index, tag] : pointers) ptr(out, index, tag);
  for (std::size_t i = pointers.size(); i < 3; ++i) ptr(out, 0, 0);
  put(out, weak, 4);
  return out;
}

TEST(RecordDecoder, ObjectsBelowQuietOnesKeepTheirPlaceWithoutValues) {
  const Schema s = schema();
  // The root (2) owns a node (3) and a leaf (4); the node owns a leaf (5).
  const Bytes below =
      cat({node_of({{3, s.node}, {4, s.leaf}}), node_of({{5, s.leaf}}), leaf(4), leaf(5)});
  Bytes cut = below;
  cut.resize(cut.size() - 2);
  struct Case {
    const char* what;
    Bytes archive;
    bool quiet;                          // the record holds a quiet subtree
    std::vector<std::uint64_t> without;  // positions decoded without values
    // Those asked of: objects outside the quiet subtrees that own something
    // and that only the pointer that introduced them leads to.
    std::vector<std::uint64_t> asked;
  };
  const Case cases[] = {
      {"the node's leaf", below, true, {3}, {0, 1}},
      {"a weak reference into it from outside",
       cat({node_of({{3, s.node}, {4, s.node}}), node_of({{5, s.leaf}}), node_of({}, 5), leaf(5)}),
       true,
       {3},
       {0, 1}},
      {"owned again from outside: read again whole",
       cat({node_of({{3, s.node}, {4, s.node}}), node_of({{5, s.leaf}}), node_of({{5, s.leaf}}),
            leaf(5)}),
       false,
       {},
       {0, 1, 2}},
      {"the named node pointed at twice",
       cat({node_of({{3, s.node}, {3, s.node}}), node_of({{4, s.leaf}}), leaf(5)}),
       false,
       {},
       {0}},
      {"cut short below", cut, true, {}, {0, 1}},
      // The node at 4 is owned by the one at 2, neither the object before
      // it nor the root.
      {"asked of an object owned further down",
       cat({node_of({{3, s.node}, {4, s.node}}), node_of({{5, s.leaf}}), node_of({{6, s.node}}),
            leaf(5), node_of({{7, s.leaf}}), leaf(7)}),
       true,
       {3},
       {0, 1, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes payload = element_payload(s.node, c.archive);
    const RecordSpan span{1, 0, payload.size(), 0};
    const DecodedRecord whole = decode_element_record(s.table, {}, payload, span);
    const NamedPositions named({1});
    const ArenaDecodedRecord held(s.table, {}, payload, span, LongByteLists::Kept,
                                  NumberLists::Items, RecordReach::Whole, nullptr, nullptr, &named);
    const DecodedRecord& rec = held.record();
    expect_same_layout(rec, whole);
    EXPECT_EQ(rec.values, c.quiet ? ObjectValues::QuietSubtrees : ObjectValues::All);
    EXPECT_EQ(named.asked, c.asked);
    // Each asked of with the object that owns it, as the whole decode's
    // children say.
    ASSERT_EQ(named.owners.size(), named.asked.size());
    for (std::size_t k = 0; k < named.asked.size(); ++k) {
      std::uint64_t owner = kNoPosition;
      for (std::uint64_t o = 0; o < whole.children.size(); ++o)
        if (std::ranges::find(whole.children[o], named.asked[k]) != whole.children[o].end())
          owner = o;
      EXPECT_EQ(named.owners[k], owner) << "asked of " << named.asked[k];
    }
    ASSERT_EQ(rec.objects.size(), whole.objects.size());
    // Every object of the whole decode holds fields: those left empty are
    // the ones read without values, and the others hold all of theirs.
    std::vector<std::uint64_t> without;
    for (std::size_t i = 0; i < rec.objects.size(); ++i) {
      const FieldList& kept = rec.objects[i].object.fields;
      const FieldList& all = whole.objects[i].object.fields;
      EXPECT_EQ(rec.objects[i].object.tag, whole.objects[i].object.tag) << i;
      if (kept.empty()) {
        without.push_back(i);
      } else {
        EXPECT_TRUE(kept.size() == all.size() && object_fields_equal(kept, all, all.size())) << i;
      }
    }
    EXPECT_EQ(without, c.without);
  }
}

// The bytes of a class table as a file stores it, for classes of plain
// fields (a name and a type code) and fields of embedded objects (also the
// class embedded): a table read from them indexes its classes, and so the
// decoder reads the objects of a class it has met often through that
// class's plan.
struct StoredClass {
  std::string name;
  std::vector<std::pair<std::string, std::uint32_t>> fields;
  std::vector<std::uint16_t> embedded;  // per field, the class embedded, or 0
};

Bytes stored_class_table(const std::vector<StoredClass>& classes) {
  Bytes out;
  const auto text = [&](const std::string& t, unsigned length_bytes) {
    put(out, t.size(), length_bytes);
    out.insert(out.end(), t.begin(), t.end());
  };
  for (const StoredClass& c : classes) {
    put(out, 0, 2);
    text(c.name, 2);
    put(out, 0, 2);  // no base class
    put(out, 0x1234, 4);
    put(out, c.fields.size(), 4);
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      text(c.fields[i].first, 4);
      put(out, c.fields[i].second, 4);
      if (c.embedded[i] != 0) put(out, c.embedded[i], 2);
    }
    put(out, 0, 4);  // no dictionary entries
  }
  put(out, 0, 4);
  return out;
}

// A reader's fields (none: every field) over a table whose classes are read
// through their plans, and the same over its copy read through the
// definitions.
// What two decodes of one record must agree on: its layout, its end and
// refusal, and every object's values.
void expect_same_decode(const DecodedRecord& a, const DecodedRecord& b) {
  EXPECT_EQ(a.error, b.error);
  EXPECT_EQ(a.end, b.end);
  EXPECT_EQ(a.spans, b.spans);
  ASSERT_EQ(a.objects.size(), b.objects.size());
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    const Object& x = a.objects[i].object;
    const Object& y = b.objects[i].object;
    EXPECT_EQ(x.tag, y.tag) << i;
    ASSERT_EQ(x.fields.size(), y.fields.size()) << i;
    EXPECT_TRUE(object_fields_equal(x.fields, y.fields, x.fields.size())) << i;
  }
}

struct PlanReading {
  const char* what;
  const WantedFields* planned;
  const WantedFields* by_definitions;
};

// Objects embedded in fields of objects embedded in a list read the same
// through the plans of their classes (made once a class has been met often
// enough, and kept with the table for the next record) as through the
// table's definitions: the same values, the same end, the same refusal,
// also when a reader keeps only some fields (an embedded field kept, or
// stepped over).
TEST(RecordDecoder, EmbeddedObjectsReadThroughPlansAsThroughTheTable) {
  constexpr std::uint16_t kPoint = 12, kSeg = 13, kRun = 14;
  const Bytes stored = stored_class_table({
      {"Point", {{"m_x", type_word(4)}, {"m_y", type_word(4)}}, {0, 0}},
      {"Seg",
       {{"m_a", type_word(14)}, {"m_b", type_word(14)}, {"m_k", type_word(4)}},
       {kPoint, kPoint, 0}},
      {"Run", {{"m_segs", type_word(14, 0, 2)}, {"m_n", type_word(4)}}, {kSeg, 0}},
  });
  auto parsed = parse_class_table_consuming(Bytes(stored));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto planned = std::make_shared<const ClassTable>(std::move(*parsed));
  ASSERT_TRUE(planned->classes.indexed());
  auto copy = std::make_shared<ClassTable>(*planned);
  copy->classes.reserve(copy->classes.size());  // its own list, read through the definitions
  ASSERT_FALSE(copy->classes.indexed());
  const std::shared_ptr<const ClassTable> by_definitions = copy;

  constexpr std::uint32_t kSegs = 3 * kObjectsBeforePlan;
  const auto run = [&](std::size_t cut) {
    Bytes body;
    put(body, kRun, 2);
    put(body, kSegs, 4);
    for (std::uint32_t i = 0; i < kSegs; ++i)
      for (const std::uint32_t v : {i, i + 1, 2 * i, 2 * i + 1, 7 * i}) put(body, v, 4);
    put(body, 99, 4);
    body.resize(std::min(body.size(), cut));
    return body;
  };
  struct Case {
    const char* what;
    std::size_t cut;  // bytes kept of the record
  };
  const std::size_t whole = 2 + 4 + 20 * std::size_t{kSegs} + 4;
  const Case cases[] = {
      {"whole", whole},
      {"cut inside a late segment's second point", 2 + 4 + 20 * (kSegs - 10) + 12},
      {"cut before the last field", whole - 2},
  };
  const std::vector<std::string_view> only_b{"m_b"}, only_k{"m_k"};
  const WantedFields planned_b(planned, only_b), planned_k(planned, only_k);
  const WantedFields definitions_b(by_definitions, only_b), definitions_k(by_definitions, only_k);
  const PlanReading readings[] = {
      {"every field", nullptr, nullptr},
      {"the second point kept", &planned_b, &definitions_b},
      {"the second point stepped over", &planned_k, &definitions_k},
  };
  for (const Case& c : cases) {
    const Bytes body = run(c.cut);
    const RecordSpan span{1, 0, body.size(), 0};
    for (const PlanReading& reading : readings) {
      SCOPED_TRACE(std::string(c.what) + ", " + reading.what);
      const ArenaDecodedRecord expected(*by_definitions, {}, body, span, LongByteLists::Kept,
                                        NumberLists::Items, RecordReach::Whole,
                                        reading.by_definitions);
      // The first read makes the plans on the way, the second has them from its first object.
      for (int pass = 0; pass < 2; ++pass) {
        const ArenaDecodedRecord got(*planned, {}, body, span, LongByteLists::Kept,
                                     NumberLists::Items, RecordReach::Whole, reading.planned);
        SCOPED_TRACE(pass);
        expect_same_decode(got.record(), expected.record());
      }
      if (c.cut == whole && !reading.planned) {
        // The values themselves, not only their agreement.
        const DecodedRecord& rec = expected.record();
        ASSERT_TRUE(rec.complete());
        const auto* segs = rec.root()->field("m_segs")->get_if<av::List>();
        ASSERT_TRUE(segs);
        ASSERT_EQ(segs->items.size(), kSegs);
        const Object* last = segs->items[kSegs - 1].get_if<av::Obj>();
        ASSERT_TRUE(last);
        const Object* b = last->field("m_b")->get_if<av::Obj>();
        ASSERT_TRUE(b);
        EXPECT_EQ(*b->field("m_y"), ArchiveValue(av::Int{2 * (kSegs - 1) + 1}));
        EXPECT_EQ(*rec.root()->field("m_n"), ArchiveValue(av::Int{99}));
      }
    }
  }
}

// What a planned read of objects whose values are not kept passes at once
// (a run of plain scalars, an embedded object of plain scalars alone) it
// passes exactly where the read field by field through the table's
// definitions would, and what it keeps (whole, or but for the fields left
// out below) it reads as that one: the same end, spans and kept values, and
// where the record is cut inside such a run or object, the same refusal at
// the same place, also when the walk starts with the plans of an earlier
// read but not the masks of this reader; an object of plain scalars nested
// one level too deep is refused as before.
TEST(RecordDecoder, PlainRunsAndObjectsThroughPlansReadAsThroughTheTable) {
  constexpr std::uint16_t kId = 12, kMix = 13, kFace = 14, kShell = 15;
  // A chain of objects each embedding the next, down to an `Id`: read from
  // a list item of `Deep0` (at depth 1), the `Id` lies at depth 24, the
  // deepest read; below `Deeper`, at depth 25.
  constexpr std::uint16_t kDeep0 = 16;
  constexpr int kChain = 23;  // Deep0 .. Deep22
  constexpr std::uint16_t kDeeper = kDeep0 + kChain, kNest = kDeeper + 1;
  std::vector<StoredClass> classes = {
      {"Id", {{"m_id", type_word(4)}}, {0}},
      {"Mix",
       {{"m_f", type_word(1)}, {"m_s", type_word(3)}, {"m_d", type_word(7)}, {"m_i", type_word(4)}},
       {0, 0, 0, 0}},
      {"Face",
       {{"m_n", type_word(4)},
        {"m_gid", type_word(14)},
        {"m_a", type_word(3)},
        {"m_b", type_word(7)},
        {"m_c", type_word(1)},
        {"m_m", type_word(14)},
        {"m_k", type_word(4)}},
       {0, kId, 0, 0, 0, kMix, 0}},
      {"Shell",
       {{"m_n0", type_word(4)},
        {"m_faces", type_word(14, 0, 2)},
        {"m_ids", type_word(14, 0, 2)},
        {"m_n", type_word(4)}},
       {0, kFace, kId, 0}},
  };
  // The last also holds a list of `Id`s, read at the depth of its `Id`.
  for (int i = 0; i + 1 < kChain; ++i)
    classes.push_back({"Deep" + std::to_string(i),
                       {{"m_v", type_word(4)}, {"m_e", type_word(14)}},
                       {0, static_cast<std::uint16_t>(kDeep0 + i + 1)}});
  classes.push_back(
      {"Deep" + std::to_string(kChain - 1),
       {{"m_v", type_word(4)}, {"m_ids", type_word(14, 0, 2)}, {"m_e", type_word(14)}},
       {0, kId, kId}});
  classes.push_back({"Deeper", {{"m_v", type_word(4)}, {"m_e", type_word(14)}}, {0, kDeep0}});
  classes.push_back({"Nest",
                     {{"m_n0", type_word(4)},
                      {"m_deep", type_word(14, 0, 2)},
                      {"m_deeper", type_word(14, 0, 2)},
                      {"m_n", type_word(4)}},
                     {0, kDeep0, kDeeper, 0}});
  auto parsed = parse_class_table_consuming(stored_class_table(classes));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto planned = std::make_shared<const ClassTable>(std::move(*parsed));
  ASSERT_TRUE(planned->classes.indexed());
  auto copy = std::make_shared<ClassTable>(*planned);
  copy->classes.reserve(copy->classes.size());
  ASSERT_FALSE(copy->classes.indexed());
  const std::shared_ptr<const ClassTable> by_definitions = copy;

  const std::vector<std::string_view> only_n{"m_n"}, faces{"m_faces", "m_ids", "m_n"};
  const std::vector<std::string_view> below{"m_gid", "m_s"};
  const WantedFields planned_n(planned, only_n), definitions_n(by_definitions, only_n);
  const WantedFields planned_below(planned, faces, below);
  const WantedFields definitions_below(by_definitions, faces, below);
  const PlanReading readings[] = {
      {"every field", nullptr, nullptr},
      {"the list stepped over", &planned_n, &definitions_n},
      {"some embedded fields stepped over", &planned_below, &definitions_below},
  };
  const auto agree = [&](const Bytes& body, const PlanReading& reading, DecodedRecord& out) {
    const RecordSpan span{1, 0, body.size(), 0};
    const ArenaDecodedRecord expected(*by_definitions, {}, body, span, LongByteLists::Kept,
                                      NumberLists::Items, RecordReach::Whole,
                                      reading.by_definitions);
    // Read just before on the same thread with no reader's masks, so that
    // the walk starts with its plans met but not the masks of this reader.
    const ArenaDecodedRecord warm(*planned, {}, body, span);
    const ArenaDecodedRecord got(*planned, {}, body, span, LongByteLists::Kept, NumberLists::Items,
                                 RecordReach::Whole, reading.planned);
    out = expected.record();  // a copy, for the caller's own checks
    expect_same_decode(got.record(), expected.record());
  };

  // Enough faces that every class has its plan long before the last ones.
  constexpr std::uint32_t kFaces = 3 * kObjectsBeforePlan;
  constexpr std::size_t kFaceBytes = 4 + 4 + 2 + 8 + 1 + (1 + 2 + 8 + 4) + 4;
  Bytes shell;
  put(shell, kShell, 2);
  put(shell, 5, 4);
  put(shell, kFaces, 4);
  for (std::uint32_t i = 0; i < kFaces; ++i) {
    put(shell, i, 4);
    put(shell, 1000 + i, 4);
    put(shell, i % 7, 2);
    put(shell, 0x3FF0000000000000, 8);
    put(shell, 1, 1);
    put(shell, 1, 1);
    put(shell, 2, 2);
    put(shell, 0x4000000000000000, 8);
    put(shell, 3 * i, 4);
    put(shell, 7 * i, 4);
  }
  constexpr std::uint32_t kIds = 3 * kObjectsBeforePlan;
  put(shell, kIds, 4);
  for (std::uint32_t i = 0; i < kIds; ++i) put(shell, 5000 + i, 4);
  put(shell, 99, 4);
  const std::size_t faces_end = 2 + 4 + 4 + kFaces * kFaceBytes;
  const std::size_t whole = faces_end + 4 + 4 * kIds + 4;
  ASSERT_EQ(shell.size(), whole);
  for (const PlanReading& reading : readings) {
    SCOPED_TRACE(reading.what);
    {
      SCOPED_TRACE("whole");
      DecodedRecord rec;
      agree(shell, reading, rec);
      ASSERT_TRUE(rec.complete());
      EXPECT_EQ(*rec.root()->field("m_n"), ArchiveValue(av::Int{99}));
      if (reading.planned != &planned_n) {
        // The values themselves, not only their agreement.
        const auto* ids = rec.root()->field("m_ids")->get_if<av::List>();
        ASSERT_TRUE(ids);
        ASSERT_EQ(ids->items.size(), kIds);
        EXPECT_EQ(*ids->items[kIds - 1].get_if<av::Obj>()->field("m_id"),
                  ArchiveValue(av::Int{5000 + kIds - 1}));
        const auto* faces_kept = rec.root()->field("m_faces")->get_if<av::List>();
        ASSERT_TRUE(faces_kept);
        const Object* mix =
            faces_kept->items[kFaces - 1].get_if<av::Obj>()->field("m_m")->get_if<av::Obj>();
        ASSERT_TRUE(mix);
        EXPECT_EQ(*mix->field("m_d"), ArchiveValue(av::F64{2.0}));
        EXPECT_EQ(mix->field("m_s") != nullptr, reading.planned == nullptr);
      }
    }
    // Cut at every byte of the last two faces (inside their runs of plain
    // scalars, inside their embedded objects, between fields) and of the
    // last ids.
    std::vector<std::size_t> cuts;
    for (std::size_t cut = faces_end - 2 * kFaceBytes; cut < faces_end + 8; ++cut)
      cuts.push_back(cut);
    for (std::size_t cut = whole - 16; cut < whole; ++cut) cuts.push_back(cut);
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE(cut);
      Bytes body = shell;
      body.resize(cut);
      DecodedRecord rec;
      agree(body, reading, rec);
    }
  }

  // The chains, stepped over: the plans of their classes made over many
  // items, then one item of each.
  const auto nest = [&](std::uint32_t deep, std::uint32_t deeper) {
    Bytes body;
    put(body, kNest, 2);
    put(body, 5, 4);
    put(body, deep, 4);
    // One chain: the `m_v` of each object down to the last, that one's
    // two ids, its `Id`.
    const auto chain = [&](std::uint32_t i, int objects) {
      for (int k = 0; k < objects; ++k) put(body, i + k, 4);
      put(body, 2, 4);
      put(body, 7 * i, 4);
      put(body, 7 * i + 1, 4);
      put(body, i, 4);
    };
    for (std::uint32_t i = 0; i < deep; ++i) chain(i, kChain);
    put(body, deeper, 4);
    for (std::uint32_t i = 0; i < deeper; ++i) chain(i, kChain + 1);
    put(body, 99, 4);
    return body;
  };
  for (const PlanReading* reading : {&readings[0], &readings[1]}) {
    SCOPED_TRACE(reading->what);
    {
      SCOPED_TRACE("the deepest object read");
      DecodedRecord rec;
      agree(nest(3 * kObjectsBeforePlan, 0), *reading, rec);
      EXPECT_TRUE(rec.complete());
    }
    {
      SCOPED_TRACE("one level deeper");
      DecodedRecord rec;
      agree(nest(1, 1), *reading, rec);
      ASSERT_TRUE(rec.error);
      EXPECT_EQ(rec.error->msg, "embedded objects nested too deep");
    }
  }
}

// Objects of plain scalars alone embedded in kept objects, which a planned
// read keeps with one check of their bytes rather than through the general
// read of an object, read as through the table's definitions: every kind of
// plain scalar with its sign (or not) and width, an object of a single
// field, an object of many; and where the record is cut inside such an
// object or between two, the same refusal at the same place. The values
// themselves are checked too, so that a sign lost in both reads would show.
TEST(RecordDecoder, KeptObjectsOfPlainScalarsReadThroughPlansAsThroughTheTable) {
  constexpr std::uint16_t kKinds = 12, kOne = 13, kHolder = 14, kRoot = 15;
  struct Kind {
    const char* name;
    std::uint32_t type;
    std::uint64_t stored;  // little-endian, `bytes` of it
    unsigned bytes;
    ArchiveValue want;
  };
  const Kind kinds[] = {
      {"m_bool", type_word(1), 2, 1, av::Bool{true}},
      {"m_i8", type_word(2), 0xFF, 1, av::Int{-1}},
      {"m_i16", type_word(3), 0x8000, 2, av::Int{-32768}},
      {"m_i32", type_word(4), 0x80000000, 4, av::Int{INT32_MIN}},
      {"m_u32", type_word(5), 0xFFFFFFFF, 4, av::Int{4294967295}},
      {"m_f32", type_word(6), 0xBF800000, 4, av::F32{-1.0f}},
      {"m_f64", type_word(7), 0xC000000000000000, 8, av::F64{-2.0}},
      {"m_u16", type_word(10), 0xFFFF, 2, av::Int{65535}},
      {"m_i64", type_word(11), 0x8000000000000000, 8, av::Int{INT64_MIN}},
  };
  StoredClass all_kinds{"Kinds", {}, {}};
  for (const Kind& k : kinds) {
    all_kinds.fields.push_back({k.name, k.type});
    all_kinds.embedded.push_back(0);
  }
  auto parsed = parse_class_table_consuming(stored_class_table({
      all_kinds,
      {"One", {{"m_id", type_word(3)}}, {0}},
      {"Holder",
       {{"m_kinds", type_word(14)}, {"m_one", type_word(14)}, {"m_n", type_word(4)}},
       {kKinds, kOne, 0}},
      {"Root", {{"m_holders", type_word(14, 0, 2)}, {"m_end", type_word(4)}}, {kHolder, 0}},
  }));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto planned = std::make_shared<const ClassTable>(std::move(*parsed));
  ASSERT_TRUE(planned->classes.indexed());
  auto copy = std::make_shared<ClassTable>(*planned);
  copy->classes.reserve(copy->classes.size());  // its own list, read through the definitions
  ASSERT_FALSE(copy->classes.indexed());

  // Enough holders that every class has its plan long before the last ones.
  constexpr std::uint32_t kHolders = 3 * kObjectsBeforePlan;
  std::size_t kinds_bytes = 0;
  for (const Kind& k : kinds) kinds_bytes += k.bytes;
  const std::size_t holder_bytes = kinds_bytes + 2 + 4;
  Bytes body;
  put(body, kRoot, 2);
  put(body, kHolders, 4);
  for (std::uint32_t i = 0; i < kHolders; ++i) {
    for (const Kind& k : kinds) put(body, k.stored, k.bytes);
    put(body, 0x8000 | i, 2);
    put(body, i, 4);
  }
  put(body, 99, 4);
  const std::size_t last_holder = 2 + 4 + (kHolders - 1) * holder_bytes;
  ASSERT_EQ(body.size(), last_holder + holder_bytes + 4);

  struct Case {
    std::string what;
    std::size_t cut;  // bytes kept of the record
  };
  std::vector<Case> cases = {{"whole", body.size()}};
  // Every byte of the last holder: inside its object of every kind, between
  // that one and its one-field object, inside that one, before its count.
  for (std::size_t cut = last_holder; cut < last_holder + holder_bytes + 4; ++cut)
    cases.push_back({"cut at " + std::to_string(cut), cut});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes cut = body;
    cut.resize(c.cut);
    const RecordSpan span{1, 0, cut.size(), 0};
    const ArenaDecodedRecord want(*copy, {}, cut, span);
    // The second read has every plan from its first object on.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      const ArenaDecodedRecord got(*planned, {}, cut, span);
      const DecodedRecord& a = got.record();
      expect_same_decode(a, want.record());
      if (c.cut != body.size()) {
        EXPECT_TRUE(a.error) << pass;
        continue;
      }
      ASSERT_TRUE(a.complete()) << pass;
      const auto* holders = a.root()->field("m_holders")->get_if<av::List>();
      ASSERT_TRUE(holders);
      ASSERT_EQ(holders->items.size(), kHolders);
      const Object* last = holders->items[kHolders - 1].get_if<av::Obj>();
      ASSERT_TRUE(last);
      const Object* of_kinds = last->field("m_kinds")->get_if<av::Obj>();
      ASSERT_TRUE(of_kinds);
      EXPECT_EQ(of_kinds->tag, kKinds);
      ASSERT_EQ(of_kinds->fields.size(), std::size(kinds));
      for (std::size_t f = 0; f < std::size(kinds); ++f) {
        EXPECT_TRUE(of_kinds->fields[f].named(kinds[f].name)) << kinds[f].name;
        EXPECT_EQ(of_kinds->fields[f].value, kinds[f].want) << kinds[f].name;
      }
      const Object* one = last->field("m_one")->get_if<av::Obj>();
      ASSERT_TRUE(one);
      EXPECT_EQ(one->tag, kOne);
      ASSERT_EQ(one->fields.size(), 1u);
      EXPECT_EQ(one->fields[0].value, ArchiveValue(av::Int{-32768 + std::int64_t{kHolders - 1}}));
      EXPECT_EQ(*last->field("m_n"), ArchiveValue(av::Int{kHolders - 1}));
      EXPECT_EQ(*a.root()->field("m_end"), ArchiveValue(av::Int{99}));
    }
  }
}

// A chain of kept embedded objects ending in one of plain scalars alone is
// read through the plans of its classes as through the table's definitions
// up to the deepest object read and refused one level deeper: the quick
// read of an object of plain scalars heeds the depth limit as the general
// read does. Both chains share one table; each record is read often enough
// that every class of its chain has its plan (kept with the table), also
// the head of the deeper chain, met once a record before its refusal.
TEST(RecordDecoder, KeptPlainObjectsDeeperThanTheLimitAreRefusedAsThroughTheTable) {
  // Leaf, then Link 1 .. Link kLinks, each embedding the class before it,
  // then a root over a list of each chain's head. The root's own leaf,
  // met first, gives the record's walk the leaf's plan before the chains
  // reach it.
  constexpr int kLinks = kMaxEmbeddedDepth;
  constexpr std::uint16_t kLeaf = 12;
  const auto link_tag = [](int j) { return static_cast<std::uint16_t>(kLeaf + j); };
  std::vector<StoredClass> classes = {
      {"Leaf", {{"m_a", type_word(4)}, {"m_b", type_word(3)}}, {0, 0}}};
  for (int j = 1; j <= kLinks; ++j)
    classes.push_back({"Link" + std::to_string(j), {{"m_next", type_word(14)}}, {link_tag(j - 1)}});
  const std::uint16_t short_root = link_tag(kLinks + 1), long_root = link_tag(kLinks + 2);
  for (const int head : {kLinks - 1, kLinks})
    classes.push_back(
        {"Root" + std::to_string(head),
         {{"m_leaf", type_word(14)}, {"m_heads", type_word(14, 0, 2)}, {"m_end", type_word(4)}},
         {kLeaf, link_tag(head), 0}});
  auto parsed = parse_class_table_consuming(stored_class_table(classes));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const auto planned = std::make_shared<const ClassTable>(std::move(*parsed));
  ASSERT_TRUE(planned->classes.indexed());
  auto copy = std::make_shared<ClassTable>(*planned);
  copy->classes.reserve(copy->classes.size());  // its own list, read through the definitions
  ASSERT_FALSE(copy->classes.indexed());

  struct Case {
    const char* what;
    std::uint16_t root;
    bool refused;
  };
  const Case cases[] = {
      {"leaves at the deepest depth read", short_root, false},
      {"leaves one level deeper", long_root, true},
  };
  constexpr std::uint32_t kHeads = 3 * kObjectsBeforePlan;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes body;
    put(body, c.root, 2);
    put(body, 7, 4);
    put(body, 0x8000, 2);
    put(body, kHeads, 4);
    for (std::uint32_t i = 0; i < kHeads; ++i) {
      put(body, i, 4);
      put(body, 0x8000 | i, 2);
    }
    put(body, 99, 4);
    const RecordSpan span{1, 0, body.size(), 0};
    const ArenaDecodedRecord want(*copy, {}, body, span);
    const DecodedRecord& b = want.record();
    ASSERT_EQ(b.error.has_value(), c.refused);
    if (c.refused) {
      EXPECT_EQ(b.error->msg, "embedded objects nested too deep");
    }
    // A refused record meets its chain's head once: read until it has its
    // plan too, and once more.
    for (std::uint32_t pass = 0; pass <= kObjectsBeforePlan + 1; ++pass) {
      SCOPED_TRACE(pass);
      const ArenaDecodedRecord got(*planned, {}, body, span);
      expect_same_decode(got.record(), b);
    }
  }
}

// The table `stored` holds, read through its classes' plans (`planned`),
// and a copy of it read through their definitions field by field
// (`by_definitions`: a class list no longer indexed makes no plans).
void read_planned_and_by_definitions(const Bytes& stored, ClassTable& planned,
                                     ClassTable& by_definitions) {
  auto parsed = parse_class_table_consuming(Bytes(stored));
  ASSERT_TRUE(parsed) << parsed.error().display();
  planned = std::move(*parsed);
  ASSERT_TRUE(planned.classes.indexed());
  by_definitions = planned;
  by_definitions.classes.reserve(by_definitions.classes.size());
  ASSERT_FALSE(by_definitions.classes.indexed());
}

// Readings one after the other on one thread, through the plans it keeps
// from walk to walk, of records whose objects take two classes in turn:
// each keeps the values of the classes its own reader names, not those a
// reading before it named, whether the classes' plans lie side by side or
// take each other's place (tags 256 apart) for every object.
TEST(RecordDecoder, ReadingsOfOneThreadKeepTheClassesTheirReadersName) {
  for (const std::uint16_t apart : {1, 256}) {
    SCOPED_TRACE(apart);
    std::vector<StoredClass> classes = {{"Holder", {{"m_kids", type_word(0, 1, 2)}}, {0}},
                                        {"First", {{"m_v", type_word(4)}}, {0}}};
    while (classes.size() != std::size_t{1} + apart)
      classes.push_back({"Filler" + std::to_string(classes.size()), {}, {}});
    classes.push_back({"Second", {{"m_v", type_word(4)}}, {0}});
    ClassTable planned, by_definitions;
    ASSERT_NO_FATAL_FAILURE(
        read_planned_and_by_definitions(stored_class_table(classes), planned, by_definitions));
    const std::uint16_t holder = kFirstClassTag, first = holder + 1;
    const auto second = static_cast<std::uint16_t>(first + apart);
    // Past the objects a class is read before its plan is made.
    constexpr std::uint32_t kKids = 4 * kObjectsBeforePlan;
    Bytes body;
    put(body, kKids, 4);
    for (std::uint32_t k = 0; k < kKids; ++k) ptr(body, 3 + k, k % 2 == 0 ? first : second);
    for (std::uint32_t k = 0; k < kKids; ++k) put(body, 100 + k, 4);
    const Bytes payload = element_payload(holder, body);
    const RecordSpan span{1, 0, payload.size(), 0};
    const std::vector<std::uint16_t> readings[] = {
        {second}, {first}, {first, second}, {}, {second}, {second}, {first},
    };
    // Read through the planned table alone: a walk through another table
    // starts the thread's plans afresh.
    for (const std::vector<std::uint16_t>& named_classes : readings) {
      SCOPED_TRACE(::testing::PrintToString(named_classes));
      const NamedClasses named(named_classes);
      const ArenaDecodedRecord got(planned, {}, payload, span, LongByteLists::Kept,
                                   NumberLists::Items, RecordReach::Whole, nullptr, &named);
      const DecodedRecord& rec = got.record();
      ASSERT_TRUE(rec.complete());
      ASSERT_EQ(rec.objects.size(), kKids + 1);
      for (std::uint32_t k = 0; k < kKids; ++k) {
        const Object& kid = rec.objects[k + 1].object;
        EXPECT_EQ(kid.tag, k % 2 == 0 ? first : second) << k;
        if (!named.valued(kid.tag)) {
          EXPECT_TRUE(kid.fields.empty()) << k;
          continue;
        }
        ASSERT_EQ(kid.fields.size(), 1u) << k;
        const auto* v = kid.fields[0].value.get_if<av::Int>();
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(v->value, 100 + k) << k;
      }
    }
  }
}

// The weak references of objects stepped over through their plans, side by
// side or in a counted list (each passed at once), are noted as the read
// through the table's definitions notes them one by one: one that leads to
// the next index is owed an object, one past it is refused, one null is
// passed, wherever it lies in its run; so too an object's list of owning
// pointers, whole or cut short. Objects stepped over or kept whole in a
// record's arena are the heap's (and under the sanitizers, a list of theirs
// on the heap but taken for the arena's leaks).
TEST(RecordDecoder, SteppedOverWeakReferenceRunsNoteWhatTheTableReadNotes) {
  constexpr std::uint16_t kEdge = 12;
  const Bytes stored = stored_class_table({
      {"Edge",
       {{"m_r1", type_word(0, 3)},
        {"m_r2", type_word(0, 3)},
        {"m_r3", type_word(0, 3)},
        {"m_refs", type_word(0, 3, 2)},
        {"m_s", type_word(8)},
        {"m_kids", type_word(0, 1, 2)},
        {"m_next", type_word(0, 1)}},
       {0, 0, 0, 0, 0, 0, 0}},
  });
  ClassTable planned, by_definitions;
  ASSERT_NO_FATAL_FAILURE(read_planned_and_by_definitions(stored, planned, by_definitions));

  // A chain of edges, the one at position k (index k + 2) owning the next;
  // their weak references lead to the root, but one (`slot`: m_r1 .. m_r3,
  // then m_refs's items) of the edge at `at` (none past the last), which
  // leads `ahead` past the index that edge's own pointers begin at (k + 3),
  // or nowhere. The edge at `owner` owns the next through its list of
  // owning pointers, after a null one, rather than through m_next; cut,
  // the record ends within that pointer's class tag.
  constexpr std::uint32_t kEdges = 3 * kObjectsBeforePlan;
  // Six listed: looked at as a four, and the last four again, overlapping.
  constexpr std::uint32_t kListed = 6;
  constexpr std::uint32_t kNowhere = 0xFFFFFFFF;
  const auto chain = [&](std::uint32_t at, std::uint32_t slot, std::uint32_t ahead,
                         std::uint32_t owner, bool cut) {
    Bytes body;
    for (std::uint32_t k = 0; k < kEdges; ++k) {
      std::uint32_t refs[3 + kListed];
      std::fill(std::begin(refs), std::end(refs), 2);
      if (k == at) refs[slot] = ahead == kNowhere ? kNowhere : k + 3 + ahead;
      for (std::uint32_t r = 0; r < 3; ++r) put(body, refs[r], 4);
      put(body, kListed, 4);
      for (std::uint32_t r = 3; r < 3 + kListed; ++r) put(body, refs[r], 4);
      // A text long enough for the heap in every twentieth edge, but the root.
      const std::string text = k % 20 == 5 ? "a text long enough for the heap, edge " : "e";
      put(body, text.size(), 4);
      for (const char c : text) put(body, static_cast<std::uint8_t>(c), 2);
      const std::uint32_t next = k + 1 == kEdges ? 0 : k + 3;
      if (k != owner) {
        put(body, 0, 4);
        ptr(body, next, kEdge);
        continue;
      }
      put(body, 2, 4);
      ptr(body, 0, 0);
      ptr(body, next, kEdge);
      if (cut) {
        body.resize(body.size() - 1);
        return body;
      }
      ptr(body, 0, 0);
    }
    return body;
  };
  struct Case {
    const char* what;
    std::uint32_t at;
    std::uint32_t slot;
    std::uint32_t ahead;
    std::string error;  // of the whole decode; empty: none
    std::uint32_t owner = kEdges;
    bool cut = false;
  };
  constexpr std::uint32_t kMiddle = kEdges - 10, kLast = kEdges - 1;
  const std::string past = "weak ref " + std::to_string(kMiddle + 4) + " beyond next index " +
                           std::to_string(kMiddle + 3);
  const std::string owed = "referenced but never written: {" + std::to_string(kLast + 3) + "}";
  const Case cases[] = {
      {"every reference behind", kEdges, 0, 0, ""},
      {"one listed leading nowhere", kMiddle, 4, kNowhere, ""},
      {"the first side by side past the next index", kMiddle, 0, 1, past},
      {"the last side by side past the next index", kMiddle, 2, 1, past},
      {"the first listed past the next index", kMiddle, 3, 1, past},
      {"the fourth listed past the next index", kMiddle, 3 + 3, 1, past},
      {"the fifth listed past the next index", kMiddle, 3 + 4, 1, past},
      {"the last listed past the next index", kMiddle, 3 + kListed - 1, 1, past},
      {"the middle side by side at the next index, owned after", kMiddle, 1, 0, ""},
      {"the second listed at the next index of the last edge", kLast, 4, 0, owed},
      {"the last side by side at the next index of the last edge", kLast, 2, 0, owed},
      {"the next edge owned through a list", kEdges, 0, 0, "", kMiddle},
      {"cut in a listed pointer's class tag", kEdges, 0, 0, "eof reading 2 bytes", kMiddle, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes body = chain(c.at, c.slot, c.ahead, c.owner, c.cut);
    const Bytes payload = element_payload(kEdge, body);
    const RecordSpan span{1, 0, payload.size(), 0};
    const DecodedRecord whole = decode_record(by_definitions, {}, body, 0, kEdge, 2);
    EXPECT_EQ(whole.error ? whole.error->msg : std::string(), c.error);
    // The first read makes the plans on the way, the second has them from its first object.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      for (const ObjectValues values : {ObjectValues::Root, ObjectValues::None}) {
        const DecodedRecord want = decode_record_layout(by_definitions, body, 0, kEdge, 2, values);
        const DecodedRecord got = decode_record_layout(planned, body, 0, kEdge, 2, values);
        expect_same_layout(want, whole);
        expect_same_layout(got, want);
        EXPECT_EQ(got.objects.size(), want.objects.size());
      }
      const DecodedRecord heap = decode_element_record(by_definitions, {}, payload, span);
      // Stepped over in an arena, with every list the walk keeps there.
      const NamedClasses none({});
      const ArenaDecodedRecord stepped(planned, {}, payload, span, LongByteLists::Kept,
                                       NumberLists::Items, RecordReach::Whole, nullptr, &none);
      expect_same_layout(stepped.record(), heap);
      const ArenaDecodedRecord held(planned, {}, payload, span);
      expect_same_layout(held.record(), heap);
      ASSERT_EQ(held.record().objects.size(), heap.objects.size());
      for (std::size_t i = 0; i < heap.objects.size(); ++i) {
        const FieldList& fields = held.record().objects[i].object.fields;
        ASSERT_EQ(fields.size(), heap.objects[i].object.fields.size()) << i;
        EXPECT_TRUE(object_fields_equal(fields, heap.objects[i].object.fields, fields.size())) << i;
      }
    }
  }
}

// Objects whose owning pointers follow fixed bytes (a node's flags and id),
// stepped over through their class's plan, piece by piece: each gets the
// place, span and lists, and the record the end and refusal, of the walk
// through the table's definitions, whether the record is whole, cut in the
// bytes or in a pointer, or a pointer is out of sequence.
TEST(RecordDecoder, PointersAfterFixedBytesStepOverAsThroughTheTable) {
  constexpr std::uint16_t kLink = 12;
  const Bytes stored = stored_class_table({
      {"Link",
       {{"m_flags", type_word(4)},
        {"m_id", type_word(5)},
        {"m_next", type_word(0, 1)},
        {"m_side", type_word(0, 1)}},
       {0, 0, 0, 0}},
  });
  ClassTable planned, by_definitions;
  ASSERT_NO_FATAL_FAILURE(read_planned_and_by_definitions(stored, planned, by_definitions));
  // A chain of links, the one at position k (index k + 2) owning the next;
  // the one at `odd` owns its next at an index one past it instead. The
  // record ends `cut_at` bytes into the link at `cut` (none when past the
  // last link).
  constexpr std::uint32_t kLinks = 3 * kObjectsBeforePlan;
  constexpr std::uint32_t kNone = kLinks;
  const auto chain = [&](std::uint32_t odd, std::uint32_t cut, std::size_t cut_at) {
    Bytes body;
    for (std::uint32_t k = 0; k < kLinks; ++k) {
      const std::size_t start = body.size();
      put(body, 7 * k, 4);
      put(body, 1000 + k, 4);
      const std::uint32_t next = k + 1 == kLinks ? 0 : k + 3 + (k == odd ? 1 : 0);
      ptr(body, next, kLink);
      ptr(body, 0, 0);
      if (k == cut) {
        body.resize(start + cut_at);
        return body;
      }
    }
    return body;
  };
  struct Case {
    const char* what;
    std::uint32_t odd = kNone;
    std::uint32_t cut = kNone;
    std::size_t cut_at = 0;
  };
  constexpr std::uint32_t kMiddle = kLinks - 10;
  const Case cases[] = {
      {"whole"},
      {"cut in the fixed bytes", kNone, kMiddle, 6},
      {"cut in a pointer's index", kNone, kMiddle, 10},
      {"cut in a pointer's class tag", kNone, kMiddle, 13},
      {"cut after the first pointer", kNone, kMiddle, 14},
      {"a pointer out of sequence", kMiddle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes body = chain(c.odd, c.cut, c.cut_at);
    const DecodedRecord whole = decode_record(by_definitions, {}, body, 0, kLink, 2);
    EXPECT_EQ(whole.complete(), c.odd == kNone && c.cut == kNone);
    // The first read makes the plans on the way, the second has them from its first object.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      for (const ObjectValues values : {ObjectValues::Root, ObjectValues::None}) {
        const DecodedRecord want = decode_record_layout(by_definitions, body, 0, kLink, 2, values);
        const DecodedRecord got = decode_record_layout(planned, body, 0, kLink, 2, values);
        expect_same_layout(want, whole);
        expect_same_layout(got, want);
        expect_same_decode(got, want);
      }
    }
  }
}

// Objects that own nothing, queued one after another (a solid's edges),
// most of them stepped over piece by piece through their class's plan, and
// among them objects that note pointers (a weak reference at or past the
// next index, an index referenced ahead, owners of more of them): the walk
// takes up an object's pointers and lists its children only where it noted
// some, and sets its reader up once, yet every object gets the place,
// index, span, slot and lists, and the record the end and refusal, of the
// walk through the table's definitions, read field by field; also where
// the lists grow amid them, where a reader keeps some objects or leaves
// some quiet, and where it reads the root and what it owns directly.
TEST(RecordDecoder, ObjectsOwningNothingAmongOthersWalkAsThroughTheTable) {
  constexpr std::uint16_t kHolder = 12, kEdge = 13, kLoop = 14, kNode = 15;
  const Bytes stored = stored_class_table({
      {"Holder",
       {{"m_ahead", type_word(0, 3)}, {"m_kids", type_word(0, 1, 2)}, {"m_more", type_word(0, 1)}},
       {0, 0, 0}},
      {"Edge",
       {{"m_r", type_word(0, 3)}, {"m_pts", type_word(4, 0, 2)}, {"m_v", type_word(4)}},
       {0, 0, 0}},
      {"Loop", {{"m_a", type_word(4)}, {"m_b", type_word(4)}}, {0, 0}},
      {"Node", {{"m_kids", type_word(0, 1, 2)}}, {0}},
  });
  ClassTable planned, by_definitions;
  ASSERT_NO_FATAL_FAILURE(read_planned_and_by_definitions(stored, planned, by_definitions));

  // What a kid of the holder (or of a node) is and holds: its class, its
  // index (kNoIndex: none), its weak reference, its points (an edge's), the
  // kids it owns in turn (a node's).
  constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;
  struct Kid {
    std::uint16_t tag = kEdge;
    std::uint32_t index = 0;
    std::uint32_t weak = 2;  // the holder
    std::uint32_t points = 2;
    std::vector<std::uint32_t> kids;  // a node's, all edges
  };
  const auto edge = [](Bytes& body, std::uint32_t weak, std::uint32_t points, std::uint32_t v) {
    put(body, weak, 4);
    put(body, points, 4);
    for (std::uint32_t k = 0; k < std::min(points, 8u); ++k) put(body, v + k, 4);
    put(body, v, 4);
  };
  // The holder's kids in queue order, each owned once, and what the nodes
  // own after them; the bytes are those of the objects in that order.
  const auto record = [&](std::uint32_t ahead, const std::vector<Kid>& kids,
                          std::size_t cut = ~std::size_t{0}) {
    Bytes body;
    put(body, ahead, 4);
    put(body, kids.size(), 4);
    for (const Kid& kid : kids) ptr(body, kid.index, kid.tag);
    ptr(body, 0, 0);
    std::vector<std::uint32_t> below;
    for (const Kid& kid : kids) {
      if (kid.tag == kEdge) edge(body, kid.weak, kid.points, kid.index);
      if (kid.tag == kLoop) {
        put(body, kid.index, 4);
        put(body, kid.weak, 4);
      }
      if (kid.tag == kNode) {
        put(body, kid.kids.size(), 4);
        for (const std::uint32_t index : kid.kids) ptr(body, index, kEdge);
        below.insert(below.end(), kid.kids.begin(), kid.kids.end());
      }
    }
    for (const std::uint32_t index : below) edge(body, 2, 2, index);
    body.resize(std::min(body.size(), cut));
    return body;
  };
  // Kids owned at indexes 3 .. 3 + n - 1: edges, and loops in turn with
  // them where `loops_every` says.
  const auto edges = [](std::uint32_t n, std::uint32_t loops_every = 0) {
    std::vector<Kid> kids;
    for (std::uint32_t k = 0; k < n; ++k) {
      Kid& kid = kids.emplace_back();
      kid.tag = loops_every != 0 && k % loops_every == 1 ? kLoop : kEdge;
      kid.index = 3 + k;
    }
    return kids;
  };
  const auto with = [](std::vector<Kid> kids, std::size_t at, auto change) {
    change(kids[at]);
    return kids;
  };
  // Past the first guess of a record's lists (kManyObjects), which grow amid the edges.
  constexpr std::uint32_t kMany = 300;
  const std::uint32_t next_after = 3 + kMany;  // the holder's next index once it is read
  // An edge's index met first as the holder's weak reference: owned later
  // than the indexes after it, its slot is not the next one.
  std::vector<Kid> late = edges(40);
  std::rotate(late.begin(), late.begin() + 1, late.begin() + 20);
  // An edge owned without an index amid others: the ones after it take
  // the indexes from its on.
  std::vector<Kid> unindexed = edges(60);
  unindexed[30].index = kNoIndex;
  for (std::size_t k = 31; k < unindexed.size(); ++k) --unindexed[k].index;
  // Two nodes and edges of the holder's, then the nodes' edges: those of
  // the first node, which a reading leaves quiet, just before the second's.
  std::vector<Kid> nodes_first = edges(5);
  nodes_first[0].tag = nodes_first[1].tag = kNode;
  nodes_first[0].kids = {8, 9, 10};
  nodes_first[1].kids = {11, 12};
  const Bytes all_edges = record(0, edges(kMany));
  struct Case {
    const char* what;
    Bytes body;
    std::string error;  // of the whole decode; empty: none
  };
  const Case cases[] = {
      {"edges past the lists' first room", all_edges, ""},
      {"edges and loops in turn", record(0, edges(kMany, 3)), ""},
      {"an edge owned without an index", record(0, unindexed), ""},
      {"an edge whose index was referenced ahead", record(3, late), ""},
      {"an edge's weak reference at the next index, never written",
       record(0, with(edges(kMany), 200, [&](Kid& k) { k.weak = next_after; })),
       "referenced but never written: {" + std::to_string(next_after) + "}"},
      {"an edge's weak reference past the next index",
       record(0, with(edges(kMany), 200, [&](Kid& k) { k.weak = next_after + 1; })),
       "weak ref " + std::to_string(next_after + 1) + " beyond next index " +
           std::to_string(next_after)},
      {"an edge's points past the record's end",
       record(0, with(edges(kMany), 250, [](Kid& k) { k.points = 1000; })), "eof reading 4 bytes"},
      {"cut inside a late edge's points", record(0, edges(kMany), all_edges.size() - 20),
       "eof reading 4 bytes"},
      {"edges of the holder, then edges of two nodes", record(0, nodes_first), ""},
  };
  const NamedClasses none({}), loops({kLoop});
  const NamedPositions node_quiet({1});
  struct Reading {
    const char* what;
    const ValuedClasses* valued;
    const QuietSubtrees* quiet;
    RecordReach reach;
  };
  const Reading readings[] = {
      {"the holder alone kept", &none, nullptr, RecordReach::Whole},
      {"the loops kept", &loops, nullptr, RecordReach::Whole},
      {"every object kept but below the first node", nullptr, &node_quiet, RecordReach::Whole},
      {"the holder and what it owns directly", &none, nullptr, RecordReach::RootAndOwned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes payload = element_payload(kHolder, c.body);
    const RecordSpan span{1, 0, payload.size(), 0};
    const DecodedRecord whole = decode_record(by_definitions, {}, c.body, 0, kHolder, 2);
    EXPECT_EQ(whole.error ? whole.error->msg : std::string(), c.error);
    // The first read makes the plans on the way, the second has them from its first object.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      for (const ObjectValues values : {ObjectValues::Root, ObjectValues::None}) {
        const DecodedRecord want =
            decode_record_layout(by_definitions, c.body, 0, kHolder, 2, values);
        const DecodedRecord got = decode_record_layout(planned, c.body, 0, kHolder, 2, values);
        expect_same_layout(got, want);
        expect_same_decode(got, want);
      }
      for (const Reading& reading : readings) {
        SCOPED_TRACE(reading.what);
        const ArenaDecodedRecord want(by_definitions, {}, payload, span, LongByteLists::Kept,
                                      NumberLists::Items, reading.reach, nullptr, reading.valued,
                                      reading.quiet);
        const ArenaDecodedRecord got(planned, {}, payload, span, LongByteLists::Kept,
                                     NumberLists::Items, reading.reach, nullptr, reading.valued,
                                     reading.quiet);
        expect_same_layout(got.record(), want.record());
        expect_same_decode(got.record(), want.record());
        EXPECT_EQ(got.record().values, want.record().values);
        ASSERT_EQ(got.record().objects.size(), want.record().objects.size());
        for (std::size_t i = 0; i < want.record().objects.size(); ++i)
          EXPECT_EQ(got.record().objects[i].index, want.record().objects[i].index) << i;
      }
    }
  }
  // Worked out from the fixture rather than from another walk: the holder
  // owns and points to every edge in turn, no edge owns or points to
  // anything, each index's slot is its edge's place, and the objects' spans
  // follow one another to the record's end.
  for (const ObjectValues values : {ObjectValues::Root, ObjectValues::None}) {
    const DecodedRecord got = decode_record_layout(planned, all_edges, 0, kHolder, 2, values);
    ASSERT_TRUE(got.complete());
    ASSERT_EQ(got.objects.size(), kMany + 1);
    std::vector<std::uint64_t> in_turn(kMany);
    for (std::uint32_t k = 0; k < kMany; ++k) in_turn[k] = k + 1;
    EXPECT_EQ(std::vector<std::uint64_t>(got.children[0].begin(), got.children[0].end()), in_turn);
    EXPECT_EQ(
        std::vector<std::uint64_t>(got.pointer_targets[0].begin(), got.pointer_targets[0].end()),
        in_turn);
    EXPECT_EQ(got.spans[0].start, 0u);
    for (std::uint32_t p = 1; p <= kMany; ++p) {
      EXPECT_TRUE(got.children[p].empty()) << p;
      EXPECT_TRUE(got.pointer_targets[p].empty()) << p;
      EXPECT_EQ(got.slot_position(p + 2), std::optional<std::uint64_t>(p)) << p;
      EXPECT_EQ(got.spans[p].start, got.spans[p - 1].end) << p;
    }
    EXPECT_EQ(got.spans[kMany].end, all_edges.size());
  }
  // The fixture's edges and loops are of classes whose plans pass every
  // piece at once and own nothing: stepped over, they note no pointer.
  for (const std::uint16_t tag : {kEdge, kLoop}) {
    const ObjectFieldPlan* plan = object_field_plan(planned, tag, *planned.class_def(tag));
    ASSERT_TRUE(plan && plan->usable());
    ASSERT_FALSE(plan->skip_pieces().empty());
    for (const SkipPiece& piece : plan->skip_pieces())
      EXPECT_NE(piece.kind, SkipPiece::Kind::Steps) << tag;
  }
}

// A walk finds the plans it has met by tag, direct-mapped by the tag's low
// bits (256 slots); tag 0 is no class's and marks an empty slot. A record
// whose root is of tag 0 (damaged, or of a class the table lacks) is
// refused as such, also when read just after a walk whose slot 0 held the
// plan of tag 256: where the empty slot's plan was left unset, the tag-0
// root read as an object of that class, or through whatever the stack held
// there.
TEST(RecordDecoder, ATagZeroRootIsRefusedAfterAWalkThroughPlans) {
  constexpr std::uint16_t kList = 12, kPoint = 256;
  std::vector<StoredClass> classes{{"List", {{"m_items", type_word(14, 0, 2)}}, {kPoint}}};
  for (std::uint16_t tag = kList + 1; tag < kPoint; ++tag)
    classes.push_back({"Filler" + std::to_string(tag), {{"m_v", type_word(4)}}, {0}});
  classes.push_back({"Point", {{"m_x", type_word(4)}}, {0}});
  auto parsed = parse_class_table_consuming(stored_class_table(classes));
  ASSERT_TRUE(parsed) << parsed.error().display();
  const ClassTable table = std::move(*parsed);
  ASSERT_TRUE(table.classes.indexed());
  ASSERT_EQ(table.class_def(kPoint)->name, "Point");

  Bytes points;
  put(points, 2 * kObjectsBeforePlan, 4);
  for (std::uint32_t i = 0; i < 2 * kObjectsBeforePlan; ++i) put(points, i, 4);
  Bytes zero_root;
  put(zero_root, 7, 4);  // what a Point's plan would read
  // One call site for both, so that both walks keep their plans at one place.
  const auto decode = [&](const Bytes& body, std::uint16_t tag) {
    return decode_record(table, {}, body, 0, tag, 2);
  };
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const DecodedRecord list = decode(points, kList);
    ASSERT_TRUE(list.complete()) << list.error->msg;
    ASSERT_NE(table.class_def(kPoint)->decode_plan.get(), nullptr);
    const DecodedRecord zero = decode(zero_root, 0);
    EXPECT_TRUE(zero.error);
    for (const auto& decoded : zero.objects) EXPECT_TRUE(decoded.object.fields.empty());
  }
}

// A run of segments, each embedding two points of `point_fields` numbers.
Bytes segment_run(std::uint16_t run_tag, std::uint32_t segs, std::uint32_t point_fields) {
  Bytes body;
  put(body, run_tag, 2);
  put(body, segs, 4);
  for (std::uint32_t i = 0; i < segs; ++i) {
    for (std::uint32_t v = 0; v < 2 * point_fields; ++v) put(body, 100 * i + v, 4);
    put(body, 7 * i, 4);
  }
  put(body, 99, 4);
  return body;
}

std::vector<StoredClass> segment_classes(std::uint32_t point_fields) {
  constexpr std::uint16_t kPoint = 12;
  StoredClass point{"Point", {}, {}};
  for (std::uint32_t f = 0; f < point_fields; ++f) {
    point.fields.push_back({"m_" + std::string(1, static_cast<char>('x' + f)), type_word(4)});
    point.embedded.push_back(0);
  }
  return {point,
          {"Seg",
           {{"m_a", type_word(14)}, {"m_b", type_word(14)}, {"m_k", type_word(4)}},
           {kPoint, kPoint, 0}},
          {"Run", {{"m_segs", type_word(14, 0, 2)}, {"m_n", type_word(4)}}, {13, 0}}};
}

// The plans and masks a thread keeps from one record to the next are those
// of the table and of the reader the record is read with: records read
// one after another on one thread with other readers, with a reader made
// where the last one was, and over a table parsed anew where the last one
// was (another class layout under the same tags), each read as a decode
// through the table's definitions reads it. Kept by address alone, the
// masks of the reader before were taken for the next one's, and the plans
// of a table gone for those of the one now there.
TEST(RecordDecoder, PlansAndMasksKeptAcrossRecordsAreThoseOfTheirTableAndReader) {
  constexpr std::uint16_t kRun = 14;
  constexpr std::uint32_t kSegs = 3 * kObjectsBeforePlan;
  struct Wanted {
    const char* what;
    std::vector<std::string_view> names;
    std::vector<std::string_view> left_out_below;
  };
  const Wanted readers[] = {
      {"the segments and every point's m_y", {"m_segs"}, {"m_x"}},
      {"the count and every point's m_x", {"m_n"}, {"m_y"}},
      {"no segment's m_k", {"m_n"}, {"m_k"}},
      {"the root's fields, below them all", {"m_n"}, {}},
  };
  // In turn, with every field read between some of them.
  const std::size_t in_turn[] = {0, 1, std::size(readers), 2, 0, 3, 1};
  const auto parse = [](std::uint32_t point_fields) {
    auto parsed = parse_class_table_consuming(stored_class_table(segment_classes(point_fields)));
    QUELMAR_CHECK(parsed.has_value(), "the test's table parses");
    return std::move(*parsed);
  };
  const auto decode = [](const ClassTable& t, const Bytes& body, const WantedFields* wanted) {
    const RecordSpan span{1, 0, body.size(), 0};
    return std::make_unique<const ArenaDecodedRecord>(t, OverrideLengths{}, body, span,
                                                      LongByteLists::Kept, NumberLists::Packed,
                                                      RecordReach::Whole, wanted);
  };
  // What each read gives through the definitions of a table whose classes
  // are its own, all read before any through plans: a read over another
  // table starts the thread's plans afresh.
  struct Layout {
    std::uint32_t point_fields;
    Bytes body;
    std::vector<std::unique_ptr<const ArenaDecodedRecord>> whole;  // by reader, then every field
  };
  std::vector<Layout> layouts;
  for (std::uint32_t point_fields = 2; point_fields <= 4; ++point_fields) {
    auto copy = std::make_shared<ClassTable>(parse(point_fields));
    copy->classes.reserve(copy->classes.size());  // its own list, read through the definitions
    ASSERT_FALSE(copy->classes.indexed());
    Layout& layout = layouts.emplace_back();
    layout.point_fields = point_fields;
    layout.body = segment_run(kRun, kSegs, point_fields);
    for (const Wanted& reader : readers) {
      const WantedFields by_definitions(copy, reader.names, reader.left_out_below);
      layout.whole.push_back(decode(*copy, layout.body, &by_definitions));
    }
    layout.whole.push_back(decode(*copy, layout.body, nullptr));
    for (const auto& whole : layout.whole) ASSERT_TRUE(whole->record().complete());
  }

  std::optional<ClassTable> planned;  // parsed anew in one place
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.point_fields);
    planned.emplace(parse(layout.point_fields));
    ASSERT_TRUE(planned->classes.indexed());
    // No owner: the readers are made over the table in place, and go first.
    const std::shared_ptr<const ClassTable> table(&*planned, [](const ClassTable*) {});
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      std::vector<std::unique_ptr<const WantedFields>> side_by_side;
      for (const Wanted& reader : readers)
        side_by_side.push_back(
            std::make_unique<const WantedFields>(table, reader.names, reader.left_out_below));
      for (const std::size_t k : in_turn) {
        SCOPED_TRACE(k < std::size(readers) ? readers[k].what : "every field");
        const auto got =
            decode(*planned, layout.body, k < std::size(readers) ? side_by_side[k].get() : nullptr);
        expect_same_decode(got->record(), layout.whole[k]->record());
      }
      // One reader at a time, each made where the one before it was.
      std::optional<WantedFields> alone;
      for (std::size_t k = 0; k < std::size(readers); ++k) {
        SCOPED_TRACE(std::string("alone: ") + readers[k].what);
        alone.emplace(table, readers[k].names, readers[k].left_out_below);
        const auto got = decode(*planned, layout.body, &*alone);
        expect_same_decode(got->record(), layout.whole[k]->record());
        alone.reset();
      }
    }
  }
}

TEST(RecordDecoder, FieldNamesAreOneKeptStringPerName) {
  // Decoded on several threads at once, each record names its fields with
  // the class table's own strings, and the names stay readable once the
  // table is gone (a reader may keep a record longer than its file).
  std::vector<DecodedRecord> records(4);
  {
    const Schema s = schema();
    const FieldName own = s.table.classes[0].fields[0].name;
    std::vector<std::thread> threads;
    for (DecodedRecord& record : records)
      threads.emplace_back([&] {
        record = decode(s, cat({node(3, 0, 0, 0, s.leaf), leaf(1)}), s.node);
      });
    for (std::thread& t : threads) t.join();
    for (const DecodedRecord& record : records) {
      ASSERT_TRUE(record.complete());
      EXPECT_EQ(record.root()->fields[0].name, own);
    }
    EXPECT_EQ(FieldName::of("m_a"), own);
    EXPECT_EQ(FieldName(std::make_shared<const std::string>("m_a")), own);
    EXPECT_EQ(FieldName(std::shared_ptr<const std::string>()), nullptr);
  }
  for (const DecodedRecord& record : records)
    EXPECT_EQ(record.root()->fields[0].name_text(), "m_a");
  EXPECT_NE(FieldName::of("m_a"), FieldName::of("m_b"));
}

TEST(RecordDecoder, Utf16AndHexHelpers) {
  EXPECT_EQ(utf16_to_string(Bytes{'h', 0, 'i', 0}), "hi");
  EXPECT_EQ(utf16_to_string(Bytes{0x00, 0xDC}), "\xEF\xBF\xBD");  // lone low surrogate
  EXPECT_EQ(hex_lower(Bytes{0x00, 0xAF, 0x10}), "00af10");
}

}  // namespace
}  // namespace quelmar
