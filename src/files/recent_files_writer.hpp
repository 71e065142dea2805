#pragma once

// Stores the recent-file list on a thread of its own: the safe writer
// flushes the file to disk, which on a busy disk takes the interface thread
// milliseconds to seconds, and the list is written in the very frame that
// adopts a model. Only the newest list handed in is written; one written
// later never loses to one handed in before it.

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "src/files/recent_files.hpp"

namespace dorvek {

class RecentFilesWriter {
 public:
  explicit RecentFilesWriter(std::filesystem::path data_dir);
  // Writes what is still waiting before it ends.
  ~RecentFilesWriter();
  RecentFilesWriter(const RecentFilesWriter&) = delete;
  RecentFilesWriter& operator=(const RecentFilesWriter&) = delete;

  // Hands `list` to the writer; replaces a list not yet written. Never waits
  // for the disk.
  void save(std::vector<RecentFile> list);
  // Waits until every list handed in is written; the error text of the last
  // write that failed since the previous call, none when all went well.
  std::optional<std::string> flush();

 private:
  void run();

  std::filesystem::path data_dir_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::vector<RecentFile>> pending_;
  bool writing_ = false;
  bool stopping_ = false;
  std::optional<std::string> last_error_;
  // Started by the first save: most windows never open a model.
  std::thread worker_;
};

}  // namespace dorvek
