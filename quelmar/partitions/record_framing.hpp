#pragma once

// Element records inside inflated partition frames. A record is
//   tagged (frame kinds 102, 103): id (W) | Adler-32 of body (4) | L (4) | body (L) | L (4)
//   plain  (frame kind 101):       id (W) |                        L (4) | body (L) | L (4)
// with W = 4 for files that store 32-bit element ids, else 8. The body starts
// with the root object's u16 class tag. Every run of records ends with an end
// record: id all ones, check word 1 in the tagged kinds, both lengths 0.
//
// Large kind-102 frames are slices of one run, so records cross frame
// boundaries: every function here works on the joined bytes of consecutive
// frames of one kind, never on a single frame.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelmar {

// Element ids above this are not records (the end record's id is far above).
inline constexpr std::uint64_t kMaxRecordElementId = 99'999'999;
// A body always holds at least its class tag.
inline constexpr std::uint64_t kMinRecordBodyBytes = 2;
// The check word of an empty body, and of the end record.
inline constexpr std::uint32_t kEmptyAdler32 = 1;

struct RecordSpan {
  std::uint64_t id = 0;        // element id (4-byte ids zero-extended)
  std::uint64_t offset = 0;    // body offset in the payload (the class tag)
  std::uint64_t len = 0;       // body length
  std::uint32_t checksum = 0;  // Adler-32 word of a tagged record; 0 for plain records

  // End of the body, never past the payload: decoders get the payload up to
  // here, so an archive cannot read past its own record.
  std::uint64_t clamped_end(std::uint64_t payload_len) const;

  friend bool operator==(const RecordSpan&, const RecordSpan&) = default;
};

// Adler-32 (RFC 1950) of a byte run; an empty run gives 1.
std::uint32_t record_adler32(std::span<const std::uint8_t> body);

// Whether the span's check word matches its body in `payload`.
bool record_checksum_matches(std::span<const std::uint8_t> payload, const RecordSpan& span);

// Sliding scan: every well-formed tagged record in payload order, stepping one
// byte at a time over bytes that belong to no record (an end record whole). A record with id 0 is
// taken only when its Adler-32 word matches the body (real files hold such
// records; the check keeps the scan from taking a false hit inside a body).
std::vector<RecordSpan> scan_tagged_records(std::span<const std::uint8_t> payload,
                                            unsigned id_width);

// The same scan over the head of a run that is still growing: the records
// it is sure of, and in `resume` the offset to go on from once more bytes
// came (the bytes from there are kept). Scanning a run piece by piece this
// way, each piece the kept bytes and what came next, gives the records one
// scan of the whole run gives; the last piece is scanned by
// `scan_tagged_records`.
std::vector<RecordSpan> scan_tagged_records_growing(std::span<const std::uint8_t> payload,
                                                    unsigned id_width, std::uint64_t& resume);

// Strict scan of plain records from the start, up to the first byte that does
// not start a well-formed record (normally the end record).
std::vector<RecordSpan> scan_plain_records(std::span<const std::uint8_t> payload,
                                           unsigned id_width);

// `scan_plain_records` with width 8 and 4, whichever finds more (8 on a tie),
// for callers that do not know the file's id width.
std::vector<RecordSpan> scan_plain_records_any_width(std::span<const std::uint8_t> payload);

// Resume point of a growing buffer: starting at `start`, steps over complete
// records (and over end records and bytes that start none) and returns the offset of the
// first record that is not complete yet; everything before it is complete
// records or skipped bytes. A tagged record with id 0 is stepped over as a
// record only when its Adler-32 word matches.
std::uint64_t skip_complete_records(std::span<const std::uint8_t> buffer, std::uint64_t start,
                                    unsigned id_width, bool plain, std::uint64_t max_body_len);

// The same operation under the name the partition scans use.
inline std::uint64_t complete_records_end(std::span<const std::uint8_t> buffer, std::uint64_t start,
                                          unsigned id_width, bool plain,
                                          std::uint64_t max_body_len) {
  return skip_complete_records(buffer, start, id_width, plain, max_body_len);
}

// The end the record at `start` states for itself when `buffer` holds its
// header but not the whole record yet, as `skip_complete_records` would wait
// there for more bytes (an acceptable id, a body of at least the least
// length and at most `max_body_len`); nothing otherwise.
std::optional<std::uint64_t> incomplete_record_end(std::span<const std::uint8_t> buffer,
                                                   std::uint64_t start, unsigned id_width,
                                                   bool plain, std::uint64_t max_body_len);

// Header bytes before the body: W + 8 tagged, W + 4 plain.
inline std::uint64_t record_header_bytes(unsigned id_width, bool plain) {
  return id_width + (plain ? 4u : 8u);
}

// Bytes of the end record: header and trailing length.
inline std::uint64_t end_record_bytes(unsigned id_width, bool plain) {
  return record_header_bytes(id_width, plain) + 4;
}

// Whether an end record starts at `offset`.
bool is_end_record(std::span<const std::uint8_t> payload, std::uint64_t offset, unsigned id_width,
                   bool plain);

// Appends one whole record (header, body, trailing length), as writers emit it.
void append_record(std::vector<std::uint8_t>& out, std::uint64_t id,
                   std::span<const std::uint8_t> body, unsigned id_width, bool plain);

// Appends the end record that closes every run.
void append_end_record(std::vector<std::uint8_t>& out, unsigned id_width, bool plain);

}  // namespace quelmar
