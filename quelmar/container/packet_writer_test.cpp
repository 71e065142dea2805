// A packet is one gzip member that zlib and Python's gzip module both read
// back as exactly the bytes written, however the writes were cut, with every
// offset the running count of those bytes; a write that would wrap the count
// or follow the finish is refused and leaves the packet as it was.

#include "quelmar/container/packet_writer.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <string>

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>
#include <zlib.h>

namespace quelmar {
namespace {

// Deterministic test data, the same for a given size on each run. Blocks of 4096 bytes alternate,
// starting with a predictable one, so content of up to 4096 bytes holds no noise at all.
std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> out(size);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    // Half predictable, half noise: deflate both matches and emits literals.
    state = state * 1103515245u + 12345u;
    // Index 4095 is still predictable and gives 4095 % 61 = 8; index 4096 is the first noisy byte.
    // The noise takes the top byte of the state because the low bits of such a generator repeat
    // with short periods.
    out[i] =
        (i / 4096) % 2 ? static_cast<std::uint8_t>(state >> 24) : static_cast<std::uint8_t>(i % 61);
  }
  return out;
}

// Inflates one gzip member and expects it to use up all of `packed`. Window bits of 16 + 15 accept
// only the gzip wrapper, so reaching Z_STREAM_END also means that the trailer's CRC-32 and length
// matched.
std::vector<std::uint8_t> gunzip(const std::vector<std::uint8_t>& packed, std::size_t expected) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 16 + 15), Z_OK);
  // The 64 spare bytes let a stream that is slightly too long show up as a size difference in the
  // caller's comparison; one longer still misses Z_STREAM_END. They also give inflate a real
  // output buffer when `expected` is 0.
  std::vector<std::uint8_t> out(expected + 64);
  z.next_in = const_cast<std::uint8_t*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the one member";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(PacketWriter, ReadsBackAsWrittenWhateverTheWritesAndCountsEachOffset) {
  struct Case {
    const char* behaviour;
    std::size_t size;
    std::size_t piece;  // bytes per write
  };
  // The sizes sit around the points where the zlib build drains its buffer. One byte short leaves
  // all the work to the finish, while the write of three buffers and 5 bytes drains three times
  // within one call. Pieces of 7 do not divide 65,536, so the write starting at 65,534 is split, 2
  // bytes before the drain and 5 after.
  const Case cases[] = {
      {"an empty packet", 0, 1},
      {"one byte", 1, 1},
      {"a byte short of the buffer", kPacketBufferBytes - 1, 1000},
      {"exactly the buffer in one write", kPacketBufferBytes, kPacketBufferBytes},
      {"a byte past the buffer", kPacketBufferBytes + 1, 16},
      {"a write larger than several buffers", 3 * kPacketBufferBytes + 5,
       3 * kPacketBufferBytes + 5},
      {"small writes across many buffers", 5 * kPacketBufferBytes + 17, 7},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> content = pattern(c.size);
    PacketWriter packet;
    // Empty content makes no write at all, so that case covers a finish straight after
    // construction.
    for (std::size_t at = 0; at < content.size(); at += c.piece) {
      const std::size_t n = std::min(c.piece, content.size() - at);
      ASSERT_TRUE(review_packet_write(packet, std::span(content).subspan(at, n))) << c.behaviour;
      ASSERT_EQ(packet.offset(), at + n) << c.behaviour;
    }
    auto packed = review_packet_finish(packet);
    ASSERT_TRUE(packed) << c.behaviour;
    // The default gzip header: deflate, no flags (no name), time stamp 0.
    ASSERT_GE(packed->size(), 18u) << c.behaviour;
    // The 18 bytes required above are gzip's 10-byte header and 8-byte trailer. These first two
    // are the format's magic number.
    EXPECT_EQ((*packed)[0], 0x1f) << c.behaviour;
    EXPECT_EQ((*packed)[1], 0x8b) << c.behaviour;
    EXPECT_EQ((*packed)[2], 8) << c.behaviour;
    EXPECT_EQ((*packed)[3], 0) << c.behaviour;
    // The OR is zero only if all four time stamp bytes are, which keeps the output independent of
    // when it was made.
    EXPECT_EQ((*packed)[4] | (*packed)[5] | (*packed)[6] | (*packed)[7], 0) << c.behaviour;
    EXPECT_EQ(gunzip(*packed, c.size), content) << c.behaviour;
  }
}

TEST(PacketWriter, RefusesAWrapOfTheCountAndWritesAfterTheFinishAddingNothing) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::vector<std::uint8_t> three = {1, 2, 3};
  const std::vector<std::uint8_t> one = {9};
  // Starting the count 3 below the maximum reaches the limit without writing that many bytes.
  PacketWriter packet(kMax - 3);
  ASSERT_TRUE(packet.write(three));
  EXPECT_EQ(packet.offset(), kMax) << "the largest offset itself is reachable";
  const auto wrapped = packet.write(one);
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().reason(), RvtErrorReason::LimitExceeded);
  EXPECT_EQ(packet.offset(), kMax);
  EXPECT_TRUE(packet.write({})) << "an empty write never wraps";

  auto packed = packet.finish();
  ASSERT_TRUE(packed);
  EXPECT_EQ(gunzip(*packed, 3), three) << "the refused byte is not in the stream";
  EXPECT_FALSE(packet.write(one)) << "no write after the finish";
  EXPECT_FALSE(packet.finish()) << "nor a second finish";

  PacketWriter moved_from;
  PacketWriter taker = std::move(moved_from);
  EXPECT_TRUE(taker.write(one));
  // The move leaves finished_ false in the source, so the refusal comes from write's check for a
  // null deflater_.
  EXPECT_FALSE(moved_from.write(one)) << "a moved-from packet refuses instead of crashing";
}

// Python's own gzip module reads the member: the decompressed length and
// SHA-256 agree with what was written.
TEST(PacketWriter, PythonsGzipReadsThePacket) {
  if (std::system("/usr/bin/python3 -c 'import gzip' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3 is not installed";
  // 131,405 bytes, written as 26 pieces of 5000 and a last one of 1405.
  const std::vector<std::uint8_t> content = pattern(2 * kPacketBufferBytes + 333);
  PacketWriter packet;
  for (std::size_t at = 0; at < content.size(); at += 5000)
    ASSERT_TRUE(packet.write(
        std::span(content).subspan(at, std::min<std::size_t>(5000, content.size() - at))));
  auto packed = packet.finish();
  ASSERT_TRUE(packed);

  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("packet_writer_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "packet.gz";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(packed->data()),
             static_cast<std::streamsize>(packed->size()));
  const std::string command =
      "/usr/bin/python3 -c \"import gzip,hashlib,sys; d=gzip.decompress(open(sys.argv[1],'rb')"
      ".read()); print(len(d), hashlib.sha256(d).hexdigest())\" '" +
      file.string() + "'";
  std::string answer;
  // If the pipe cannot be opened, `answer` stays empty and the final comparison fails.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) answer += line;
    ::pclose(pipe);
  }
  std::filesystem::remove_all(dir);

  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(content.data(), content.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) {
    // Two hex digits and the terminating null.
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  // Python's print puts one space between its arguments and a newline at the end, hence the exact
  // form of this string.
  EXPECT_EQ(answer, std::to_string(content.size()) + " " + hex + "\n");
}

}  // namespace
}  // namespace quelmar
