/*
 * Finds stored element records by id or class, digests or copies them, and packs the copies into a
 * prototype. lift_prototype ties the steps together: it gathers the three bodies of each member,
 * appends them to one byte string, then adds the digests of the class table and of the
 * definitions. prototype_element_bodies reads that byte string back, so it and
 * append_prototype_body must agree on the layout. definition_mismatch compares stored digests with
 * those collected from a project.
 */
#include "quelmar/native_creation/stored_definitions.hpp"

#include <fmt/format.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

// An offset at or past the end of the run gives an empty body, since subspan must not start beyond
// the data; the end is clamped to the run for the same reason.
std::span<const std::uint8_t> body_of(const InflatedRun& run, const RecordSpan& span) {
  if (span.offset >= run.bytes.size()) return {};
  return std::span(run.bytes).subspan(span.offset,
                                      span.clamped_end(run.bytes.size()) - span.offset);
}

}  // namespace

// An id with no element record is simply absent from the result, and the callers treat that as
// missing.
RvtResult<std::map<std::int64_t, FoundDigest>> collect_definition_digests(
    const NativeRecordLookup& lookup, const std::set<std::int64_t>& ids) {
  auto runs = lookup.runs(kElementFrameKind);
  if (!runs) return fail(runs.error());
  std::map<std::int64_t, FoundDigest> out;
  for (const InflatedRun& run : **runs)
    for (const RecordSpan& span : run.records) {
      const std::int64_t id = span_element_id(span);
      if (!ids.contains(id)) continue;
      const std::uint32_t crc = crc32(body_of(run, span));
      // The first copy sets the digest and later ones are compared with it. Equal copies stay
      // consistent; one that differs clears the flag for good, and crc remains that of the first
      // copy.
      auto [at, fresh] = out.try_emplace(id, FoundDigest{true, crc});
      if (!fresh && at->second.crc != crc) at->second.consistent = false;
    }
  return out;
}

RvtResult<std::uint32_t> class_table_digest(const RvtFile& file) {
  auto payload = file.read_payload("Formats/Latest");
  if (!payload) return fail(payload.error());
  // An empty payload would still yield a checksum, which could then pass for a real digest.
  if (payload->empty()) return fail(RvtError::malformed("empty class table"));
  return crc32(*payload);
}

// Returns the first mismatch in the order of wanted, or nullopt when all agree. Conflicting copies
// are reported before the digest is compared, because the digest found speaks for the first copy
// alone.
std::optional<std::string> definition_mismatch(std::span<const DefinitionDigest> wanted,
                                               const std::map<std::int64_t, FoundDigest>& found,
                                               std::string_view what) {
  for (const DefinitionDigest& d : wanted) {
    const auto at = found.find(d.id);
    if (at == found.end()) return fmt::format("{} {} is missing", what, d.id);
    if (!at->second.consistent) return fmt::format("{} {} has conflicting revisions", what, d.id);
    if (at->second.crc != d.crc) return fmt::format("{} {} differs", what, d.id);
  }
  return std::nullopt;
}

RvtResult<std::array<std::vector<std::uint8_t>, 3>> element_part_bodies(
    const NativeRecordLookup& lookup, std::int64_t id) {
  std::array<std::vector<std::uint8_t>, 3> out;
  // This order fixes the meaning of the result's index: 0 plain, 1 element, 2 graphics. Prototype
  // records keep the same order.
  const std::uint32_t kinds[] = {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind};
  for (std::size_t k = 0; k < 3; ++k) {
    auto runs = lookup.runs(kinds[k]);
    if (!runs) return fail(runs.error());
    // Counting goes on after the first match, whose body is the one kept, so that a second copy is
    // noticed. Zero copies and two copies are refused alike.
    std::size_t copies = 0;
    for (const InflatedRun& run : **runs)
      for (const RecordSpan& span : run.records)
        if (span_element_id(span) == id && copies++ == 0) {
          const auto body = body_of(run, span);
          out[k].assign(body.begin(), body.end());
        }
    if (copies != 1)
      return fail(RvtError::malformed(
          fmt::format("element {} is not stored once with its three parts", id)));
  }
  return out;
}

RvtResult<std::vector<std::int64_t>> elements_of_classes(
    const NativeRecordLookup& lookup, std::initializer_list<std::string_view> names) {
  // A name the class table doesn't know adds no tag, so a project without that class gives an
  // empty list and not an error.
  std::set<std::uint16_t> tags;
  for (const std::string_view name : names)
    if (const auto tag = lookup.classes().tag_of(name)) tags.insert(*tag);
  auto runs = lookup.runs(kElementFrameKind);
  if (!runs) return fail(runs.error());
  // The set merges repeated records of one element and returns the ids in ascending order.
  std::set<std::int64_t> out;
  // A body begins with its class tag as two little-endian bytes; a record too short for them, or
  // cut off by the end of the run, is passed over.
  for (const InflatedRun& run : **runs)
    for (const RecordSpan& span : run.records)
      if (span.len >= 2 && span.offset + 2 <= run.bytes.size() &&
          tags.contains(load_u16le(run.bytes.data() + span.offset)))
        out.insert(span_element_id(span));
  return std::vector<std::int64_t>(out.begin(), out.end());
}

// The spans returned point into records, which must outlive them. Entries lie three to an element:
// with k = 2 of 8 elements, entries 6, 7 and 8 of the 24 are taken.
std::optional<std::array<std::span<const std::uint8_t>, 3>> prototype_element_bodies(
    std::span<const std::uint8_t> records, std::size_t k, std::size_t elements) {
  if (k >= elements) return std::nullopt;
  std::array<std::span<const std::uint8_t>, 3> out;
  std::size_t at = 0;
  // The walk goes on past element k, so damage or a wrong element count further along is still
  // found.
  for (std::size_t i = 0; i < 3 * elements; ++i) {
    // at doesn't pass the size, so this subtraction can't wrap, whereas adding a large len to at
    // might.
    if (records.size() - at < 4) return std::nullopt;
    const std::uint32_t len = load_u32le(records.data() + at);
    at += 4;
    if (records.size() - at < len) return std::nullopt;
    if (i / 3 == k) out[i % 3] = records.subspan(at, len);
    at += len;
  }
  // Bytes left over mean that records doesn't hold exactly the stated number of elements.
  if (at != records.size()) return std::nullopt;
  return out;
}

RvtResult<ShapePrototype> lift_prototype(const NativeRecordLookup& lookup,
                                         std::span<const std::int64_t> members,
                                         std::span<const std::int64_t> definitions,
                                         std::int64_t owner, std::string_view what) {
  ShapePrototype out;
  // The order of members becomes the order of the records, and that position is how an element is
  // found again.
  for (const std::int64_t member : members) {
    auto bodies = element_part_bodies(lookup, member);
    if (!bodies) return fail(bodies.error());
    for (const auto& body : *bodies) append_prototype_body(out.records, body);
  }
  auto digest = class_table_digest(lookup.file());
  if (!digest) return fail(digest.error());
  out.class_table_digest = *digest;
  auto found = collect_definition_digests(lookup, std::set(definitions.begin(), definitions.end()));
  if (!found) return fail(found.error());
  // Walks the caller's list and not the sorted map, so the digests keep the caller's order.
  for (const std::int64_t def : definitions) {
    const auto at = found->find(def);
    if (at == found->end() || !at->second.consistent)
      return fail(RvtError::malformed(
          fmt::format("element {}: the {}'s type or level is not stored once", owner, what)));
    out.definitions.push_back({def, at->second.crc});
  }
  return out;
}

// Writes the length as four little-endian bytes, then the body: 300 becomes 2C 01 00 00. An empty
// body still writes its length, so the entries after it keep their positions.
void append_prototype_body(std::vector<std::uint8_t>& records, std::span<const std::uint8_t> body) {
  const auto len = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) records.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
  records.insert(records.end(), body.begin(), body.end());
}

}  // namespace quelmar
