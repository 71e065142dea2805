#pragma once

// For tests: the temporary file a writer killed mid-write leaves behind. A
// child process creates it and ends without running a destructor, as after
// SIGKILL, and is reaped, so its process id names no process.

#include <filesystem>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

#include "src/files/temp_file.hpp"

namespace dorvek::test {

// The path of the file left in `folder`; none when the child failed.
inline std::optional<std::filesystem::path> leave_killed_writers_temp_file(
    const std::filesystem::path& folder) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    auto temp = TempFile::create(folder);
    if (!temp || !temp->write_all_and_sync("half a file", 11)) ::_exit(1);
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (temp_file_writer_pid(entry.path().filename().native()) == child) return entry.path();
  return std::nullopt;
}

}  // namespace dorvek::test
