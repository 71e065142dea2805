// New placements of the corpus's model groups, from the placement each
// project holds: copies of the donor's members, moved and let go of their
// group, become the members of a copy of the donor. The element table gains
// exactly the new placement, the placement's records are the donor's moved
// by the offset, the members name it and only it, every record nothing
// edited keeps its bytes, olefile reads the file, and dissolving the new
// placement gives the records back as they were. What cannot be placed is
// refused with its text.

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/native_groups/free_copies_test_support.hpp"
#include "quelmar/native_groups/group_slot.hpp"
#include "quelmar/native_groups/group_test_support.hpp"
#include "quelmar/native_groups/place_group.hpp"
#include "quelmar/native_groups/ungroup.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/pin_edit.hpp"

namespace quelmar {
namespace {

using testing::Bytes;
using testing::Key;
using testing::Prepared;
using testing::Project;
using testing::read_project;
using testing::with_free_copies;

struct Donor {
  std::string file;
  ModelGroup group;
};

// The placements the corpus holds: one in each LittleHouse project.
std::vector<Donor> donors() {
  std::vector<Donor> out;
  for (const char* name : {"2019_LittleHouse.rvt", "2021_LittleHouse.rvt"}) {
    const Project p = read_project(corpus::read_file_bytes(corpus::corpus_file(name)), {});
    for (const ModelGroup& g : p.groups)
      if (!g.definition && !g.part_of_array && !g.parent_group) out.push_back({name, g});
  }
  return out;
}

// The six numbers of the box field `name` of the first object of `record`
// that has one.
std::optional<std::array<double, 6>> first_box(const DecodedRecord& record, std::string_view name) {
  for (const ObjectEntry& entry : record.objects)
    if (const ArchiveValue* box = entry.object.field(name)) return box->numbers6();
  return std::nullopt;
}

void expect_moved(const std::optional<std::array<double, 6>>& from,
                  const std::optional<std::array<double, 6>>& to, const Point3& shift) {
  ASSERT_TRUE(from && to);
  for (std::size_t k = 0; k < 6; ++k)
    EXPECT_NEAR((*to)[k], (*from)[k] + shift[k % 3], 1e-9) << "coordinate " << k;
}

TEST(PlaceGroupCorpus, ACopyOfTheDonorTakesTheFreeInstances) {
  const auto found = donors();
  ASSERT_EQ(found.size(), 2u);
  const Point3 shift{10, 0, 0};
  for (const auto& [name, donor] : found) {
    SCOPED_TRACE(name + " donor " + std::to_string(donor.id));
    const Prepared prepared =
        with_free_copies(corpus::read_file_bytes(corpus::corpus_file(name)), donor, shift);
    ASSERT_FALSE(prepared.bytes.empty());
    std::vector<std::int64_t> asked = prepared.copies;
    asked.insert(asked.end(), donor.members.begin(), donor.members.end());
    asked.push_back(donor.id);
    asked.push_back(donor.type_id);
    const Project before = read_project(prepared.bytes, asked);

    auto placed = place_model_group(Bytes(prepared.bytes), donor.id, prepared.copies);
    ASSERT_TRUE(placed.has_value()) << placed.error().display();
    EXPECT_EQ(placed->group_id, before.ids.back() + 1);
    asked.push_back(placed->group_id);
    const Project after = read_project(placed->bytes, asked);

    std::vector<std::int64_t> ids = before.ids;
    ids.push_back(placed->group_id);
    EXPECT_EQ(after.ids, ids);
    std::vector<ModelGroup> groups = before.groups;
    ModelGroup added = donor;
    added.id = placed->group_id;
    added.members = prepared.copies;
    groups.push_back(added);
    EXPECT_EQ(after.groups, groups);

    // The placement's boxes are the donor's moved; its members' are the
    // copies' as they were.
    ASSERT_TRUE(after.headers.contains(placed->group_id));
    ASSERT_TRUE(after.graphics.contains(placed->group_id));
    expect_moved(first_box(before.headers.at(donor.id), "m_minmax"),
                 first_box(after.headers.at(placed->group_id), "m_minmax"), shift);
    expect_moved(first_box(before.graphics.at(donor.id), "m_bBox"),
                 first_box(after.graphics.at(placed->group_id), "m_bBox"), shift);
    for (std::size_t i = 0; i < donor.members.size(); ++i) {
      SCOPED_TRACE(prepared.copies[i]);
      const std::int64_t copy = prepared.copies[i];
      ASSERT_TRUE(after.headers.contains(copy) && before.headers.contains(donor.members[i]));
      expect_moved(first_box(before.headers.at(donor.members[i]), "m_minmax"),
                   first_box(after.headers.at(copy), "m_minmax"), shift);
      // The member gained one object: its membership cell, naming the new
      // placement.
      const DecodedRecord& now = after.elements.at(copy);
      ASSERT_EQ(now.objects.size(), before.elements.at(copy).objects.size() + 1);
      std::vector<const Object*> cells;
      for (const ObjectEntry& entry : now.objects)
        if (entry.object.tag == after.membership_tag) cells.push_back(&entry.object);
      ASSERT_EQ(cells.size(), 1u);
      const ArchiveValue* named = cells.front()->field("m_groupId");
      ASSERT_NE(named, nullptr);
      EXPECT_EQ(element_id_of_value(*named), placed->group_id);
    }

    // Every record no edit named keeps its bytes.
    const auto edited = [&](const Key& key) {
      const bool member = std::ranges::find(prepared.copies, key.first) != prepared.copies.end();
      return (member && key.second != kGraphicsFrameKind) ||
             (key.first == donor.type_id && key.second == kPlainFrameKind);
    };
    for (const auto& [key, body] : before.bodies) {
      if (edited(key)) continue;
      const auto now = after.bodies.find(key);
      ASSERT_NE(now, after.bodies.end()) << key.first << " kind " << key.second;
      EXPECT_TRUE(now->second == body) << key.first << " kind " << key.second;
    }

    std::string failure;
    for (const std::string& stream :
         testing::changed_streams(prepared.bytes, placed->bytes, "place-group", failure))
      EXPECT_TRUE(stream.starts_with("Partitions/") || stream.starts_with("Global/")) << stream;
    EXPECT_EQ(failure, "");

    // Dissolving the new placement gives every record back.
    auto dissolved = ungroup_model_group(Bytes(placed->bytes), placed->group_id);
    ASSERT_TRUE(dissolved.has_value()) << dissolved.error().display();
    const Project back = read_project(*dissolved, {});
    EXPECT_EQ(back.ids, before.ids);
    EXPECT_EQ(back.groups, before.groups);
    for (const std::int64_t id : asked)
      for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
        if (!before.bodies.contains({id, kind})) continue;
        EXPECT_TRUE(back.bodies.contains({id, kind}) &&
                    back.bodies.at({id, kind}) == before.bodies.at({id, kind}))
            << id << " kind " << kind;
      }
  }
}

TEST(PlaceGroupCorpus, WhatDoesNotReproduceTheDonorIsRefused) {
  const auto found = donors();
  ASSERT_FALSE(found.empty());
  const auto& [name, donor] = found.front();
  ASSERT_GE(donor.members.size(), 2u);
  const Bytes input = corpus::read_file_bytes(corpus::corpus_file(name));
  const Prepared flat = with_free_copies(input, donor, {3, 4, 0});
  const Prepared raised = with_free_copies(input, donor, {3, 4, 0.5});
  ASSERT_FALSE(flat.bytes.empty() || raised.bytes.empty());
  const Project project = read_project(flat.bytes, {});
  const auto definition = std::ranges::find_if(project.groups, &ModelGroup::definition);
  ASSERT_NE(definition, project.groups.end());
  // The same copies with the last one pinned: no free instance any more.
  std::vector<RecordEdit> pin;
  pin.push_back(set_pinned_record_edit(flat.copies.back(), true));
  auto pinned_commit = apply_record_edits(Bytes(flat.bytes), std::move(pin));
  ASSERT_TRUE(pinned_commit.has_value()) << pinned_commit.error().display();
  const Bytes pinned = std::move(pinned_commit->bytes);

  std::vector<std::int64_t> reversed(flat.copies.rbegin(), flat.copies.rend());
  std::vector<std::int64_t> twice = flat.copies;
  twice.back() = twice.front();
  std::vector<std::int64_t> with_type = flat.copies;
  with_type.back() = donor.type_id;
  std::vector<std::int64_t> unknown = flat.copies;
  unknown.back() = project.ids.back() + 100;
  const std::string differs =
      "selection differs from the donor's type, placement, or ordered member slots";
  const std::string mismatch = "selection does not match an independent model group";
  struct Case {
    const char* what;
    const Bytes* bytes;
    std::int64_t donor;
    std::vector<std::int64_t> selection;
    std::string text;
  };
  const Case cases[] = {
      {"no group", &flat.bytes, 1, flat.copies, "donor has no verified group membership"},
      {"the type's definition", &flat.bytes, definition->id, flat.copies, mismatch},
      {"the donor's own members", &flat.bytes, donor.id, donor.members, mismatch},
      {"one member too few", &flat.bytes, donor.id,
       std::vector<std::int64_t>(flat.copies.begin() + 1, flat.copies.end()), mismatch},
      {"an element twice", &flat.bytes, donor.id, twice, mismatch},
      {"an id the table lacks", &flat.bytes, donor.id, unknown, mismatch},
      {"an element that is no family instance", &flat.bytes, donor.id, with_type,
       "unreadable or unsupported group slots: [" + std::to_string(donor.type_id) + "]"},
      {"a pinned copy", &pinned, donor.id, flat.copies,
       "unreadable or unsupported group slots: [" + std::to_string(flat.copies.back()) + "]"},
      {"the members in another order", &flat.bytes, donor.id, reversed, differs},
      {"members of another group", &flat.bytes, donor.id, definition->members, differs},
      {"members higher than the donor's", &raised.bytes, donor.id, raised.copies,
       "only a same-height group placement is supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto placed = place_model_group(Bytes(*c.bytes), c.donor, c.selection);
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error().text(), c.text);
  }
  // Bytes that are no project, or a project cut short, are refused by the
  // reader.
  EXPECT_FALSE(place_model_group(Bytes{1, 2, 3}, donor.id, flat.copies).has_value());
  EXPECT_FALSE(
      place_model_group(Bytes(flat.bytes.begin(), flat.bytes.begin() + flat.bytes.size() / 2),
                        donor.id, flat.copies)
          .has_value());
  // The copies as they are, moved in both plan directions, are placed.
  auto placed = place_model_group(Bytes(flat.bytes), donor.id, flat.copies);
  EXPECT_TRUE(placed.has_value()) << placed.error().display();
}

// The slots read from the segments the record locations name are those a
// scan of every partition reads: of the donor's members, the definition's
// and free copies of them (whose records the copies appended).
TEST(PlaceGroupCorpus, SlotsReadFromTheirSegmentsAreTheScansSlots) {
  for (const Donor& d : donors()) {
    SCOPED_TRACE(d.file);
    const Bytes input = corpus::read_file_bytes(corpus::corpus_file(d.file));
    auto copies = with_free_copies(input, d.group, {10, 0, 0});
    ASSERT_FALSE(copies.bytes.empty());
    auto file = RvtFile::open_bytes(copies.bytes);
    ASSERT_TRUE(file.has_value()) << file.error().display();
    const Project p = read_project(copies.bytes, {});
    std::set<std::int64_t> wanted(d.group.members.begin(), d.group.members.end());
    wanted.insert(copies.copies.begin(), copies.copies.end());
    std::set<std::int64_t> defining;
    for (const ModelGroup& g : p.groups)
      if (g.type_id == d.group.type_id && g.definition) {
        wanted.insert(g.members.begin(), g.members.end());
        defining.insert(g.members.begin(), g.members.end());
      }
    ASSERT_FALSE(defining.empty());
    auto located = record_locations(*file);
    ASSERT_TRUE(located.has_value()) << located.error().display();
    // Each has its one element record, so its segment alone is read.
    for (const std::int64_t id : wanted)
      EXPECT_EQ((*located)->find(static_cast<std::uint64_t>(id), kElementFrameKind).size(), 1u)
          << id;
    auto scanned = read_group_slots(*file, wanted, defining);
    auto from_segments = read_group_slots(*file, wanted, defining, located->get());
    ASSERT_TRUE(scanned.has_value() && from_segments.has_value());
    EXPECT_EQ(scanned->size(), wanted.size());
    EXPECT_EQ(*from_segments, *scanned);
  }
}

}  // namespace
}  // namespace quelmar
