#include <array>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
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

}  // namespace
}  // namespace dorvek
