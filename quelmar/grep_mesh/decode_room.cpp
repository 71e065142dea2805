#include "quelmar/grep_mesh/decode_room.hpp"

namespace quelmar {

void DecodeRoom::enter(std::uint64_t bytes, std::uint64_t room) {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  // In turn, so that a large record waiting for the room to empty is not
  // passed by a stream of smaller ones.
  changed_.wait(lock,
                [&] { return serving_ == ticket && (in_use_ == 0 || in_use_ + bytes <= room); });
  ++serving_;
  in_use_ += bytes;
  lock.unlock();
  // The next in turn may fit beside this one.
  changed_.notify_all();
}

void DecodeRoom::leave(std::uint64_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    in_use_ -= bytes;
  }
  changed_.notify_all();
}

DecodeRoom& decode_room() {
  static DecodeRoom room;
  return room;
}

}  // namespace quelmar
