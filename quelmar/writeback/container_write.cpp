#include "quelmar/writeback/container_write.hpp"

#include <algorithm>
#include <cstring>
#include <map>

#include <fmt/format.h>

#include "quelmar/base/check.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/writeback/cfb_failure.hpp"

namespace quelmar {
namespace {

// Pieces in which streams are compared: big enough that a compare costs
// little more than reading, small enough to stay in cache and never to need
// a buffer the size of a stream.
constexpr std::size_t kCompareChunk = 65536;

// Fills `dest` whole from the reader.
bool read_exactly(cfb::StreamReader& reader, std::span<std::uint8_t> dest) {
  std::size_t got = 0;
  while (got < dest.size()) {
    auto n = reader.read(dest.subspan(got));
    if (!n || *n == 0) return false;
    got += *n;
  }
  return true;
}

// Streams compare by their bytes within one file, piece by piece; names
// case-fold as MS-CFB compares them, so entries are matched through the
// document's own lookup.
bool same_stream_bytes(const cfb::CompoundFile& a, const cfb::CompoundFile& b,
                       const std::string& path) {
  const auto ea = a.entry(path);
  const auto eb = b.entry(path);
  if (!ea || !eb || ea->kind != eb->kind || ea->length != eb->length) return false;
  if (ea->kind != cfb::EntryKind::Stream) return true;
  auto ra = a.open_stream(path);
  auto rb = b.open_stream(path);
  if (!ra || !rb || ra->length() != ea->length || rb->length() != eb->length) return false;
  std::vector<std::uint8_t> pa(
      static_cast<std::size_t>(std::min<std::uint64_t>(kCompareChunk, ea->length)));
  std::vector<std::uint8_t> pb(pa.size());
  for (std::uint64_t left = ea->length; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(pa.size(), left));
    const auto sa = std::span<std::uint8_t>(pa).first(n);
    const auto sb = std::span<std::uint8_t>(pb).first(n);
    if (!read_exactly(*ra, sa) || !read_exactly(*rb, sb)) return false;
    if (!std::equal(sa.begin(), sa.end(), sb.begin())) return false;
    left -= n;
  }
  return true;
}

// Whether the stream at `path` of `after` is `tail.length` bytes long, holds
// the tail's blocks from its offset on and the stream of `before` up to it.
bool tail_written(const cfb::CompoundFile& before, const cfb::CompoundFile& after,
                  const std::string& path, const StreamTail& tail) {
  auto was = before.open_stream(path);
  auto now = after.open_stream(path);
  if (!was || !now || now->length() != tail.length || was->length() < tail.offset ||
      tail.offset + tail.blocks.size() != tail.length)
    return false;
  std::vector<std::uint8_t> pa(kCompareChunk);
  std::vector<std::uint8_t> pb(kCompareChunk);
  for (std::uint64_t left = tail.offset; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kCompareChunk, left));
    const auto sa = std::span<std::uint8_t>(pa).first(n);
    const auto sb = std::span<std::uint8_t>(pb).first(n);
    if (!read_exactly(*was, sa) || !read_exactly(*now, sb)) return false;
    if (!std::equal(sa.begin(), sa.end(), sb.begin())) return false;
    left -= n;
  }
  return stream_holds(after, path, tail.offset, tail.blocks);
}

}  // namespace

std::string joined_entry_path(const cfb::EntryInfo& e) {
  std::string path;
  for (const std::string& part : e.path) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

bool stream_carries(const cfb::CompoundFile& doc, const std::string& path, std::uint64_t offset,
                    std::span<const std::uint8_t> payload) {
  if (doc.bytes().reads_on_demand()) return false;
  auto extents = doc.stream_extents(path);
  const auto entry = doc.entry(path);
  if (!extents || !entry || offset > entry->length) return false;
  // The stream's bytes from `offset` on, piece by piece; a block that
  // straddles two pieces is gathered aside.
  std::vector<std::span<const std::uint8_t>> pieces;
  std::uint64_t skip = offset;
  std::uint64_t held = 0;
  for (const cfb::ByteExtent& e : *extents) {
    if (skip >= e.length) {
      skip -= e.length;
      continue;
    }
    const auto piece = doc.bytes().piece(e.offset + skip, e.length - skip);
    if (piece.size() != e.length - skip) return false;
    pieces.push_back(piece);
    held += piece.size();
    skip = 0;
  }
  if (held != entry->length - offset) return false;
  std::vector<std::uint8_t> aside;
  std::size_t k = 0;
  std::uint64_t in_piece = 0;  // the cursor: an offset in pieces[k]
  // The next `len` bytes, in place when one piece holds them.
  const auto take = [&](std::size_t len) -> std::span<const std::uint8_t> {
    if (in_piece == pieces[k].size()) {
      ++k;
      in_piece = 0;
    }
    if (pieces[k].size() - in_piece >= len) {
      in_piece += len;
      return pieces[k].subspan(in_piece - len, len);
    }
    aside.resize(len);
    for (std::size_t done = 0; done < len;) {
      if (in_piece == pieces[k].size()) {
        ++k;
        in_piece = 0;
      }
      const std::size_t n = std::min<std::size_t>(len - done, pieces[k].size() - in_piece);
      std::memcpy(aside.data() + done, pieces[k].data() + in_piece, n);
      done += n;
      in_piece += n;
    }
    return aside;
  };
  std::uint64_t carried = 0;
  for (std::uint64_t at = 0; at < held;) {
    const auto len = static_cast<std::size_t>(std::min(checksum_block_bytes, held - at));
    const auto block = take(len);
    const std::uint64_t n = checksum_block_payload_len(block).payload_len;
    if (n > payload.size() - carried || std::memcmp(block.data(), payload.data() + carried, n) != 0)
      return false;
    carried += n;
    at += len;
  }
  return carried == payload.size();
}

bool stream_holds(const cfb::CompoundFile& doc, const std::string& path, std::uint64_t offset,
                  std::span<const std::uint8_t> expected) {
  if (!doc.bytes().reads_on_demand()) {
    // Held bytes are compared where the stream's extents put them, with
    // no copy out of the document.
    auto extents = doc.stream_extents(path);
    const auto entry = doc.entry(path);
    if (!extents || !entry || offset > entry->length || expected.size() > entry->length - offset)
      return false;
    std::uint64_t skip = offset;
    std::size_t compared = 0;
    for (const cfb::ByteExtent& e : *extents) {
      if (compared == expected.size()) break;
      if (skip >= e.length) {
        skip -= e.length;
        continue;
      }
      const std::uint64_t n = std::min<std::uint64_t>(e.length - skip, expected.size() - compared);
      const auto held = doc.bytes().piece(e.offset + skip, n);
      if (held.size() != n || std::memcmp(held.data(), expected.data() + compared, n) != 0)
        return false;
      compared += n;
      skip = 0;
    }
    return compared == expected.size();
  }
  auto reader = doc.open_stream(path);
  if (!reader || offset > reader->length() || expected.size() > reader->length() - offset ||
      !reader->seek_to(offset))
    return false;
  std::vector<std::uint8_t> piece(std::min<std::size_t>(kCompareChunk, expected.size()));
  for (std::size_t got = 0; got < expected.size();) {
    const std::size_t want = std::min(piece.size(), expected.size() - got);
    auto n = reader->read(std::span<std::uint8_t>(piece).first(want));
    if (!n || *n == 0) return false;
    if (!std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*n),
                    expected.begin() + static_cast<std::ptrdiff_t>(got)))
      return false;
    got += *n;
  }
  return true;
}

std::optional<std::string> first_unexpected_stream(const cfb::CompoundFile& before,
                                                   const cfb::CompoundFile& after,
                                                   const std::vector<ContainerEntry>& entries) {
  std::map<std::string, const ContainerEntry*> rewritten;
  for (const ContainerEntry& e : entries) {
    const auto info = before.entry(e.name);
    rewritten[info ? joined_entry_path(*info) : e.name] = &e;
  }
  const auto walk_before = before.walk();
  const auto walk_after = after.walk();
  if (walk_before.size() != walk_after.size()) return std::string("(entry count)");
  for (const cfb::EntryInfo& info : walk_before) {
    const std::string path = joined_entry_path(info);
    if (const auto it = rewritten.find(path); it != rewritten.end()) {
      const ContainerEntry& e = *it->second;
      if (e.tail) {
        // The blocks before the tail are the stored ones; the payload the
        // whole stream carries is read back by the caller.
        if (!tail_written(before, after, path, *e.tail)) return path;
        continue;
      }
      const auto now = after.entry(path);
      if (!now || now->length != e.stream.size() || !stream_holds(after, path, 0, e.stream))
        return path;
      // The stream is byte for byte what was meant, so its blocks are split
      // from the intended bytes rather than read out again.
      if (e.framed && !checksum_blocks_carry(e.stream, e.payload)) return path;
      continue;
    }
    if (!same_stream_bytes(before, after, path)) return path.empty() ? "(root)" : path;
  }
  return std::nullopt;
}

RvtResult<SharedBytes> write_checked_compound_file(const cfb::CompoundFile& source,
                                                   const std::vector<ContainerEntry>& entries) {
  auto writer = cfb::CompoundFileWriter::from_existing(source);
  for (const ContainerEntry& e : entries) {
    QUELMAR_CHECK(!e.tail || e.tail->encoded(), "a document laid out afresh gets encoded tails");
    const auto info = writer.entry(e.name);
    if (!info || info->kind != cfb::EntryKind::Stream)
      return fail(RvtError::cfb(fmt::format("{}: no such stream", e.name)));
    auto r =
        e.tail ? writer.set_length(e.name, e.tail->length) : writer.write_stream(e.name, e.stream);
    if (r && e.tail) r = writer.write(e.name, e.tail->offset, e.tail->blocks);
    if (!r) return fail(cfb_write_failure(e.name, r.error()));
  }
  auto bytes = writer.finish();
  if (!bytes) return fail(cfb_write_failure("flush", bytes.error()));

  SharedBytes shared(std::move(*bytes));
  auto reopened = cfb::CompoundFile::open(shared);
  if (!reopened) {
    return fail(RvtError::verification_failed(
        fmt::format("rewritten file does not read back: {}", reopened.error().message)));
  }
  if (const auto bad = first_unexpected_stream(source, *reopened, entries)) {
    return fail(
        RvtError::verification_failed(fmt::format("rewritten file does not read back: {}", *bad)));
  }
  return shared;
}

RvtResult<std::vector<std::uint8_t>> write_compound_file(
    const cfb::CompoundFile& source, const std::vector<ContainerEntry>& entries) {
  auto shared = write_checked_compound_file(source, entries);
  if (!shared) return fail(shared.error());
  // The reopened document that shared the buffer is gone: hand the buffer
  // over instead of copying it.
  if (auto taken = shared->try_take()) return std::move(*taken);
  return std::vector<std::uint8_t>(shared->span().begin(), shared->span().end());
}

}  // namespace quelmar
