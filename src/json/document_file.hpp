#pragma once

// Open files as document inputs. A store hands its open file to the entry
// point, which owns it from then on and closes it before it returns, whatever
// the outcome: a caller that bails out early can never leak the descriptor,
// and nobody reads a file a second time that the reader already consumed.
//
//   auto file = json::DocumentFile::open(path);
//   if (!file) return fail(file.error().display());          // "No such file or directory"
//   auto db = json::parse_file<Database>(std::move(*file));  // closed here
//
// The file is read from its current position to its end, so a reader sees
// everything after the root value too ("trailing characters"). An I/O failure
// while reading is the document's error, with the operating system's text and
// no position.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "src/json/error.hpp"

namespace dorvek::json {

// Largest file a document entry point reads unless it names its own limit.
inline constexpr std::uint64_t kMaxDocumentFileBytes = 256ull << 20;

// How an entry point reads its file: through one buffer of 8 KiB, or one byte
// per read, which never asks the system for more than the file holds (session
// descriptors are a few hundred bytes and read while their owner lives).
enum class FileReading : std::uint8_t { Buffered, ByteAtATime };

inline constexpr std::size_t kDocumentReadBuffer = 8 * 1024;

// An open file descriptor owned by a document input; closed when it goes.
class DocumentFile {
 public:
  // Opens `path` for reading. Only regular files open: a folder fails with
  // the system's "Is a directory", a pipe, socket or device with "not a
  // regular file" (a pipe would block the caller until some writer appears).
  static JsonResult<DocumentFile> open(const std::filesystem::path& path);

  // Takes over `fd`, which must be open for reading.
  explicit DocumentFile(int fd) : fd_(fd) {}
  DocumentFile(DocumentFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DocumentFile& operator=(DocumentFile&& other) noexcept;
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;
  ~DocumentFile() { close(); }

  int fd() const { return fd_; }
  void close();

 private:
  int fd_ = -1;
};

// Everything from the file's position to its end; the file is closed before
// this returns. Beyond `max_bytes` it fails with "file is larger than N
// bytes" without holding more than that (a regular file is refused before
// reading when its size already says so).
JsonResult<std::string> read_document_file(DocumentFile file, FileReading reading,
                                           std::uint64_t max_bytes = kMaxDocumentFileBytes);

// The whole file at `path`, read through the 8 KiB buffer.
JsonResult<std::string> read_document_file(const std::filesystem::path& path,
                                           std::uint64_t max_bytes = kMaxDocumentFileBytes);

}  // namespace dorvek::json
