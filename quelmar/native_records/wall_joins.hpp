#pragma once

// The walls whose joins the join graph writer restores: for each wanted wall
// its location curve and join partners, as the geometry code reads them from
// the decoded wall record (`wall_join_data_of_record`, handed in). A wall id
// met twice in the scanned frames is an error: the writer would otherwise
// pick one of two records at random.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

#include <fmt/format.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/partitions/scan_outcome.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

template <class Data>
struct WallJoinContext {
  unsigned id_width;
  const std::set<std::int64_t>& wanted;
  std::set<std::int64_t>& seen;
  const ClassTable& classes;
  // (classes, decoded wall record, wall id)
  std::function<std::optional<Data>(const ClassTable&, const DecodedRecord&, std::int64_t)>
      wall_join_data_of_record;
  std::map<std::int64_t, Data>& joins;
};

// Over the records `spans` names (a caller leaves out the older copies of
// elements a later save stored again), or over every record of the run.
template <class Data>
ScanOutcome<Found> visit_wall_join_records(WallJoinContext<Data>& ctx,
                                           std::span<const std::uint8_t> run,
                                           std::span<const RecordSpan> spans) {
  if (ctx.wanted.empty()) return ScanOutcome<Found>::not_found();
  for (const RecordSpan& span : spans) {
    const auto id = static_cast<std::int64_t>(span.id);
    if (!ctx.wanted.contains(id)) continue;
    if (!ctx.seen.insert(id).second)
      return ScanOutcome<Found>::failure(
          RvtError::malformed(fmt::format("duplicate native record for wall {}", id)));
    const auto tag = span_class_tag(run, span);
    if (!tag || !is_wall_class(ctx.classes, *tag)) continue;
    const DecodedRecord rec = decode_span(ctx.classes, run, span);
    if (!decoded_whole(rec, span) || !ctx.wall_join_data_of_record) continue;
    if (auto data = ctx.wall_join_data_of_record(ctx.classes, rec, id))
      ctx.joins.insert_or_assign(id, std::move(*data));
  }
  return ScanOutcome<Found>::not_found();
}

template <class Data>
ScanOutcome<Found> visit_wall_join_records(WallJoinContext<Data>& ctx,
                                           std::span<const std::uint8_t> run) {
  if (ctx.wanted.empty()) return ScanOutcome<Found>::not_found();
  return visit_wall_join_records(ctx, run, scan_tagged_records(run, ctx.id_width));
}

}  // namespace quelmar
