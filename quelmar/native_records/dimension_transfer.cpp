/*
 * Two stateless builders: one flattens pairs into records in input order, the other filters
 * candidates into a map sorted by id, every entry sharing a single key.
 */
#include "quelmar/native_records/dimension_transfer.hpp"

namespace quelmar {

std::vector<DimensionTransferRecord> dimension_transfer_records(
    std::span<const std::pair<DimensionTransferSource, TransferKey>> pairs) {
  std::vector<DimensionTransferRecord> out;
  out.reserve(pairs.size());
  for (const auto& [source, key] : pairs)
    out.push_back({key, source.first_text, source.second_text, source.numbers, 0});
  return out;
}

std::map<std::int64_t, std::pair<DimensionTransferCandidate, TransferKey>> dimension_transfer_map(
    std::span<const DimensionTransferCandidate> candidates,
    const std::map<std::int64_t, TransferKey>& id_map) {
  std::map<std::int64_t, std::pair<DimensionTransferCandidate, TransferKey>> out;
  if (id_map.size() != 1) return out;
  const TransferKey& key = id_map.begin()->second;
  // When two matching candidates share an id, the later one in the span replaces the earlier,
  // because insert_or_assign overwrites.
  for (const DimensionTransferCandidate& c : candidates)
    if (c.kind == kTransferredCandidateKind && c.flag)
      out.insert_or_assign(c.id, std::pair{c, key});
  return out;
}

}  // namespace quelmar
