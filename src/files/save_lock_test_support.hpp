#pragma once

// For tests: another editor's save lock on a file, taken the way editors
// take it (an exclusive lock on the lock file beside it), held while the
// object lives.

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "src/files/safe_write.hpp"

namespace dorvek::test {

class HeldSaveLock {
 public:
  explicit HeldSaveLock(const std::filesystem::path& file)
      : fd_(::open(lock_path_for(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) != 0) release();
  }
  HeldSaveLock(const HeldSaveLock&) = delete;
  HeldSaveLock& operator=(const HeldSaveLock&) = delete;
  ~HeldSaveLock() { release(); }

  bool held() const { return fd_ >= 0; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace dorvek::test
