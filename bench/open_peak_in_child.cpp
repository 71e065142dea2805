/*
 * Measures in a fresh process: the parent starts its own executable again with a benchmark filter
 * and passes the file path and a pipe descriptor number through the environment. The child sends
 * its figures back through write_child_peak as one line of three decimal numbers. The parent reads
 * the pipe to its end, waits for the child, and parses the line only after a zero exit.
 */
#include "open_peak_in_child.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench_heap {

namespace {

// The parent's environment without an earlier child's settings, with this
// child's added.
std::vector<std::string> child_environment(const std::filesystem::path& file, int fd) {
  std::vector<std::string> out;
  const std::string file_prefix = std::string(kChildFileVariable) + "=";
  const std::string fd_prefix = std::string(kChildOutputVariable) + "=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // A stale entry left in place could be the one getenv finds, ahead of the one appended below.
    if (text.starts_with(file_prefix) || text.starts_with(fd_prefix)) continue;
    out.emplace_back(text);
  }
  out.push_back(file_prefix + file.string());
  out.push_back(fd_prefix + std::to_string(fd));
  return out;
}

std::string read_all(int fd) {
  std::string out;
  char buffer[256];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return out;
  }
}

}  // namespace

std::expected<ChildPeak, std::string> open_peak_in_child(const std::filesystem::path& file,
                                                         int threads, bool on_demand) {
  int fds[2];
  // pipe leaves close-on-exec off, so the write end stays open in the child under the same number,
  // which the environment entry relies on.
  if (pipe(fds) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  // The child's own console output (the benchmark table) is of no use here.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // For 8 threads on demand the filter ends in /8/1/; the closing slash keeps 1 from matching 10.
  const std::string filter = "--benchmark_filter=^" + std::string(kChildBenchmark) + "/" +
                             std::to_string(threads) + "/" + (on_demand ? "1" : "0") + "/";
  std::string program = "/proc/self/exe";
  std::vector<char*> argv = {program.data(), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<std::string> environment = child_environment(file, fds[1]);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the read, or the pipe would never report
  // its end.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return std::unexpected(std::string("spawn: ") + std::strerror(spawned));
  }
  const std::string line = read_all(fds[0]);
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The raw wait status is printed: on Linux, exit code 1 shows as 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::unexpected("the child ended with status " + std::to_string(status));
  ChildPeak peak;
  // The field order must match write_child_peak. A child that wrote nothing leaves an empty line,
  // which fails the count of three.
  if (std::sscanf(line.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNu64, &peak.peak_bytes,
                  &peak.file_bytes, &peak.elements) != 3)
    return std::unexpected("the child wrote no figures (" + line + ")");
  return peak;
}

bool write_child_peak(const ChildPeak& peak) {
  // Without the variable this process is no measuring child, and nothing is written.
  const char* fd_text = std::getenv(kChildOutputVariable);
  if (fd_text == nullptr) return false;
  const int fd = std::atoi(fd_text);
  const std::string line = std::to_string(peak.peak_bytes) + " " + std::to_string(peak.file_bytes) +
                           " " + std::to_string(peak.elements) + "\n";
  return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

}  // namespace bench_heap
