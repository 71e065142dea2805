/*
 * Walks the partition streams the written file lists and compares each with the stream at the same
 * path in the opened file. Streams that differ are collected under their listed names; one
 * `Unreadable` verdict drops the whole result, so a partial list is never returned.
 */
#include "src/model/save/rewritten_partitions.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace dorvek {
namespace {

enum class Same : std::uint8_t { Yes, No, Unreadable };

// Compared piece by piece: neither stream is copied whole.
Same same_stream(const quelmar::cfb::CompoundFile& a, const quelmar::cfb::CompoundFile& b,
                 const std::string& path) {
  auto left = a.open_stream(path);
  if (!left) return Same::Unreadable;
  auto right = b.open_stream(path);
  if (!right) return Same::No;
  // Past this check one length bounds the reads of both sides.
  if (left->length() != right->length()) return Same::No;
  constexpr std::size_t piece = 64 * 1024;
  std::vector<std::uint8_t> x(piece), y(piece);
  for (std::uint64_t done = 0; done < left->length();) {
    // The last piece may be short: 70,000 bytes go as 65,536 and then 4,464.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(piece, left->length() - done));
    for (auto* side : {&*left, &*right}) {
      auto& into = side == &*left ? x : y;
      // A read may give fewer bytes than asked, so each side is filled to `n` before the
      // comparison.
      for (std::size_t got = 0; got < n;) {
        auto read = side->read(std::span(into).subspan(got, n - got));
        // A read of zero bytes must end the loop too, since `got` would never reach `n`.
        if (!read || *read == 0) return side == &*left ? Same::Unreadable : Same::No;
        got += *read;
      }
    }
    if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin()))
      return Same::No;
    done += n;
  }
  return Same::Yes;
}

}  // namespace

std::optional<std::vector<std::string>> rewritten_partition_streams(
    const quelmar::RvtFile& written, const quelmar::RvtFile& before) {
  std::vector<std::string> rewritten;
  for (const std::string& name : quelmar::partition_stream_names(written)) {
    const std::string path = name.starts_with('/') ? name : "/" + name;
    switch (same_stream(written.compound(), before.compound(), path)) {
      case Same::Yes: break;
      case Same::No: rewritten.push_back(name); break;
      case Same::Unreadable: return std::nullopt;
    }
  }
  return rewritten;
}

}  // namespace dorvek
