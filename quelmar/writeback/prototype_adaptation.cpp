/*
 * Walks the prototype blob with one cursor, taking each record through the same steps: bounds,
 * decoding, re-encoding of its decoded objects, then its edit. The edit runs last, on bytes the
 * encoder has been shown to reproduce. The first failure returns at once, so a caller gets all
 * three bodies or none.
 */
#include "quelmar/writeback/prototype_adaptation.hpp"

#include <algorithm>
#include <string>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/writeback/record_patch.hpp"

namespace quelmar {

RvtResult<std::array<std::vector<std::uint8_t>, 3>> adapt_prototype_to_schema(
    const ClassTable& table, std::span<const std::uint8_t> prototype,
    const std::vector<RecordEdit>& edits) {
  if (edits.size() != 3) return fail(RvtError::malformed("incomplete prototype"));
  std::array<std::vector<std::uint8_t>, 3> bodies;
  std::size_t at = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (prototype.size() - at < 4) return fail(RvtError::malformed("missing prototype size"));
    const std::uint32_t n = load_u32le(prototype.data() + at);
    // The length is compared with what is left after its own four bytes, so a huge value cannot
    // overflow a sum: in a 10-byte blob a first length of 6 passes and 7 is refused.
    if (n > prototype.size() - at - 4)
      return fail(RvtError::malformed("truncated native prototype"));
    // A body needs at least two bytes, because its class tag is read from them below.
    if (n < 2 || edits[i].record_kind != i)
      return fail(RvtError::malformed("unexpected native prototype layout"));
    const auto body = prototype.subspan(at + 4, n);
    const OverrideLengths no_overrides;
    const DecodedRecord decoded =
        decode_record(table, no_overrides, body, 2, load_u16le(body.data()), kElementRootIndex);
    if (decoded.error || decoded.stopped_at_blob || decoded.objects.empty() || decoded.end != n)
      return fail(RvtError::malformed("incomplete prototype in target schema"));
    for (std::size_t p = 0; p < decoded.spans.size() && p < decoded.objects.size(); ++p) {
      auto encoded = encode_object_to_vec(table, no_overrides, decoded.objects[p].object);
      const ByteRange& r = decoded.spans[p];
      // The range is checked before iterators are built from it.
      if (!encoded || r.end > n || r.start > r.end ||
          !std::equal(encoded->begin(), encoded->end(), body.begin() + r.start,
                      body.begin() + r.end))
        return fail(RvtError::malformed("prototype does not round-trip in target schema"));
    }
    auto patched = apply_object_edits_to_record(table, body, RecordSpan{0, 0, n, 0}, {&edits[i]});
    if (!patched) return fail(RvtError::malformed(std::move(patched.error())));
    bodies[i] = std::move(*patched);
    at += 4 + std::size_t{n};
  }
  if (at != prototype.size()) return fail(RvtError::malformed("trailing prototype data"));
  return bodies;
}

}  // namespace quelmar
