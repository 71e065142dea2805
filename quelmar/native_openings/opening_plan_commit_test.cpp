// A replay plan written into a target: the target must be in the before
// revision's model state (apart from the streams every save rewrites for
// itself and Mark edits of existing doors), and the written document holds
// exactly the plan's streams, checked with olefile as well as our reader.

#include "quelmar/native_openings/opening_plan_commit.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/opening_witness_test_support.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/parameter_edit.hpp"

namespace quelmar {
namespace {

using namespace witness_testing;

// "path size crc32" per stream of the document, by olefile.
constexpr const char* kOleListing = R"PY(
import sys, zlib, olefile
ole = olefile.OleFileIO(sys.argv[1])
for entry in sorted('/'.join(p) for p in ole.listdir(streams=True, storages=False)):
    data = ole.openstream(entry).read()
    print(entry, len(data), zlib.crc32(data) & 0xffffffff)
)PY";

// Lists a document through a reader independent of ours: the bytes and the script go to temporary
// files, Python runs the script, and its lines are parsed into path, size and checksum. The
// process id in the names keeps parallel test processes apart; calls within one process reuse the
// names, which are removed at the end of each. It needs /usr/bin/python3 with olefile installed.
std::map<std::string, std::pair<std::size_t, std::uint32_t>> ole_streams(const Bytes& document) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string stem = "quelmar_plan_" + std::to_string(::getpid());
  const auto data = dir / (stem + ".rvt");
  const auto script = dir / (stem + ".py");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Python opens it.
  std::ofstream(data, std::ios::binary)
      .write(reinterpret_cast<const char*>(document.data()),
             static_cast<std::streamsize>(document.size()));
  std::ofstream(script) << kOleListing;
  std::map<std::string, std::pair<std::size_t, std::uint32_t>> out;
  const std::string command = "/usr/bin/python3 " + script.string() + " " + data.string();
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    // The scan reads at most 511 characters, leaving room for the terminating null. Parsing stops
    // at the first line that does not give all three values.
    char name[512];
    std::size_t size = 0;
    std::uint32_t crc = 0;
    while (std::fscanf(pipe, "%511s %zu %u", name, &size, &crc) == 3) out[name] = {size, crc};
    // A script that fails, for instance because olefile cannot be imported, exits with a status
    // other than zero and shows up here.
    EXPECT_EQ(::pclose(pipe), 0);
  }
  std::filesystem::remove(data);
  std::filesystem::remove(script);
  return out;
}

// The ids 7, 11 and 12 are arbitrary: the commit only copies them into its result, so they need
// not exist in the project. new_partition is filled in whatever the writes are, and neither the
// check nor the commit reads it.
OpeningReplayPlan plan_of(std::map<std::string, Bytes> writes,
                          std::optional<std::string> removed = std::nullopt) {
  OpeningReplayPlan plan;
  plan.classes = project().classes;
  plan.stream_writes = std::move(writes);
  plan.removed_partition = std::move(removed);
  plan.new_partition = "Partitions/" + std::to_string(project().number + 1);
  plan.label = opening_creation_label(false, 7, 11);
  plan.wall_id = 7;
  plan.opening_id = 11;
  plan.symbol_id = 12;
  return plan;
}

// Runs the commit twice, once keeping the old partition beside the new one and once removing it.
// The expected listing is the before revision's with the same changes made by hand, so a stream
// lost, added or altered by the writer breaks the equality.
TEST(OpeningPlanCommit, TheWrittenDocumentHoldsExactlyThePlansStreams) {
  const Bytes& before = project().bytes;
  const std::string next = "Partitions/" + std::to_string(project().number + 1);
  const Bytes partition = stream_of(before, project().partition);
  const Bytes latest = touched(stream_of(before, "Global/Latest"));
  for (const bool compacted : {false, true}) {
    SCOPED_TRACE(compacted ? "compacted" : "appended");
    const OpeningReplayPlan plan =
        plan_of({{next, partition}, {"Global/Latest", latest}},
                compacted ? std::optional(project().partition) : std::nullopt);
    // The temporary is the only holder of its copy, which the commit needs in order to take the
    // bytes.
    auto made = commit_opening_plan(SharedBytes(before), plan);
    ASSERT_TRUE(made.has_value()) << made.error().display();
    EXPECT_EQ(made->outcome.applied, std::vector<std::string>{plan.label});
    EXPECT_EQ(made->opening_id, 11);
    EXPECT_EQ(made->symbol_id, 12);

    auto expected = ole_streams(before);
    // Without a listing the test stops here with the reason, instead of failing later on two maps
    // that differ.
    ASSERT_FALSE(expected.empty()) << "olefile gave no listing";
    if (compacted) expected.erase(project().partition);
    // This checksum comes from our crc32 and the listing's from zlib, so the two must agree on the
    // same bytes.
    expected[next] = {partition.size(), crc32(partition)};
    expected["Global/Latest"] = {latest.size(), crc32(latest)};
    EXPECT_EQ(ole_streams(made->outcome.bytes), expected);
  }
}

// The refusal comes before anything is written, so an empty plan is enough. Besides other, target
// itself remains a holder, since it is passed as an lvalue.
TEST(OpeningPlanCommit, BytesHeldElsewhereAreNotWritten) {
  const SharedBytes target(project().bytes);
  const SharedBytes other = target;
  auto made = commit_opening_plan(target, plan_of({}));
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), RvtError::malformed("native recipient bytes still in use"));
  EXPECT_TRUE(std::ranges::equal(other.span(), project().bytes));
}

// Each case changes streams of the before revision and names the refusal expected from the check.
TEST(OpeningPlanCommit, TheTargetMustBeInTheBeforeRevisionsModelState) {
  const Bytes& before = project().bytes;
  // The plan writes a new partition and leaves the project's present one alone. A change in the
  // present one therefore gets as far as the Mark reconciliation.
  const OpeningReplayPlan plan =
      plan_of({{"Global/Latest", touched(stream_of(before, "Global/Latest"))},
               {"Partitions/" + std::to_string(project().number + 1),
                stream_of(before, project().partition)}});
  // A wall's Mark changed in the partition the plan leaves alone: no door.
  const Bytes marked = [&] {
    // The Mark is set through the ordinary parameter edit, so the frames stay readable and the
    // refusal comes from the element being a wall, not from damaged bytes.
    auto edited = apply_parameter_changes(
        before, {{ParamWriteValue(std::string("W-7")),
                  static_cast<std::uint64_t>(project().walls[0]), kAllModelMarkParam}});
    EXPECT_TRUE(edited.has_value() && edited->rejected.empty());
    return edited ? edited->bytes : Bytes{};
  }();
  // In changes, a value replaces or adds the stream of that path, while nullopt takes it out, as
  // for RevitPreview4.0.
  const struct {
    const char* name;
    std::map<std::string, std::optional<Bytes>> changes;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {"the before revision itself", {}, ""},
      {"its own file information and transmission data",
       {{"BasicFileInfo", touched(stream_of(before, "BasicFileInfo"))},
        {"TransmissionData", touched(stream_of(before, "TransmissionData"))}},
       ""},
      {"a stream the plan writes",
       {{"Global/Latest", touched(stream_of(before, "Global/Latest"))}},
       "target has a different model state in Global/Latest"},
      {"another class schema",
       {{"Formats/Latest", touched(stream_of(before, "Formats/Latest"))}},
       "target has a different model state in Formats/Latest"},
      {"a stream more",
       {{"Partitions/900", stream_of(before, project().partition)}},
       "native hosted opening project streams do not match"},
      {"a stream fewer",
       {{"RevitPreview4.0", std::nullopt}},
       "native hosted opening project streams do not match"},
      {"a wall's Mark edited",
       {{project().partition, stream_of(marked, project().partition)}},
       "expected only existing door Mark edits in the target partition"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedBytes target(c.changes.empty() ? before : with_streams(before, c.changes));
    auto checked = check_target_against_witness(target, SharedBytes(before), plan);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked.has_value()) << checked.error().display();
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().text(), c.refusal);
    }
    // commit_opening_plan can take the bytes only from a sole holder, so a reference left behind
    // by the check would make the commit that follows refuse.
    EXPECT_EQ(target.use_count(), 1);  // no reference kept
  }
  // The same partition rewritten by the plan: refused before any Mark is read.
  const OpeningReplayPlan rewriting =
      plan_of({{project().partition, stream_of(before, project().partition)}});
  auto checked = check_target_against_witness(
      SharedBytes(
          with_streams(before, {{project().partition, stream_of(marked, project().partition)}})),
      SharedBytes(before), rewriting);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().text(), "target has a different model state in " + project().partition);
  // A target of another release.
  const Bytes other = corpus::read_file_bytes(corpus::corpus_file("2019_LittleHouse.rvt"));
  // The gate runs ahead of the stream list comparison, so its text is returned whatever streams
  // this project has.
  auto gated = check_target_against_witness(SharedBytes(other), SharedBytes(before), plan);
  ASSERT_FALSE(gated.has_value());
  EXPECT_EQ(gated.error().text(), kOpeningCreationGate);
}

}  // namespace
}  // namespace quelmar
