#pragma once

// The schema walker: finds records of the formats schema's classes inside a
// decompressed stream whose layout is not otherwise known. At every even
// offset a 16-bit word equal to a class tag starts a trial decode of that
// class's fields; trials whose last fields look like element-id pairs score
// and become candidates. Hard limits bound the bytes scanned, the trials,
// the candidates and the bytes one trial may use.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quelmar/base/uninit_bytes.hpp"
#include "quelmar/schema/formats_schema.hpp"

namespace quelmar {

struct WalkerLimits {
  std::uint64_t max_scan_bytes = 134217728;
  std::uint64_t max_candidates = 100000;
  std::uint64_t max_trial_offsets = 16000000;
  std::uint64_t max_per_record_decode_bytes = 1048576;
  std::uint64_t max_counted_items = 1000;
};

enum class WalkLimit : std::uint8_t {
  ScanBytes = 0,
  Candidates = 1,
  TrialOffsets = 2,
  RecordDecodeBytes = 3,
  None = 255,
};

// The diagnostic of a limit, printed by callers as "{code}: {text}".
std::string_view walk_limit_code(WalkLimit limit);
std::string_view walk_limit_text(WalkLimit limit);

struct WalkCandidate {
  std::string class_name;
  std::uint64_t offset = 0;  // just after the tag word
  std::int64_t score = 0;
  std::uint16_t tag = 0;

  friend bool operator==(const WalkCandidate&, const WalkCandidate&) = default;
};

struct WalkResult {
  std::vector<WalkCandidate> candidates;  // highest score first, ties in order found
  std::uint64_t scanned_bytes = 0;
  std::uint64_t trials = 0;
  WalkLimit stopped_by = WalkLimit::None;
};

struct WalkerValue;
struct WalkerPointer {
  std::uint64_t value = 0;
  friend bool operator==(const WalkerPointer&, const WalkerPointer&) = default;
};
struct WalkerId {
  std::uint64_t value = 0;  // two 32-bit words as stored
  friend bool operator==(const WalkerId&, const WalkerId&) = default;
};
struct WalkerInt {
  std::uint64_t value = 0;
  std::uint8_t width = 0;
  bool is_signed = false;
  friend bool operator==(const WalkerInt&, const WalkerInt&) = default;
};
struct WalkerFloat {
  double value = 0;
  std::uint8_t width = 0;
  friend bool operator==(const WalkerFloat&, const WalkerFloat&) = default;
};
struct WalkerBool {
  bool value = false;
  friend bool operator==(const WalkerBool&, const WalkerBool&) = default;
};
struct WalkerGuid {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const WalkerGuid&, const WalkerGuid&) = default;
};
struct WalkerText {
  std::string text;
  friend bool operator==(const WalkerText&, const WalkerText&) = default;
};
struct WalkerList {
  std::vector<WalkerValue> items;
  friend bool operator==(const WalkerList&, const WalkerList&);
};
struct WalkerRaw {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const WalkerRaw&, const WalkerRaw&) = default;
};

struct WalkerValue {
  std::variant<WalkerPointer, WalkerId, WalkerInt, WalkerFloat, WalkerBool, WalkerGuid, WalkerText,
               WalkerList, WalkerRaw>
      value;
  friend bool operator==(const WalkerValue&, const WalkerValue&) = default;
};

// Never fails and never reads outside `bytes`.
WalkResult walk_schema_candidates(const FormatsSchema& schema, std::span<const std::uint8_t> bytes,
                                  std::int64_t min_score, const WalkerLimits& limits);

// The stream a walk reads, handed to it a piece at a time.
class WalkPieces {
 public:
  virtual ~WalkPieces() = default;
  // Appends the next bytes of the stream to `out`; false when none came
  // (the stream is over).
  virtual bool append_next(UninitBytes& out) = 0;
};

// A candidate as the walk in pieces finds it, of the class `tried`, with the
// bytes from its offset on that are held, up to the end of its record
// decode window (`max_per_record_decode_bytes`, or the stream's end): all
// of that window when `whole`.
struct FoundCandidate {
  const WalkCandidate& candidate;
  const SchemaClass& tried;
  std::span<const std::uint8_t> window;
  bool whole = false;
};
// False asks to be shown the same candidate again with more of its window.
using CandidateSeen = bool (*)(void* context, const FoundCandidate& found);

// The walk above over a stream read in pieces: the same result as over
// the stream whole, holding only a piece beside the bytes a trial or a
// decode at the walk's offset reads ahead. Each candidate is shown to
// `seen` as it is found, while its bytes are held. The pieces are read to
// the end of the scan, whatever limit stops the walk before it.
WalkResult walk_schema_candidates_in_pieces(const FormatsSchema& schema, WalkPieces& pieces,
                                            std::int64_t min_score, const WalkerLimits& limits,
                                            CandidateSeen seen, void* context);

// Decodes one value at `offset`, which advances past what was read;
// undecodable data becomes `WalkerRaw` (of the rest, without advancing,
// unless the table of kinds says otherwise).
WalkerValue decode_walker_value(std::span<const std::uint8_t> bytes, std::uint64_t& offset,
                                const SchemaType& type);

// The score of one trial's (f, e) pairs, or nothing.
std::optional<std::int64_t> score_walk_trial(
    std::span<const std::pair<std::int32_t, std::int32_t>> pairs);

// One record decoded field by field from `start`, within the window of
// `max_per_record_decode_bytes`; a field without a type is an empty Raw.
struct SchemaRecord {
  std::string class_name;
  std::vector<std::pair<std::string, WalkerValue>> fields;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
SchemaRecord decode_schema_record(std::span<const std::uint8_t> bytes, std::uint64_t start,
                                  const SchemaClass& schema_class, const WalkerLimits& limits);

// `decode_schema_record` over the whole stream of a candidate the walk in
// pieces shows, as class `c`, from the bytes shown (its offsets the
// stream's); nothing when that decode may read past them, and the
// candidate must be shown more of its window.
std::optional<SchemaRecord> decode_found_candidate(const FoundCandidate& found,
                                                   const SchemaClass& c);

}  // namespace quelmar
