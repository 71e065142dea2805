// What a family document shows in 3D against what a project shows of the
// same records: the family's own forms and nested instances are placed in
// its own document and nowhere else.

#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/grep_mesh/geometry_scan.hpp"

namespace quelmar {
namespace {

using testing::TableBuilder;

constexpr std::int64_t kOwnerFamily = 17;    // the document's own family: no name
constexpr std::int64_t kLoadedFamily = 700;  // a loaded family: named
constexpr std::int64_t kStaleFamily = 2314;  // an earlier owner family, no longer listed
constexpr std::int64_t kGenericModels = -2000151;

struct Tags {
  std::uint16_t extrusion, ref_plane, filled_region, instance;
};

struct Fixture {
  Tags tags{};
  std::optional<GeometryScan> scan;
};

GrepBuild one_triangle() {
  GrepBuild b;
  b.mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  b.mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  b.mesh.indices = {0, 1, 2};
  return b;
}

Fixture fixture() {
  TableBuilder b;
  Fixture f;
  b.add("GRep", {});
  const auto element = b.add("Element", {});
  const auto sweep = b.add("GenSweep", {}, element);
  f.tags.extrusion = b.add("ExtrusionElem", {}, sweep);
  f.tags.ref_plane = b.add("RefPlane", {}, element);
  f.tags.filled_region = b.add("FilledRegion", {}, element);
  f.tags.instance = b.add("FamilyInstance", {}, element);
  f.scan = GeometryScan::create(std::make_shared<const ClassTable>(b.build()));
  f.scan->names[kLoadedFamily] = "Level Head";
  return f;
}

// One element with one triangle of graphics, owned by `family` alone (or by
// a view as well when `in_view`).
void add_element(GeometryScan& scan, std::int64_t id, std::uint16_t tag,
                 std::optional<std::int64_t> family, bool in_view = false) {
  scan.graphics.emplace(id, one_triangle());
  scan.class_tags.emplace(id, tag);
  if (!family && !in_view) return;
  scan.owned_or_demolished.emplace(id, family ? LeftOutReason::Family : LeftOutReason::OwnerView);
  if (family && !in_view) scan.family_owned.emplace(id, *family);
}

struct Case {
  const char* what;
  std::uint16_t Tags::*tag;
  std::optional<std::int64_t> family;
  bool in_view = false;
  bool listed = true;
  bool cutting = false;
  bool mass = false;
  // Placed in the family's own document; in a project nothing of these is.
  bool placed_in_family = false;
};

const Case kCases[] = {
    {"a form of the document's own family", &Tags::extrusion, kOwnerFamily, false, true, false,
     false, true},
    {"a nested family instance", &Tags::instance, kOwnerFamily, false, true, false, false, true},
    {"a form of an earlier owner family the table no longer lists", &Tags::extrusion, kStaleFamily,
     false, true, false, false, false},
    {"a form the element table does not list", &Tags::extrusion, kOwnerFamily, false, false, false,
     false, false},
    {"content of a loaded (named) family", &Tags::extrusion, kLoadedFamily, false, true, false,
     false, false},
    {"a form drawn in one view only", &Tags::extrusion, kOwnerFamily, true, true, false, false,
     false},
    {"a reference plane", &Tags::ref_plane, kOwnerFamily, false, true, false, false, false},
    {"a masking region", &Tags::filled_region, kOwnerFamily, false, true, false, false, false},
    {"a void form", &Tags::extrusion, kOwnerFamily, false, true, true, false, false},
    {"a mass form, which a project hides by category", &Tags::extrusion, kOwnerFamily, false, true,
     false, true, true},
};

// The element of case `c` as `id`, into the fixture's scan; listed in
// `listed` where the case is.
void add_case(Fixture& f, std::int64_t id, const Case& c, ElementIdSet& listed) {
  GeometryScan& scan = *f.scan;
  add_element(scan, id, f.tags.*c.tag, c.family, c.in_view);
  if (c.cutting) scan.cutting_forms.insert(id);
  scan.element_category.emplace_back(id, -1);  // forms store no category
  scan.family_categories[kOwnerFamily] = kGenericModels;
  if (c.mass) {
    scan.hidden.insert(id);
    scan.hidden_masses.emplace(id, -2003400);
  }
  if (c.listed) {
    listed.ordered.push_back(id);
    listed.members = SortedIdSet(listed.ordered);
  }
}

// The fixture's scan finished, in a family document (with `listed` as its
// table, or none) or in a project.
ModelGeometry finish_scan(Fixture& f, bool family_document, std::shared_ptr<ElementIdSet> listed) {
  GeometryScan& scan = *f.scan;
  if (family_document) {
    FamilyDocument document;
    if (listed) {
      for (const std::int64_t listed_id : {kOwnerFamily, kLoadedFamily})
        listed->ordered.push_back(listed_id);
      listed->members = SortedIdSet(listed->ordered);
      document.listed = std::move(listed);
    }
    scan.family_document = std::move(document);
  }
  return std::move(scan).finish();
}

ModelGeometry finish_one(const Case& c, bool family_document, bool with_table = true) {
  Fixture f = fixture();
  auto listed = std::make_shared<ElementIdSet>();
  add_case(f, 5000, c, *listed);
  return finish_scan(f, family_document, with_table ? listed : nullptr);
}

TEST(FamilyDocument, ShowsTheFamilysOwnFormsAndNestedInstancesOnly) {
  for (const Case& c : kCases) {
    const ModelGeometry family = finish_one(c, true);
    EXPECT_EQ(family.instances.contains(5000), c.placed_in_family) << c.what;
    // What the family shows is of the family's category.
    EXPECT_EQ(family.element_categories.at(5000), c.placed_in_family ? kGenericModels : -1)
        << c.what;
    const ModelGeometry project = finish_one(c, false);
    EXPECT_TRUE(project.instances.empty()) << c.what;
    EXPECT_EQ(project.element_categories.at(5000), -1) << c.what;
  }
}

TEST(FamilyDocument, WhatIsLeftOutIsCountedByItsReason) {
  const auto counts = [](const ModelGeometry& m) {
    return std::array<std::uint64_t, 3>{m.family_editor_elements, m.hidden_by_default,
                                        m.not_placed};
  };
  using Counts = std::array<std::uint64_t, 3>;
  // Each element left out is listed with the reason it is counted under.
  const struct {
    std::size_t c;
    bool family_document;
    Counts counts;
    LeftOutReason reason;
  } left_out[] = {
      {0, false, {1, 0, 0}, LeftOutReason::FamilyEditorClass},  // form in a project
      {2, true, {0, 0, 1}, LeftOutReason::Family},              // stale
      {5, true, {0, 0, 1}, LeftOutReason::Family},  // drawn in one view: the family tie comes first
      {6, true, {1, 0, 0}, LeftOutReason::FamilyEditorClass},  // reference plane
      {7, true, {0, 1, 0}, LeftOutReason::HiddenByDefault},    // masking region
      {8, true, {0, 1, 0}, LeftOutReason::HiddenByDefault},    // void form
  };
  for (const auto& l : left_out) {
    const ModelGeometry m = finish_one(kCases[l.c], l.family_document);
    EXPECT_EQ(counts(m), l.counts) << kCases[l.c].what;
    EXPECT_EQ(m.left_out, (std::map<std::int64_t, LeftOutReason>{{5000, l.reason}}))
        << kCases[l.c].what;
  }
  EXPECT_TRUE(finish_one(kCases[0], true).left_out.empty()) << "placed, so not left out";
}

// Every case at once, each twice and in turn (so that a class met again
// is one told before), fares in one finish as it does alone: placed or
// not, and left out for the same reason.
TEST(FamilyDocument, EachElementOfOneFinishFaresAsItDoesAlone) {
  constexpr std::size_t kCaseCount = std::size(kCases);
  for (const bool family_document : {false, true}) {
    Fixture f = fixture();
    auto listed = std::make_shared<ElementIdSet>();
    for (std::size_t k = 0; k < 2 * kCaseCount; ++k)
      add_case(f, 6000 + static_cast<std::int64_t>(k), kCases[k % kCaseCount], *listed);
    const ModelGeometry all = finish_scan(f, family_document, listed);
    for (std::size_t k = 0; k < 2 * kCaseCount; ++k) {
      const Case& c = kCases[k % kCaseCount];
      const std::int64_t id = 6000 + static_cast<std::int64_t>(k);
      const ModelGeometry alone = finish_one(c, family_document);
      EXPECT_EQ(all.instances.contains(id), alone.instances.contains(5000))
          << c.what << (family_document ? " in a family" : " in a project");
      const auto reason = all.left_out.find(id);
      const auto reason_alone = alone.left_out.find(5000);
      ASSERT_EQ(reason != all.left_out.end(), reason_alone != alone.left_out.end()) << c.what;
      if (reason != all.left_out.end()) {
        EXPECT_EQ(reason->second, reason_alone->second) << c.what;
      }
    }
  }
}

TEST(FamilyDocument, WithoutAReadableTableTheOwnerIsTheUnnamedFamily) {
  EXPECT_TRUE(finish_one(kCases[0], true, false).instances.contains(5000));
  EXPECT_TRUE(finish_one(kCases[2], true, false).instances.contains(5000));
  EXPECT_FALSE(finish_one(kCases[4], true, false).instances.contains(5000));
}

}  // namespace
}  // namespace quelmar
