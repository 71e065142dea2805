/*
 * Makes an error's user-visible text from its kind and payload; the reason plays no part in it.
 */
#include "quelmar/base/error.hpp"

namespace quelmar {

namespace {
std::string prefixed(std::string_view prefix, const std::string& text) {
  std::string out;
  // Room for both parts at once, so the appends do not reallocate.
  out.reserve(prefix.size() + text.size());
  out.append(prefix).append(text);
  return out;
}
}  // namespace

std::string RvtError::display() const {
  switch (kind_) {
    case RvtErrorKind::Io: return prefixed("I/O error: ", text_);
    // The one kind whose payload is left out of the text.
    case RvtErrorKind::NotRevitFile: return "Not a Revit file (magic bytes did not match CFB/OLE)";
    case RvtErrorKind::Cfb: return prefixed("CFB: ", text_);
    case RvtErrorKind::StreamNotFound: return prefixed("Stream not found: ", text_);
    case RvtErrorKind::DecompressionFailed: return prefixed("Decompression failed: ", text_);
    case RvtErrorKind::DecompressionLimit: return prefixed("Decompression output limit exceeded: ", text_);
    case RvtErrorKind::MalformedBasicFileInfo: return prefixed("Malformed BasicFileInfo: ", text_);
    case RvtErrorKind::MalformedPartAtom: return prefixed("Malformed PartAtom XML: ", text_);
    case RvtErrorKind::InvalidUtf16: return prefixed("Invalid UTF-16: ", text_);
    case RvtErrorKind::MalformedData: return prefixed("Malformed data: ", text_);
  }
  // Reached only if `kind_` holds a number that is no enumerator; without it the function would
  // end there without returning a value.
  return prefixed("Malformed data: ", text_);
}

}  // namespace quelmar
