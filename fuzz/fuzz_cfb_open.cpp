// Opens arbitrary bytes as a compound file in both validation modes, walks
// it, and reads every stream (a bounded amount of each) with a few seeks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"

using namespace quelmar;
using namespace quelmar::cfb;

namespace {

constexpr std::uint64_t kMaxReadPerStream = 1 << 20;

void exercise(const CompoundFile& file) {
  std::vector<std::uint8_t> buf(4096 + 7);
  std::uint64_t budget = 64ULL << 20;
  for (const EntryInfo& entry : file.walk()) {
    std::string path;
    for (const auto& name : entry.path) path += "/" + name;
    auto info = file.entry(path);
    if (!info || info->kind != entry.kind) __builtin_trap();  // every listed entry is found again
    (void)file.metadata(path);
    if (entry.kind != EntryKind::Stream) continue;
    auto reader = file.open_stream(path);
    if (!reader) __builtin_trap();
    std::uint64_t total = 0;
    while (total < kMaxReadPerStream && budget > 0) {
      auto n = reader->read(buf);
      if (!n || *n == 0) break;
      if (*n > buf.size()) __builtin_trap();
      total += *n;
      budget -= std::min<std::uint64_t>(budget, *n);
    }
    (void)reader->seek_to(reader->length() / 2);
    (void)reader->read(buf);
    (void)reader->seek_relative(-100);
    (void)reader->read(buf);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SharedBytes bytes(std::vector<std::uint8_t>(data, data + size));
  for (Validation validation : {Validation::Tolerant, Validation::Strict}) {
    auto file = CompoundFile::open(bytes, validation);
    if (!file) continue;
    exercise(*file);
    // A document that opened rebuilds into one that opens strictly, unless a
    // source stream turns out to be broken.
    if (validation == Validation::Tolerant && size < (1 << 20)) {
      auto rebuilt = CompoundFileWriter::from_existing(*file).finish();
      if (rebuilt && !CompoundFile::open(SharedBytes(std::move(*rebuilt)), Validation::Strict))
        __builtin_trap();
    }
  }
  // What the strict validation accepts has no broken stream chain, and the
  // tolerant open says the same of it.
  if (CompoundFile::open(bytes, Validation::Strict)) {
    auto tolerant = CompoundFile::open(bytes, Validation::Tolerant);
    if (!tolerant || tolerant->first_broken_stream()) __builtin_trap();
  }
  return 0;
}
