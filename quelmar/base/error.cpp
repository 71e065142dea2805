#include "quelmar/base/error.hpp"

namespace quelmar {

std::string RvtError::display() const {
  switch (kind_) {
    case RvtErrorKind::Io: return "I/O error: " + text_;
    case RvtErrorKind::NotRevitFile: return "Not a Revit file (magic bytes did not match CFB/OLE)";
    case RvtErrorKind::Cfb: return "CFB: " + text_;
    case RvtErrorKind::StreamNotFound: return "Stream not found: " + text_;
    case RvtErrorKind::DecompressionFailed: return "Decompression failed: " + text_;
    case RvtErrorKind::DecompressionLimit: return "Decompression output limit exceeded: " + text_;
    case RvtErrorKind::MalformedBasicFileInfo: return "Malformed BasicFileInfo: " + text_;
    case RvtErrorKind::MalformedPartAtom: return "Malformed PartAtom XML: " + text_;
    case RvtErrorKind::InvalidUtf16: return "Invalid UTF-16: " + text_;
    case RvtErrorKind::MalformedData: return "Malformed data: " + text_;
  }
  return "Malformed data: " + text_;
}

}  // namespace quelmar
