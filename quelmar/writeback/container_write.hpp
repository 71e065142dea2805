#pragma once

// The last step of a commit: the rewritten streams go into the compound
// document, every other stream is carried over byte for byte, and the new
// document is opened again and compared stream by stream with what was
// meant to be written before its bytes are handed back.

#include <cstdint>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/cfb/compound_file.hpp"

namespace quelmar {

struct ContainerEntry {
  std::string name;                  // an existing stream
  std::vector<std::uint8_t> stream;  // its new stored bytes
  // When the stream is checksum-framed: the payload its blocks must carry.
  std::vector<std::uint8_t> payload;
  bool framed = false;
};

// The new document bytes. Cfb "{name}: {why}" when an entry names no
// existing stream or cannot be written, "flush: {why}" when the document
// cannot be laid out, and MalformedData "rewritten file does not read back:
// {stream}" when the new document does not hold exactly the intended
// streams (rewritten ones as given, every other one as in `source`).
RvtResult<std::vector<std::uint8_t>> write_compound_file(
    const cfb::CompoundFile& source, const std::vector<ContainerEntry>& entries);

// The same, as the shared buffer the check was run over, so that the caller
// can open it again for its own checks without a copy.
RvtResult<SharedBytes> write_checked_compound_file(const cfb::CompoundFile& source,
                                                   const std::vector<ContainerEntry>& entries);

// Whether every stream of `after` equals the one of `before` of the same
// name, except the streams named in `entries`, which must hold their new
// bytes; the two must list the same entries. The first mismatch's name.
std::optional<std::string> first_unexpected_stream(const cfb::CompoundFile& before,
                                                   const cfb::CompoundFile& after,
                                                   const std::vector<ContainerEntry>& entries);

}  // namespace quelmar
