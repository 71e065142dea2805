// Model groups placed in the editor and saved into the real projects that
// hold a placement: copies of the placement's members, made free instances,
// are grouped as a new instance of its type. The save writes it; the
// reopened project holds the new group with those members, where the
// extraction finds them moved from the donor's by the copy's offset, and a
// placement the file cannot take stops the save with the writer's reason.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_groups/free_copies_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/group_save_test_support.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

using test::open_bytes;
using test::placed_group;

TEST(GroupPlacementSaveCorpus, APlacedGroupIsWrittenAndReopensWithItsMembers) {
  const quelmar::Point3 shift{10, 0, 0};
  for (const char* name : {"2019_LittleHouse.rvt", "2021_LittleHouse.rvt"}) {
    SCOPED_TRACE(name);
    const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
    const Model original = open_bytes(bytes, name);
    const quelmar::ModelGroup* found = placed_group(original);
    ASSERT_NE(found, nullptr);
    const quelmar::ModelGroup donor = *found;
    const auto prepared = quelmar::testing::with_free_copies(bytes, donor, shift);
    ASSERT_FALSE(prepared.bytes.empty());

    Model m = open_bytes(prepared.bytes, name);
    auto created = m.create_group_instance(donor.id, prepared.copies);
    ASSERT_TRUE(created.has_value()) << created.error();
    auto saved = save_native(m);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    ASSERT_TRUE(saved->unwritable.empty()) << saved->unwritable.front().reason;
    auto copied = saved->bytes.copy();
    ASSERT_TRUE(copied.has_value());
    const Model reopened = open_bytes(*copied, name);

    ASSERT_EQ(reopened.groups.size(), m.groups.size() + 1);
    const quelmar::ModelGroup& added = reopened.groups.back();  // the greatest id
    EXPECT_EQ(added.type_id, donor.type_id);
    EXPECT_EQ(added.name, donor.name);
    EXPECT_EQ(added.members, prepared.copies);
    EXPECT_FALSE(added.definition || added.part_of_array || added.parent_group);
    // The new group is an element of the model as the donor is (or is not).
    EXPECT_EQ(reopened.element(added.id) != nullptr, original.element(donor.id) != nullptr);
    for (std::size_t i = 0; i < donor.members.size(); ++i) {
      SCOPED_TRACE(prepared.copies[i]);
      const Element* was = original.element(donor.members[i]);
      const Element* now = reopened.element(prepared.copies[i]);
      ASSERT_TRUE(was != nullptr && now != nullptr);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(now->lo[k], was->lo[k] + shift[k], 1e-9);
        EXPECT_NEAR(now->hi[k], was->hi[k] + shift[k], 1e-9);
      }
    }
  }
}

TEST(GroupPlacementSaveCorpus, APlacementTheFileCannotTakeStopsTheSave) {
  set_current_language(Language::Russian);
  const char* name = "2019_LittleHouse.rvt";
  const auto bytes = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  Model m = open_bytes(bytes, name);
  const quelmar::ModelGroup* donor = placed_group(m);
  ASSERT_NE(donor, nullptr);
  // The donor's own members are no free instances to copy it onto.
  CreatedGroup entry;
  entry.group = *donor;
  entry.source = donor->id;
  m.group_index[-1] = entry;
  auto saved = save_native(m);
  ASSERT_FALSE(saved.has_value());
  // In the user's words, the library's own text after it for support.
  EXPECT_EQ(saved.error(), "Не удалось создать экземпляр типа " + donor->name +
                               ": Выбранное не совпадает с независимой группой модели. "
                               "(Malformed data: selection does not match an independent "
                               "model group)");
}

}  // namespace
}  // namespace dorvek
