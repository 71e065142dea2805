#pragma once

// The link registry of one host project on disk: one record file per link
// beside "registry.lock". Editor windows of the same user share it, so every
// change is made under an exclusive lock on "registry.lock" that is tried
// once and never waited for (the interface thread must not stall behind
// another window); reading the records takes no lock, because a record file
// is only ever replaced whole by a rename.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/linked_models/registry_record.hpp"

namespace dorvek::links {

struct LiveLinks;

// Holds "registry.lock" of a registry folder (created with the folder when
// absent) while a change is made; released by closing the file.
class RegistryLock {
 public:
  // The lock, or "RVT links are busy: " and the lock failure when another
  // window holds it; the platform's text when the folder or the lock file
  // cannot be made.
  static std::expected<RegistryLock, std::string> try_take(const std::filesystem::path& dir);
  ~RegistryLock();
  RegistryLock(RegistryLock&& other) noexcept;
  RegistryLock& operator=(RegistryLock&&) = delete;
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  explicit RegistryLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// What a folder's records read as: the good ones sorted by id, and one text
// per file that does not read. A damaged file costs only its own link.
struct RegistryListing {
  std::vector<Record> records;
  std::vector<std::string> errors;
};

// The records of the folder, without the lock; a folder that does not exist
// lists nothing. Only files ending in exactly ".json" are records
// (temporary files of an update are skipped).
RegistryListing list_link_records(const std::filesystem::path& dir);

// Makes `records` the whole content of the registry `dir`, under its lock:
// each record is written before any file of the replaced content is
// removed, so a failure part way leaves every carried link on disk.
std::optional<std::string> replace_link_records(const std::filesystem::path& dir,
                                                const std::vector<Record>& records);

// The project at `old_host` was written to `new_host` (a Save As, by the
// window or by an agent): the project there keeps the links. With `live`
// bound to the old host, the window's links move with their readings;
// otherwise (a headless session, a window whose links were never shown)
// the records of the old host's registry are copied. The registry of the
// file that was replaced goes; the old host's stays as it was. A save into
// the same file (any spelling of its path) changes nothing. Gives the
// failure to show the user.
std::optional<std::string> carry_links_to_saved_path(
    LiveLinks* live, const std::optional<std::filesystem::path>& old_host,
    const std::filesystem::path& new_host);

}  // namespace dorvek::links
