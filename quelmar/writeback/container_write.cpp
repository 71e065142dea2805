#include "quelmar/writeback/container_write.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch.hpp"

namespace quelmar {
namespace {

std::string path_of(const cfb::EntryInfo& e) {
  std::string path;
  for (const std::string& part : e.path) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

std::optional<std::vector<std::uint8_t>> read_all(const cfb::CompoundFile& doc,
                                                  const std::string& path) {
  auto reader = doc.open_stream(path);
  if (!reader) return std::nullopt;
  std::vector<std::uint8_t> bytes(reader->length());
  std::size_t got = 0;
  while (got < bytes.size()) {
    auto n = reader->read(std::span<std::uint8_t>(bytes).subspan(got));
    if (!n || *n == 0) return std::nullopt;
    got += *n;
  }
  return bytes;
}

// Streams compare by their bytes within one file; names case-fold as MS-CFB
// compares them, so entries are matched through the document's own lookup.
bool same_stream_bytes(const cfb::CompoundFile& a, const cfb::CompoundFile& b,
                       const std::string& path) {
  const auto ea = a.entry(path);
  const auto eb = b.entry(path);
  if (!ea || !eb || ea->kind != eb->kind || ea->length != eb->length) return false;
  if (ea->kind != cfb::EntryKind::Stream) return true;
  const auto ba = read_all(a, path);
  const auto bb = read_all(b, path);
  return ba && bb && *ba == *bb;
}

}  // namespace

std::optional<std::string> first_unexpected_stream(const cfb::CompoundFile& before,
                                                   const cfb::CompoundFile& after,
                                                   const std::vector<ContainerEntry>& entries) {
  std::map<std::string, const ContainerEntry*> rewritten;
  for (const ContainerEntry& e : entries) {
    const auto info = before.entry(e.name);
    rewritten[info ? path_of(*info) : e.name] = &e;
  }
  const auto walk_before = before.walk();
  const auto walk_after = after.walk();
  if (walk_before.size() != walk_after.size()) return std::string("(entry count)");
  for (const cfb::EntryInfo& info : walk_before) {
    const std::string path = path_of(info);
    if (const auto it = rewritten.find(path); it != rewritten.end()) {
      const ContainerEntry& e = *it->second;
      const auto got = read_all(after, path);
      if (!got || *got != e.stream) return path;
      if (e.framed) {
        const auto split = split_checksum_blocks(*got);
        if (split.payload != e.payload) return path;
      }
      continue;
    }
    if (!same_stream_bytes(before, after, path)) return path.empty() ? "(root)" : path;
  }
  return std::nullopt;
}

RvtResult<std::vector<std::uint8_t>> write_compound_file(
    const cfb::CompoundFile& source, const std::vector<ContainerEntry>& entries) {
  auto writer = cfb::CompoundFileWriter::from_existing(source);
  for (const ContainerEntry& e : entries) {
    const auto info = writer.entry(e.name);
    if (!info || info->kind != cfb::EntryKind::Stream)
      return fail(RvtError::cfb(fmt::format("{}: no such stream", e.name)));
    if (auto r = writer.write_stream(e.name, e.stream); !r)
      return fail(RvtError::cfb(fmt::format("{}: {}", e.name, r.error().message)));
  }
  auto bytes = writer.finish();
  if (!bytes) return fail(RvtError::cfb(fmt::format("flush: {}", bytes.error().message)));

  SharedBytes shared(std::move(*bytes));
  auto reopened = cfb::CompoundFile::open(shared);
  if (!reopened) {
    return fail(RvtError::malformed(
        fmt::format("rewritten file does not read back: {}", reopened.error().message)));
  }
  if (const auto bad = first_unexpected_stream(source, *reopened, entries)) {
    return fail(RvtError::malformed(fmt::format("rewritten file does not read back: {}", *bad)));
  }
  reopened = std::unexpected(cfb::CfbError{});
  // The only other holder of the bytes is gone; copy out (SharedBytes keeps
  // its buffer const).
  return std::vector<std::uint8_t>(shared.span().begin(), shared.span().end());
}

}  // namespace quelmar
