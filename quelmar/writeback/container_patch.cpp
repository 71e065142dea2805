#include "quelmar/writeback/container_patch.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "quelmar/cfb/compound_file_patcher.hpp"
#include "quelmar/writeback/cfb_failure.hpp"
#include "quelmar/writeback/checksum_reblock.hpp"

namespace quelmar {
namespace {

// The mini-stream cutoff of MS-CFB, the same in versions 3 and 4.
constexpr std::uint64_t kMiniStreamCutoff = 4096;

std::uint64_t new_length(const ContainerEntry& e) {
  return e.tail ? e.tail->length : e.stream.size();
}

bool meets(const std::vector<cfb::ByteExtent>& extents,
           const std::vector<cfb::ByteExtent>& written) {
  for (const cfb::ByteExtent& e : extents) {
    // `written` is sorted and merged: the first range ending after e starts.
    auto it = std::upper_bound(
        written.begin(), written.end(), e.offset,
        [](std::uint64_t at, const cfb::ByteExtent& w) { return at < w.offset + w.length; });
    if (it != written.end() && it->offset < e.offset + e.length) return true;
  }
  return false;
}

// The extents cut to the first `length` stream bytes.
std::vector<cfb::ByteExtent> first_bytes(const std::vector<cfb::ByteExtent>& extents,
                                         std::uint64_t length) {
  std::vector<cfb::ByteExtent> out;
  for (const cfb::ByteExtent& e : extents) {
    if (length == 0) break;
    const std::uint64_t n = std::min(e.length, length);
    out.push_back({e.offset, n});
    length -= n;
  }
  return out;
}

// The extents from stream byte `offset` on, touching ones joined.
std::vector<cfb::ByteExtent> bytes_from(const std::vector<cfb::ByteExtent>& extents,
                                        std::uint64_t offset) {
  std::vector<cfb::ByteExtent> out;
  for (const cfb::ByteExtent& e : extents) {
    if (offset >= e.length) {
      offset -= e.length;
      continue;
    }
    const cfb::ByteExtent part{e.offset + offset, e.length - offset};
    offset = 0;
    if (!out.empty() && out.back().offset + out.back().length == part.offset)
      out.back().length += part.length;
    else
      out.push_back(part);
  }
  return out;
}

// Where the blocks of each tail encoded in the document were written.
using EncodedTails = std::map<std::string, std::vector<cfb::ByteExtent>>;

// The first path of the new document that is not what was meant.
std::optional<std::string> first_unexpected(const DocumentPlacement& before,
                                            const cfb::CompoundFile& after,
                                            const std::vector<cfb::ByteExtent>& written,
                                            const std::vector<ContainerEntry>& entries,
                                            const EncodedTails& encoded) {
  std::map<std::string, const ContainerEntry*> rewritten;
  for (const ContainerEntry& e : entries) {
    const auto info = after.entry(e.name);
    rewritten[info ? joined_entry_path(*info) : e.name] = &e;
  }
  if (after.walk().size() != before.size()) return std::string("(entry count)");
  for (const StreamPlacement& was : before) {
    const std::string shown = was.path.empty() ? "(root)" : was.path;
    const auto now = after.entry(was.path);
    if (!now || now->kind != was.kind) return shown;
    if (was.kind != cfb::EntryKind::Stream) continue;
    auto extents = after.stream_extents(was.path);
    if (!extents) return shown;
    const auto it = rewritten.find(was.path);
    if (it == rewritten.end()) {
      if (now->length != was.length || *extents != was.extents || meets(*extents, written))
        return shown;
      continue;
    }
    const ContainerEntry& e = *it->second;
    if (now->length != new_length(e)) return shown;
    if (e.tail) {
      // The blocks before the tail lie where they lay, unwritten.
      const auto kept = first_bytes(*extents, e.tail->offset);
      if (kept != first_bytes(was.extents, e.tail->offset) || meets(kept, written)) return shown;
      if (e.tail->encoded()) {
        if (!stream_holds(after, was.path, e.tail->offset, e.tail->blocks)) return shown;
      } else {
        // Encoded into the document's sectors: the patched document's own
        // chain puts the tail exactly where the encoder wrote every byte of
        // it, and the blocks read there split back to the payload from the
        // tail on.
        const auto at = encoded.find(e.name);
        if (at == encoded.end() || bytes_from(*extents, e.tail->offset) != at->second) return shown;
        const auto expected = std::span<const std::uint8_t>(e.payload).subspan(
            e.tail->payload_offset - e.tail->payload_base);
        if (!stream_carries(after, was.path, e.tail->offset, expected)) return shown;
      }
    } else if (!stream_holds(after, was.path, 0, e.stream)) {
      return shown;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<DocumentPlacement> note_placement(const cfb::CompoundFile& doc) {
  DocumentPlacement out;
  for (const cfb::EntryInfo& info : doc.walk()) {
    StreamPlacement p{joined_entry_path(info), info.kind, info.length, {}};
    if (info.kind == cfb::EntryKind::Stream) {
      auto extents = doc.stream_extents(p.path);
      if (!extents) return std::nullopt;
      p.extents = std::move(*extents);
    }
    out.push_back(std::move(p));
  }
  return out;
}

bool patchable_in_place(const cfb::CompoundFile& doc, const std::vector<ContainerEntry>& entries) {
  for (const ContainerEntry& e : entries) {
    const auto info = doc.entry(e.name);
    if (!info || info->kind != cfb::EntryKind::Stream) return false;
    if (info->length < kMiniStreamCutoff || new_length(e) < kMiniStreamCutoff) return false;
  }
  return true;
}

std::optional<InPlacePatch> prepare_in_place_patch(const cfb::CompoundFile& doc) {
  auto before = note_placement(doc);
  if (!before) return std::nullopt;
  auto patcher = cfb::CompoundFilePatcher::prepare(doc);
  if (!patcher) return std::nullopt;
  return InPlacePatch{std::move(*before), std::move(*patcher)};
}

RvtResult<cfb::CompoundFile> patch_checked_compound_file(
    InPlacePatch patch, std::vector<std::uint8_t> bytes,
    const std::vector<ContainerEntry>& entries) {
  cfb::CompoundFilePatcher& patcher = patch.patcher;
  patcher.take_bytes(std::move(bytes));
  EncodedTails encoded;
  for (const ContainerEntry& e : entries) {
    auto r = patcher.set_length(e.name, new_length(e));
    if (r && e.tail && !e.tail->encoded()) {
      // Straight into the sectors that hold the tail: no buffer of it is
      // filled and copied. The blocks are proven below, through the patched
      // document, rather than each read back as it is encoded.
      auto extents =
          patcher.writable_extents(e.name, e.tail->offset, e.tail->length - e.tail->offset);
      if (!extents) return fail(cfb_write_failure(e.name, extents.error()));
      std::vector<std::span<std::uint8_t>> spans;
      for (const cfb::ByteExtent& x : *extents) spans.push_back(patcher.bytes_at(x));
      if (auto done = encode_blocks_into(e.tail->layout, e.payload, e.tail->payload_block,
                                         e.tail->first_block, spans, false);
          !done)
        return fail(done.error());
      encoded[e.name] = std::move(*extents);
      continue;
    }
    if (r)
      r = e.tail ? patcher.write(e.name, e.tail->offset, e.tail->blocks)
                 : patcher.write(e.name, 0, e.stream);
    if (!r) return fail(cfb_write_failure(e.name, r.error()));
  }
  const std::vector<cfb::ByteExtent> written = patcher.written();
  const cfb::CompoundFilePatcher::Baseline before = patcher.baseline();
  auto patched = std::move(patcher).finish();
  if (!patched) return fail(cfb_write_failure("flush", patched.error()));
  // Opened from the new bytes and checked against the document before the
  // patch, whose chain walks are taken over as far as they still hold.
  auto reopened = cfb::CompoundFilePatcher::open_patched(SharedBytes(std::move(*patched)), before);
  if (!reopened) {
    return fail(RvtError::verification_failed(
        fmt::format("rewritten file does not read back: {}", reopened.error().message)));
  }
  if (const auto bad = first_unexpected(patch.before, *reopened, written, entries, encoded))
    return fail(
        RvtError::verification_failed(fmt::format("rewritten file does not read back: {}", *bad)));
  return std::move(*reopened);
}

}  // namespace quelmar
