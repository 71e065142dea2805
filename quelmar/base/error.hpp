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

// What a caller may need to tell apart among errors of one kind, most of all
// among the many `MalformedData` ones: whether the file is damaged, uses
// something not supported yet, was asked for something it refuses, went past
// a size limit, or whether a written result failed its read-back. It changes
// neither the kind nor the display text; errors built without one say
// `Unspecified`.
enum class RvtErrorReason : std::uint8_t {
  Unspecified = 0,
  NotSupported = 1,
  Refused = 2,
  LimitExceeded = 3,
  VerificationFailed = 4,
};

class RvtError {
 public:
  RvtError(RvtErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  RvtError(RvtErrorKind kind, std::string text, RvtErrorReason reason)
      : kind_(kind), reason_(reason), text_(std::move(text)) {}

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
  // `MalformedData` errors with a reason: a feature of the file or a request
  // that the library does not handle yet; a request refused because of what
  // the file holds or how it was asked (an id that is taken, a record that
  // another refers to); a count or size past a limit; a written result that
  // did not read back as meant.
  static RvtError not_supported(std::string text) {
    return {RvtErrorKind::MalformedData, std::move(text), RvtErrorReason::NotSupported};
  }
  static RvtError refused(std::string text) {
    return {RvtErrorKind::MalformedData, std::move(text), RvtErrorReason::Refused};
  }
  static RvtError limit_exceeded(std::string text) {
    return {RvtErrorKind::MalformedData, std::move(text), RvtErrorReason::LimitExceeded};
  }
  static RvtError verification_failed(std::string text) {
    return {RvtErrorKind::MalformedData, std::move(text), RvtErrorReason::VerificationFailed};
  }

  RvtErrorKind kind() const { return kind_; }
  RvtErrorReason reason() const { return reason_; }
  // The payload: the message, the stream name, or the I/O error's own text.
  const std::string& text() const { return text_; }
  // The user-visible text, e.g. "CFB: Invalid CFB file (8 bytes is too small)".
  std::string display() const;

  // Equal when kind and text are: two errors that show the same are the
  // same error, whatever reason each was given.
  friend bool operator==(const RvtError& a, const RvtError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_;
  }

 private:
  RvtErrorKind kind_;
  RvtErrorReason reason_ = RvtErrorReason::Unspecified;
  std::string text_;
};

// A value or the error that kept it from being made. It cannot be dropped
// unread: a call whose result is ignored does not compile without a warning,
// so that a failed write or a refused edit is never taken for success.
template <class T>
class [[nodiscard]] RvtResult : public std::expected<T, RvtError> {
 public:
  using Base = std::expected<T, RvtError>;
  using Base::Base;
  RvtResult(const Base& other) : Base(other) {}
  RvtResult(Base&& other) : Base(std::move(other)) {}

  // Compared as the expected values they are; without this the comparison
  // against a value of the underlying template would take a result for one.
  friend bool operator==(const RvtResult& a, const RvtResult& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
};

inline std::unexpected<RvtError> fail(RvtError error) {
  return std::unexpected<RvtError>(std::move(error));
}

}  // namespace quelmar
