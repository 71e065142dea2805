#pragma once

// Where a walk over a partition's runs met a record, so that a later step
// can have it read again (records_on_demand.hpp) instead of the walk
// decoding it for a step that may never come. Runs are named by the member
// offset of their first frame, as the run scan names them: a place is found
// again however a walk cut its runs into pieces, and the frames the walk
// inflated (`WalkedStream`) say which of them hold it.

#include <cstdint>
#include <memory>

namespace quelmar {

struct WalkedStream;  // records_on_demand.hpp

// Where a walk over a stream's runs met a record.
struct RecordPlace {
  std::uint64_t run_origin = 0;  // member offset of the run's first frame
  std::uint64_t in_run = 0;      // offset of the body (its class tag) in the run
  // The bytes of the body the walk had: its header's length, or less where
  // its run ended first. A read that finds fewer is refused.
  std::uint64_t len = 0;

  friend bool operator==(const RecordPlace&, const RecordPlace&) = default;
};

// Where a piece a walk hands on lies in its stream: the record at offset k
// of the piece lies at `run_consumed` + k of its run.
struct PiecePlace {
  std::shared_ptr<const WalkedStream> stream;
  std::uint64_t run_origin = 0;
  std::uint64_t run_consumed = 0;
};

// A record's place with its stream, as a walk keeps it for later.
struct StreamRecordPlace {
  std::shared_ptr<const WalkedStream> stream;
  RecordPlace place;
};

}  // namespace quelmar
