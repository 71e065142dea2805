#include "quelmar/native_views/line_styles.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_views/native_sheet_test_support.hpp"

namespace quelmar::native_sheet {
namespace {

using namespace testing;

TEST(ReadGStylePen, PenNumberAndColourRanges) {
  struct Case {
    const char* behaviour;
    ArchiveValue pen;
    ArchiveValue colour;
    std::optional<std::int64_t> want_pen;
    std::optional<std::array<std::uint8_t, 3>> want_rgb;
  };
  using Rgb = std::array<std::uint8_t, 3>;
  const Case cases[] = {
      {"pen 1, red in the low byte", int_value(1), int_value(0x0000FF), 1, Rgb{255, 0, 0}},
      {"pen 16, blue in the high byte", int_value(16), int_value(0xFF0000), 16, Rgb{0, 0, 255}},
      {"pen 17 is no pen", int_value(17), int_value(0), std::nullopt, Rgb{0, 0, 0}},
      {"pen 0 is no pen", int_value(0), int_value(0x102030), std::nullopt, Rgb{0x30, 0x20, 0x10}},
      {"colour above 24 bits", int_value(3), int_value(0xFFFFFFFF), 3, std::nullopt},
      {"negative colour", int_value(3), int_value(-1), 3, std::nullopt},
      {"not integers", av::F64{2}, av::Str{"x"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const GStylePen pen =
        read_gstyle_pen(plain(12, {named("m_penNumber", c.pen), named("m_color", c.colour)}));
    EXPECT_EQ(pen.pen, c.want_pen) << c.behaviour;
    EXPECT_EQ(pen.rgb, c.want_rgb) << c.behaviour;
  }
}

class LineStyleRecords : public ::testing::Test {
 protected:
  std::vector<std::int64_t> view_ids{40};
  LineStyleTables styles;
  ClassTable table = sheet_schema().table;
  LineStyleContext context{8, table, view_ids, styles};

  // A graphics style record: root with category and type, the style object at position 1.
  static DecodedRecord gstyle(std::int64_t id, std::int64_t type, std::int64_t fam = -1) {
    return record_of(
        {{plain(12, {named("m_id", int_value(id)), named("m_famId", int_value(fam)),
                     named("m_pGStyle", ptr()), named("m_categoryId", int_value(-2000042)),
                     named("m_gstyleType", int_value(type))}),
          {1}},
         {plain(13, {named("m_penNumber", int_value(5)), named("m_color", int_value(0x00FF00))}),
          {}}});
  }
};

TEST_F(LineStyleRecords, OnlyStyleTypesOneAndTwoAreStoredUnderTheirFlag) {
  for (const std::int64_t type : {0, 1, 2, 3})
    read_line_style_record(context, 7, "GStyleElem", gstyle(7, type));
  ASSERT_EQ(styles.object_style_pens.size(), 2u);
  const GStylePen& pen = styles.object_style_pens.at({-2000042, true});
  EXPECT_EQ(pen.pen, 5);
  EXPECT_EQ(pen.rgb, (std::array<std::uint8_t, 3>{0, 255, 0}));
  EXPECT_TRUE(styles.object_style_pens.contains({-2000042, false}));
}

TEST_F(LineStyleRecords, FamilyContentAndIncompleteRecordsAreSkipped) {
  read_line_style_record(context, 7, "GStyleElem", gstyle(7, 1, 33));
  DecodedRecord broken = gstyle(8, 1);
  broken.error = quelmar::DecodeError{4, "eof"};
  read_line_style_record(context, 8, "GStyleElem", broken);
  read_line_style_record(context, 9, "GStyleElem", gstyle(10, 1));  // a copy of another id
  EXPECT_TRUE(styles.object_style_pens.empty());
}

TEST_F(LineStyleRecords, ListedViewThatIsAGraphicsStyleIsReadAsAStyle) {
  read_line_style_record(context, 40, "GStyleElem", gstyle(40, 2));
  EXPECT_EQ(styles.object_style_pens.size(), 1u);
  EXPECT_TRUE(styles.view_graphics.empty());
}

TEST_F(LineStyleRecords, ImagesNeedAPositiveOwnerViewOrType) {
  const auto image = [](std::int64_t id, std::int64_t view, std::int64_t type) {
    return record_of({{plain(12, {named("m_id", int_value(id)), named("m_famId", int_value(type)),
                                  named("m_ownerDBViewId", int_value(view))}),
                       {}}});
  };
  read_line_style_record(context, 1, "ImageInstance", image(1, 40, -1));
  read_line_style_record(context, 2, "ImageInstance", image(2, -1, 77));
  read_line_style_record(context, 3, "ImageInstance", image(3, 0, -1));
  ASSERT_EQ(styles.images.size(), 2u);
  EXPECT_EQ(styles.images.at(1), (ImagePlacement{40, std::nullopt}));
  EXPECT_EQ(styles.images.at(2), (ImagePlacement{std::nullopt, 77}));
}

TEST_F(LineStyleRecords, ViewGraphicsAndOverridesOfListedViews) {
  const DecodedRecord view = record_of(
      {{plain(12, {named("m_id", int_value(40)), named("m_famId", int_value(-1)),
                   named("m_oGraphicOverrides", ptr()), named("m_gStylesProj", int_value(3))}),
        {1}},
       {plain(13, {named("m_overrides", list({}))}), {}}});
  read_line_style_record(context, 40, "ViewPlan", view);
  EXPECT_TRUE(styles.view_overrides.contains(40));
  ASSERT_TRUE(styles.view_graphics.contains(40));
  EXPECT_EQ(styles.view_graphics.at(40).fields.size(), 1u);
}

}  // namespace
}  // namespace quelmar::native_sheet
