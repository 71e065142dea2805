#include "quelmar/grep_mesh/recent_mesh_lists.hpp"

#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

const std::vector<float> kUp = {0, 0, 1, 0, 0, 1, 0, 0, 1};

// Items compared as their bits: a NaN is the same as itself.
template <class T>
bool same_items(std::span<const T> a, std::span<const T> b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

// Lists given in turn to one cache: each comes back as its own items, in
// room of exactly their size, and is one of an earlier list's only where
// that one is the same bit for bit and still remembered.
TEST(RecentMeshLists, AListIsARecentOnesOnlyWhereItIsTheSameBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> longer(kMostRecentListItems + 1, 0.5f);
  struct Step {
    const char* name;
    std::vector<float> items;
    std::optional<std::size_t> shares_with;  // the step whose list it is
  };
  const std::vector<Step> steps = {
      {"normals up", kUp, std::nullopt},
      {"the same normals", kUp, 0},
      {"minus zero", {-0.0f, 0, 1, 0, 0, 1, 0, 0, 1}, std::nullopt},
      {"a NaN", {nan, 0, 1}, std::nullopt},
      {"the same NaN", {nan, 0, 1}, 3},
      {"fewer of the normals", {0, 0, 1, 0, 0, 1}, std::nullopt},
      {"no normals", {}, std::nullopt},
      {"more items than are remembered", longer, std::nullopt},
      {"those items again", longer, std::nullopt},
      {"the first normals again", kUp, 0},
  };
  RecentLists<float> recent;
  std::vector<SharedList<float>> given;
  std::vector<std::size_t> made_at;  // the step that made each step's list
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    given.push_back(recent.shared_or_copied(step.items));
    made_at.push_back(step.shares_with ? made_at[*step.shares_with] : made_at.size());
    const SharedList<float>& list = given.back();
    EXPECT_TRUE(same_items<float>(list.items(), step.items));
    EXPECT_EQ(list.capacity(), list.size());
    for (std::size_t k = 0; k + 1 < given.size(); ++k)
      EXPECT_EQ(list.shares_with(given[k]), !list.empty() && made_at[k] == made_at.back())
          << "step " << k;
  }
  // An empty list has no block, as a mesh's untouched lists have none.
  EXPECT_EQ(given[6].capacity(), 0u);
}

// A list offered as it is comes back itself unless a recent list holds its
// bits, and is remembered for the lists after it as a copied one is; one
// longer than the cache keeps is neither shared nor remembered.
TEST(RecentMeshLists, AListKeptIsItselfUnlessARecentOneHoldsItsBits) {
  const std::vector<float> longer(kMostRecentListItems + 1, 0.5f);
  const std::vector<float> sideways = {1, 0, 0, 1, 0, 0};
  struct Step {
    const char* name;
    std::vector<float> items;
    bool kept;                               // offered as a list, not copied
    std::optional<std::size_t> shares_with;  // the step whose list it is
  };
  const std::vector<Step> steps = {
      {"normals up, copied", kUp, false, std::nullopt},
      {"the same normals, kept", kUp, true, 0},
      {"sideways, kept", sideways, true, std::nullopt},
      {"sideways again, copied", sideways, false, 2},
      {"sideways again, kept", sideways, true, 2},
      {"more items than are remembered, kept", longer, true, std::nullopt},
      {"those items again, copied", longer, false, std::nullopt},
      {"those items again, kept", longer, true, std::nullopt},
      {"no normals, kept", {}, true, std::nullopt},
  };
  RecentLists<float> recent;
  std::vector<SharedList<float>> given;
  std::vector<std::size_t> made_at;  // the step that made each step's list
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const SharedList<float> offered = step.items;
    given.push_back(step.kept ? recent.shared_or_kept(offered)
                              : recent.shared_or_copied(step.items));
    made_at.push_back(step.shares_with ? made_at[*step.shares_with] : made_at.size());
    const SharedList<float>& list = given.back();
    EXPECT_TRUE(same_items<float>(list.items(), step.items));
    if (step.kept) {
      EXPECT_EQ(list.shares_with(offered), !list.empty() && !step.shares_with);
    }
    for (std::size_t k = 0; k + 1 < given.size(); ++k)
      EXPECT_EQ(list.shares_with(given[k]), !list.empty() && made_at[k] == made_at.back())
          << "step " << k;
  }
}

// The cache remembers the last kRecentMeshLists lists it made: a list as
// many others after is made anew, one fewer after is still shared.
TEST(RecentMeshLists, OnlyTheLastListsMadeAreRemembered) {
  for (const std::size_t others : {kRecentMeshLists - 1, kRecentMeshLists}) {
    SCOPED_TRACE(::testing::Message() << others << " lists between");
    RecentLists<std::uint32_t> recent;
    const SharedList<std::uint32_t> first =
        recent.shared_or_copied(std::vector<std::uint32_t>{0, 1, 2});
    for (std::uint32_t i = 0; i < others; ++i)
      (void)recent.shared_or_copied(std::vector<std::uint32_t>{0, 2, 3 + i});
    // A list already shared is not made again: it does not push one out.
    (void)recent.shared_or_copied(std::vector<std::uint32_t>{0, 2, 3});
    const SharedList<std::uint32_t> again =
        recent.shared_or_copied(std::vector<std::uint32_t>{0, 1, 2});
    EXPECT_EQ(again.shares_with(first), others < kRecentMeshLists);
    EXPECT_EQ(again.items(), first.items());
  }
}

}  // namespace
}  // namespace quelmar
