/*
 * Compares records across partition streams with checksums taken earlier, or takes such checksums.
 * Both jobs scan stream by stream, hand each batch to a visitor that updates state kept outside
 * the loop, and pass on an error when a scan reports unreadable frames. The dependency check
 * narrows the expected checksums to the wanted ids and leaves the scan to find_changed_record. A
 * nonempty request that meets no record fails instead of passing.
 */
#include "quelmar/visitors/checksum_guards.hpp"

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

std::vector<std::string> guard_streams(const RvtFile& file, const GuardScope& scope) {
  if (scope.streams.empty()) return partition_stream_names(file);
  return {scope.streams.begin(), scope.streams.end()};
}

ScanOptions guard_options(const GuardScope& scope) {
  ScanOptions options;
  options.frame_kind = scope.frame_kind;
  // Skipped frames are counted, then refused with the stream's name.
  options.unreadable = UnreadableFrame::Skip;
  return options;
}

RvtError nothing_met_error(std::size_t wanted) {
  return RvtError::malformed(
      fmt::format("none of the {} checked records was found in the partitions", wanted));
}

}  // namespace

RvtResult<std::optional<std::int64_t>> find_changed_record(const RvtFile& file,
                                                           const ClassTable& classes,
                                                           const ExpectedChecksums& expected,
                                                           const GuardScope& scope) {
  if (expected.empty()) return std::optional<std::int64_t>{};
  // The visitor erases each id it compares, so it works on a copy. verification refers to this
  // same map, which is why pending.empty() below tells when the work is done.
  ExpectedChecksums pending = expected;
  ChecksumVerification verification{element_id_width(classes), pending};
  const ScanOptions options = guard_options(scope);
  using Verdict = std::optional<std::int64_t>;
  for (const std::string& stream : guard_streams(file, scope)) {
    if (pending.empty()) break;
    auto outcome = require_every_frame(scan_partitions_with<Verdict>(
                                           file, stream, verification.id_width,
                                           [&](const RunView& batch) {
                                             // A found outcome has two meanings in this scan: with
                                             // an id it reports a changed record, with nullopt it
                                             // only ends the scan early.
                                             auto step =
                                                 verify_record_checksums(verification, batch);
                                             if (step.is_found())
                                               return ScanOutcome<Verdict>::found(step.value());
                                             // Every record has been compared: later frames cannot
                                             // change the answer, so they are not read.
                                             if (pending.empty())
                                               return ScanOutcome<Verdict>::found(std::nullopt);
                                             return ScanOutcome<Verdict>::not_found();
                                           },
                                           options),
                                       stream);
    if (outcome.is_error()) return fail(outcome.error());
    if (outcome.is_found() && outcome.value()) return outcome.value();
  }
  // The count runs across all scanned streams, so one stream without matching records is no
  // failure by itself.
  if (verification.checked == 0) return fail(nothing_met_error(expected.size()));
  // A record that was examined and is gone now has changed as much as one
  // whose bytes differ.
  if (!pending.empty()) return std::optional<std::int64_t>{pending.begin()->first};
  // pending is empty here and no body differed, so every expected record was met and matched.
  return std::optional<std::int64_t>{};
}

RvtResult<void> check_dependency_checksums(const RvtFile& file, const ClassTable& classes,
                                           const std::set<std::int64_t>& wanted,
                                           const ExpectedChecksums& expected,
                                           const GuardScope& scope) {
  if (wanted.empty()) return {};
  ExpectedChecksums checked;
  for (const std::int64_t id : wanted) {
    // Wanted ids without an expected checksum drop out here: with wanted {10, 11} and a checksum
    // for 10 alone, only 10 is compared and 11 goes unreported.
    if (const auto it = expected.find(id); it != expected.end()) checked.emplace(*it);
  }
  // Dependencies without a recorded checksum cannot be vouched for.
  if (checked.empty()) return fail(nothing_met_error(wanted.size()));
  auto changed = find_changed_record(file, classes, checked, scope);
  if (!changed) return fail(changed.error());
  // Two layers: the result holds no error at this point, and the optional inside it holds an id
  // only if a record changed or is gone.
  if (*changed) {
    return fail(RvtError::malformed(fmt::format("Исходная зависимость №{} изменена.", **changed)));
  }
  return {};
}

RvtResult<ChecksumCensus> collect_record_checksums(const RvtFile& file, const ClassTable& classes,
                                                   const std::set<std::int64_t>& wanted,
                                                   const GuardScope& scope) {
  ChecksumCensus census;
  if (wanted.empty()) return census;
  // The context refers to census, so copies of an id in different streams meet in one entry.
  ChecksumCensusContext context{element_id_width(classes), wanted, census};
  const ScanOptions options = guard_options(scope);
  for (const std::string& stream : guard_streams(file, scope)) {
    auto outcome = require_every_frame(scan_partitions_with<Found>(
                                           file, stream, context.id_width,
                                           [&](const RunView& batch) {
                                             visit_checksum_census_records(context, batch);
                                             // Never found, so the scan does not stop early; a
                                             // later copy may still disagree with the first.
                                             return CollectOutcome::not_found();
                                           },
                                           options),
                                       stream);
    if (outcome.is_error()) return fail(outcome.error());
  }
  // Only a census with no entry at all fails; a wanted id that was not met is simply absent from
  // the answer.
  if (census.empty()) return fail(nothing_met_error(wanted.size()));
  return census;
}

}  // namespace quelmar
