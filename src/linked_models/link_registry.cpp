/*
 * Keeps a host project's link records as files in one folder and carries them along when the
 * project is saved elsewhere. Listing reads without a lock and gathers errors beside the good
 * records. Replacing takes the lock for its whole run, writes the new files, and only then removes
 * the old ones. Carrying over hands the work to the live links when they belong to the old host,
 * and otherwise lists one folder and replaces the other.
 */
#include "src/linked_models/link_registry.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "src/files/safe_write.hpp"
#include "src/linked_models/live_links.hpp"

namespace dorvek::links {

namespace fs = std::filesystem;

std::expected<RegistryLock, std::string> RegistryLock::try_take(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(dir.string() + ": " + ec.message());
  const fs::path file = dir / "registry.lock";
  // Never truncated: another window may hold it.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(file.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because `close` may overwrite `errno`.
    const int failure = errno;
    ::close(fd);
    return std::unexpected(std::string("RVT links are busy: ") + std::strerror(failure));
  }
  return RegistryLock(fd);
}

RegistryLock::~RegistryLock() {
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor and release the lock
// early.
RegistryLock::RegistryLock(RegistryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

RegistryListing list_link_records(const fs::path& dir) {
  RegistryListing listing;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec != std::errc::no_such_file_or_directory)
      listing.errors.push_back(dir.string() + ": " + ec.message());
    return listing;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    auto record = accept_live_links_record(it->path());
    if (record)
      listing.records.push_back(std::move(*record));
    else
      listing.errors.push_back(std::move(record.error()));
  }
  if (ec) listing.errors.push_back(dir.string() + ": " + ec.message());
  // Directory order is unspecified; sorting makes the listing repeatable.
  std::ranges::sort(listing.records, {}, &Record::id);
  return listing;
}

std::optional<std::string> replace_link_records(const fs::path& dir,
                                                const std::vector<Record>& records) {
  auto lock = RegistryLock::try_take(dir);
  if (!lock) return std::move(lock.error());
  std::error_code ec;
  // The old files are noted before anything is written, under the lock.
  std::vector<fs::path> replaced;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") replaced.push_back(it->path());
  if (ec) return dir.string() + ": " + ec.message();
  std::optional<std::string> failure;
  std::vector<fs::path> written;
  // One failed record does not stop the rest from being written; the last failure is the one
  // returned.
  for (const Record& record : records) {
    auto text = write_live_links_record(record);
    if (!text) {
      failure = text.error().display();
      continue;
    }
    const fs::path target = dir / (record.id + ".json");
    if (auto stored = write_file_atomic(target, as_bytes_of(*text), false); !stored)
      failure = std::move(stored.error());
    else
      written.push_back(target);
  }
  // Nothing is removed after a failure, so old files stay beside those already written.
  if (failure) return failure;
  // A file just rewritten under the same id is spared. One that is already gone makes `remove`
  // return false without an error, which is no failure.
  for (const fs::path& file : replaced)
    if (std::ranges::find(written, file) == written.end() && !fs::remove(file, ec) && ec)
      return file.string() + ": " + ec.message();
  return std::nullopt;
}

std::optional<std::string> carry_links_to_saved_path(LiveLinks* live,
                                                     const std::optional<fs::path>& old_host,
                                                     const fs::path& new_host) {
  if (!old_host) return std::nullopt;  // an unsaved project has no links
  const std::optional<fs::path> from = link_registry_dir(*old_host);
  const std::optional<fs::path> to = link_registry_dir(new_host);
  // Folders are compared, not paths, so another spelling of the host does not count as a move.
  if (from && to && *from == *to) return std::nullopt;  // the same file
  if (live && live->host_path && link_registry_dir(*live->host_path) == from)
    return live->carry_to(new_host);
  if (!from || !to) return std::string("Хранилище связей недоступно.");
  RegistryListing listing = list_link_records(*from);
  // An old host without links still empties the target, so records of the overwritten project do
  // not linger there.
  if (auto failure = replace_link_records(*to, listing.records)) return failure;
  // The links that did read went; the others are named, and stay at the
  // old name.
  if (!listing.errors.empty()) return listing.errors.front();
  return std::nullopt;
}

}  // namespace dorvek::links
