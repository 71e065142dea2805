// The pin edit on hand-built records: which roots qualify, what it reports
// changed, and its label.

#include "quelmar/writeback/pin_edit.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

// Builds one field the way decoded objects hold it, with the name behind a shared pointer to a
// constant string.
ObjectField named(const std::string& name, ArchiveValue v) {
  return {std::make_shared<const std::string>(name), std::move(v)};
}

// Wraps the number in an object with its own m_id field, the nested form of an id.
// PlainIntegerIdsQualifyToo covers the bare integer form.
ArchiveValue identifier(std::int64_t id) {
  Object o;
  o.fields.push_back(named("m_id", av::Int{id}));
  return ArchiveValue(std::move(o));
}

// The defaults describe a root that qualifies as element 42 and is unlocked, so a test states only
// what it changes. An empty optional means the field is left out of the root altogether, which
// differs from a field with the wrong type.
struct RootSpec {
  std::optional<ArchiveValue> id = ArchiveValue(identifier(42));
  std::optional<ArchiveValue> fam = ArchiveValue(identifier(-1));
  std::optional<ArchiveValue> moribund = ArchiveValue(av::Bool{false});
  std::optional<ArchiveValue> locked = ArchiveValue(av::Bool{false});
};

// Makes a record whose only object is the root, placed first because element_lock_edit looks at
// the front object.
DecodedRecord record_of(const RootSpec& spec) {
  Object root;
  if (spec.id) root.fields.push_back(named("m_id", *spec.id));
  if (spec.fam) root.fields.push_back(named("m_famId", *spec.fam));
  if (spec.moribund) root.fields.push_back(named("m_moribund", *spec.moribund));
  if (spec.locked) root.fields.push_back(named("m_locked", *spec.locked));
  DecodedRecord r;
  r.objects.push_back({2u, std::move(root)});
  return r;
}

TEST(PinEdit, LabelAndShape) {
  const RecordEdit pin = set_pinned_record_edit(317, true);
  EXPECT_EQ(pin.label, "set pin 317 to true");
  EXPECT_EQ(pin.element_id, 317u);
  EXPECT_EQ(pin.record_kind, 1);
  EXPECT_FALSE(pin.deletes_record);
  EXPECT_FALSE(pin.new_record_id);
  EXPECT_EQ(set_pinned_record_edit(9, false).label, "set pin 9 to false");
}

// Runs three edits on the same record, so each step starts from the state the last one left: false
// to true reports {0}, true to true reports nothing, and true to false reports {0} again.
TEST(PinEdit, SetsTheFlagAndReportsTheRootOnlyWhenItChanged) {
  const ClassTable table;
  DecodedRecord r = record_of({});
  // The id must match the 42 in the default RootSpec, or the callback would refuse.
  const RecordEdit pin = set_pinned_record_edit(42, true);
  auto first = pin.edit_fn(table, r);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, std::vector<std::uint64_t>{0});
  EXPECT_EQ(r.objects[0].object.locked_flag(), std::optional<bool>(true));
  // Pinning again changes nothing; the function can be run more than once.
  auto second = pin.edit_fn(table, r);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->empty());
  auto unpin = set_pinned_record_edit(42, false).edit_fn(table, r);
  ASSERT_TRUE(unpin.has_value());
  EXPECT_EQ(*unpin, std::vector<std::uint64_t>{0});
  EXPECT_EQ(r.objects[0].object.locked_flag(), std::optional<bool>(false));
}

// Both the element id and the family id are given as bare integers here, so the two comparisons in
// the liveness test are covered in that form.
TEST(PinEdit, PlainIntegerIdsQualifyToo) {
  RootSpec spec;
  spec.id = ArchiveValue(av::Int{42});
  spec.fam = ArchiveValue(av::Int{-1});
  DecodedRecord r = record_of(spec);
  EXPECT_EQ(element_lock_edit(42, true, r), (std::vector<std::uint64_t>{0}));
}

// Each case spoils one field of a root that would otherwise qualify, so the expected error can
// come only from that field.
TEST(PinEdit, Refusals) {
  struct Case {
    const char* what;
    RootSpec spec;
    const char* error;
  };
  // Starts from a fresh default spec for each case, so a change made for one never carries over
  // into another.
  const auto with = [](auto change) {
    RootSpec s;
    change(s);
    return s;
  };
  const std::vector<Case> cases = {
      {"other id", with([](RootSpec& s) { s.id = identifier(43); }), "not a live project element"},
      {"no id", with([](RootSpec& s) { s.id.reset(); }), "not a live project element"},
      {"family member", with([](RootSpec& s) { s.fam = identifier(7); }),
       "not a live project element"},
      {"no family id", with([](RootSpec& s) { s.fam.reset(); }), "not a live project element"},
      {"moribund", with([](RootSpec& s) { s.moribund = ArchiveValue(av::Bool{true}); }),
       "not a live project element"},
      {"moribund not a flag", with([](RootSpec& s) { s.moribund = ArchiveValue(av::Int{0}); }),
       "not a live project element"},
      {"no lock", with([](RootSpec& s) { s.locked.reset(); }), "missing native element lock field"},
      {"lock not a flag", with([](RootSpec& s) { s.locked = ArchiveValue(av::Int{1}); }),
       "missing native element lock field"},
  };
  for (const Case& c : cases) {
    DecodedRecord r = record_of(c.spec);
    // The copy is taken before the call because element_lock_edit works on the record in place.
    const DecodedRecord before = r;
    // The request is to lock, while the default flag is false. A write made before a refusal would
    // therefore show up in the comparison below.
    auto got = element_lock_edit(42, true, r);
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), c.error) << c.what;
    // A refusal leaves the record as it was.
    ASSERT_EQ(r.objects[0].object.fields.size(), before.objects[0].object.fields.size());
    // The field counts were asserted equal just above, so one index is valid for both records.
    for (std::size_t i = 0; i < r.objects[0].object.fields.size(); ++i)
      EXPECT_TRUE(r.objects[0].object.fields[i].value == before.objects[0].object.fields[i].value)
          << c.what;
  }
  // With no objects there is no root to inspect, and the refusal has to come before the front
  // object is touched.
  DecodedRecord empty;
  EXPECT_EQ(element_lock_edit(42, true, empty).error(), "missing element root");
}

}  // namespace
}  // namespace quelmar
