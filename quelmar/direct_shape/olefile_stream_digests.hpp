#pragma once

// olefile's digests of a compound file's streams, for the tests that check
// what our writers changed with a reader nobody here wrote. A sweep asks for
// hundreds of files: starting python3 and importing olefile costs more than
// reading a file, so each program keeps its interpreters running and asks
// them for one file after another over a socket. A thread takes an idle
// interpreter or starts one, so the sweeps' threads never wait on each other.

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quelmar::testing {

namespace olefile_detail {

// Reads one path a line; answers with the number of streams, then a line
// "path<TAB>sha256" for each, or "-1" when olefile cannot read the file.
inline constexpr const char* kDigestLoop =
    "import hashlib, os, sys, olefile\n"
    "for line in sys.stdin.buffer:\n"
    "    try:\n"
    "        with olefile.OleFileIO(os.fsdecode(line.rstrip(b'\\n'))) as ole:\n"
    "            rows = ['/'.join(entry) + '\\t' + "
    "hashlib.sha256(ole.openstream(entry).read()).hexdigest()\n"
    "                    for entry in ole.listdir(streams=True, storages=False)]\n"
    "    except Exception:\n"
    "        rows = None\n"
    "    answer = '-1\\n' if rows is None else str(len(rows)) + '\\n' + ''.join(\n"
    "        row + '\\n' for row in rows)\n"
    "    sys.stdout.buffer.write(answer.encode('utf-8', 'surrogateescape'))\n"
    "    sys.stdout.buffer.flush()\n";

// One running interpreter and our end of its socket.
class DigestPeer {
 public:
  // None when python3 cannot be started.
  static std::unique_ptr<DigestPeer> start() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char python[] = "/usr/bin/python3";
    char flag[] = "-c";
    std::string script = kDigestLoop;
    char* argv[] = {python, flag, script.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, python, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
      ::close(ends[0]);
      return nullptr;
    }
    return std::unique_ptr<DigestPeer>(new DigestPeer(pid, ends[0]));
  }

  DigestPeer(const DigestPeer&) = delete;
  DigestPeer& operator=(const DigestPeer&) = delete;
  // Closing the socket ends the interpreter's loop.
  ~DigestPeer() {
    ::close(socket_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  // The file's stream digests; none when olefile cannot read it. `broken`
  // is set when the interpreter no longer answers (it is not used again).
  std::optional<std::map<std::string, std::string>> digests(const std::filesystem::path& file,
                                                            bool& broken) {
    broken = true;
    if (!send_all(file.string() + "\n")) return std::nullopt;
    const auto count_line = read_line();
    if (!count_line) return std::nullopt;
    long count = 0;
    const auto [end, error] =
        std::from_chars(count_line->data(), count_line->data() + count_line->size(), count);
    if (error != std::errc{} || end != count_line->data() + count_line->size()) return std::nullopt;
    std::map<std::string, std::string> streams;
    for (long i = 0; i < count; ++i) {
      const auto line = read_line();
      if (!line) return std::nullopt;
      const auto tab = line->find('\t');
      streams[line->substr(0, tab)] = tab == std::string::npos ? "" : line->substr(tab + 1);
    }
    broken = false;
    if (count < 0) return std::nullopt;
    return streams;
  }

 private:
  DigestPeer(pid_t pid, int socket) : pid_(pid), socket_(socket) {}

  bool send_all(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::send(socket_, text.data(), text.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  std::optional<std::string> read_line() {
    for (;;) {
      if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
        std::string line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return line;
      }
      char buffer[65536];
      const ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_;
  int socket_;
  std::string pending_;
};

// The idle interpreters of this program, ended with it.
class DigestPeers {
 public:
  std::unique_ptr<DigestPeer> take() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        auto peer = std::move(idle_.back());
        idle_.pop_back();
        return peer;
      }
    }
    return DigestPeer::start();
  }
  void give_back(std::unique_ptr<DigestPeer> peer) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(peer));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<DigestPeer>> idle_;
};

inline DigestPeers& digest_peers() {
  static DigestPeers peers;
  return peers;
}

}  // namespace olefile_detail

// Stream path → SHA-256 of its bytes, as olefile reads the file; empty with
// `failure` set when it cannot.
inline std::map<std::string, std::string> olefile_stream_digests(const std::filesystem::path& file,
                                                                 std::string& failure) {
  auto& peers = olefile_detail::digest_peers();
  std::optional<std::map<std::string, std::string>> streams;
  if (auto peer = peers.take()) {
    bool broken = true;
    streams = peer->digests(std::filesystem::absolute(file), broken);
    if (!broken) peers.give_back(std::move(peer));
  }
  if (!streams) {
    failure = "olefile could not read " + file.filename().string();
    return {};
  }
  return std::move(*streams);
}

}  // namespace quelmar::testing
