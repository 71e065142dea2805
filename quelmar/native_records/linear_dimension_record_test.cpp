// The linear dimension reading from records built along a small class table:
// a dimension string gives its reference points, style, line and the
// elements its references name; a string out of shape gives none.

#include "quelmar/native_records/linear_dimension_record.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/native_records/native_records_test_support.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

using namespace testing;

ArchiveValue points(std::initializer_list<Point3> list) {
  av::List out;
  for (const Point3& p : list) out.items.push_back(f64_list({p[0], p[1], p[2]}));
  return out;
}

// Describes a dimension record that reads well as it stands. A case changes one member before
// decoding, so it differs from a good record in one respect.
struct DimensionRecord {
  ArchiveValue ref_points = points({{0, 0, 0}, {3, 0, 0}, {5, 0, 0}});
  Point3 direction{1, 0, 0};
  bool with_line = true;

  // Writes the objects to bytes and decodes them again, so the reading is tested on what the
  // decoder yields and not on objects put together by hand.
  DecodedRecord decode(const NativeSchema& s) const {
    const auto witness = [&](std::int64_t element) {
      Object reference = make_object(s.table, s.reference, {{"m_elemId", av::Int{element}}});
      return make_object(s.table, s.dim_witness, {{"m_geomRef", reference}});
    };
    // The owned positions 1 to 4 match the order in which the objects are appended below: three
    // witnesses, then the line. A new object has to be placed in both.
    std::vector<Object> objects{make_object(
        s.table, s.linear_dim,
        {{"m_id", av::Int{40}},
         {"m_famId", av::Int{-1}},
         {"m_ownerDBViewId", av::Int{7}},
         {"m_refPnts", ref_points},
         {"m_styleSymbolId", av::Int{600}},
         {"m_witnesses",
          av::List{{owns(1, s.dim_witness), owns(2, s.dim_witness), owns(3, s.dim_witness)}}},
         {"m_pDimLine", with_line ? ArchiveValue(owns(4, s.gline)) : ArchiveValue(av::Null{})}})};
    objects.push_back(witness(11));
    objects.push_back(witness(-1));  // a reference to no element of the project
    objects.push_back(witness(12));
    // Without the line the root holds Null and no fifth object is written, so the pointer and the
    // object list stay in step.
    if (with_line)
      objects.push_back(
          make_object(s.table, s.gline,
                      {{"m_origin", f64_list({1, 2, 0})},
                       {"m_dirVec", f64_list({direction[0], direction[1], direction[2]})}}));
    const Bytes run = tagged_run({{40, record_body(s.table, objects)}});
    const std::vector<RecordSpan> spans = scan_tagged_records(run, 4);
    // A failed expectation does not stop the function, but at(0) throws on an empty scan instead
    // of reading past the vector.
    EXPECT_EQ(spans.size(), 1u);
    return decode_span(s.table, run, spans.at(0));
  }
};

TEST(LinearDimensionRecord, ReadsPointsStyleLineAndReferencedElements) {
  const NativeSchema s = native_schema();
  const DecodedRecord record = DimensionRecord{}.decode(s);
  // A decode that broke off could also make the reading fail, so it is ruled out first and
  // reported with its own message.
  ASSERT_TRUE(record.complete()) << (record.error ? record.error->msg : "");
  const auto reading = read_linear_dimension_record(s.table, record, 40, 7);
  ASSERT_TRUE(reading);
  const NativeDimension& d = reading->dimension;
  // The id and the owner view come from the arguments 40 and 7, not from the root.
  EXPECT_EQ(d.id, 40);
  EXPECT_EQ(d.owner_view_id, 7);
  EXPECT_EQ(d.style_id, 600);
  EXPECT_EQ(d.reference_points, (std::vector<Point3>{{0, 0, 0}, {3, 0, 0}, {5, 0, 0}}));
  EXPECT_EQ(d.line_origin, (Point3{1, 2, 0}));
  EXPECT_EQ(d.line_direction, (Point3{1, 0, 0}));
  EXPECT_EQ(d.references, (std::vector<std::int64_t>{11, -1, 12}));
  EXPECT_EQ(reading->referenced_ids, (std::vector<std::int64_t>{11, 12}));
}

TEST(LinearDimensionRecord, AStringOutOfShapeGivesNone) {
  const NativeSchema s = native_schema();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(DimensionRecord&)> change;
  };
  const Case cases[] = {
      {"one reference point",
       [](DimensionRecord& r) {
         r.ref_points = points({{0, 0, 0}});
       }},
      {"a point that is not finite",
       [&](DimensionRecord& r) {
         // One bad point is enough to reject the list, even after a good one.
         r.ref_points = points({{0, 0, 0}, {nan, 0, 0}});
       }},
      {"a point of two numbers",
       [](DimensionRecord& r) {
         // Two items pass the size check, so it is the missing third number that rejects them.
         r.ref_points = av::List{{f64_list({0, 0}), f64_list({1, 0})}};
       }},
      {"no dimension line", [](DimensionRecord& r) { r.with_line = false; }},
      {"a tilted line",
       [](DimensionRecord& r) {
         // The length is exactly 1 on paper, so the z part of 0.8 has to reject this one.
         r.direction = {0.6, 0, 0.8};
       }},
      {"a line direction that is not a unit vector",
       [](DimensionRecord& r) {
         r.direction = {2, 0, 0};
       }},
      {"a line direction that is not finite",
       [&](DimensionRecord& r) {
         // Comparisons with NaN are false, so the z and length limits would both let this through.
         // The rejection has to come from the finite check made before them.
         r.direction = {nan, 0, 0};
       }},
  };
  for (const Case& c : cases) {
    DimensionRecord record;
    c.change(record);
    EXPECT_FALSE(read_linear_dimension_record(s.table, record.decode(s), 40, 7)) << c.what;
  }
}

}  // namespace
}  // namespace quelmar
