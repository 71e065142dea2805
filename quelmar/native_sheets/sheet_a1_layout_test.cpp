// Where a placed plan goes on an A1 sheet, and the region its crop keeps:
// the field's limits in the order they are checked, and the crop's corners
// and annotation band for plans turned on the sheet, from known numbers.

#include "quelmar/native_sheets/sheet_a1_layout.hpp"

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/native_sheets/placed_plan_crop.hpp"

namespace quelmar {
namespace {

constexpr const char* kNoRoom = "Область плана с подписью не помещается в поле чертежа A1.";

TEST(SheetA1Layout, APlanIsCentredInTheFieldWithItsTitleBelow) {
  // 100 ft by 100 ft at 1:100: one sheet foot square.
  const auto placed = fit_plan_in_a1_field({-0.5, -0.5, 0.5, 0.5});
  ASSERT_TRUE(placed) << placed.error().display();
  EXPECT_NEAR(placed->shift[0], 1.155, 1e-15);
  EXPECT_NEAR(placed->shift[1], 0.975, 1e-15);
  EXPECT_NEAR(placed->label_x, 0.655, 1e-15);
  EXPECT_NEAR(placed->label_y, 0.385, 1e-15);
  // A narrow plan still leaves the title line its room.
  EXPECT_TRUE(fit_plan_in_a1_field({3, 3, 3.5, 3.5}));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    SheetBox box;
    bool fits;
  };
  const Case cases[] = {
      {"1.86 ft wide", {0, 0, 1.86, 1}, true},
      {"1.88 ft wide", {0, 0, 1.88, 1}, false},  // past the left limit, short of the right
      {"1.34 ft tall", {0, 0, 1, 1.34}, true},
      {"1.36 ft tall", {0, 0, 1, 1.36}, false},  // past the lowest title, short of the top
      {"endless", {0, 0, std::numeric_limits<double>::infinity(), 1}, false},
      {"NaN", {nan, 0, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto placed_box = fit_plan_in_a1_field(c.box);
    EXPECT_EQ(placed_box.has_value(), c.fits);
    if (!placed_box) {
      EXPECT_EQ(placed_box.error().text(), kNoRoom);
    }
  }
}

// A plan at 1:100 whose crop origin is (3, 4, 0), cropped x −3 … 7 and
// y −4 … 16 about it: the model rectangle (0, 0) … (10, 20).
PlacedPlanGeometry plan(std::array<double, 3> horizontal, std::array<double, 3> vertical) {
  PlacedPlanGeometry g;
  g.view = {{0, 0, 0}, horizontal, vertical, 0.01, 12};
  g.crop.origin = {3, 4, 0};
  g.crop.x_axis = {1, 0, 0};
  g.crop.y_axis = {0, 1, 0};
  g.crop.x_range = {-3, 7};
  g.crop.y_range = {-4, 16};
  g.crop.rectangular = true;
  g.crop.annotation_offsets = std::array<double, 4>{0.01, 0.02, 0.03, 0.04};  // l, r, t, b
  return g;
}

TEST(SheetA1Layout, TheCropKeepsItsRectangleAndTheAnnotationBandAroundIt) {
  struct Case {
    const char* what;
    std::array<double, 3> horizontal, vertical;
    ModelBox annotation;
    SheetBox on_sheet;
  };
  const Case cases[] = {
      {"as drawn", {1, 0, 0}, {0, 1, 0}, {-1, -4, 12, 23}, {0, 0, 0.1, 0.2}},
      // Left and right run along the model's y: they widen y.
      {"turned a quarter", {0, 1, 0}, {-1, 0, 0}, {-3, -1, 14, 22}, {0, -0.1, 0.2, 0}},
      {"upside down", {-1, 0, 0}, {0, -1, 0}, {-2, -3, 11, 24}, {-0.1, -0.2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PlacedPlanGeometry g = plan(c.horizontal, c.vertical);
    const auto crop = placed_plan_crop(g);
    ASSERT_TRUE(crop) << crop.error().display();
    EXPECT_EQ(crop->crop_box, (ModelBox{0, 0, 10, 20}));
    ASSERT_TRUE(crop->annotation_box);
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR((*crop->annotation_box)[k], c.annotation[k], 1e-12);
    const SheetBox box = projected_crop_box(g);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(box[k], c.on_sheet[k], 1e-15);
  }

  struct Refused {
    const char* what;
    std::function<void(PlacedPlanGeometry&)> change;
    const char* refusal;
  };
  const double r = std::sqrt(0.5);
  const Refused refused[] = {
      {"a sketched crop", [](PlacedPlanGeometry& g) { g.crop.rectangular = false; },
       "Обрезка плана не выровнена по осям модели."},
      {"axes turned 45 degrees",
       [r](PlacedPlanGeometry& g) {
         g.crop.x_axis = {r, r, 0};
         g.crop.y_axis = {-r, r, 0};
       },
       "Обрезка плана не выровнена по осям модели."},
      {"no width",
       [](PlacedPlanGeometry& g) {
         g.crop.x_range = {2, 2};
       },
       "Координаты обрезки выходят за допустимые пределы."},
      {"an endless corner",
       [](PlacedPlanGeometry& g) { g.crop.y_range[1] = std::numeric_limits<double>::infinity(); },
       "Координаты обрезки выходят за допустимые пределы."},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.what);
    PlacedPlanGeometry g = plan({1, 0, 0}, {0, 1, 0});
    c.change(g);
    const auto crop = placed_plan_crop(g);
    ASSERT_FALSE(crop);
    EXPECT_EQ(crop.error().text(), c.refusal);
  }

  // No offsets, directions off the model axes, or the annotation crop off.
  PlacedPlanGeometry bare = plan({1, 0, 0}, {0, 1, 0});
  bare.crop.annotation_offsets.reset();
  EXPECT_EQ(placed_plan_crop(bare)->annotation_box, (ModelBox{0, 0, 10, 20}));
  PlacedPlanGeometry slanted = plan({r, r, 0}, {-r, r, 0});
  EXPECT_EQ(placed_plan_crop(slanted)->annotation_box, (ModelBox{0, 0, 10, 20}));
  PlacedPlanGeometry off = plan({1, 0, 0}, {0, 1, 0});
  off.crop.annotation_crop_off = true;
  EXPECT_FALSE(placed_plan_crop(off)->annotation_box);
}

}  // namespace
}  // namespace quelmar
