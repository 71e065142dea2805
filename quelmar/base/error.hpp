#pragma once

// The one error type of the Revit library. Its display texts are shown to the
// user (often inside a sentence of the editor's own), so they are part of the
// behaviour and stay exactly as they are.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quelmar {

// The order is the tag value; stored and compared by callers.
enum class RvtErrorKind : std::uint8_t {
  Io = 0,
  NotRevitFile = 1,
  Cfb = 2,
  StreamNotFound = 3,
  DecompressionFailed = 4,
  DecompressionLimit = 5,
  MalformedBasicFileInfo = 6,
  MalformedPartAtom = 7,
  InvalidUtf16 = 8,
  MalformedData = 9,
};

class RvtError {
 public:
  RvtError(RvtErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  static RvtError io(std::string io_error_text) {
    return {RvtErrorKind::Io, std::move(io_error_text)};
  }
  static RvtError io(const std::error_code& code) { return {RvtErrorKind::Io, code.message()}; }
  static RvtError not_revit_file() { return {RvtErrorKind::NotRevitFile, {}}; }
  static RvtError cfb(std::string text) { return {RvtErrorKind::Cfb, std::move(text)}; }
  static RvtError stream_not_found(std::string name) {
    return {RvtErrorKind::StreamNotFound, std::move(name)};
  }
  static RvtError decompression_failed(std::string text) {
    return {RvtErrorKind::DecompressionFailed, std::move(text)};
  }
  static RvtError decompression_limit(std::string text) {
    return {RvtErrorKind::DecompressionLimit, std::move(text)};
  }
  static RvtError malformed_basic_file_info(std::string text) {
    return {RvtErrorKind::MalformedBasicFileInfo, std::move(text)};
  }
  static RvtError malformed_part_atom(std::string text) {
    return {RvtErrorKind::MalformedPartAtom, std::move(text)};
  }
  static RvtError invalid_utf16(std::string text) {
    return {RvtErrorKind::InvalidUtf16, std::move(text)};
  }
  static RvtError malformed(std::string text) {
    return {RvtErrorKind::MalformedData, std::move(text)};
  }

  RvtErrorKind kind() const { return kind_; }
  // The payload: the message, the stream name, or the I/O error's own text.
  const std::string& text() const { return text_; }
  // The user-visible text, e.g. "CFB: Invalid CFB file (8 bytes is too small)".
  std::string display() const;

  friend bool operator==(const RvtError&, const RvtError&) = default;

 private:
  RvtErrorKind kind_;
  std::string text_;
};

template <class T>
using RvtResult = std::expected<T, RvtError>;

inline std::unexpected<RvtError> fail(RvtError error) {
  return std::unexpected<RvtError>(std::move(error));
}

}  // namespace quelmar
