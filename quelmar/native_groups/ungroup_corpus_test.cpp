// Placed model groups of real projects dissolved: the element table loses
// exactly the placement, the members keep every object but their group
// cell, every record nothing edited keeps its bytes, the other groups read
// back as they were, and what cannot be dissolved is refused with its text
// and the bytes left as they were.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_groups/group_test_support.hpp"
#include "quelmar/native_groups/ungroup.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

using testing::Bytes;
using testing::Key;
using testing::Project;
using testing::read_project;

// The dissolvable placements of the corpus: the two LittleHouse projects
// hold one model group each.
std::vector<std::pair<std::string, ModelGroup>> placements() {
  std::vector<std::pair<std::string, ModelGroup>> out;
  for (const char* name : {"2019_LittleHouse.rvt", "2021_LittleHouse.rvt"}) {
    const Project p = read_project(corpus::read_file_bytes(corpus::corpus_file(name)), {});
    for (const ModelGroup& g : p.groups)
      if (!g.definition && !g.part_of_array && !g.parent_group) out.emplace_back(name, g);
  }
  return out;
}

TEST(UngroupCorpus, MembersGoFreeAndNothingElseChanges) {
  const auto found = placements();
  ASSERT_EQ(found.size(), 2u);
  for (const auto& [name, group] : found) {
    SCOPED_TRACE(name + " group " + std::to_string(group.id));
    const Bytes input = corpus::read_file_bytes(corpus::corpus_file(name));
    std::vector<std::int64_t> asked = group.members;
    asked.push_back(group.type_id);
    const Project before = read_project(input, asked);
    auto written = ungroup_model_group(Bytes(input), group.id);
    ASSERT_TRUE(written.has_value()) << written.error().display();
    const Project after = read_project(*written, asked);

    std::vector<std::int64_t> ids = before.ids;
    std::erase(ids, group.id);
    EXPECT_EQ(after.ids, ids);
    std::vector<ModelGroup> groups = before.groups;
    std::erase_if(groups, [&](const ModelGroup& g) { return g.id == group.id; });
    EXPECT_EQ(after.groups, groups);

    // Every record no edit named keeps its bytes; the placement's are gone.
    const auto edited = [&](const Key& key) {
      const bool member = std::ranges::find(group.members, key.first) != group.members.end();
      return key.first == group.id || (member && key.second != kGraphicsFrameKind) ||
             (key.first == group.type_id && key.second == kPlainFrameKind);
    };
    for (const auto& [key, body] : before.bodies) {
      if (edited(key)) continue;
      const auto now = after.bodies.find(key);
      ASSERT_NE(now, after.bodies.end()) << key.first << " kind " << key.second;
      EXPECT_TRUE(now->second == body) << key.first << " kind " << key.second;
    }
    for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
      EXPECT_FALSE(after.bodies.contains({group.id, kind}));

    // Each member lost its group cell and nothing else.
    for (const std::int64_t member : group.members) {
      SCOPED_TRACE(member);
      ASSERT_TRUE(before.elements.contains(member) && after.elements.contains(member));
      const DecodedRecord& was = before.elements.at(member);
      const DecodedRecord& now = after.elements.at(member);
      ASSERT_EQ(now.objects.size() + 1, was.objects.size());
      // What it was without its membership cell and the pointer to it.
      std::vector<Object> expected;
      for (const ObjectEntry& entry : was.objects) {
        if (entry.object.tag == before.membership_tag) continue;
        Object object = entry.object;
        if (ArchiveValue* cells = object.field("m_cells"))
          if (auto* list = cells->get_if<av::List>())
            erase_if(list->items, [&](const ArchiveValue& item) {
              const auto* ptr = item.get_if<av::Ptr>();
              return ptr && ptr->tag == before.membership_tag;
            });
        expected.push_back(std::move(object));
      }
      ASSERT_EQ(expected.size(), now.objects.size());
      for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(now.objects[k].object, expected[k]) << "object " << k;
    }

    // No member nor the type lists the placement among its dependants any
    // more; at least the members did before.
    const auto lists_group = [&](const DecodedRecord& header) {
      for (const ObjectEntry& entry : header.objects)
        if (const ArchiveValue* deletion = entry.object.field("m_deletion"))
          if (const auto* list = deletion->get_if<av::List>())
            for (const ArchiveValue& item : list->items)
              if (element_id_of_value(item) == group.id) return true;
      return false;
    };
    for (const std::int64_t id : asked) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(before.headers.contains(id) && after.headers.contains(id));
      if (id != group.type_id) {
        EXPECT_TRUE(lists_group(before.headers.at(id)));
      }
      EXPECT_FALSE(lists_group(after.headers.at(id)));
    }

    // The same group a second time is no group any more.
    auto again = ungroup_model_group(Bytes(*written), group.id);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().text(),
              "group " + std::to_string(group.id) + " has no verified project membership");
  }
}

TEST(UngroupCorpus, WhatCannotBeDissolvedIsRefused) {
  const char* name = "2019_LittleHouse.rvt";
  const Bytes input = corpus::read_file_bytes(corpus::corpus_file(name));
  const Project p = read_project(input, {});
  const auto definition = std::ranges::find_if(p.groups, &ModelGroup::definition);
  ASSERT_NE(definition, p.groups.end());
  struct Case {
    std::int64_t id;
    std::string text;
  };
  const Case cases[] = {
      {definition->id,
       "only an independent placement with a separate group definition can be ungrouped"},
      {1, "group 1 has no verified project membership"},
  };
  for (const Case& c : cases) {
    auto written = ungroup_model_group(Bytes(input), c.id);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text(), c.text);
  }
}

}  // namespace
}  // namespace quelmar
