// The parts of the floor-plan copy that need no project: the name rule,
// the walk over a closure blob and the adapter of one witness section.

#include "quelmar/native_plan_copy/plan_creation.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

using testing::TableBuilder;

// Each row gives a raw name and the form it is stored in, so trimming and refusal are checked by
// one comparison.
TEST(PlanCreation, ANameIsTrimmedAndHeldToWhatViewNamesMayBe) {
  const std::string units255(255, 'a');
  struct Case {
    std::string name;
    // None stands for a refused name.
    std::optional<std::string> stored;
  };
  // The emoji rows probe the limit in UTF-16 units: 253 letters and one pair make 255 and pass,
  // 254 and a pair make 256 and fail. The DEL row is split into two literals because the b would
  // otherwise be read as another hex digit of the escape.
  const Case cases[] = {
      {"  План 2 \t", "План 2"},
      {"\u00A0Level = 2 ^\u3000", "Level = 2 ^"},
      {units255, units255},
      {units255 + "a", std::nullopt},
      // An astral character is two UTF-16 units.
      {std::string(253, 'a') + "\U0001F600", std::string(253, 'a') + "\U0001F600"},
      {std::string(254, 'a') + "\U0001F600", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"Plan?", std::nullopt},
      {"a:b", std::nullopt},
      {"a;b", std::nullopt},
      {"<a>", std::nullopt},
      {"[a]", std::nullopt},
      {"a\\b", std::nullopt},
      {"a`b", std::nullopt},
      {"{a}", std::nullopt},
      {"a|b", std::nullopt},
      {"a~b", std::nullopt},
      {"a\nb", std::nullopt},
      {"a\x7f"
       "b",
       std::nullopt},
      {"a\u0085b", std::nullopt},  // C1 inside the name, white space at its ends
      {"\u0085a\u0085", "a"},
      {"a\xff", std::nullopt},  // no UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(floor_plan_name(c.name), c.stored);
  }
}

// Appends one section, a little-endian length and that many filler bytes. Filler read as a length
// gives 0xABABABAB, far more than the blob holds, so a walk that loses its place is refused
// instead of passing by chance.
void put_section(std::vector<std::uint8_t>& out, std::uint32_t length) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(length >> (8 * k)));
  out.insert(out.end(), length, 0xAB);
}

TEST(PlanCreation, AClosureBlobIsWalkedRecordByRecord) {
  // Sections of 5, 7 and 2 bytes with three 4-byte lengths make a record of 26; those of 1, 0 and
  // 2 make one of 15 and show that an empty section is valid.
  std::vector<std::uint8_t> two;
  put_section(two, 5);
  put_section(two, 7);
  put_section(two, 2);
  put_section(two, 1);
  put_section(two, 0);
  put_section(two, 2);
  std::size_t at = 0;
  const auto first = next_plan_witness(two, at);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 26u);
  EXPECT_EQ(at, 26u);
  const auto second = next_plan_witness(two, at);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size(), 15u);
  EXPECT_EQ(at, two.size());
  // At the end of the blob not even a length is left, so asking for one more record is an ordinary
  // refusal.
  EXPECT_EQ(next_plan_witness(two, at).error(), "incomplete floor plan witness");

  struct Case {
    std::size_t keep;  // bytes of the first record kept
    const char* refusal;
  };
  // The first length, 5, needs 13 bytes before the second can be read, so 3, 8 and 9 fail there.
  // The second, 7, raises the need to 24, which 20 and 21 miss. From 24 on all lengths are
  // readable, but the record takes 26, hence the other text.
  const Case cut[] = {
      {3, "incomplete floor plan witness"},  {8, "incomplete floor plan witness"},
      {9, "incomplete floor plan witness"},  {20, "incomplete floor plan witness"},
      {21, "incomplete floor plan witness"}, {24, "truncated plan witness"},
      {25, "truncated plan witness"},
  };
  for (const Case& c : cut) {
    SCOPED_TRACE(c.keep);
    std::size_t from = 0;
    const auto refused = next_plan_witness(std::span<const std::uint8_t>(two).first(c.keep), from);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.refusal);
    // A refused call must not move the position.
    EXPECT_EQ(from, 0u);
  }
  // A length past 32 bits of room does not wrap around.
  std::vector<std::uint8_t> huge(12, 0xFF);
  // In 32-bit arithmetic 4294967295 + 8 would come out as 7 and seem to fit into the 12 bytes.
  std::size_t from = 0;
  EXPECT_FALSE(next_plan_witness(huge, from));
}

ObjectField named(const char* name, ArchiveValue value) {
  return ObjectField{std::make_shared<const std::string>(name), std::move(value)};
}

// An element id is an object with an m_id number inside, not a bare number. Renewal depends on
// this shape, as the last refusal case shows.
ArchiveValue id_value(std::int64_t n) {
  Object inner;
  inner.fields.push_back(named("m_id", av::Int{n}));
  return av::Obj{std::move(inner)};
}

constexpr std::int64_t kTemplateFirst = 1098317;

// The table with the tags of its classes, which the sections below use to mark their objects.
struct Schema {
  ClassTable table;
  std::uint16_t header = 0, plan = 0, extent = 0, viewer = 0, dummy = 0;
};

// The classes have no fields, since the adapter compares only tags and finds fields by name.
// SunAndShadowSettings is left out on purpose: the case for position 3 needs a class that the
// table lacks.
Schema schema() {
  TableBuilder b;
  Schema s;
  s.header = b.add("ElementHeader", {});
  s.plan = b.add("DBViewPlan", {});
  s.extent = b.add("ExtentElem", {});
  s.viewer = b.add("Viewer", {});
  s.dummy = b.add("SerializedDummy", {});
  s.table = b.build();
  return s;
}

// A plan whose root refers to the members at offsets 1, 2 and 8, followed by a second object that
// points back to the plan. The second object shows whether renewal goes beyond the root.
DecodedRecord plan_section(const Schema& s) {
  DecodedRecord r;
  r.objects.push_back(
      {2, Object{s.plan,
                 {named("m_id", id_value(kTemplateFirst)), named("m_viewName", av::Str{"Level 1"}),
                  named("m_extentElemId", id_value(kTemplateFirst + 1)),
                  named("m_viewerId", id_value(kTemplateFirst + 2)),
                  named("m_fixedSketchPlaneId", id_value(kTemplateFirst + 8))}}});
  r.objects.push_back({3, Object{s.extent, {named("m_dbViewId", id_value(kTemplateFirst))}}});
  return r;
}

TEST(PlanCreation, TheAdapterNamesThePlanAndRenewsTheTenTemplateIds) {
  const Schema s = schema();
  // The three bases cover no renewal at all, new ids that overlap the template's in all but one,
  // and a range well apart. The middle one fails if the ids are renewed in ascending order.
  for (const std::int64_t base : {kTemplateFirst, kTemplateFirst + 1, std::int64_t{1200000}}) {
    SCOPED_TRACE(base);
    DecodedRecord plan = plan_section(s);
    const auto changed =
        adapt_plan_witness(s.table, plan, {"Новый план", 0, base, kTemplateFirst, 1});
    ASSERT_TRUE(changed) << changed.error();
    const Object& root = *plan.root();
    EXPECT_EQ(*text_field(root, "m_viewName"), "Новый план");
    EXPECT_EQ(field_element_id(root, "m_id"), base);
    EXPECT_EQ(field_element_id(root, "m_extentElemId"), base + 1);
    EXPECT_EQ(field_element_id(root, "m_viewerId"), base + 2);
    EXPECT_EQ(field_element_id(root, "m_fixedSketchPlaneId"), base + 8);
    EXPECT_EQ(field_element_id(plan.objects[1].object, "m_dbViewId"), base);
    // With an unchanged base only the name is set, so the root alone is reported; otherwise the
    // extent's reference to the plan adds object 1.
    const std::vector<std::uint64_t> objects =
        base == kTemplateFirst ? std::vector<std::uint64_t>{0} : std::vector<std::uint64_t>{0, 1};
    EXPECT_EQ(*changed, objects);
  }
  // A header and a graphics part are only checked and renewed.
  DecodedRecord header;
  header.objects.push_back(
      {2, Object{s.header, {named("m_elemId", id_value(kTemplateFirst + 2))}}});
  // Position 2 and kind 0: 1098319 becomes 1200002, and the name "x" plays no part because only
  // the plan's element section takes it.
  const auto renewed = adapt_plan_witness(s.table, header, {"x", 2, 1200000, kTemplateFirst, 0});
  ASSERT_TRUE(renewed) << renewed.error();
  EXPECT_EQ(field_element_id(header.objects[0].object, "m_elemId"), 1200002);
  DecodedRecord graphics;
  graphics.objects.push_back({2, Object{s.dummy, {}}});
  // The graphics class is the same at position 9 as elsewhere, and with nothing to renew the list
  // of changed objects is empty.
  EXPECT_EQ(adapt_plan_witness(s.table, graphics, {"x", 9, kTemplateFirst, kTemplateFirst, 2}),
            std::vector<std::uint64_t>{});
}

TEST(PlanCreation, TheAdapterRefusesASectionThatIsNotTheClosures) {
  const Schema s = schema();
  struct Case {
    const char* what;
    std::size_t position;
    std::uint8_t kind;
    // Applied to a valid plan section before the adapter runs, so each case departs from a good
    // one in a single respect.
    std::function<void(DecodedRecord&)> change;
    std::string refusal;
  };
  const Case cases[] = {
      {"no objects", 0, 1, [](DecodedRecord& r) { r.objects.clear(); },
       "missing floor plan closure object"},
      {"a fourth kind", 0, 3, [](DecodedRecord&) {}, "unexpected floor plan record type"},
      {"the plan where the viewer stands", 2, 1, [](DecodedRecord&) {},
       "unexpected class for floor plan closure record 2"},
      {"a class the project lacks", 3, 1, [](DecodedRecord&) {},
       "unexpected class for floor plan closure record 3"},
      {"an element part as a header", 0, 0, [](DecodedRecord&) {},
       "unexpected class for floor plan closure record 0"},
      {"an element part as graphics", 0, 2, [](DecodedRecord&) {},
       "unexpected class for floor plan closure record 0"},
      {"another template id", 0, 1,
       [](DecodedRecord& r) { *r.objects[0].object.field("m_id") = id_value(kTemplateFirst + 1); },
       "unexpected calibrated plan member ID"},
      {"a plan without a name", 0, 1,
       [](DecodedRecord& r) { *r.objects[0].object.field("m_viewName") = av::Int{1}; },
       "missing calibrated floor plan name"},
      {"a template id kept where no renewal reaches", 0, 1,
       [](DecodedRecord& r) {
         // 1098321 is one of the ten template ids, but stands here as a bare number. The adapter
         // has to refuse, or the copy would go on pointing at the template's element.
         r.objects[1].object.fields.push_back(named("m_level", av::Int{kTemplateFirst + 4}));
       },
       "the element id appears in a place the copy cannot renew"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedRecord section = plan_section(s);
    c.change(section);
    // The base differs from the template's first id so that the renewal runs and the last case can
    // reach its refusal.
    const auto refused =
        adapt_plan_witness(s.table, section, {"x", c.position, 1200000, kTemplateFirst, c.kind});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.refusal);
  }
}

}  // namespace
}  // namespace quelmar
