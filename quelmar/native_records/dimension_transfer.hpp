#pragma once

// The two collecting steps of the native dimension transfer between copies
// of one project: the transfer records it writes (one per source record and
// 16-byte key, with the source's texts and numbers and a fresh counter) and
// the map of the candidates it carries over under the one key it was given.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelmar {

using TransferKey = std::array<std::uint8_t, 16>;

struct DimensionTransferSource {
  std::int64_t id = 0;
  std::string first_text;
  std::string second_text;
  std::vector<double> numbers;  // the remaining numeric fields, in stored order
};

struct DimensionTransferRecord {
  TransferKey key{};
  std::string first_text;
  std::string second_text;
  std::vector<double> numbers;
  std::uint32_t counter = 0;

  friend bool operator==(const DimensionTransferRecord&, const DimensionTransferRecord&) = default;
};

// One new record per (source, key) pair, in pair order.
std::vector<DimensionTransferRecord> dimension_transfer_records(
    std::span<const std::pair<DimensionTransferSource, TransferKey>> pairs);

struct DimensionTransferCandidate {
  std::int64_t id = 0;
  std::uint32_t kind = 0;
  bool flag = false;
  DimensionTransferSource source;
};

inline constexpr std::uint32_t kTransferredCandidateKind = 2;

// The candidates of kind 2 whose flag is set, by id, each with the key of
// the caller's id map; empty unless that map holds exactly one entry (a
// transfer with no key, or with several, would write records under a
// guessed key).
std::map<std::int64_t, std::pair<DimensionTransferCandidate, TransferKey>> dimension_transfer_map(
    std::span<const DimensionTransferCandidate> candidates,
    const std::map<std::int64_t, TransferKey>& id_map);

}  // namespace quelmar
