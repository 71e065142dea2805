/*
 * Checks how the lock dialog is filled when it opens, running the listing over an in-memory model
 * instead of a real project. Each test sets the fake's labels, face distances, refusals and lock,
 * calls the listing and reads the returned dialog. Between them they cover the empty list, the
 * shared error, the order of the options and the preselected grid, face and distance.
 */
#include "src/app/grid_lock_options/wall_grid_lock_options.hpp"

#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Grids with fixed face distances, or a refusal per grid.
struct FakeModel final : WallGridModel {
  std::vector<std::string> labels;
  std::map<std::string, std::pair<double, double>> distances;  // grid -> minus, plus
  std::map<std::string, std::string> refusals;
  std::optional<WallGridLock> lock;
  // Mutable because the const measuring method counts in it. A refused grid refuses both faces, so
  // a count above zero means the plus face was asked after the minus face had failed.
  mutable int plus_measured_after_refusal = 0;

  std::vector<std::string> grid_labels() const override { return labels; }
  std::expected<double, std::string> inspect_wall_grid(std::int64_t, std::string_view grid,
                                                       int face) const override {
    const std::string g(grid);
    // Refusals are looked up first, so a grid with a refusal needs no distances.
    if (auto r = refusals.find(g); r != refusals.end()) {
      if (face == 1) ++plus_measured_after_refusal;
      return std::unexpected(r->second);
    }
    // Throws for a label that has neither a refusal nor distances, so a test must give one of them
    // for every label it lists.
    const auto& d = distances.at(g);
    return face < 0 ? d.first : d.second;
  }
  std::optional<WallGridLock> lock_of_wall(std::int64_t) const override { return lock; }
  std::uint64_t revision() const override { return 7; }
};

TEST(WallGridLockOptionsTest, NoGridsGiveAnEmptyListNoErrorPlusFaceAndZero) {
  FakeModel model;
  const WallGridLockDialog d = list_wall_grid_lock_options(model, 4711);
  EXPECT_TRUE(d.options.empty());
  EXPECT_FALSE(d.error);
  // With no options and no lock the face and the distance keep the dialog's defaults.
  EXPECT_EQ(d.face, 1);
  EXPECT_EQ(d.offset_mm, 0);
  EXPECT_EQ(d.selected, 0u);
  EXPECT_EQ(d.wall_id, 4711);
  EXPECT_EQ(d.revision, 7u);
}

TEST(WallGridLockOptionsTest, OneRefusalForEveryGridBecomesTheErrorAndThePlusFaceIsNotAsked) {
  FakeModel model;
  model.labels = {"A", "B"};
  model.refusals = {{"A", "стена с соединениями"}, {"B", "стена с соединениями"}};
  const WallGridLockDialog d = list_wall_grid_lock_options(model, 1);
  EXPECT_TRUE(d.options.empty());
  EXPECT_EQ(d.error, "стена с соединениями");
  EXPECT_EQ(model.plus_measured_after_refusal, 0);
  // Two different reasons leave no single message to show, so the error stays unset.
  model.refusals["B"] = "другая причина";
  EXPECT_FALSE(list_wall_grid_lock_options(model, 1).error);
}

TEST(WallGridLockOptionsTest, NearestGridFirstAndItsNearerFacePreselected) {
  FakeModel model;
  model.labels = {"1", "A", "A", "B"};  // a repeated label is listed once
  // The nearer faces are 1500, 200 and 100 mm away, so the order by distance, B, A, 1, is the
  // reverse of the order by label. The sign of -200 must not count.
  model.distances = {{"1", {1500, 1800}}, {"A", {-200, 400}}, {"B", {-100, 100}}};
  const WallGridLockDialog d = list_wall_grid_lock_options(model, 1);
  ASSERT_EQ(d.options.size(), 3u);
  EXPECT_EQ(d.options[0].grid, "B");
  EXPECT_EQ(d.options[1].grid, "A");
  EXPECT_EQ(d.options[2].grid, "1");
  // Faces at -100 and +100: the tie chooses the minus face.
  EXPECT_EQ(d.selected, 0u);
  EXPECT_EQ(d.face, -1);
  EXPECT_EQ(d.offset_mm, -100);
}

TEST(WallGridLockOptionsTest, EqualDistancesSortByLabelAndNotANumberSortsLast) {
  FakeModel model;
  model.labels = {"AB", "A", "C"};
  // AB and A are both 50 mm away by their nearer face, so the label decides and the prefix A goes
  // first. C has no usable distance on either face and is ranked as infinitely far.
  model.distances = {{"AB", {50, 60}}, {"A", {-50, 70}}, {"C", {std::nan(""), std::nan("")}}};
  const WallGridLockDialog d = list_wall_grid_lock_options(model, 1);
  ASSERT_EQ(d.options.size(), 3u);
  EXPECT_EQ(d.options[0].grid, "A");
  EXPECT_EQ(d.options[1].grid, "AB");
  EXPECT_EQ(d.options[2].grid, "C");
}

TEST(WallGridLockOptionsTest, AnExistingLockIsPreselectedWhateverIsNearer) {
  FakeModel model;
  model.labels = {"A", "B"};
  model.distances = {{"A", {10, 20}}, {"B", {300, 400}}};
  // The distance 350 matches neither measured face of B, 300 or 400, which shows that it is taken
  // from the lock. A would win by nearness with 10 mm.
  model.lock = WallGridLock{311, "B", 1, 350};
  WallGridLockDialog d = list_wall_grid_lock_options(model, 1);
  EXPECT_EQ(d.options[d.selected].grid, "B");
  EXPECT_EQ(d.face, 1);
  EXPECT_EQ(d.offset_mm, 350);
  // Locked to a grid that is not listed: the nearest grid's nearer face.
  model.lock = WallGridLock{9, "Z", -1, 5};
  d = list_wall_grid_lock_options(model, 1);
  EXPECT_EQ(d.selected, 0u);
  EXPECT_EQ(d.face, -1);
  // The nearer face of A at 10 mm, not the 5 mm held by the unlisted lock.
  EXPECT_EQ(d.offset_mm, 10);
}

}  // namespace
}  // namespace dorvek
