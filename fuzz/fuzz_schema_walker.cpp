// The tolerant formats schema and the schema walker over hostile bytes. The
// input is a u32 length, that many bytes of "Formats/Latest" data, then the
// stream to walk; a whole Revit file goes through the Global/Latest scan.
// The walker's hard limits must hold whatever the bytes.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <variant>
#include <vector>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/formats_schema.hpp"
#include "quelmar/schema/global_records.hpp"
#include "quelmar/schema/schema_walker.hpp"

namespace {

// Small enough for many runs a second, large enough that every limit is met.
quelmar::WalkerLimits fuzz_limits() {
  // Limits not set here keep their defaults. Every walk below gets this same object, since walks
  // under different limits could stop at different points and not compare.
  quelmar::WalkerLimits limits;
  limits.max_scan_bytes = 1u << 20;
  limits.max_candidates = 500;
  limits.max_trial_offsets = 50000;
  limits.max_per_record_decode_bytes = 64u << 10;
  limits.max_counted_items = 1000;
  return limits;
}

// Values alike bit for bit: a float decoded from hostile bytes may be a
// NaN, which equals nothing.
bool alike(const quelmar::WalkerValue& a, const quelmar::WalkerValue& b) {
  // The kinds must match first, or the std::get calls on b below would throw.
  if (a.value.index() != b.value.index()) return false;
  if (const auto* x = std::get_if<quelmar::WalkerFloat>(&a.value)) {
    const auto& y = std::get<quelmar::WalkerFloat>(b.value);
    // Equal NaN bits count as alike, while 0.0 and -0.0, which == calls equal, do not.
    return x->width == y.width &&
           std::bit_cast<std::uint64_t>(x->value) == std::bit_cast<std::uint64_t>(y.value);
  }
  if (const auto* x = std::get_if<quelmar::WalkerList>(&a.value)) {
    const auto& y = std::get<quelmar::WalkerList>(b.value);
    // With both ends given, lists of different lengths are unequal. The recursion reaches floats
    // in nested lists. The bare name alike works here because only this overload is declared so
    // far; with the SchemaRecord one above it, the name would be ambiguous.
    return std::equal(x->items.begin(), x->items.end(), y.items.begin(), y.items.end(), alike);
  }
  return a == b;
}

// Fields must agree in number and order, with names compared by == and values by the overload
// above.
bool alike(const quelmar::SchemaRecord& a, const quelmar::SchemaRecord& b) {
  return a.end == b.end && std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(),
                                      b.fields.end(), [](const auto& x, const auto& y) {
                                        return x.first == y.first && alike(x.second, y.second);
                                      });
}

}  // namespace

// Outside the whole-file branch, one stream is walked three times: with the full schema, with the
// scanned classes, and with those again in pieces. Each walk must match the one before it, so a
// failed check shows which step changed the result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quelmar::WalkerLimits limits = fuzz_limits();
  static constexpr std::uint8_t kCfbMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (size >= sizeof kCfbMagic && std::memcmp(data, kCfbMagic, sizeof kCfbMagic) == 0) {
    auto file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(data, data + size));
    if (!file) return 0;
    const auto scan = quelmar::walk_global_objects(*file, limits);
    QUELMAR_CHECK(scan.diagnostics.size() <= 1, "one diagnostic at most");
    QUELMAR_CHECK(scan.records.size() <= limits.max_candidates, "records come from candidates");
    return 0;
  }
  if (size < 4) return 0;
  // The length is cut to the bytes present. For 20 input bytes, a length of 10 leaves a 6-byte
  // stream, and a length of 100 gives 16 schema bytes and an empty stream.
  const std::size_t schema_bytes = std::min<std::size_t>(quelmar::load_u32le(data), size - 4);
  const std::span<const std::uint8_t> formats(data + 4, schema_bytes);
  const std::span<const std::uint8_t> stream(data + 4 + schema_bytes, size - 4 - schema_bytes);

  const quelmar::FormatsSchema schema = quelmar::parse_formats_schema(formats);
  const quelmar::WalkResult walk = quelmar::walk_schema_candidates(schema, stream, 0, limits);
  QUELMAR_CHECK(walk.candidates.size() <= limits.max_candidates, "candidate limit holds");
  QUELMAR_CHECK(walk.trials <= limits.max_trial_offsets, "trial limit holds");
  QUELMAR_CHECK(walk.scanned_bytes <= limits.max_scan_bytes, "scan limit holds");
  // Starts at 1 so that i - 1 is valid; equal scores may stand in any order.
  for (std::size_t i = 1; i < walk.candidates.size(); ++i)
    QUELMAR_CHECK(walk.candidates[i - 1].score >= walk.candidates[i].score, "sorted by score");

  // The global scan walks the scanned classes alone: the same walk.
  const quelmar::FormatsSchema scanned = quelmar::parse_scanned_formats_classes(formats);
  const quelmar::WalkResult scanned_walk =
      quelmar::walk_schema_candidates(scanned, stream, 0, limits);
  QUELMAR_CHECK(scanned_walk.candidates == walk.candidates, "scanned classes find the same");
  QUELMAR_CHECK(scanned_walk.trials == walk.trials && scanned_walk.stopped_by == walk.stopped_by,
                "scanned classes try the same");
  const auto scanned_by_name = quelmar::index_schema_classes(scanned.classes);

  // The global scan walks the stream as it inflates, in pieces: the same
  // walk, and each candidate decoded from the bytes held as from the whole.
  struct Pieces final : quelmar::WalkPieces {
    std::span<const std::uint8_t> bytes;
    std::size_t piece = 1;
    std::size_t at = 0;
    // Appends after what out already holds. Ten bytes in pieces of 4 arrive as 4, 4 and 2, and the
    // next call returns false; an empty stream returns false at once.
    bool append_next(quelmar::UninitBytes& out) override {
      if (at == bytes.size()) return false;
      const std::size_t n = std::min(piece, bytes.size() - at);
      out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
      return true;
    }
  } pieces;
  pieces.bytes = stream;
  // Between 1 and 4093 bytes, varying with the input size: 5000 gives 908. It must not be 0, or
  // append_next would return true without moving on.
  pieces.piece = 1 + (size % 4093);
  struct Shown {
    std::span<const std::uint8_t> whole;
    const quelmar::WalkerLimits& limits;
    // Static, so that it can be passed as a plain function pointer; the Shown object comes back
    // through context.
    static bool seen(void* context, const quelmar::FoundCandidate& found) {
      const auto& shown = *static_cast<Shown*>(context);
      const auto record = quelmar::decode_found_candidate(found, found.tried);
      // Failing to decode is allowed only while the window held is not whole.
      if (!record) {
        QUELMAR_CHECK(!found.whole, "a whole window decodes");
        return false;
      }
      // The reference result: the same class decoded at the same offset, which therefore counts
      // from the start of the stream and not of the bytes held.
      const auto expected = quelmar::decode_schema_record(shown.whole, found.candidate.offset,
                                                          found.tried, shown.limits);
      QUELMAR_CHECK(alike(*record, expected),
                    "a candidate decodes in pieces as from the whole stream");
      return true;
    }
  } shown{stream, limits};
  // Start and limits are those of scanned_walk, so trials, scanned bytes and the reason for
  // stopping must agree as well as the candidates.
  const quelmar::WalkResult in_pieces =
      quelmar::walk_schema_candidates_in_pieces(scanned, pieces, 0, limits, &Shown::seen, &shown);
  QUELMAR_CHECK(in_pieces.candidates == scanned_walk.candidates &&
                    in_pieces.trials == scanned_walk.trials &&
                    in_pieces.scanned_bytes == scanned_walk.scanned_bytes &&
                    in_pieces.stopped_by == scanned_walk.stopped_by,
                "the walk in pieces is the walk over the whole stream");

  const auto by_name = quelmar::index_schema_classes(schema.classes);
  // The candidates are sorted, so these are the 20 with the best scores, or all when there are
  // fewer.
  for (std::size_t i = 0; i < std::min<std::size_t>(walk.candidates.size(), 20); ++i) {
    const auto& candidate = walk.candidates[i];
    QUELMAR_CHECK(candidate.offset <= stream.size(), "candidate inside the stream");
    const auto found = by_name.find(candidate.class_name);
    // A name missing from the full index is skipped; one found there must also be among the
    // scanned classes, with an equal definition.
    if (found == by_name.end()) continue;
    const auto scanned_found = scanned_by_name.find(candidate.class_name);
    QUELMAR_CHECK(
        scanned_found != scanned_by_name.end() && *scanned_found->second == *found->second,
        "a candidate's class is the same among the scanned classes");
    const auto record =
        quelmar::decode_schema_record(stream, candidate.offset, *found->second, limits);
    QUELMAR_CHECK(record.end <= stream.size(), "decoding stays in the stream");
    // The min keeps the unsigned difference from wrapping: start 100 and end 160 give 60, while an
    // end before the start gives 0.
    QUELMAR_CHECK(
        record.end - std::min(record.end, record.start) <= limits.max_per_record_decode_bytes,
        "decoding stays in its window");
  }
  return 0;
}
