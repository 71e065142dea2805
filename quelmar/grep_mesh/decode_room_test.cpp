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
// leaves.
bool admitted_beside_a_first(std::uint64_t second, std::uint64_t room) {
  DecodeRoom& shared = decode_room();
  shared.enter(40 * 1024, room);
  std::atomic<bool> in{false};
  std::thread other([&] {
    shared.enter(second, room);
    in.store(true);
    shared.leave(second);
  });
  // Long enough for a thread that may enter to do so.
  for (int i = 0; i < 200 && !in.load(); ++i) std::this_thread::sleep_for(1ms);
  const bool beside = in.load();
  shared.leave(40 * 1024);
  other.join();
  EXPECT_TRUE(in.load());
  return beside;
}

TEST(DecodeRoom, ARecordDecodesBesideOthersOnlyWithinItsExtractionsRoom) {
  // The least room holds one record of 40 KB and another of 20 KB, not two
  // of 40 KB; the room of a file of 2 MB holds both.
  EXPECT_TRUE(admitted_beside_a_first(20 * 1024, kDecodeRoomBytes));
  EXPECT_FALSE(admitted_beside_a_first(40 * 1024, kDecodeRoomBytes));
  EXPECT_TRUE(admitted_beside_a_first(40 * 1024, decode_room_for_file(2 << 20)));
  // A record larger than any room still decodes, alone.
  EXPECT_FALSE(admitted_beside_a_first(1 << 20, decode_room_for_file(2 << 20)));
}

TEST(DecodeRoom, GrowsWithTheFileBetweenTheLeastAndTheMostRoom) {
  EXPECT_EQ(decode_room_for_file(0), kDecodeRoomBytes);
  EXPECT_EQ(decode_room_for_file(1 << 20), kDecodeRoomBytes);
  EXPECT_EQ(decode_room_for_file(4 << 20), std::uint64_t{256} << 10);
  EXPECT_EQ(decode_room_for_file(std::uint64_t{2} << 30), kDecodeRoomMostBytes);
}

}  // namespace
}  // namespace quelmar
