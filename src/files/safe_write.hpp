#pragma once

// Whole-file writing for every file a user or an MCP tool chooses. A target is
// either left as it was or replaced as a whole by fully written and flushed
// bytes: the bytes go to a new temporary file in the target's own folder,
// which is flushed to the disk and then renamed over the target, and the
// folder is flushed so the rename survives a power cut. In every failure the
// target keeps its content and no temporary file is left behind.
//
// Error texts are shown to the user, usually inside a message of the caller's.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dorvek {

// Every writer refuses a target with a control character in it
// (outside_path_refusal) before it touches the disk.
//
// Writes `bytes` to `target` (none: the user cancelled the dialog). With
// `keep_backup`, an existing target is first copied to its backup path, after
// the new bytes are safely on disk and right before the rename. Returns the
// written path as display text.
std::expected<std::string, std::string> write_file_atomic(
    const std::optional<std::filesystem::path>& target, std::span<const std::uint8_t> bytes,
    bool keep_backup);

// As write_file_atomic without a backup, but never replaces anything: when a
// file exists at `target` the write fails and that file is untouched.
std::expected<void, std::string> write_file_atomic_new(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes);

// Saves the open model into its own file: under an exclusive lock on the lock
// file beside it (failing at once when another saver holds it), and only when
// the file on disk still has the baseline's size and CRC-32. Then
// write_file_atomic with a backup. The lock file stays beside the model.
std::expected<void, std::string> save_file_with_lock(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes,
                                                     std::uint64_t expected_size,
                                                     std::uint32_t expected_crc32);

// Saves into another file than the model's own ("Save as" onto a file the
// user chose): under the same exclusive lock on that file's lock file, so a
// file another editor is writing is refused, but without the on-disk check
// (the user chose to replace it). An existing file keeps its content in its
// backup. The lock file stays beside the file. `open_file` is the open
// model's own file, whose backup is refused as a target.
std::expected<void, std::string> replace_file_with_lock(
    const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
    const std::optional<std::filesystem::path>& open_file = std::nullopt);

// Why a save of `size` bytes into `target` is refused, checked by both
// savers above before anything is written: a path from outside with a
// control character, a folder or another thing that is not a file (a link
// is replaced as a link), a file marked read-only, the backup of
// `open_file`, or a disk without room for the new file and the backup of
// the old one. None when the save may go on.
std::optional<std::string> save_target_refusal(
    const std::filesystem::path& target, std::uint64_t size,
    const std::optional<std::filesystem::path>& open_file);

// Both savers first remove what a killed save left in the target's folder
// (remove_stale_temp_files) and log each file removed.

// Project.rvt → Project.backup.rvt; a name without an extension (or with one
// that is not UTF-8) gets "backup.rvt".
std::filesystem::path backup_path_for(const std::filesystem::path& target);
// Project.rvt → Project.rvt.lock.
std::filesystem::path lock_path_for(const std::filesystem::path& target);

// Views of text for the byte-taking writers.
inline std::span<const std::uint8_t> as_bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace dorvek
