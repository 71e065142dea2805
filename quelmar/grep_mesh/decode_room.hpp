#pragma once

// Room for the records decoding at once. A graphics record decodes to some
// ten times its stored size and meshes beside that, so on many threads a few
// large records decoded side by side, not the file, set the peak heap: a
// 1 MB project held 4.3 times its size on 8 threads against 4.0 on one. A
// record of `kDecodeRoomFrom` bytes or more waits, in the order records ask,
// until the stored bytes of those decoding with it fit in the room its
// extraction was given (a record larger than that decodes alone). Only when
// records run changes, never what any of them gives, so the results stay
// those of any thread count. Smaller records, nearly all of them, pass
// without a lock.
//
// The room grows with the file, as the heap it bounds is weighed against
// the file: projects of 2–3 MB whose graphics are many records of tens of
// kilobytes decoded them two or three at a time in a room of 64 KB, and
// their graphics pass took nearly as long on 8 threads as on one. Below
// `kDecodeRoomFullFileBytes` the sixteenth shrinks with the file, down to a
// few records of the least size that waits: 64 KB, some ten times that in
// heap beside the largest record's refinement, was more than a project of
// 400-500 KB can spare (2020_revit-params_v20 and 2022_revit-openings_v22:
// 4.0-4.1 times their size on 8 threads, 3.8 and 4.0 on one; 3.8 and 4.0
// in a room of 16 KB).

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quelmar {

inline constexpr std::uint64_t kDecodeRoomFrom = 4 * 1024;
// The least room and the most, and the share of a file's size its
// extraction is given between them (2012_test_01, 2.4 MB: its graphics pass
// 38 -> 13 ms on 8 threads with a room of 256 KB in place of 64 KB, its
// peak heap 3.3 -> 3.6 times the file). Without the most, a project of
// hundreds of megabytes would decode megabytes of large records side by
// side, some ten times that in heap, for no more threads than a smaller
// room keeps busy.
inline constexpr std::uint64_t kDecodeRoomBytes = 4 * kDecodeRoomFrom;
inline constexpr std::uint64_t kDecodeRoomMostBytes = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kDecodeRoomFileShare = 16;
inline constexpr std::uint64_t kDecodeRoomFullFileBytes = std::uint64_t{1} << 20;

inline constexpr std::uint64_t decode_room_for_file(std::uint64_t file_bytes) {
  const std::uint64_t share = file_bytes / kDecodeRoomFileShare;
  // Below the full size both factors are under 1 MiB: no overflow.
  const std::uint64_t room = file_bytes >= kDecodeRoomFullFileBytes
                                 ? share
                                 : share * file_bytes / kDecodeRoomFullFileBytes;
  return std::clamp(room, kDecodeRoomBytes, kDecodeRoomMostBytes);
}

class DecodeRoom {
 public:
  // Blocks until the record may decode beside those admitted, whose stored
  // bytes with its own fit in `room` (or none is admitted). A thread
  // waiting here holds no task another needs: a record's own faces run
  // isolated from other records.
  void enter(std::uint64_t bytes, std::uint64_t room);
  void leave(std::uint64_t bytes);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_ticket_ = 0;  // the next record to ask
  std::uint64_t serving_ = 0;      // the record whose turn it is
  std::uint64_t in_use_ = 0;       // stored bytes of the records admitted
};

// One room for the process: the heap it bounds is the process's. Each
// record is weighed against its own extraction's room.
DecodeRoom& decode_room();

// Holds a record's place in the room for as long as it decodes and meshes.
class DecodeRoomSeat {
 public:
  DecodeRoomSeat(std::uint64_t bytes, std::uint64_t room)
      : bytes_(bytes >= kDecodeRoomFrom ? bytes : 0) {
    if (bytes_ != 0) decode_room().enter(bytes_, room);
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
