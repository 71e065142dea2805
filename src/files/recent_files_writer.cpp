/*
 * Saves lists on one background thread, so that handing one in does not wait for the disk. save
 * replaces the pending list and wakes run, which takes it and writes it with the mutex released;
 * flush waits on the same condition variable until nothing is pending or being written.
 */
#include "src/files/recent_files_writer.hpp"

#include "src/log/log.hpp"

namespace dorvek {

RecentFilesWriter::RecentFilesWriter(std::filesystem::path data_dir)
    : data_dir_(std::move(data_dir)) {}

RecentFilesWriter::~RecentFilesWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Without a save there is no thread to join.
  if (worker_.joinable()) worker_.join();
}

void RecentFilesWriter::save(std::vector<RecentFile> list) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = std::move(list);
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

std::optional<std::string> RecentFilesWriter::flush() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !pending_ && !writing_; });
  return std::exchange(last_error_, std::nullopt);
}

void RecentFilesWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    // A list still waiting is written even when the writer is ending.
    if (!pending_) return;
    std::vector<RecentFile> list = std::move(*pending_);
    pending_.reset();
    // Set before the mutex is released, or flush would see nothing pending and return during the
    // write.
    writing_ = true;
    lock.unlock();
    // A list that cannot be written costs the list, never the opening.
    auto saved = save_recent_files(list, data_dir_);
    if (!saved) log_warn("the recent files were not saved: {}", saved.error());
    lock.lock();
    writing_ = false;
    if (!saved) last_error_ = saved.error();
    changed_.notify_all();
  }
}

}  // namespace dorvek
