#pragma once

// Tests of files read on demand change a file under its reader as another
// program would.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelmar::testing {

// Writes `bytes` at `offset` in place and moves the modification time on,
// so that the change shows on any file system's clock.
inline void overwrite_in_place(const std::filesystem::path& file, std::uint64_t offset,
                               const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
            static_cast<ssize_t>(bytes.size()));
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

}  // namespace quelmar::testing
