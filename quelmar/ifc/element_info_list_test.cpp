// The facts' list holds every entry of the facts' map once, in its order,
// pointing at the map's own facts, whatever the thread count and however
// the ids spread over the slices the walk cuts them into (bunched ids leave
// most slices empty; the key type's extremes must not overflow the cuts).

#include "quelmar/ifc/element_info_list.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

namespace quelmar {
namespace {

struct Spread {
  std::string name;
  std::vector<std::int64_t> ids;
};

std::vector<std::int64_t> run(std::int64_t from, std::int64_t count, std::int64_t step) {
  std::vector<std::int64_t> ids;
  for (std::int64_t i = 0; i < count; ++i) ids.push_back(from + i * step);
  return ids;
}

TEST(ElementInfoList, HoldsTheMapsEntriesInOrderAtAnyThreadCount) {
  std::vector<std::int64_t> bunched = run(10, 3000, 1);
  bunched.push_back(1'000'000'000);
  std::vector<std::int64_t> extremes = run(-50, 100, 1);
  extremes.push_back(std::numeric_limits<std::int64_t>::min());
  extremes.push_back(std::numeric_limits<std::int64_t>::max());
  const std::vector<Spread> spreads = {
      {"none", {}},
      {"one", {42}},
      {"even", run(1, 5000, 3)},
      {"bunched at one end", bunched},
      {"the key type's extremes", extremes},
  };
  for (const Spread& spread : spreads) {
    ModelGeometry g;
    for (const std::int64_t id : spread.ids) g.infos[id].level = id;
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << spread.name << " on " << threads);
      ElementInfoList list;
      tbb::task_arena(threads).execute([&] { list = element_info_list(g); });
      ASSERT_EQ(list.size(), g.infos.size());
      auto at = g.infos.begin();
      for (const auto& [id, info] : list) {
        EXPECT_EQ(id, at->first);
        EXPECT_EQ(info, &at->second);
        ++at;
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
