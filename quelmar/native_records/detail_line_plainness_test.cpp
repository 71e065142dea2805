// Which detail lines a writer may copy, and at what elevation a view's new
// lines lie: read from objects and records of a small class table laid out
// as real files store them, one field changed at a time from a plain line
// and a level sketch plane.

#include "quelmar/native_records/detail_line_plainness.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

using namespace testing;

// Tags of the classes the two tests build objects from, valid only together with `table`.
struct LineSchema {
  ClassTable table;
  std::uint16_t data = 0, curve = 0, driver = 0, plane_ref = 0, transform = 0, sketch_plane = 0;
};

// Declares the fields the two readers look up, so that `make_object` can fill in whatever a test
// leaves out.
LineSchema line_schema() {
  TableBuilder b;
  LineSchema s;
  // Shared by list fields of which the plainness check asks only whether they are empty.
  const std::uint32_t ints = type_word(4, 0, 5);
  // Added before the curve class, whose `m_data` field needs this tag.
  s.data = b.add("CurveData", {field("m_oUserData", kOwned), field("m_oAssocProp", kOwned)});
  s.curve = b.add(
      "CurveElem",
      {field("m_id", kIdType), field("m_famId", kIdType), field("m_pParamValueSetDouble", kOwned),
       field("m_pParamValueSetInt", kOwned), field("m_pParamValueSetAString", kOwned),
       field("m_pParamValueSetElementId", kOwned), field("m_oArcCntr", kOwned),
       field("m_oEllipseElemData", kOwned), field("m_locked", type_word(1)),
       field("m_areaSeparation", type_word(1)), field("m_bMEPSpaceSeparation", type_word(1)),
       field("m_bMEPLoadAreaSeparation", type_word(1)),
       field("m_isAreaMeasurementScheme", type_word(1)), field("m_categoryId", kIdType),
       field("m_areaSchemeId", kIdType), field("m_zoneSchemeId", kIdType),
       field("m_designOptionId", kIdType), field("m_constrInfo", ints),
       field("m_data", type_word(14), {}, s.data)});
  s.driver =
      b.add("CurveDriver", {field("m_sideJoins", ints), field("m_controlJoinsSet", ints),
                            field("m_midParams", kNumbers), field("m_sideAlignments", ints)});
  s.transform =
      b.add("Transform", {field("m_3x3", type_word(13, 0, 5), {}, {}, field("row", kNumbers)),
                          field("m_or", kNumbers)});
  // The plane reference and the sketch plane below both have an `m_oTrf`, since the reader tries
  // the sketch plane's first and falls back to the reference's.
  s.plane_ref = b.add("PlaneRef", {field("m_datumPlaneId", kIdType), field("m_oTrf", kOwned)});
  s.sketch_plane = b.add("SketchPlane", {field("m_id", kIdType), field("m_famId", kIdType),
                                         field("m_ownerDBViewId", kIdType),
                                         field("m_oPlaneRef", kOwned), field("m_oTrf", kOwned)});
  s.table = b.build();
  return s;
}

TEST(DetailLinePlainness, APlainLineLosesItsPlainnessToAnyOneFieldOfItsOwn) {
  const LineSchema s = line_schema();
  // Only the ids need a value, as a plain line must hold -1 in the scheme and option fields. The
  // defaults of `make_object` supply the null pointers, false flags and empty lists, which the
  // assertion below confirms.
  Object root = make_object(s.table, s.curve,
                            {{"m_categoryId", av::Int{-1}},
                             {"m_areaSchemeId", av::Int{-1}},
                             {"m_zoneSchemeId", av::Int{-1}},
                             {"m_designOptionId", av::Int{-1}}});
  const Object driver = make_object(s.table, s.driver, {});
  // The starting point has to be plain, or each refusal below could come from something other than
  // the changed field.
  ASSERT_TRUE(is_plain_detail_line(root, driver));

  // One item is enough, because the check looks at emptiness and not at content.
  av::List one;
  one.items.push_back(av::Int{7});
  // One field of the curve, or of its driver when `on_driver` is set, and the value that should
  // spoil the line. The category -2000051 does so because it is neither -1 nor positive.
  struct Case {
    const char* what;
    bool on_driver;
    std::string field;
    ArchiveValue value;
  };
  // The embedded data is replaced whole, with a pointer where the check wants null one level below
  // the root.
  Object user_data = make_object(s.table, s.data, {{"m_oUserData", av::Ptr{3, s.data}}});
  const Case cases[] = {
      {"a parameter value set", false, "m_pParamValueSetInt", av::Ptr{3, s.data}},
      {"a load area boundary", false, "m_bMEPLoadAreaSeparation", av::Bool{true}},
      {"an arc centre", false, "m_oArcCntr", av::Ptr{3, s.data}},
      {"locked", false, "m_locked", av::Bool{true}},
      {"a room separation line", false, "m_areaSeparation", av::Bool{true}},
      {"a category of its own", false, "m_categoryId", av::Int{-2000051}},
      {"a design option", false, "m_designOptionId", av::Int{4711}},
      {"a constraint", false, "m_constrInfo", one},
      {"user data", false, "m_data", user_data},
      {"data that is no object", false, "m_data", av::Null{}},
      {"a join at a side", true, "m_sideJoins", one},
      {"an alignment", true, "m_sideAlignments", one},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, so that changes do not add up and exactly one field differs from
    // the plain line.
    Object changed_root = root;
    Object changed_driver = driver;
    (c.on_driver ? changed_driver : changed_root).field(c.field)->variant() = c.value.variant();
    EXPECT_FALSE(is_plain_detail_line(changed_root, changed_driver)) << c.what;
  }
  // Takes the object by value, so the caller's stays complete.
  const auto without = [](Object object, std::string_view name) {
    erase_if(object.fields, [&](const ObjectField& f) { return f.name_text() == name; });
    return object;
  };
  // An absent field is not taken as its harmless default. For `m_pParamValueSetInt` the check goes
  // on to the doubled name, finds that absent too and refuses.
  for (const char* missing : {"m_locked", "m_zoneSchemeId", "m_constrInfo", "m_pParamValueSetInt"})
    EXPECT_FALSE(is_plain_detail_line(without(root, missing), driver)) << "no " << missing;
  // A line style of the project named as the category is the style a copy
  // keeps: every real detail line names one.
  Object styled = root;
  // 73 is positive, so it passes the same test that turned away -2000051.
  styled.field("m_categoryId")->variant() = av::Int{73};
  EXPECT_TRUE(is_plain_detail_line(styled, driver));
  EXPECT_FALSE(is_plain_detail_line(without(root, "m_categoryId"), driver));
  // A release without the load area role has no flag for it.
  EXPECT_TRUE(is_plain_detail_line(without(root, "m_bMEPLoadAreaSeparation"), driver));
  // A record that names its value sets twice over is read under those names.
  Object doubled = without(root, "m_pParamValueSetInt");
  // The doubled name is consulted only when the first is absent, which is why that field was
  // removed before this one is added.
  doubled.fields.push_back(
      {std::make_shared<const std::string>("m_pParamValueSetIntInt"), av::Null{}});
  EXPECT_TRUE(is_plain_detail_line(doubled, driver));
  // A pointer under the doubled name must refuse as well, which shows that the fallback is really
  // read and not merely tolerated.
  doubled.field("m_pParamValueSetIntInt")->variant() = av::Ptr{3, s.data};
  EXPECT_FALSE(is_plain_detail_line(doubled, driver));
}

TEST(DetailLinePlainness, ASketchPlaneGivesItsElevationOnlyWhenHorizontalAndTheViewsOwn) {
  const LineSchema s = line_schema();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // `datum` is the element the plane reference names, and 30 is the view asked about throughout.
  // An empty `elevation` means that the reader must give none.
  struct Case {
    const char* what;
    std::vector<std::array<double, 3>> rows;
    std::array<double, 3> origin;
    std::int64_t datum;
    std::optional<double> elevation;
    bool transform_on_reference = false;
  };
  // The identity: its third row and third column are those of an upright horizontal plane.
  const std::vector<std::array<double, 3>> level{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The tilt is the largest of the four entries that mix the vertical with the other axes. At 1e-9
  // it is under the 1e-8 limit, at 1e-7 over it. Turning about the vertical leaves those four at
  // 0, and facing down gives a last entry of -1, whose absolute value is still 1. The vertical
  // plane has a 1 among the four.
  const Case cases[] = {
      {"a level's plane", level, {5, 6, 3.5}, 30, 3.5},
      {"turned about the vertical", {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, 0, -2}, 30, -2.0},
      {"facing down", {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {0, 0, 1}, 30, 1.0},
      {"tilted within 1e-8", {{1, 0, 1e-9}, {0, 1, 0}, {-1e-9, 0, 1}}, {0, 0, 1}, 30, 1.0},
      {"tilted by 1e-7", {{1, 0, 1e-7}, {0, 1, 0}, {-1e-7, 0, 1}}, {0, 0, 1}, 30, std::nullopt},
      {"a vertical plane", {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {0, 0, 1}, 30, std::nullopt},
      {"another view's plane", level, {0, 0, 1}, 31, std::nullopt},
      {"two rows", {{1, 0, 0}, {0, 1, 0}}, {0, 0, 1}, 30, std::nullopt},
      {"an origin that is no number", level, {0, 0, nan}, 30, std::nullopt},
      {"the transform held by the reference", level, {0, 0, 7}, 30, 7.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    av::List rows;
    // Adds as many rows as the case lists, so the one with two reaches the reader's check for
    // exactly three.
    for (const auto& r : c.rows) rows.items.push_back(f64_list({r[0], r[1], r[2]}));
    // The order is fixed by the pointers: `owns(1, ...)` means the plane reference at index 1 and
    // `owns(2, ...)` the transform at index 2. The owner field stays 30 even where the datum is
    // 31, so it is the datum that decides whose plane this is.
    const std::vector<Object> objects{
        make_object(s.table, s.sketch_plane,
                    {{"m_id", av::Int{40}},
                     {"m_famId", av::Int{-1}},
                     {"m_ownerDBViewId", av::Int{30}},
                     {"m_oPlaneRef", owns(1, s.plane_ref)},
                     {"m_oTrf", c.transform_on_reference ? ArchiveValue(av::Null{})
                                                         : ArchiveValue(owns(2, s.transform))}}),
        make_object(s.table, s.plane_ref,
                    {{"m_datumPlaneId", av::Int{c.datum}},
                     {"m_oTrf", c.transform_on_reference ? ArchiveValue(owns(2, s.transform))
                                                         : ArchiveValue(av::Null{})}}),
        make_object(
            s.table, s.transform,
            {{"m_3x3", rows}, {"m_or", f64_list({c.origin[0], c.origin[1], c.origin[2]})}})};
    // The objects go through bytes and back, so the reader follows pointers as decoding leaves
    // them.
    const Bytes run = tagged_run({{40, record_body(s.table, objects)}});
    const std::vector<RecordSpan> spans = scan_tagged_records(run, 4);
    ASSERT_EQ(spans.size(), 1u);
    const DecodedRecord record = decode_span(s.table, run, spans[0]);
    // A record that failed to decode could also yield no elevation, and the cases expecting none
    // would then pass for the wrong reason.
    ASSERT_FALSE(record.error);
    // Exact equality holds because the elevation is the third origin coordinate handed back
    // without arithmetic.
    EXPECT_EQ(read_sketch_plane_elevation(record, 30), c.elevation);
  }
}

}  // namespace
}  // namespace quelmar
