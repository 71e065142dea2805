#pragma once

// What the save tests of model groups share: a model read from project
// bytes, and the placed group (not a type's definition, not in an array,
// not nested) it holds.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/model.hpp"

namespace dorvek::test {

inline Model open_bytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  auto opened = Model::from_rvt_bytes(bytes, name);
  EXPECT_TRUE(opened) << opened.error();
  return opened ? std::move(opened->first) : Model{};
}

inline const quelmar::ModelGroup* placed_group(const Model& m) {
  for (const quelmar::ModelGroup& g : m.groups)
    if (!g.definition && !g.part_of_array && !g.parent_group) return &g;
  return nullptr;
}

}  // namespace dorvek::test
