#pragma once

// Room for the records decoding at once. A graphics record decodes to some
// ten times its stored size and meshes beside that, so on many threads a few
// large records decoded side by side, not the file, set the peak heap: a
// 1 MB project held 4.3 times its size on 8 threads against 4.0 on one. A
// record of `kDecodeRoomFrom` bytes or more waits, in the order records ask,
// until the stored bytes of those decoding with it fit in `kDecodeRoomBytes`
// (a record larger than that decodes alone). Only when records run changes,
// never what any of them gives, so the results stay those of any thread
// count. Smaller records, nearly all of them, pass without a lock.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quelmar {

inline constexpr std::uint64_t kDecodeRoomFrom = 4 * 1024;
inline constexpr std::uint64_t kDecodeRoomBytes = 64 * 1024;

class DecodeRoom {
 public:
  // Blocks until the record may decode. A thread waiting here holds no task
  // another needs: a record's own faces run isolated from other records.
  void enter(std::uint64_t bytes);
  void leave(std::uint64_t bytes);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_ticket_ = 0;  // the next record to ask
  std::uint64_t serving_ = 0;      // the record whose turn it is
  std::uint64_t in_use_ = 0;       // stored bytes of the records admitted
};

// One room for the process: the heap it bounds is the process's.
DecodeRoom& decode_room();

// Holds a record's place in the room for as long as it decodes and meshes.
class DecodeRoomSeat {
 public:
  explicit DecodeRoomSeat(std::uint64_t bytes) : bytes_(bytes >= kDecodeRoomFrom ? bytes : 0) {
    if (bytes_ != 0) decode_room().enter(bytes_);
  }
  ~DecodeRoomSeat() {
    if (bytes_ != 0) decode_room().leave(bytes_);
  }
  DecodeRoomSeat(const DecodeRoomSeat&) = delete;
  DecodeRoomSeat& operator=(const DecodeRoomSeat&) = delete;

 private:
  std::uint64_t bytes_;
};

}  // namespace quelmar
