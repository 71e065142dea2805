// The door position transfer on revisions our writers make from a real
// Revit 2023 project (none of which holds a door): every proof of the
// source, donor and target refuses the departure it guards against, and the
// field rules of a placement change take only what a move changes.

#include "quelmar/native_openings/door_position_transfer.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/opening_witness_test_support.hpp"
#include "quelmar/native_openings/placement_change_decoding.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/parameter_edit.hpp"

namespace quelmar {
namespace {

using namespace witness_testing;

// Reduces a transfer to one string, so a case that passes by mistake reads "transferred" where a
// refusal was wanted. The target is copied in, which lets the same bytes serve as the source too.
std::string transfer_refusal(const Bytes& target, const Bytes& source, const Bytes& donor,
                             std::int64_t wall, std::int64_t door) {
  auto moved = transfer_door_position(target, source, donor, wall, door);
  return moved ? "transferred" : moved.error().text();
}

// Writes a Mark through the parameter writer to get a donor with a grown record. A failure is
// recorded by the EXPECT and yields empty bytes, so the test goes on.
Bytes with_mark(const Bytes& bytes, std::int64_t id, const char* mark) {
  auto edited = apply_parameter_changes(
      bytes,
      {{ParamWriteValue(std::string(mark)), static_cast<std::uint64_t>(id), kAllModelMarkParam}});
  EXPECT_TRUE(edited.has_value() && edited->rejected.empty());
  return edited ? edited->bytes : Bytes{};
}

// Each case leaves the earlier checks satisfied, so that its own refusal is the one met. A wall in
// the door's place is enough because these cases end before the check on a hosted door.
TEST(DoorPositionTransfer, EachDepartureOfTheRevisionsIsRefused) {
  ASSERT_GE(project().walls.size(), 2u);
  const Bytes& source = project().bytes;
  const std::int64_t wall = project().walls[0];
  const std::int64_t door = project().walls[1];  // a wall standing for the door
  const std::string partition = project().partition;
  const Bytes other_release = corpus::read_file_bytes(corpus::corpus_file("2019_LittleHouse.rvt"));
  const Bytes marked_door = with_mark(source, door, "D-1");
  // Wanted by two cases: a donor equal to the source changes no record, and one with its own
  // history and file information differs in streams that are not compared.
  const std::string one_partition =
      "expected the door placement and wall graphics change in one native partition";
  // The source is the same in all cases. The extra stream Partitions/900 is a copy of an existing
  // partition, so the list of streams is the first thing to differ.
  const struct {
    const char* name;
    Bytes target;
    Bytes donor;
    std::int64_t wall;
    std::int64_t door;
    std::string refusal;  // a prefix
  } cases[] = {
      {"equal ids", source, source, wall, wall, "expected distinct positive door and wall ids"},
      {"no wall", source, source, 0, door, "expected distinct positive door and wall ids"},
      {"a negative door", source, source, wall, -4, "expected distinct positive door and wall ids"},
      {"a target of another release", other_release, source, wall, door,
       std::string(kDoorTransferGate)},
      {"a donor of another release", source, other_release, wall, door,
       std::string(kDoorTransferGate)},
      {"another element table", source,
       with_streams(source, {{"Global/ElemTable", table_with_new_ids(wall, project().opening)}}),
       wall, door, "native project element tables differ"},
      {"a door the project lacks", source, source, wall, project().opening + 3,
       "wall or door is absent from the native project"},
      {"a donor with a stream more", source,
       with_streams(source, {{"Partitions/900", stream_of(source, partition)}}), wall, door,
       "native source and donor streams differ"},
      {"the door did not move", source, source, wall, door, one_partition},
      {"the donor's own history and file information", source,
       with_streams(source, {{"Global/History", touched(stream_of(source, "Global/History"))},
                             {"BasicFileInfo", touched(stream_of(source, "BasicFileInfo"))}}),
       wall, door, one_partition},
      {"the donor's transmission data", source,
       with_streams(source, {{"TransmissionData", touched(stream_of(source, "TransmissionData"))}}),
       wall, door, "other native stream changed: TransmissionData"},
      {"the door's Mark edited, its record grown", source, marked_door, wall, door,
       "native frame layout differs in " + partition},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = transfer_refusal(c.target, source, c.donor, c.wall, c.door);
    EXPECT_TRUE(got.starts_with(c.refusal)) << got;
  }
}

// Source and donor with the partition laid out by our writer, the donor's
// one record replaced by a body of the same length.
TEST(DoorPositionTransfer, ChangesInPlaceAreTakenOnlyAsAPlacement) {
  ASSERT_GE(project().walls.size(), 3u);
  const std::int64_t wall = project().walls[0];
  const std::int64_t door = project().walls[1];
  const std::int64_t other = project().walls[2];
  // Lays the records out in three frames, one for each kind. Source and donor both pass through
  // here, so their frame layouts agree and the replaced record is the one difference left.
  const auto laid_out = [&](const RawRecordMap& records) {
    std::vector<FrameSpec> frames;
    for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
      frames.push_back(frame(kind, run_of(records, kind, [](std::int64_t) { return true; })));
    return with_streams(project().bytes, {{project().partition, partition_stream(frames)}});
  };
  // Not the project's bytes as they stand: their layout could differ from the donor's and refuse
  // the comparison before any field is looked at.
  const Bytes source = laid_out(project().records);
  // Works on a fresh copy of the records, so one donor's change does not reach the next.
  const auto donor_with = [&](std::int64_t id) {
    RawRecordMap records = project().records;
    records[{kPlainFrameKind, id}] = header_in_category(id, kDoorsCategory);
    return laid_out(records);
  };
  // Decoded for its root class, since the refusal names the class in which the field changed.
  const DecodedRecord header =
      *decode_whole_record(*project().classes, project().records.at({kPlainFrameKind, door}));
  const std::string root_class = project().classes->class_def(header.root()->tag)->name;
  const struct {
    const char* name;
    Bytes donor;
    std::string refusal;
  } cases[] = {
      {"the door's header changed in a field no move changes", donor_with(door),
       "non-placement change in native " + root_class},
      {"another element's header changed", donor_with(other),
       "other project data changed in " + project().partition},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared whole, unlike the prefixes above, so the class or partition named at the end
    // counts.
    EXPECT_EQ(transfer_refusal(source, source, c.donor, wall, door), c.refusal);
  }
}

// The fields allowed to differ depend on the record kind, on whether the record is the wall's and
// on the class. An InstanceInfo may change m_Trf in the door's element record but not in the
// wall's; an Edge may change in the wall's graphics but not in the door's. Class names are matched
// with case, so gelement gets nothing.
TEST(PlacementChangeDecoding, OnlyAMovesFieldsMayChange) {
  const struct {
    std::uint32_t kind;
    bool wall;
    const char* class_name;
    // Compared as a vector, so the order counts as well; empty means that no field may change.
    std::vector<std::string_view> fields;
  } cases[] = {
      {101, false, "Outline", {"m_minmax"}},
      {101, true, "Outline", {"m_minmax"}},
      {101, false, "FamilyInstance", {}},
      {102, false, "FamilyInstance", {"m_hostParam", "m_instOrigin"}},
      {102, false, "InstanceInfo", {"m_Trf"}},
      {102, true, "InstanceInfo", {}},
      {103, true, "EdgeLoop", {"m_Envelope"}},
      {103, true, "GFilling", {"m_placer"}},
      {103, true, "Plane", {"m_origin"}},
      {103, true, "Edge", {"m_firstAndLastEdgePnts"}},
      {103, false, "Edge", {}},
      {103, false, "InstanceInfo", {"m_Trf"}},
      {103, false, "GElement", {"m_bBox", "m_tightbBox"}},
      {103, true, "GElement", {}},
      {103, false, "gelement", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(allowed_placement_fields(c.kind, c.wall, c.class_name), c.fields)
        << c.kind << " " << c.wall << " " << c.class_name;
}

// Doubles match whatever their values as long as they are finite, so 1.0 and 2.5 match. Ints and
// texts must be equal, a double does not match a float, and lists need equal length and matching
// items, so one changed int spoils a list whose doubles are fine.
TEST(PlacementChangeDecoding, ShapesMatchWhereOnlyFiniteDoublesDiffer) {
  const double inf = std::numeric_limits<double>::infinity();
  const auto list = [](std::initializer_list<ArchiveValue> items) {
    return ArchiveValue(av::List{std::vector<ArchiveValue>(items)});
  };
  const struct {
    const char* name;
    ArchiveValue a;
    ArchiveValue b;
    bool match;
  } cases[] = {
      {"equal ints", av::Int{3}, av::Int{3}, true},
      {"different ints", av::Int{3}, av::Int{4}, false},
      {"different doubles", av::F64{1.0}, av::F64{2.5}, true},
      {"a double become infinite", av::F64{1.0}, av::F64{inf}, false},
      {"a double against a float", av::F64{1.0}, av::F32{1.5f}, false},
      {"lists of doubles", list({av::F64{1}, av::F64{2}}), list({av::F64{3}, av::F64{4}}), true},
      {"lists of other lengths", list({av::F64{1}}), list({av::F64{1}, av::F64{2}}), false},
      {"a list with an int changed", list({av::F64{1}, av::Int{2}}), list({av::F64{3}, av::Int{5}}),
       false},
      {"different texts", av::Str{"a"}, av::Str{"b"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(values_match_in_shape(c.a, c.b), c.match) << c.name;
}

}  // namespace
}  // namespace quelmar
