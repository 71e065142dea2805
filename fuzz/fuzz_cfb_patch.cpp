// Patches arbitrary bytes in place as a compound file: the largest stream in
// regular sectors gets a length and a few bytes picked by the input's last
// 16 bytes. Whatever the patcher accepts must reopen (strictly when the input
// did), read back as patched, change nothing outside what it reports
// written, leave every other stream provably untouched, and pass the
// patcher's own check with the layouts a fresh open makes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/base/endian.hpp"
#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_patcher.hpp"

using namespace quelmar;
using namespace quelmar::cfb;

namespace {

// Keeps growth (and so the buffer) small whatever length the stream claims.
constexpr std::uint64_t kMaxGrowth = 1 << 20;

std::string joined(const std::vector<std::string>& path) {
  std::string out;
  for (const auto& name : path) out += (out.empty() ? "" : "/") + name;
  return out;
}

bool reads_back(const CompoundFile& file, const std::string& path, std::uint64_t length,
                std::uint64_t at, const std::vector<std::uint8_t>& written) {
  auto reader = file.open_stream(path);
  if (!reader || reader->length() != length || !reader->seek_to(at)) return false;
  std::vector<std::uint8_t> got(written.size());
  auto n = reader->read(got);
  return n && *n == got.size() && got == written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kParams = 16;
  if (size < 512 + kParams) return 0;
  // The document, cut down to whole sectors: the patcher refuses a file that
  // ends inside one (a unit test covers that), and most mutations of a length
  // would end there.
  const std::uint8_t* params = data + size - kParams;
  const std::size_t unit = data[30] == 12 ? 4096 : 512;
  const std::vector<std::uint8_t> input(data, data + (size - kParams) / unit * unit);
  auto before = CompoundFile::open(SharedBytes(input));
  if (!before) return 0;
  const bool strict = CompoundFile::open(SharedBytes(input), Validation::Strict).has_value();

  std::string path;
  std::uint64_t length = 0;
  for (const EntryInfo& e : before->walk())
    if (e.kind == EntryKind::Stream && e.length >= 4096 && e.length > length) {
      path = joined(e.path);
      length = e.length;
    }
  if (path.empty()) return 0;

  std::vector<std::uint8_t> bytes = input;
  auto patcher = CompoundFilePatcher::open(std::move(bytes));
  if (!patcher) {
    if (bytes != input) __builtin_trap();  // a refusal hands the bytes back
    return 0;
  }
  // The new length (0, shorter or longer, at most 1 MiB more) and where
  // four bytes go.
  const std::uint32_t pick = load_u32le(params);
  std::uint64_t new_length = 4096 + pick % std::max<std::uint64_t>(1, length + kMaxGrowth - 4096);
  if (pick % 17 == 0) new_length = 0;
  if (!patcher->set_length(path, new_length)) return 0;
  const std::vector<std::uint8_t> payload(params + 8, params + 12);
  const std::uint64_t at = new_length < 4 ? 0 : load_u32le(params + 4) % (new_length - 3);
  const bool wrote = new_length >= 4 && patcher->write(path, at, payload).has_value();
  if (new_length >= 4 && !wrote) __builtin_trap();  // within the length: always accepted

  const std::vector<ByteExtent> written = patcher->written();
  const CompoundFilePatcher::Baseline baseline = patcher->baseline();
  auto result = std::move(*patcher).finish();
  if (!result) __builtin_trap();
  if (result->size() < input.size()) __builtin_trap();
  // Outside what it reports (sorted, merged), the patcher changed nothing,
  // and it reports every appended byte.
  std::uint64_t from = 0;
  auto same_until = [&](std::uint64_t to) {
    if (to > std::max<std::uint64_t>(from, input.size())) __builtin_trap();
    const std::uint64_t end = std::min<std::uint64_t>(to, input.size());
    if (from < end &&
        !std::equal(input.begin() + from, input.begin() + end, result->begin() + from))
      __builtin_trap();
  };
  for (std::size_t i = 0; i < written.size(); ++i) {
    const ByteExtent& w = written[i];
    if ((i > 0 && w.offset <= from) || w.length == 0 || w.offset + w.length > result->size())
      __builtin_trap();
    same_until(w.offset);
    from = w.offset + w.length;
  }
  same_until(result->size());

  auto after = CompoundFile::open(SharedBytes(std::move(*result)),
                                  strict ? Validation::Strict : Validation::Tolerant);
  if (!after) __builtin_trap();
  if (wrote && !reads_back(*after, path, new_length, at, payload)) __builtin_trap();
  const std::vector<std::string> rewritten = {path};
  if (first_stream_touched(*before, *after, written, rewritten)) __builtin_trap();
  // The patcher's own check passes what it wrote, with the layouts a fresh
  // walk of the output makes.
  auto checked = CompoundFilePatcher::open_patched(after->bytes(), baseline);
  if (!checked) __builtin_trap();
  for (const EntryInfo& e : after->walk()) {
    if (e.kind != EntryKind::Stream) continue;
    const auto fresh = after->stream_extents(joined(e.path));
    const auto taken = checked->stream_extents(joined(e.path));
    if (fresh.has_value() != taken.has_value() || (fresh && *fresh != *taken)) __builtin_trap();
  }
  return 0;
}
