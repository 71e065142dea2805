#include "quelmar/grep_mesh/decode_room.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using namespace std::chrono_literals;

// Whether a second record of `second` bytes is let in, within `room`, while
// a first one of 40 KB decodes; it is let in at the latest once the first
// leaves. A second record that should be let in is waited for long enough
// for a loaded machine to start its thread; one that should not, long
// enough for it to enter if the room were wrong.
bool admitted_beside_a_first(std::uint64_t second, std::uint64_t room, bool expected) {
  DecodeRoom& shared = decode_room();
  shared.enter(40 * 1024, room);
  std::atomic<bool> in{false};
  std::thread other([&] {
    shared.enter(second, room);
    in.store(true);
    shared.leave(second);
  });
  const int waits = expected ? 10000 : 200;
  for (int i = 0; i < waits && !in.load(); ++i) std::this_thread::sleep_for(1ms);
  const bool beside = in.load();
  shared.leave(40 * 1024);
  other.join();
  EXPECT_TRUE(in.load());
  return beside;
}

TEST(DecodeRoom, ARecordDecodesBesideOthersOnlyWithinItsExtractionsRoom) {
  // The room of a file of 1 MB holds one record of 40 KB and another of
  // 20 KB, not two of 40 KB; the room of a file of 2 MB holds both, and the
  // least room neither.
  EXPECT_TRUE(admitted_beside_a_first(20 * 1024, decode_room_for_file(1 << 20), true));
  EXPECT_FALSE(admitted_beside_a_first(40 * 1024, decode_room_for_file(1 << 20), false));
  EXPECT_TRUE(admitted_beside_a_first(40 * 1024, decode_room_for_file(2 << 20), true));
  EXPECT_FALSE(admitted_beside_a_first(20 * 1024, kDecodeRoomBytes, false));
  // A record larger than any room still decodes, alone.
  EXPECT_FALSE(admitted_beside_a_first(1 << 20, decode_room_for_file(2 << 20), false));
}

TEST(DecodeRoom, FollowsTheFileBetweenTheLeastAndTheMostRoom) {
  struct Case {
    std::uint64_t file_bytes;
    std::uint64_t room;
  };
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = kKiB * kKiB;
  // A sixteenth from 1 MB on; below it a sixteenth of the file's share of
  // 1 MB, so that a small project's room shrinks faster than the project.
  for (const Case& c :
       {Case{0, kDecodeRoomBytes}, Case{400 * kKiB, kDecodeRoomBytes}, Case{512 * kKiB, 16 * kKiB},
        Case{768 * kKiB, 36 * kKiB}, Case{896 * kKiB, 49 * kKiB}, Case{kMiB, 64 * kKiB},
        Case{4 * kMiB, 256 * kKiB}, Case{2 * kMiB * kKiB, kDecodeRoomMostBytes},
        Case{UINT64_MAX, kDecodeRoomMostBytes}})
    EXPECT_EQ(decode_room_for_file(c.file_bytes), c.room) << c.file_bytes << " bytes";
}

}  // namespace
}  // namespace quelmar
