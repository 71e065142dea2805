#pragma once

// The SHA-256 and length of a file's raw "Formats/Latest", taken once per
// file: the key of what the process keeps computed from that stream (its
// framing decision, its parsed schemas), so that a file opened again finds
// them without a copy of the stream being kept. The stream as stored is
// digested, framing and all: the payload follows from it.

#include "quelmar/base/error.hpp"
#include "quelmar/base/recent_by_digest.hpp"
#include "quelmar/container/reader.hpp"

namespace quelmar {

struct SchemaStreamDigest {
  BytesDigest digest;
};

// The read's error when the stream cannot be read.
RvtResult<BytesDigest> schema_stream_digest(const RvtFile& file);

}  // namespace quelmar
