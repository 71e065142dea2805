#pragma once

// The first gzip member of a stream inflated a piece at a time, for a reader
// that goes through the member once from its start and never needs what it
// has gone past: a member held inflated whole beside what is read from it
// was the peak of a small project's open. Only a member whose deflate data
// ends cleanly within the cap is handed out whole in pieces; anything else
// (bad data, data that runs out, output past the cap) is refused, and the
// caller takes the whole-member inflate, whose answer (its error, or what
// it keeps of data that runs out) stays the reference.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quelmar/base/uninit_bytes.hpp"

namespace quelmar {

class MemberPieces {
 public:
  // The member `inflate_first_gzip_member` inflates from `stream` (which
  // must outlive this), at most `cap` bytes of it; nothing when no gzip
  // header parses where that looks for one.
  static std::unique_ptr<MemberPieces> open(std::span<const std::uint8_t> stream,
                                            std::uint64_t cap);
  ~MemberPieces();
  MemberPieces(const MemberPieces&) = delete;
  MemberPieces& operator=(const MemberPieces&) = delete;

  enum class Step : std::uint8_t { More, End, Refused };
  // Appends up to `most` (at least one) further bytes of the member to
  // `out` (its room is written, never zeroed first). End once the member has ended cleanly, all of
  // it appended; Refused, for good, on anything else.
  Step append_next(UninitBytes& out, std::size_t most);

 private:
  struct State;
  explicit MemberPieces(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quelmar
