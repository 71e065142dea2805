// Model groups dissolved in the editor and saved into the real projects
// that hold one: the save writes them, the reopened project has lost the
// group and keeps every member where it stood, and a group the file does
// not hold stops the save with the writer's reason.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/group_save_test_support.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

using test::open_bytes;
using test::placed_group;

TEST(UngroupSaveCorpus, ADissolvedGroupIsWrittenAndReopensWithoutIt) {
  for (const char* name : {"2019_LittleHouse.rvt", "2021_LittleHouse.rvt"}) {
    SCOPED_TRACE(name);
    const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
    Model m = open_bytes(bytes, name);
    const quelmar::ModelGroup* group = placed_group(m);
    ASSERT_NE(group, nullptr);
    const quelmar::ModelGroup dissolved = *group;
    ASSERT_TRUE(m.ungroup(dissolved.id).has_value());
    auto saved = save_native(m);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    ASSERT_TRUE(saved->unwritable.empty()) << saved->unwritable.front().reason;
    auto copied = saved->bytes.copy();
    ASSERT_TRUE(copied.has_value());
    const Model reopened = open_bytes(*copied, name);
    for (const quelmar::ModelGroup& g : reopened.groups) EXPECT_NE(g.id, dissolved.id);
    EXPECT_EQ(reopened.groups.size() + 1, m.groups.size());
    EXPECT_EQ(reopened.element(dissolved.id), nullptr);
    for (const ElementId member : dissolved.members) {
      SCOPED_TRACE(member);
      const Element* was = m.element(member);
      const Element* now = reopened.element(member);
      ASSERT_TRUE(was != nullptr && now != nullptr);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(now->lo[k], was->lo[k], 1e-9);
        EXPECT_NEAR(now->hi[k], was->hi[k], 1e-9);
      }
    }
  }
}

TEST(UngroupSaveCorpus, AGroupTheFileDoesNotHoldStopsTheSave) {
  set_current_language(Language::Russian);
  const char* name = "2019_LittleHouse.rvt";
  const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  Model m = open_bytes(bytes, name);
  m.ungrouped_ids.insert(1);
  auto saved = save_native(m);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(),
            "Не удалось разгруппировать 1: Malformed data: group 1 has no verified project "
            "membership");
}

}  // namespace
}  // namespace dorvek
