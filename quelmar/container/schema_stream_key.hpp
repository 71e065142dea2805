#pragma once

// The digest key (SHA-256, then length) of a file's raw "Formats/Latest",
// taken once per open file: caches keyed by the schema stream (its framing
// decision, its parsed schemas) look it up by this key instead of a copy of
// the stream, and the stream is read and digested once for all of them.

#include <optional>

#include "quelmar/base/error.hpp"
#include "quelmar/base/sha256.hpp"

namespace quelmar {

class RvtFile;

// Longer schema streams are not kept by any cache, and have no key.
inline constexpr std::size_t kLongestKeyedSchemaStream = std::size_t{4} << 20;

struct SchemaStreamKey {
  std::optional<DigestKey> key;  // none for a stream longer than the bound
};

// The file's key, digested from the stream on first use (or when the
// framing decision, which reads the stream first, did so). A read failure
// passes on and caches nothing.
RvtResult<SchemaStreamKey> schema_stream_key(const RvtFile& file);

}  // namespace quelmar
