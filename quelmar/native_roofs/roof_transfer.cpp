/*
 * Compares three revisions of a project and, if they agree, builds a new document from the source
 * with five of the donor's streams written into it. Stream names are compared first, then contents
 * path by path; that pass also picks the lineage whose housekeeping records the episode check
 * needs. Nothing is written until these checks have passed, and each failure returns at once with
 * its own error. The roof read from the donor at the start serves twice: the episode check is held
 * to it, and so is the roof read back from the finished bytes.
 */
#include "quelmar/native_roofs/roof_transfer.hpp"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/writeback/cfb_failure.hpp"

namespace quelmar {
namespace {

// The streams every save rewrites whatever it changed: the source keeps its own.
constexpr std::array<std::string_view, 5> kNeverCompared = {
    "Contents", "BasicFileInfo", "RevitPreview4.0", "TransmissionData", "ProjectInformation"};
// What Revit's save of the roof changed besides the new partition, in the
// order they are copied.
constexpr std::array<std::string_view, 4> kCopiedGlobals = {
    "Global/DocumentIncrementTable", "Global/ElemTable", "Global/History", "Global/Latest"};
// Also one of the copied globals, so the donor's version may differ from the branch's, but only as
// a digest pair that a lineage lists.
constexpr std::string_view kSaveCache = "Global/Latest";

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

bool is_partition(std::string_view path) {
  return path.size() > 10 && path.starts_with("Partitions/");
}

// The ordered set matters: the difference and inclusion tests in the transfer need sorted ranges,
// and equality then ignores the order in which a file lists its streams.
std::set<std::string> stream_set(const RvtFile& file) {
  const auto listed = file.list_streams();
  return {listed.begin(), listed.end()};
}

}  // namespace

RvtResult<NativeRoofTransfer> transfer_native_roof(const SharedBytes& source_bytes,
                                                   const SharedBytes& branch_bytes,
                                                   const SharedBytes& donor_bytes,
                                                   std::int64_t roof_id,
                                                   std::span<const RoofTransferLineage> lineages) {
  auto source = RvtFile::open_shared(source_bytes, ReadLimits{});
  if (!source) return fail(source.error());
  auto branch = RvtFile::open_shared(branch_bytes, ReadLimits{});
  if (!branch) return fail(branch.error());
  auto donor = RvtFile::open_shared(donor_bytes, ReadLimits{});
  if (!donor) return fail(donor.error());
  for (const RvtFile* file : {&*source, &*branch})
    if (auto gate = require_native_2023_project(*file, kRoofTransferGate); !gate)
      return fail(gate.error());
  // Read before any stream is compared, so a donor without a readable flat roof of this id is
  // refused with the reader's own text.
  auto roof = read_flat_footprint_roof(*donor, roof_id);
  if (!roof) return fail(roof.error());

  const std::set<std::string> in_branch = stream_set(*branch), in_donor = stream_set(*donor);
  std::vector<std::string> added;
  // Finds names the donor has and the branch lacks. It does not notice names the donor has lost:
  // branch {A, B} against donor {A, C} also yields exactly one, C.
  std::ranges::set_difference(in_donor, in_branch, std::back_inserter(added));
  if (added.size() != 1) return fail(refused("native roof donor must add one partition"));
  const std::string partition = added.front();
  // The inclusion test catches a donor that dropped a branch stream. Equal name sets for source
  // and branch mean that each path the loop below reads from the branch is also listed in the
  // source, and that the added partition is new to the source.
  if (!is_partition(partition) || !std::ranges::includes(in_donor, in_branch) ||
      in_branch != stream_set(*source))
    return fail(refused("incompatible native roof source, donor, or branch stream layout"));

  const std::uint64_t limit = ReadLimits{}.max_stream_bytes;
  const RoofTransferLineage* lineage = nullptr;
  // Paths come in sorted order, so with several differences the first by name is reported. The new
  // partition is not among them; the episode check deals with it.
  for (const std::string& path : in_branch) {
    if (std::ranges::find(kNeverCompared, path) != kNeverCompared.end()) continue;
    auto theirs = branch->read_stream(path, limit);
    if (!theirs) return fail(theirs.error());
    auto ours = source->read_stream(path, limit);
    if (!ours) return fail(ours.error());
    if (*theirs != *ours)
      return fail(refused(fmt::format("native roof branch differs at {}", path)));
    if (path == kSaveCache) {
      auto donor_cache = donor->read_stream(path, limit);
      if (!donor_cache) return fail(donor_cache.error());
      const std::uint32_t before = crc32(*theirs), after = crc32(*donor_cache);
      // Both digests must match within the same entry. With entries (1, 2) and (3, 4), a branch of
      // 1 and a donor of 4 is refused.
      const auto known = std::ranges::find_if(lineages, [&](const RoofTransferLineage& l) {
        return l.baseline_save_cache == before && l.post_roof_save_cache == after;
      });
      if (known == lineages.end())
        return fail(refused("unrecognized changes in the native roof global save cache"));
      // Points into the caller's span and not to a copy, which is enough because it is last used
      // in the episode check below.
      lineage = &*known;
    }
    // This skip has to stay after the save cache step, or Global/Latest would pass without its
    // digests being looked up. The remaining streams are not copied, so a donor change in one of
    // them would be missing from the result; it is refused instead.
    if (std::ranges::find(kCopiedGlobals, path) != kCopiedGlobals.end()) continue;
    auto donated = donor->read_stream(path, limit);
    if (!donated) return fail(donated.error());
    if (*donated != *theirs)
      return fail(refused(fmt::format("native roof donor changed {}", path)));
  }
  if (!lineage)  // a branch without a save cache has no lineage either
    return fail(refused("unrecognized changes in the native roof global save cache"));
  if (auto episode =
          verify_native_roof_episode(*branch, *donor, partition, *roof, lineage->housekeeping);
      !episode)
    return fail(episode.error());

  // The source's document with the donor's streams as the donor stores them.
  auto document = cfb::CompoundFile::open(source_bytes);
  if (!document) return fail(cfb_write_failure("open", document.error()));
  auto writer = cfb::CompoundFileWriter::from_existing(*document);
  // The added partition goes first, then the four globals, which were saved together with it.
  // Copying only some of them would mix bookkeeping from two revisions.
  std::vector<std::string> copied{partition};
  copied.insert(copied.end(), kCopiedGlobals.begin(), kCopiedGlobals.end());
  for (const std::string& path : copied) {
    auto stored = donor->read_stream(path, limit);
    if (!stored) return fail(stored.error());
    if (auto written = writer.write_stream("/" + path, *stored); !written)
      return fail(cfb_write_failure(path, written.error()));
  }
  auto finished = writer.finish();
  if (!finished) return fail(cfb_write_failure("flush", finished.error()));

  SharedBytes written(std::move(*finished));
  auto reopened = RvtFile::open_shared(written, ReadLimits{});
  if (!reopened) return fail(reopened.error());
  auto back = read_flat_footprint_roof(*reopened, roof_id);
  if (!back) return fail(back.error());
  // Compares the whole roof value, so a document that opens but reads back a different roof is
  // refused too.
  if (*back != *roof) return fail(refused("native roof did not round-trip"));
  return NativeRoofTransfer{std::move(written), std::move(*back)};
}

}  // namespace quelmar
