#include "quelmar/partitions/stream_damage.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// Counts gather per stream in the order the streams were first met, and the
// summary is the one line the editor shows.
TEST(StreamDamage, CountsGatherPerStreamAndTheSummaryListsThemInOrder) {
  std::vector<StreamDamage> damage;
  EXPECT_EQ(damage_summary(damage), "");
  count_damaged_frames(damage, "Partitions/4", 0);
  EXPECT_TRUE(damage.empty()) << "no frames, no entry";
  count_damaged_frames(damage, "Partitions/4", 2);
  EXPECT_EQ(damage_summary(damage), "damaged: 2 frames in Partitions/4");
  count_damaged_frames(damage, "Partitions/10", 1);
  count_damaged_frames(damage, "Partitions/4", 3);
  const std::vector<StreamDamage> want = {{"Partitions/4", 5}, {"Partitions/10", 1}};
  EXPECT_EQ(damage, want);
  EXPECT_EQ(damaged_frame_total(damage), 6u);
  EXPECT_EQ(damage_summary(damage), "damaged: 6 frames in Partitions/4, Partitions/10");
}

}  // namespace
}  // namespace quelmar
