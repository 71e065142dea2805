#include "src/model/snapshot/cache_file.hpp"

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/files/temp_file.hpp"
#include "src/model/snapshot/model_state_section.hpp"
#include "src/model/snapshot/python_msgpack.hpp"

namespace dorvek::snapshot {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The folders the tests made, removed when the program ends: each run has
// folders of its own (by process id), and left behind they pile up.
struct MadeFolders {
  std::vector<fs::path> paths;
  ~MadeFolders() {
    std::error_code ignored;
    for (const fs::path& path : paths) fs::remove_all(path, ignored);
  }
};

fs::path fresh_dir(const std::string& name) {
  static MadeFolders made;
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_cache_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  made.paths.push_back(dir);
  return dir;
}

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> temp_files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (temp_file_writer_pid(entry.path().filename().string()))
      names.push_back(entry.path().filename().string());
  }
  return names;
}

Bytes patterned(std::size_t n, std::uint8_t seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return out;
}

// A streamed part of `size` bytes handed over in uneven pieces.
StreamedPart streamed(const Bytes& bytes) {
  return {bytes.size(), [&bytes](const CacheSink& sink) -> std::expected<void, std::string> {
            std::span<const std::uint8_t> rest(bytes);
            std::size_t piece = 1;
            while (!rest.empty()) {
              auto took = sink(rest.first(std::min(rest.size(), piece)));
              if (!took) return std::unexpected(took.error());
              rest = rest.subspan(*took);
              piece = piece * 3 + 1;
            }
            return {};
          }};
}

const CacheKey kKey = [] {
  CacheKey k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 11 + 1);
  return k;
}();

Bytes starting_with(std::string_view magic, Bytes bytes) {
  std::copy(magic.begin(), magic.end(), bytes.begin());
  return bytes;
}

struct Stored {
  Bytes part1 = starting_with(kCacheModelStateMagic, patterned(300, 1));
  Bytes part2 = starting_with(kCacheEngineStateMagic, patterned(1000, 2));
  Bytes part3 = patterned(300'000, 3);  // more than the stream buffer
};

TEST(CacheFile, StoredBodyReadsBackAndPythonAgreesWithTheHeader) {
  const fs::path dir = fresh_dir("roundtrip");
  const fs::path path = dir / "sub" / "last-model.cache";
  const Stored s;
  ASSERT_TRUE(store_cache(path, kKey, s.part1, s.part2, streamed(s.part3)));
  EXPECT_TRUE(temp_files_in(path.parent_path()).empty());

  const auto body = look_up_cache(path, kKey);
  ASSERT_TRUE(body);
  Bytes want = s.part1;
  want.insert(want.end(), s.part2.begin(), s.part2.end());
  want.insert(want.end(), s.part3.begin(), s.part3.end());
  EXPECT_EQ(Bytes(body->bytes.begin(), body->bytes.end()), want);
  EXPECT_EQ(body->part1, s.part1.size());
  EXPECT_EQ(Bytes(body->rest().begin(), body->rest().begin() + 3),
            Bytes(s.part2.begin(), s.part2.begin() + 3));

  // hashlib, which nobody here wrote, checks the checksum and the lengths.
  EXPECT_EQ(testing::python_on(read_file(path), R"(import sys, hashlib, struct
d = open(sys.argv[1], "rb").read()
p, b = struct.unpack("<II", d[32:40])
print(p, b, len(d) == 72 + b, hashlib.sha256(d[72:]).digest() == d[40:72])
)"),
            "300 301300 True True\n");

  CacheKey other = kKey;
  other[31] ^= 1;
  EXPECT_FALSE(look_up_cache(path, other));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(look_up_cache(path, kKey, stop.get_token()));
}

TEST(CacheFile, KeyIsTheDigestOfLabelProgramSourceAndName) {
  const Bytes source = patterned(5000, 9);
  const ProgramStamp program{123456, (static_cast<unsigned __int128>(1) << 64) + 789};
  const auto key = cache_key(program, source, "Дом.rvt");
  ASSERT_TRUE(key);
  std::string hex;
  for (std::uint8_t b : *key) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  EXPECT_EQ(testing::python_on(source, R"(import sys, hashlib
src = open(sys.argv[1], "rb").read()
m = b"DORVEK model snapshot 1" + (123456).to_bytes(8, "little") + \
    ((1 << 64) + 789).to_bytes(16, "little") + hashlib.sha256(src).digest() + "Дом.rvt".encode()
print(hashlib.sha256(m).hexdigest())
)"),
            hex + "\n");
  // Every input counts, the folder of the file does not come into it.
  EXPECT_NE(cache_key(program, source, "дом.rvt"), key);
  EXPECT_NE(cache_key({123457, program.modified_ns}, source, "Дом.rvt"), key);
  EXPECT_NE(cache_key({program.size, program.modified_ns + 1}, source, "Дом.rvt"), key);
  Bytes changed = source;
  changed[4999] ^= 0x80;
  EXPECT_NE(cache_key(program, changed, "Дом.rvt"), key);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(cache_key(program, source, "Дом.rvt", stop.get_token()), std::nullopt);

  EXPECT_TRUE(running_program_stamp());
  EXPECT_GT(running_program_stamp()->size, 0u);
}

TEST(CacheFile, LivesInThePrivateDataFolderOnly) {
  const char* saved[] = {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME", "USERPROFILE"};
  std::vector<std::optional<std::string>> old;
  for (const char* name : saved) {
    const char* v = std::getenv(name);
    old.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(name);
  }
  EXPECT_EQ(cache_file_path(), std::nullopt);  // the temporary folder is everybody's
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(cache_file_path(), fs::path("/home/u/.local/share/dorvek/last-model.cache"));
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (old[i]) {
      ::setenv(saved[i], old[i]->c_str(), 1);
    } else {
      ::unsetenv(saved[i]);
    }
  }
}

// Every damage a file can have misses: the lookup neither crashes nor
// hands back bytes the checksum did not vouch for.
// The body is digested in slices of a few MiB, so that a stop request is
// seen: a body of several slices, ending inside the last, must come back
// whole, and a change in any slice, the last one included, must miss.
TEST(CacheFile, ABodyOfSeveralSlicesReadsBackWholeAndAChangeInAnySliceMisses) {
  const fs::path dir = fresh_dir("slices");
  const fs::path path = dir / "last-model.cache";
  const Stored s;
  const Bytes large = patterned((9 << 20) + 12'345, 9);
  ASSERT_TRUE(store_cache(path, kKey, s.part1, s.part2, streamed(large)));
  const auto body = look_up_cache(path, kKey);
  ASSERT_TRUE(body);
  ASSERT_EQ(body->bytes.size(), s.part1.size() + s.part2.size() + large.size());
  EXPECT_TRUE(std::equal(large.begin(), large.end(), body->rest().begin() + 1000));

  const Bytes good = read_file(path);
  for (const std::size_t at :
       {72ul + (4 << 20) - 1, 72ul + (4 << 20), 72ul + (8 << 20) + 5, good.size() - 1}) {
    Bytes changed = good;
    changed[at] ^= 0x01;
    write_file(path, changed);
    EXPECT_FALSE(look_up_cache(path, kKey)) << "changed byte " << at;
  }
}

TEST(CacheFile, DamagedFilesMiss) {
  const fs::path dir = fresh_dir("damaged");
  const fs::path good_path = dir / "good.cache";
  const Stored s;
  ASSERT_TRUE(store_cache(good_path, kKey, s.part1, s.part2));
  const Bytes good = read_file(good_path);
  ASSERT_TRUE(look_up_cache(good_path, kKey));

  const fs::path path = dir / "last-model.cache";
  const auto misses = [&](const Bytes& bytes) {
    write_file(path, bytes);
    return !look_up_cache(path, kKey);
  };
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_TRUE(misses(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))))
        << "prefix " << n;
  }
  // A flipped byte in the header (the key, both lengths, the checksum), in
  // part 1 and in part 2.
  for (const std::size_t at : {0ul, 31ul, 32ul, 33ul, 35ul, 36ul, 39ul, 40ul, 71ul, 72ul,
                               72ul + 299, 72ul + 300, good.size() - 1}) {
    Bytes flipped = good;
    flipped[at] ^= 0x10;
    EXPECT_TRUE(misses(flipped)) << "flipped byte " << at;
  }
  const auto with_lengths = [&](std::uint32_t p, std::uint32_t b) {
    Bytes bytes = good;
    for (int i = 0; i < 4; ++i) {
      bytes[32 + i] = static_cast<std::uint8_t>(p >> (8 * i));
      bytes[36 + i] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    return bytes;
  };
  const auto body = static_cast<std::uint32_t>(good.size() - 72);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes appended = good;
  appended.push_back(0);
  const Case cases[] = {
      {"part 1 of length 0", with_lengths(0, body)},
      {"part 1 the whole body", with_lengths(body, body)},
      {"part 1 past the body", with_lengths(body + 1, body)},
      {"body over 512 MiB", with_lengths(300, kCacheMaxBodyBytes + 1)},
      {"body length not the file's", with_lengths(300, body - 1)},
      {"a byte appended", appended},
  };
  for (const Case& c : cases) EXPECT_TRUE(misses(c.bytes)) << c.what;
  EXPECT_FALSE(misses(good));
}

TEST(CacheFile, OnlyARegularFileIsRead) {
  const fs::path dir = fresh_dir("kinds");
  const fs::path good = dir / "good.cache";
  const Stored s;
  ASSERT_TRUE(store_cache(good, kKey, s.part1, s.part2));

  const fs::path link = dir / "link.cache";
  fs::create_symlink(good, link);
  EXPECT_FALSE(look_up_cache(link, kKey));
  const fs::path folder = dir / "folder.cache";
  fs::create_directory(folder);
  EXPECT_FALSE(look_up_cache(folder, kKey));
  // Nothing writes to the FIFO: a blocking open would never return.
  const fs::path fifo = dir / "fifo.cache";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(look_up_cache(fifo, kKey));
  EXPECT_FALSE(look_up_cache("/dev/zero", kKey));
  EXPECT_FALSE(look_up_cache(dir / "absent.cache", kKey));

  // A file anybody may write, or another user's, could be changed under a
  // reader: it is never trusted.
  ASSERT_TRUE(look_up_cache(good, kKey));
  fs::permissions(good, fs::perms::others_write, fs::perm_options::add);
  EXPECT_FALSE(look_up_cache(good, kKey));
  fs::permissions(good, fs::perms::others_write, fs::perm_options::remove);
  ASSERT_TRUE(look_up_cache(good, kKey));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(good.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(look_up_cache(good, kKey));
  }
}

TEST(CacheFile, AFailedStoreKeepsTheOldEntryAndLeavesNoTemporaryFile) {
  const fs::path dir = fresh_dir("failed");
  const fs::path path = dir / "last-model.cache";
  const Stored s;
  ASSERT_TRUE(store_cache(path, kKey, s.part1, s.part2));
  const Bytes old = read_file(path);
  CacheKey other = kKey;
  other[0] ^= 0xFF;

  const Bytes big(10, 1);
  const StreamedPart failing{300'000,
                             [](const CacheSink& sink) -> std::expected<void, std::string> {
                               const Bytes chunk(100'000, 7);
                               for (int i = 0; i < 2; ++i) {
                                 if (auto took = sink(chunk); !took)
                                   return std::unexpected(took.error());
                               }
                               return std::unexpected(std::string("disk full"));
                             }};
  const StreamedPart short_part{500, [](const CacheSink& sink) -> std::expected<void, std::string> {
                                  const Bytes chunk(499, 7);
                                  if (auto took = sink(chunk); !took)
                                    return std::unexpected(took.error());
                                  return {};
                                }};
  struct Case {
    const char* what;
    std::expected<void, std::string> result;
  };
  const Case cases[] = {
      {"streamed part fails", store_cache(path, other, s.part1, s.part2, failing)},
      {"streamed part shorter than announced",
       store_cache(path, other, s.part1, s.part2, short_part)},
      {"empty part 1", store_cache(path, other, {}, s.part2)},
      {"body over 512 MiB",
       store_cache(path, other, s.part1, s.part2, {kCacheMaxBodyBytes, failing.write})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result) << c.what;
    EXPECT_EQ(read_file(path), old) << c.what;
    EXPECT_TRUE(temp_files_in(dir).empty()) << c.what;
  }
  EXPECT_TRUE(look_up_cache(path, kKey));

  // A folder where the file belongs, and a file where the folder belongs.
  const fs::path taken = dir / "taken.cache";
  fs::create_directories(taken / "inside");
  EXPECT_FALSE(store_cache(taken, kKey, s.part1, s.part2));
  EXPECT_TRUE(fs::is_directory(taken / "inside"));
  EXPECT_TRUE(temp_files_in(dir).empty());
  write_file(dir / "plain", big);
  EXPECT_FALSE(store_cache(dir / "plain" / "last-model.cache", kKey, s.part1, s.part2));
}

// What a store meets on a disk that takes nothing: a folder mounted
// read-only, and one that is full before the new entry fits. Run in a child
// with mounts of its own (a user namespace where not root), so that no test
// needs the machine's disks to be in such a state. The child writes what
// went wrong to the pipe; nothing when all held.
std::string on_small_tmpfs(const fs::path& dir, const std::function<std::string()>& check) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(out[0]);
    const auto answer = [&](const std::string& text) {
      (void)!::write(out[1], text.data(), text.size());
      ::_exit(0);
    };
    const int flags = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (::unshare(flags) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
      answer("skip");
    answer(check());
  }
  ::close(out[1]);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the child died";
  return said;
}

TEST(CacheFile, AReadOnlyOrFullDiskKeepsTheOldEntryAndLeavesNoTemporaryFile) {
  const fs::path dir = fresh_dir("disk");
  const fs::path path = dir / "last-model.cache";
  const Stored s;
  CacheKey other = kKey;
  other[7] ^= 1;
  const std::string read_only = on_small_tmpfs(dir, [&]() -> std::string {
    if (!store_cache(path, kKey, s.part1, s.part2)) return "the first store failed";
    const Bytes old = read_file(path);
    if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return "skip";
    if (store_cache(path, other, s.part1, s.part2, streamed(s.part3))) return "stored read-only";
    if (read_file(path) != old || !look_up_cache(path, kKey)) return "the old entry is gone";
    if (!temp_files_in(dir).empty()) return "a temporary file is left";
    return {};
  });
  const std::string full = on_small_tmpfs(dir, [&]() -> std::string {
    if (!store_cache(path, kKey, s.part1, s.part2)) return "the first store failed";
    const Bytes old = read_file(path);
    // 300,000 bytes of part 3 do not fit beside the old entry in 256 KiB.
    const auto result = store_cache(path, other, s.part1, s.part2, streamed(s.part3));
    if (result) return "stored on a full disk";
    if (read_file(path) != old || !look_up_cache(path, kKey)) return "the old entry is gone";
    if (!temp_files_in(dir).empty()) return "a temporary file is left";
    return {};
  });
  if (read_only == "skip" && full == "skip") GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(read_only, "");
  EXPECT_EQ(full, "");
  // Files the system makes no room for at all.
  EXPECT_FALSE(store_cache("/proc/last-model.cache", kKey, s.part1, s.part2));
}

// The same faults where no mount of one's own can be had: a disk that fills
// during the store (a file-size limit, which fails the write as a full disk
// does) and a folder the user may not write in (which root writes in all
// the same, so it is left out then).
TEST(CacheFile, AStoreTheDiskRefusesKeepsTheOldEntryAndLeavesNoTemporaryFile) {
  const fs::path dir = fresh_dir("refused");
  const fs::path path = dir / "last-model.cache";
  const Stored s;
  ASSERT_TRUE(store_cache(path, kKey, s.part1, s.part2));
  const Bytes old = read_file(path);
  CacheKey other = kKey;
  other[3] ^= 1;

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous_signal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = before;
  limited.rlim_cur = 64 * 1024;  // part 3 alone is 300,000 bytes
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const auto filled = store_cache(path, other, s.part1, s.part2, streamed(s.part3));
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous_signal);
  EXPECT_FALSE(filled) << "stored past the file-size limit";
  EXPECT_EQ(read_file(path), old);
  EXPECT_TRUE(look_up_cache(path, kKey));
  EXPECT_TRUE(temp_files_in(dir).empty());

  if (::geteuid() != 0) {
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    const auto refused = store_cache(path, other, s.part1, s.part2);
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_FALSE(refused) << "stored in a folder without write permission";
    EXPECT_EQ(read_file(path), old);
    EXPECT_TRUE(look_up_cache(path, kKey));
    EXPECT_TRUE(temp_files_in(dir).empty());
  }
}

// A writer killed half-way through its store: the old entry is still the
// entry, and the next store clears what the dead one left.
TEST(CacheFile, AStoreKilledHalfWayLeavesTheOldEntry) {
  const fs::path dir = fresh_dir("killed");
  const fs::path path = dir / "last-model.cache";
  const Stored s;
  ASSERT_TRUE(store_cache(path, kKey, s.part1, s.part2));
  const Bytes old = read_file(path);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const StreamedPart dying{1'000'000,
                             [](const CacheSink& sink) -> std::expected<void, std::string> {
                               const Bytes chunk(262'144, 5);
                               for (int i = 0; i < 2; ++i) (void)sink(chunk);
                               ::kill(::getpid(), SIGKILL);
                               return {};
                             }};
    CacheKey other = kKey;
    other[5] ^= 1;
    (void)store_cache(path, other, s.part1, s.part2, dying);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(path), old);
  EXPECT_TRUE(look_up_cache(path, kKey));
  EXPECT_EQ(temp_files_in(dir).size(), 1u);

  ASSERT_TRUE(store_cache(path, kKey, s.part1, s.part2, streamed(s.part3)));
  EXPECT_TRUE(temp_files_in(dir).empty());
}

Bytes joined(const std::vector<Bytes>& pieces) {
  Bytes out;
  for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// The store of part 1 in pieces writes the file a store of the joined
// buffer writes: the same header lengths, checksum and body, whatever the
// cut (empty pieces, one-byte pieces, a cut inside the magic).
TEST(CacheFile, PiecesStoreTheFileTheJoinedBufferStores) {
  const fs::path dir = fresh_dir("pieces");
  const Stored s;
  const fs::path whole_path = dir / "whole.cache";
  ASSERT_TRUE(store_cache(whole_path, kKey, s.part1, s.part2, streamed(s.part3)));
  const Bytes whole = read_file(whole_path);
  ASSERT_EQ(whole.size(), kCacheHeaderBytes + s.part1.size() + s.part2.size() + s.part3.size());

  const std::span<const std::uint8_t> p1(s.part1);
  struct Cut {
    const char* name;
    std::vector<std::span<const std::uint8_t>> pieces;
  };
  const std::vector<Cut> cuts = {
      {"one piece", {p1}},
      {"empty pieces around", {{}, p1, {}}},
      {"inside the magic", {p1.first(5), p1.subspan(5)}},
      {"one byte then the rest", {p1.first(1), {}, p1.subspan(1, 200), p1.subspan(201)}},
  };
  for (const Cut& cut : cuts) {
    const fs::path path = dir / (std::string(cut.name) + ".cache");
    ASSERT_TRUE(store_cache_pieces(path, kKey, cut.pieces, s.part2, streamed(s.part3))) << cut.name;
    EXPECT_TRUE(read_file(path) == whole) << cut.name;
    EXPECT_TRUE(look_up_cache(path, kKey)) << cut.name;
  }
  // Pieces that add up to nothing are an empty part 1.
  const std::vector<std::span<const std::uint8_t>> nothing = {{}, {}};
  EXPECT_FALSE(store_cache_pieces(dir / "nothing.cache", kKey, nothing, s.part2));
  EXPECT_FALSE(fs::exists(dir / "nothing.cache"));
  EXPECT_TRUE(temp_files_in(dir).empty());
}

// The entry written as it is made, with a limit of its own: the body that
// reaches the limit exactly is the entry a whole store writes; one byte past
// it, in whichever part, is refused at the append that passes it (nothing of
// it written), every later call fails, and the old entry stays with no
// temporary file left.
TEST(CacheFile, AStreamedEntryIsGivenUpAtTheAppendPastItsLimit) {
  const fs::path dir = fresh_dir("streamed");
  const fs::path path = dir / "last-model.cache";
  const Stored s;
  const fs::path whole_path = dir / "whole.cache";
  ASSERT_TRUE(store_cache(whole_path, kKey, s.part1, s.part2, streamed(s.part3)));
  const Bytes whole = read_file(whole_path);
  const std::uint64_t body = s.part1.size() + s.part2.size() + s.part3.size();
  ASSERT_TRUE(store_cache(path, kKey, s.part1, s.part2));
  const Bytes old = read_file(path);

  enum class Over { Nowhere, ModelState, EngineState, StreamedPart };
  struct Case {
    const char* what;
    std::uint64_t limit;
    Over over;
  };
  const Case cases[] = {
      {"at the limit", body, Over::Nowhere},
      {"past it in the streamed part", body - 1, Over::StreamedPart},
      {"past it in the engine state", s.part1.size() + s.part2.size() - 1, Over::EngineState},
      {"past it in the model state", s.part1.size() - 1, Over::ModelState},
  };
  for (const Case& c : cases) {
    auto writer = CacheEntryWriter::open(path, kKey, c.limit);
    ASSERT_TRUE(writer) << c.what;
    const auto p1 = std::span<const std::uint8_t>(s.part1);
    // The model state in two appends, as a streamed section comes.
    const bool first = writer->append(p1.first(100)).has_value();
    const bool second = writer->append(p1.subspan(100)).has_value();
    const bool ended = writer->end_model_state().has_value();
    const bool engine = writer->append(s.part2).has_value();
    const bool rest = streamed(s.part3).write(writer->sink()).has_value();
    EXPECT_TRUE(first) << c.what;
    EXPECT_EQ(second && ended, c.over != Over::ModelState) << c.what;
    EXPECT_EQ(engine, c.over == Over::Nowhere || c.over == Over::StreamedPart) << c.what;
    EXPECT_EQ(rest, c.over == Over::Nowhere) << c.what;
    EXPECT_LE(writer->written(), c.limit) << c.what;
    const auto committed = writer->commit();
    EXPECT_EQ(committed.has_value(), c.over == Over::Nowhere) << c.what;
    EXPECT_TRUE(temp_files_in(dir).empty()) << c.what;
    if (c.over == Over::Nowhere) {
      EXPECT_TRUE(read_file(path) == whole) << c.what;
      ASSERT_TRUE(store_cache(path, kKey, s.part1, s.part2));
    } else {
      EXPECT_EQ(writer->room(), 0u) << c.what;
      EXPECT_TRUE(read_file(path) == old) << c.what;
    }
  }

  // A writer dropped before its commit, or one whose model state never
  // ended, leaves the old entry; a limit past the stored format's is cut to it.
  {
    auto dropped = CacheEntryWriter::open(path, kKey);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(dropped->append(s.part1));
    EXPECT_EQ(dropped->room(), kCacheMaxBodyBytes - s.part1.size());
    EXPECT_FALSE(temp_files_in(dir).empty());
  }
  auto unended = CacheEntryWriter::open(path, kKey, std::uint64_t{1} << 40);
  ASSERT_TRUE(unended);
  EXPECT_EQ(unended->room(), kCacheMaxBodyBytes);
  ASSERT_TRUE(unended->append(s.part1));
  EXPECT_FALSE(unended->commit());
  EXPECT_FALSE(CacheEntryWriter::open(path, kKey)->end_model_state());
  EXPECT_TRUE(read_file(path) == old);
  EXPECT_TRUE(temp_files_in(dir).empty());
}

// The section in pieces, as the cache stores it, joins to the section in
// one buffer: with an element map large enough to be written in runs on
// the pool, in either record form of the pieces' neighbours.
TEST(ModelStateSection, PiecesJoinToTheWholeSection) {
  Model model;
  model.name = "Дом";
  model.source_editor_levels = {{-5001, "Рабочий", 3.0}};
  auto elements = std::make_shared<std::map<ElementId, Element>>();
  // Enough runs that a section streamed on two threads hands its element
  // map over in more than one batch.
  for (ElementId id = 1; id <= 40'000; ++id) {
    Element& element = (*elements)[id * 3];
    element.id = id * 3;
    element.name = "Стена " + std::to_string(id);
  }
  model.base = elements;
  model.levels.resize(2);
  const ReadStats stats{5, 1, 2, false};
  const auto whole = write_model_state(model, stats);
  const auto pieces = write_model_state_pieces(model, stats);
  ASSERT_TRUE(whole);
  ASSERT_TRUE(pieces);
  EXPECT_GT(pieces->size(), 1u);
  EXPECT_TRUE(joined(*pieces) == *whole);
  // Streamed, in batches of runs on a small pool and on one thread.
  for (const int threads : {1, 2}) {
    std::vector<Bytes> handed;
    std::expected<void, std::string> streamed_state;
    tbb::task_arena arena(threads);
    arena.execute([&] {
      streamed_state = stream_model_state(model, stats, [&](Bytes piece) {
        handed.push_back(std::move(piece));
        return true;
      });
    });
    ASSERT_TRUE(streamed_state) << threads;
    EXPECT_GT(handed.size(), 10u) << threads;
    EXPECT_TRUE(joined(handed) == *whole) << threads;
  }
  // A reader that takes no more is handed no more, and the section fails.
  for (const std::size_t taken : {1u, 2u, 5u}) {
    std::size_t offered = 0;
    const auto refused = stream_model_state(model, stats, [&](Bytes) { return ++offered < taken; });
    EXPECT_FALSE(refused) << taken;
    EXPECT_EQ(offered, taken);
  }

  // A fault in the pieces is the one-buffer section's fault.
  model.path = fs::path(std::string("/tmp/\xff.rvt"));
  const auto bad_whole = write_model_state(model, stats);
  const auto bad_pieces = write_model_state_pieces(model, stats);
  ASSERT_FALSE(bad_whole);
  ASSERT_FALSE(bad_pieces);
  EXPECT_EQ(bad_pieces.error(), bad_whole.error());
  const auto bad_streamed = stream_model_state(model, stats, [](Bytes) { return true; });
  ASSERT_FALSE(bad_streamed);
  EXPECT_EQ(bad_streamed.error(), bad_whole.error());
}

TEST(ModelStateSection, MagicPairAndTrailerPythonReads) {
  Model model;
  model.name = "Дом";
  model.source_editor_levels = {{-5001, "Рабочий", 3.0}};
  const auto section = write_model_state(model, ReadStats{5, 1, 2, false});
  ASSERT_TRUE(section);
  ASSERT_GT(section->size(), 25u);
  EXPECT_EQ(std::string(section->begin(), section->begin() + 21), kModelStateMagic);
  EXPECT_EQ(Bytes(section->begin() + 21, section->begin() + 25), (Bytes{0x92, 0xDC, 0x00, 0x2C}));
  // msgpack and json, which nobody here wrote, find the pair's end, the
  // marker, a length that counts bytes and the seven members in order.
  EXPECT_EQ(testing::python_on(*section, R"(import sys, json, msgpack, struct
d = open(sys.argv[1], "rb").read()
u = msgpack.Unpacker(raw=False, strict_map_key=False)
u.feed(d[21:])
m, stats = u.unpack()
at = 21 + u.tell()
print(m[0], stats[3], d[at:at + 13] == b"\0DORVEK_PRO5\0")
n, = struct.unpack("<I", d[at + 13:at + 17])
print(at + 17 + n == len(d))
t = json.loads(d[at + 17:].decode())
print(list(t), t["source_editor_levels"], t["face_dims"], len(t["gost"]))
)"),
            "Дом False True\nTrue\n"
            "['gost', 'project_params', 'pro_data', 'wall_grid', 'face_dims', 'face_dims_base', "
            "'source_editor_levels'] [{'id': -5001, 'name': 'Рабочий', 'elevation': 3.0}] [] 10\n");

  // Extras that JSON cannot hold leave the trailer out, not the section.
  model.source_editor_levels[0].elevation = std::nan("");
  const auto without = write_model_state(model, ReadStats{5, 1, 2, false});
  ASSERT_TRUE(without);
  EXPECT_EQ(testing::python_on(*without, R"(import sys, msgpack
d = open(sys.argv[1], "rb").read()
u = msgpack.Unpacker(raw=False, strict_map_key=False)
u.feed(d[21:])
u.unpack()
print(21 + u.tell() == len(d))
)"),
            "True\n");
}

}  // namespace
}  // namespace dorvek::snapshot
