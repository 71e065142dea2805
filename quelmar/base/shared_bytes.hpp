#pragma once

// The bytes of one file, shared read-only by every reader made over them.
// Writers that rebuild a file ask for sole ownership (`is_unique`) so that no
// reader keeps looking at bytes that are being replaced.
//
// The bytes are held in one of two ways:
//   - whole in memory (a vector given to the constructor): every byte is
//     there from the start;
//   - read from a file on demand (`read_file_on_demand`, file_bytes.hpp):
//     a range is read, a page at a time, once `load` asks for it, so opening
//     a file and reading its header costs what it touches. Readers load
//     before they look, and look through `piece`, which hands out as much
//     as lies together in memory (a page of a file read on demand).
//
// A writer gets owned bytes either way: `try_take` moves held bytes out
// without a copy; `take_or_copy` also reads a file whole (what it has not
// read yet, then one copy) when the commit starts, so a commit never writes
// over a file that is still being read and never sees a later change of it.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quelmar/base/byte_extent.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/error.hpp"

namespace quelmar {

namespace detail {
// The file behind bytes read on demand (file_bytes.cpp).
class FileSource;
}  // namespace detail

class SharedBytes {
 public:
  // The vector is made non-const and only handed out as const, so that
  // `try_take` may move it out once nobody else can see it.
  SharedBytes() : SharedBytes(std::vector<std::uint8_t>()) {}
  explicit SharedBytes(std::vector<std::uint8_t> bytes)
      : bytes_(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes))),
        data_(bytes_->data()),
        size_(bytes_->size()) {}
  // Over a file read on demand, `size` bytes long.
  SharedBytes(std::shared_ptr<detail::FileSource> file, std::size_t size)
      : file_(std::move(file)), size_(size) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  long use_count() const { return file_ ? file_.use_count() : bytes_.use_count(); }
  bool is_unique() const { return use_count() == 1; }
  // Whether the bytes come from a file read on demand (whole in memory otherwise).
  bool reads_on_demand() const { return file_ != nullptr; }

  // Makes bytes readable through `piece`: the range, cut to the size, is
  // read from the file unless it already was. Thread-safe; bytes once read
  // never change. An I/O error when the file cannot be read, or has changed
  // or shrunk since it was opened (then every later load fails too, while
  // the bytes read before stay valid). Always succeeds for held bytes.
  RvtResult<void> load(std::uint64_t offset, std::uint64_t length) const {
    if (!file_) return {};
    const ByteExtent extent{offset, length};
    return load_from_file(std::span(&extent, 1));
  }
  // Several ranges at once, read with as few reads of the file as their
  // layout allows (a table spread over many sectors).
  RvtResult<void> load(std::span<const ByteExtent> extents) const {
    if (!file_) return {};
    return load_from_file(extents);
  }

  // The bytes of `extents` (each within the size, checked), one after the
  // other, copied into `out`. A file read on demand is read straight into
  // `out`, one read per extent, and nothing is kept: a stream read whole
  // needs its sectors once, in its own buffer, not a second copy in pages.
  // The same errors as `load` (and a failure stops later loads as well).
  RvtResult<void> read_into(std::span<const ByteExtent> extents, std::uint8_t* out) const {
    for (const ByteExtent& e : extents)
      QUELMAR_CHECK(e.offset <= size_ && e.length <= size_ - e.offset,
                    "bytes are read within their size");
    if (file_) return read_from_file(extents, out);
    for (const ByteExtent& e : extents) {
      if (e.length != 0) std::memcpy(out, data_ + e.offset, static_cast<std::size_t>(e.length));
      out += e.length;
    }
    return {};
  }
  // The failure that stops a file read on demand from giving more bytes
  // (it failed, changed or shrank), if any; never for held bytes.
  std::optional<RvtError> read_failure() const {
    if (!file_) return std::nullopt;
    return file_read_failure();
  }

  // Loaded bytes [offset, offset + length), cut to the size, as far as they
  // lie together in memory: all of them for held bytes, up to the end of
  // their page for a file read on demand (4,096-byte pages from the file's
  // start, so an aligned 4-byte value or 128-byte directory entry never
  // spans two). Asking for bytes not loaded is a bug (checked).
  std::span<const std::uint8_t> piece(std::uint64_t offset, std::uint64_t length) const {
    if (file_) return file_piece(offset, length);
    const std::uint64_t at = offset < size_ ? offset : size_;
    const std::uint64_t rest = size_ - at;
    return {data_ + at, static_cast<std::size_t>(length < rest ? length : rest)};
  }
  // Every byte as one copy, with room for `spare` more bytes (what a file
  // has not given yet is read first).
  RvtResult<std::vector<std::uint8_t>> copy(std::size_t spare = 0) const;
  // Held bytes only (a file read on demand is reached through `piece`).
  const std::uint8_t* data() const {
    QUELMAR_CHECK(!file_, "bytes read from a file on demand are reached through piece()");
    return data_;
  }
  std::span<const std::uint8_t> span() const { return {data(), size_}; }

  // The bytes themselves, without a copy, when they are held whole and this
  // is their last holder (which is left holding empty bytes); nothing
  // otherwise, and this holder is left as it was.
  std::optional<std::vector<std::uint8_t>> try_take() {
    if (file_ || !is_unique()) return std::nullopt;
    std::vector<std::uint8_t> out =
        std::move(const_cast<std::vector<std::uint8_t>&>(*bytes_));  // created non-const above
    *this = SharedBytes();
    return out;
  }
  // Owned bytes for a writer: taken without a copy as `try_take` does, or
  // else a copy with room for `spare` more bytes (read whole first when they
  // come from a file). This holder lets go of the bytes when it was their
  // last holder, and is left as it was when reading the file fails.
  RvtResult<std::vector<std::uint8_t>> take_or_copy(std::size_t spare = 0);

 private:
  RvtResult<void> load_from_file(std::span<const ByteExtent> extents) const;
  RvtResult<void> read_from_file(std::span<const ByteExtent> extents, std::uint8_t* out) const;
  std::span<const std::uint8_t> file_piece(std::uint64_t offset, std::uint64_t length) const;
  std::optional<RvtError> file_read_failure() const;

  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::shared_ptr<detail::FileSource> file_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quelmar
