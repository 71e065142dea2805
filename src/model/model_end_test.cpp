#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/pool_threads.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// A document large enough to be freed on the pool. Its elements share their
// parts and parameters with every copy of it, as an edited copy's elements
// share the ones they did not change.
Model large_document(ElementId elements) {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  for (ElementId id = 1; id <= elements; ++id) {
    Element e;
    e.id = id;
    e.ifc = "IFCBUILDINGELEMENTPROXY";
    e.name = "Element with a name too long to be held in place " + std::to_string(id);
    e.parts.push_back({static_cast<std::uint32_t>(id - 1), {}});
    e.params.emplace_back(-1001108, ParamValue{ParamValue::Double{0.5}});
    model.historical_elements.emplace(-id, e);
    model.elements.emplace(id, std::move(e));
    geometry->names.emplace(id, "Element " + std::to_string(id));
  }
  model.base = std::make_shared<const std::map<ElementId, Element>>(model.elements);
  model.catalog.geometry = std::move(geometry);
  return model;
}

// The end of a document, at one thread and on a pool, leaves every copy
// that shares its elements' lists, its elements as read and its geometry as
// it was: a release that freed what a copy holds, or freed a part twice,
// shows here (and to the sanitizers).
TEST(ModelEnd, LeavesTheCopiesItSharesWithWhole) {
  const Model reference = large_document(5000);
  for (const int threads : {1, 4}) {
    auto kept = std::make_unique<Model>(reference);
    tbb::task_arena arena(threads);
    arena.execute([&] {
      auto ended = std::make_unique<Model>(*kept);
      ended.reset();
    });
    EXPECT_EQ(kept->elements, reference.elements) << threads;
    EXPECT_EQ(kept->historical_elements, reference.historical_elements) << threads;
    ASSERT_TRUE(kept->base && kept->catalog.geometry) << threads;
    EXPECT_EQ(*kept->base, reference.elements) << threads;
    EXPECT_EQ(kept->catalog.geometry->names.size(), 5000u) << threads;
    arena.execute([&] { kept.reset(); });
  }
  EXPECT_EQ(reference.elements.size(), 5000u);
}

// Parts of a document whose frees each wait for the other's to begin: freed
// one after another, the first waits in vain and says so.
class FreedTogether {
 public:
  void arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    if (!changed_.wait_for(lock, std::chrono::seconds(5), [&] { return arrived_ == 2; }))
      alone_ = true;
  }
  bool met() {
    const std::lock_guard lock(mutex_);
    return arrived_ == 2 && !alone_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool alone_ = false;
};

// A document replaced by another (an open, a staged edit taken) ends as a
// closed one does: its parts freed side by side on the pool, and the one
// that replaces it kept whole.
TEST(ModelEnd, ReplacedByMoveIsFreedSideBySide) {
  const Model reference = large_document(5000);
  const std::map<ElementId, Element> held_elements;
  const quelmar::IfcModel held_ifc;
  FreedTogether frees;
  tbb::task_arena arena(4);
  arena.execute([&] {
    // A process limited to one thread frees every document where it ends.
    if (quelmar::pool_threads() < 2) GTEST_SKIP() << "one thread";
    Model replaced = large_document(5000);
    replaced.base = std::shared_ptr<const std::map<ElementId, Element>>(
        &held_elements, [&](const auto*) { frees.arrive(); });
    replaced.ifc =
        std::shared_ptr<const quelmar::IfcModel>(&held_ifc, [&](const auto*) { frees.arrive(); });
    replaced = Model(reference);
    EXPECT_TRUE(frees.met());
    EXPECT_TRUE(replaced.elements == reference.elements);
    EXPECT_TRUE(replaced.historical_elements == reference.historical_elements);
    ASSERT_TRUE(replaced.base);
    EXPECT_TRUE(*replaced.base == reference.elements);
    // Assigned to itself, a document stays as it was.
    Model& same = replaced;
    replaced = std::move(same);
    EXPECT_TRUE(replaced.elements == reference.elements);
  });
}

}  // namespace
}  // namespace dorvek
