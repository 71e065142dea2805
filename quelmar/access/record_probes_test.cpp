/*
 * Checks the span selectors and record probes against small payloads built in memory. probe_schema
 * builds a class table, elem_body and curve_body write record bodies that match it, and
 * tagged_payload frames them under a record id, which a test can set apart from the id inside the
 * body. spans_of then scans the payload for the spans handed to the probes. The body writers must
 * follow the field order of the schema, or the decodes read the wrong bytes.
 */
#include "quelmar/access/record_probes.hpp"

#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include <gtest/gtest.h>

#include "quelmar/access/access_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// The class table with the tags its classes were given, which the body writers put in front of
// each object.
struct ProbeSchema {
  ClassTable table;
  std::uint16_t xyz = 0, bbox = 0, identifier = 0, element_id = 0, elem = 0, cell_list = 0,
                membership = 0, other_cell = 0, curve = 0;
};

// A class that another one refers to is added first, because its tag goes into the field of the
// later class: XYZ before BBox, Identifier before ElementId, ElementId before Elem.
ProbeSchema probe_schema() {
  TableBuilder b;
  ProbeSchema s;
  s.xyz =
      b.add("XYZ", {field("x", type_word(7)), field("y", type_word(7)), field("z", type_word(7))});
  s.bbox = b.add("BBox", {field("m_minmax", type_word(14, 0, 1), 2, s.xyz)});
  s.identifier = b.add("Identifier", {field("m_id", type_word(4))});
  s.element_id = b.add("ElementId", {field("m_id", type_word(14), {}, s.identifier)});
  s.elem = b.add("Elem", {field("m_id", type_word(4)), field("m_famId", type_word(4)),
                          field("m_categroryId", type_word(14), {}, s.element_id),
                          field("m_pBBox", type_word(0, 1)), field("m_cellList", type_word(0, 1))});
  s.cell_list = b.add("CellList", {field("m_cells", type_word(0, 1, 5))});
  s.membership = b.add("ElementGroupMembership", {field("m_groupId", type_word(4))});
  // Has the same field as ElementGroupMembership, so a probe that went by field name alone would
  // be caught.
  s.other_cell = b.add("OtherCell", {field("m_groupId", type_word(4))});
  s.curve = b.add("CurveElem", {field("m_detail", type_word(1)), field("m_famId", type_word(4)),
                                field("m_ownerDBViewId", type_word(4))});
  s.table = b.build();
  return s;
}

// Keeps the low 32 bits, so -1 is written as 0xFFFFFFFF.
void i32(Bytes& b, std::int64_t v) { put(b, static_cast<std::uint32_t>(v), 4); }
void f64(Bytes& b, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  put(b, bits, 8);
}

// The defaults describe a project element with a box and no cells. Test cases name only the fields
// they change, and must name them in the order declared here.
struct ElemSpec {
  std::int64_t id = 10;
  std::int64_t fam = -1;
  std::int64_t category = -2000011;
  bool box = true;
  std::vector<std::uint16_t> cells;  // classes of the cells; empty: no cell list
  std::int64_t group = 99;
};

// An "Elem" record body: the root, then its box, then its cell list and cells.
Bytes elem_body(const ProbeSchema& s, const ElemSpec& e) {
  Bytes b;
  put(b, s.elem, 2);
  i32(b, e.id);
  i32(b, e.fam);
  i32(b, e.category);
  // Indices are handed out in writing order. With a box and two cells, the box gets 3, the list 4
  // and the cells 5 and 6; without a box the list gets 3.
  std::uint32_t next = 3;
  if (e.box) {
    put(b, next++, 4);
    put(b, s.bbox, 2);
  } else {
    // A null pointer is the index 0 alone, with no class tag after it.
    put(b, 0, 4);
  }
  const std::uint32_t list_index = e.cells.empty() ? 0 : next++;
  put(b, list_index, 4);
  if (list_index) put(b, s.cell_list, 2);
  // The root holds just an index and a tag for each object; the contents follow once the root is
  // finished, in the same order.
  if (e.box)
    for (const double v : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) f64(b, v);
  if (list_index) {
    put(b, e.cells.size(), 4);
    for (const std::uint16_t tag : e.cells) {
      put(b, next++, 4);
      put(b, tag, 2);
    }
    // The cell contents come after all the index and tag pairs. A cell that is not a membership
    // gets group id 0.
    for (const std::uint16_t tag : e.cells) i32(b, tag == s.membership ? e.group : 0);
  }
  return b;
}

Bytes curve_body(const ProbeSchema& s, bool detail, std::int64_t fam, std::int64_t view) {
  Bytes b;
  put(b, s.curve, 2);
  b.push_back(detail ? 1 : 0);
  i32(b, fam);
  i32(b, view);
  return b;
}

std::vector<RecordSpan> spans_of(const Bytes& payload) { return scan_tagged_records(payload, 4); }

TEST(SpanSelectors, GeometryFlags) {
  const Bytes payload = tagged_payload({{5, {0x34, 0x12, 0}}});
  const RecordSpan span = spans_of(payload).at(0);
  const std::set<std::uint64_t> with{5}, without;
  const std::map<std::int64_t, int> keyed{{5, 0}};
  // B cancels the match in A, and with C empty neither flag is left, so there is no selection at
  // all.
  EXPECT_FALSE(select_geometry_span(with, with, without, without, payload, span))
      << "in A and B, not in C";
  // The map has signed keys while record ids are unsigned, which exercises the cast to the set's
  // key type.
  const auto secondary = select_geometry_span(keyed, with, with, without, payload, span);
  ASSERT_TRUE(secondary);
  EXPECT_FALSE(secondary->primary);
  EXPECT_TRUE(secondary->secondary);
  // The body starts with the bytes 34 12, read as a little-endian word.
  EXPECT_EQ(secondary->class_tag, 0x1234);
  const auto both = select_geometry_span(with, without, with, without, payload, span);
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->primary && both->secondary);
}

TEST(SpanSelectors, ConversionModeFlag) {
  const Bytes payload = tagged_payload({{5, {0x34, 0x12}}});
  const RecordSpan span = spans_of(payload).at(0);
  const std::unordered_set<std::uint64_t> with{5}, without;
  struct Case {
    const char* what;
    bool in_d, in_e, mode;
    bool secondary;
  };
  const Case cases[] = {
      {"not in D", false, false, false, true},
      {"in D, mode off", true, false, false, false},
      {"in D, mode on, not in E", true, false, true, true},
      {"in D and E, mode on", true, true, true, false},
  };
  for (const Case& c : cases) {
    // A and S are empty, so the span is selected exactly when the secondary rule holds.
    const auto selected = select_conversion_span(without, without, with, c.in_d ? with : without,
                                                 c.in_e ? with : without, c.mode, payload, span);
    EXPECT_EQ(selected.has_value(), c.secondary) << c.what;
  }
  const auto primary =
      select_conversion_span(with, without, without, without, without, false, payload, span);
  ASSERT_TRUE(primary);
  EXPECT_TRUE(primary->primary);
}

TEST(SpanSelectors, ASpanWithoutAClassTagIsNeverSelected) {
  const Bytes payload = {1, 2, 3};
  const std::set<std::uint64_t> with{5}, without;
  // Id 5 is wanted, so only the tag check can refuse: offset 2 leaves a single byte of the three.
  EXPECT_FALSE(
      select_geometry_span(with, without, without, without, payload, RecordSpan{5, 2, 2, 0}));
  EXPECT_FALSE(select_geometry_span(with, without, without, without, payload,
                                    RecordSpan{5, ~std::uint64_t{0}, 2, 0}));
}

TEST(ProbeCategoryAndBox, CategoryAndBoxAreEachOptional) {
  const ProbeSchema s = probe_schema();
  const OverrideLengths none;
  ElemSpec no_box;
  no_box.box = false;
  const Bytes payload = tagged_payload({{10, elem_body(s, {})}, {11, elem_body(s, no_box)}});
  const RecordPayload rp{s.table, none, payload};
  const auto spans = spans_of(payload);
  ASSERT_EQ(spans.size(), 2u);
  const auto boxed = probe_category_and_box(rp, spans[0]);
  ASSERT_TRUE(boxed);
  EXPECT_EQ(boxed->category, -2000011);
  EXPECT_EQ(boxed->id, 10u);
  ASSERT_TRUE(boxed->bbox);
  EXPECT_EQ(boxed->bbox->min, (std::array<double, 3>{0, 1, 2}));
  EXPECT_EQ(boxed->bbox->max, (std::array<double, 3>{3, 4, 5}));
  const auto unboxed = probe_category_and_box(rp, spans[1]);
  ASSERT_TRUE(unboxed);
  EXPECT_EQ(unboxed->category, -2000011);
  EXPECT_FALSE(unboxed->bbox);

  Bytes torn = elem_body(s, {});
  // Keeps the tag, the id and half of the family id, so the root itself cannot be decoded.
  torn.resize(8);
  const Bytes torn_payload = tagged_payload({{12, torn}});
  EXPECT_FALSE(probe_category_and_box({s.table, none, torn_payload}, spans_of(torn_payload).at(0)));
}

TEST(ProbeGroupMembership, ProjectElementsInOneGroup) {
  const ProbeSchema s = probe_schema();
  const OverrideLengths none;
  struct Case {
    const char* what;
    ElemSpec elem;
    std::optional<std::int64_t> group;
  };
  // In the first row the OtherCell carries group id 0 and the membership 99, so the answer 99
  // shows that the cell was picked by its class.
  const Case cases[] = {
      {"member", {.cells = {s.other_cell, s.membership}}, 99},
      {"group id 0", {.cells = {s.membership}, .group = 0}, std::nullopt},
      {"group id -1", {.cells = {s.membership}, .group = -1}, std::nullopt},
      {"family element", {.fam = 3, .cells = {s.membership}}, std::nullopt},
      {"two memberships", {.cells = {s.membership, s.membership}}, std::nullopt},
      {"no cell list", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Bytes payload = tagged_payload({{10, elem_body(s, c.elem)}});
    const auto got = probe_group_membership({s.table, none, payload}, spans_of(payload).at(0));
    // Stops the test on a mismatch, so c.group holds a value wherever it is read below.
    ASSERT_EQ(got.has_value(), c.group.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->first, 10);
      EXPECT_EQ(got->second, *c.group) << c.what;
    }
  }
}

TEST(ProbeGroupMembership, TheRecordIdMustBeTheRootsId) {
  const ProbeSchema s = probe_schema();
  const OverrideLengths none;
  // The payload files the record under id 11 while its root says 10; the membership itself is in
  // order, so the refusal comes from the ids.
  const Bytes payload = tagged_payload({{11, elem_body(s, {.cells = {s.membership}})}});
  EXPECT_FALSE(probe_group_membership({s.table, none, payload}, spans_of(payload).at(0)));
}

TEST(DecodeCandidateRecord, OnlyViewOwnedDetailCurvesPass) {
  const ProbeSchema s = probe_schema();
  const OverrideLengths none;
  struct Case {
    const char* what;
    bool detail;
    std::int64_t fam, view;
    bool kept;
  };
  // Each row after the first changes a single condition of the accepted curve.
  const Case cases[] = {
      {"detail curve of a view", true, -1, 40, true},
      {"model curve", false, -1, 40, false},
      {"no owner view", true, -1, -1, false},
      {"family curve", true, 7, 40, false},
  };
  for (const Case& c : cases) {
    const Bytes payload = tagged_payload({{20, curve_body(s, c.detail, c.fam, c.view)}});
    const RecordCandidate candidate{spans_of(payload).at(0), s.curve, "CurveElem"};
    const auto got = decode_candidate_record({s.table, none, payload}, candidate);
    ASSERT_EQ(got.has_value(), c.kept) << c.what;
    if (got) {
      EXPECT_EQ(got->id, 20u);
      EXPECT_EQ(got->class_name, "CurveElem");
      EXPECT_TRUE(got->record.complete());
    }
  }
}

TEST(DecodeCandidateRecord, OtherClassesAreKeptEvenWhenTheyDoNotDecode) {
  const ProbeSchema s = probe_schema();
  const OverrideLengths none;
  Bytes torn = elem_body(s, {});
  // The body ends right after the family id, before the category. Unlike a curve, such a record is
  // still returned, and its error tells the caller how the decode went.
  torn.resize(10);
  const Bytes payload = tagged_payload({{10, torn}});
  const RecordCandidate candidate{spans_of(payload).at(0), s.elem, "Elem"};
  const auto got = decode_candidate_record({s.table, none, payload}, candidate);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->record.error);
}

TEST(DecodeSpanExact, AcceptsOnlyRecordsDecodedToTheirLastByte) {
  const ProbeSchema s = probe_schema();
  Bytes longer = elem_body(s, {});
  // The decode ends where it did without this byte, one short of the body's end.
  longer.push_back(0);
  const Bytes payload = tagged_payload({{10, elem_body(s, {})}, {11, longer}});
  const auto spans = spans_of(payload);
  ASSERT_EQ(spans.size(), 2u);
  const auto exact = decode_span_exact(s.table, spans[0], payload);
  ASSERT_TRUE(exact);
  // The root and its box; the null cell list adds no object.
  EXPECT_EQ(exact->objects.size(), 2u);
  EXPECT_FALSE(decode_span_exact(s.table, spans[1], payload)) << "one byte left over";
  RecordSpan past = spans[0];
  // The body starts after the record's framing, so a length equal to the whole payload must run
  // past its end.
  past.len = payload.size();
  EXPECT_FALSE(decode_span_exact(s.table, past, payload)) << "body past the payload";
}

}  // namespace
}  // namespace quelmar
