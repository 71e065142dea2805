// The document history of real Revit 2023 projects through the reader of
// the consolidated-project proof, and the one-increment extension it
// accepts, made from a real history by hand.

#include "quelmar/native_openings/consolidated_opening_records.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_openings/opening_witness_test_support.hpp"

namespace quelmar {
namespace {

using namespace witness_testing;

DecodedRecord history_of(const Bytes& bytes) {
  // The bytes are opened afresh on each call, and the inflate cap passed below is 1 << 28, or
  // 268435456 bytes. If the table cannot be read, the failure is recorded and an empty record
  // returned, leaving the caller's own assertions to stop the test.
  auto file = RvtFile::open_bytes(bytes);
  EXPECT_TRUE(file.has_value());
  auto payload = file->read_payload("Global/DocumentIncrementTable");
  EXPECT_TRUE(payload.has_value());
  auto table = read_document_increment_table(*project().classes, *payload, 1 << 28);
  EXPECT_TRUE(table.has_value()) << (table ? "" : table.error().display());
  return table ? std::move(*table) : DecodedRecord{};
}

// Reports a missing field by its name and returns a pointer into the object, so that callers can
// assign the new value in place.
ArchiveValue* field(Object& o, const char* name) {
  ArchiveValue* v = o.field(name);
  EXPECT_NE(v, nullptr) << name;
  return v;
}

// The history with one increment more, as a consolidating save writes it.
DecodedRecord extended(const DecodedRecord& base, std::int64_t n) {
  // All edits go to this copy; the base stays as read, because the tests compare the two
  // afterwards.
  DecodedRecord out = base;
  Object& root = out.objects[0].object;
  auto& increments = field(root, "m_increments")->get_if<av::List>()->items;
  // Starting from a copy of the newest increment carries over m_greatest and m_totalEpisodes,
  // which the check requires to be unchanged between the two.
  Object added = *increments.back().get_if<av::Obj>();
  *field(added, "m_majorVersion") = av::Int{n + 1};
  *field(added, "m_overwrite") = av::Bool{true};
  *field(added, "m_totalElements") = av::Int{500};
  auto& versions = field(added, "m_incrementVersions")->get_if<av::List>()->items;
  EXPECT_FALSE(versions.empty());
  // Copied out before the list is replaced, since the assignment below destroys the element it
  // came from. The result is a list of one version with the same total, 500, as the increment.
  Object version = *versions.front().get_if<av::Obj>();
  *field(version, "m_causedByIncrementNumber") = av::Int{-1};
  *field(version, "m_totalElements") = av::Int{500};
  versions = {ArchiveValue(version)};
  // The local increments are copied from the full list only after this append. In the other order
  // the two lists would differ and document_increments would give none.
  increments.push_back(ArchiveValue(added));
  *field(root, "m_localIncrements") = *field(root, "m_increments");
  return out;
}

// The numbers follow the real history: if its last increment is 12, the extended one ends in 13
// and 13 is passed as next.
TEST(ConsolidatedOpeningRecords, RealHistoriesReadAndExtendByOneIncrement) {
  const DecodedRecord base = history_of(project().bytes);
  const auto increments = document_increments(base);
  ASSERT_TRUE(increments.has_value());
  ASSERT_FALSE(increments->empty());
  const auto* last = increments->back().get_if<av::Obj>();
  ASSERT_NE(last, nullptr);
  const std::int64_t n = last->field("m_majorVersion")->get_if<av::Int>()->value;
  std::printf("%s: %zu increments, the last numbered %lld\n", project().name.c_str(),
              increments->size(), static_cast<long long>(n));

  const DecodedRecord good = extended(base, n);
  EXPECT_TRUE(history_extends_by_one_increment(base, good, n + 1));
  // The unextended history fails on its length alone. With n + 2 the lengths fit, but both
  // expected numbers move up by one and no longer match.
  EXPECT_FALSE(history_extends_by_one_increment(base, base, n + 1));
  EXPECT_FALSE(history_extends_by_one_increment(base, good, n + 2));
  // Each case spoils one property of the added increment and leaves the rest as the accepted
  // history has it.
  const struct {
    const char* name;
    std::function<void(Object&)> change;
  } cases[] = {
      {"a save that did not overwrite",
       [](Object& added) { *added.field("m_overwrite") = av::Bool{false}; }},
      {"another number", [n](Object& added) { *added.field("m_majorVersion") = av::Int{n + 2}; }},
      {"no elements", [](Object& added) { *added.field("m_totalElements") = av::Int{0}; }},
      {"a version caused by another increment",
       [](Object& added) {
         // The version's total still agrees with the increment's, so the cause is the only thing
         // wrong.
         auto& v = added.field("m_incrementVersions")->get_if<av::List>()->items;
         *v.front().get_if<av::Obj>()->field("m_causedByIncrementNumber") = av::Int{3};
       }},
  };
  // Each case starts from a new copy of the good history. The local increments are brought in line
  // again after the change; otherwise every case would be refused for differing lists and prove
  // nothing about its own rule.
  for (const auto& c : cases) {
    DecodedRecord bad = good;
    Object& root = bad.objects[0].object;
    auto& items = root.field("m_increments")->get_if<av::List>()->items;
    c.change(*items.back().get_if<av::Obj>());
    *root.field("m_localIncrements") = *root.field("m_increments");
    EXPECT_FALSE(history_extends_by_one_increment(base, bad, n + 1)) << c.name;
  }
  // Local increments that differ, and an earlier increment changed.
  DecodedRecord local = good;
  // Leaves the local list one increment shorter than the full one.
  local.objects[0].object.field("m_localIncrements")->get_if<av::List>()->items.pop_back();
  EXPECT_FALSE(history_extends_by_one_increment(base, local, n + 1));
  DecodedRecord earlier = good;
  // m_majorVersion is not among the fields a marked increment may change, so this is refused
  // whatever the rest of the increment holds.
  auto& items = earlier.objects[0].object.field("m_increments")->get_if<av::List>()->items;
  *items.front().get_if<av::Obj>()->field("m_majorVersion") = av::Int{-7};
  *earlier.objects[0].object.field("m_localIncrements") =
      *earlier.objects[0].object.field("m_increments");
  EXPECT_FALSE(history_extends_by_one_increment(base, earlier, n + 1));
}

// One plan is completed step by step, so each read passes the check that stopped the one before.
// The partition number is right from the start, one below the project's.
TEST(ConsolidatedOpeningRecords, AProjectNotTheWitnessesSuccessorIsRefused) {
  OpeningReplayPlan plan;
  plan.classes = project().classes;
  plan.new_partition = "Partitions/" + std::to_string(project().number - 1);
  auto file = RvtFile::open_bytes(project().bytes);
  ASSERT_TRUE(file.has_value());
  // The element table not the witness's.
  auto read = read_consolidated_opening_records(plan, *file);
  ASSERT_FALSE(read.has_value());
  // stream_writes is still empty, so there is no witnessed table to compare with.
  EXPECT_EQ(read.error().text(), "consolidated native opening element table or edition differs");
  // Its own table, but no witnessed table bytes for the content marker.
  plan.stream_writes["Global/ElemTable"] = stream_of(project().bytes, "Global/ElemTable");
  read = read_consolidated_opening_records(plan, *file);
  ASSERT_FALSE(read.has_value());
  // The stream comparison now passes, but plan.element_table is unset and the marker cannot be
  // checked.
  EXPECT_EQ(read.error().text(), "invalid consolidated project content marker");
  // Another edition.
  plan.new_partition = "Partitions/" + std::to_string(project().number);
  // The plan now names the project's own number, where the project should be one past it.
  read = read_consolidated_opening_records(plan, *file);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text(), "consolidated native opening element table or edition differs");
  // Two partitions.
  auto two = RvtFile::open_bytes(with_streams(
      project().bytes, {{"Partitions/900", stream_of(project().bytes, project().partition)}}));
  // The wrong number is still in the plan, yet the partition count is reported, because it is
  // tested first.
  read = read_consolidated_opening_records(plan, *two);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text(), "expected one consolidated native opening partition");
}

}  // namespace
}  // namespace quelmar
