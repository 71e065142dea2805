/*
 * Joins a run's frames in frame order, choosing the source frame by frame: bytes the report
 * already holds inflated, else a fresh inflation from the new payload. The index map belongs to
 * the caller and is keyed by stream name alone, so it must not be reused with another report.
 */
#include "quelmar/writeback/read_back_runs.hpp"

#include <fmt/format.h>

#include "quelmar/partitions/frame_inflate.hpp"

namespace quelmar {

RvtResult<std::optional<std::vector<std::uint8_t>>> read_back_run_bytes(const CommitReport& report,
                                                                        const RewrittenRun& run,
                                                                        ReadBackIndexes& indexes,
                                                                        std::uint64_t limit) {
  using Joined = std::optional<std::vector<std::uint8_t>>;
  const auto payload = report.read_back.payloads.find(run.stream);
  // An empty optional, unlike the empty vector that a run of zero frames gives.
  if (payload == report.read_back.payloads.end()) return Joined{};
  const auto rebuilt = report.read_back.frames.find(run.stream);
  std::vector<std::uint8_t> joined;
  for (std::uint64_t fi = run.first_frame; fi < run.first_frame + run.frames; ++fi) {
    if (rebuilt != report.read_back.frames.end())
      if (const auto frame = rebuilt->second.find(fi); frame != rebuilt->second.end()) {
        joined.insert(joined.end(), frame->second.begin(), frame->second.end());
        continue;
      }
    // Reached only for a frame that was not rebuilt, so a fully rebuilt run never builds an index.
    auto index = indexes.find(run.stream);
    if (index == indexes.end())
      index = indexes.emplace(run.stream, partition_frames_of(payload->second)).first;
    if (fi >= index->second.frames.size())
      return fail(RvtError::verification_failed(
          fmt::format("{}: a rewritten frame is missing from the new stream", run.stream)));
    // The limit bounds each frame by itself, not the joined result.
    auto inflated = inflate_partition_frame(payload->second, index->second.frames[fi], limit);
    if (!inflated) return fail(inflated.error());
    joined.insert(joined.end(), inflated->begin(), inflated->end());
  }
  return Joined(std::move(joined));
}

}  // namespace quelmar
