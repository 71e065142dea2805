#pragma once

// What loading a per-user store gives (store_file.hpp reads and writes the
// stores): the value and the report of a damaged file set aside. Apart, so
// that a header naming a store's load stays clear of the JSON reading.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace dorvek {

// A store file that did not read, for the caller to show.
struct DamagedStoreFile {
  std::filesystem::path path;     // where the store lives
  std::filesystem::path kept_as;  // where its bytes are now; empty when they could not be moved
  std::string reason;             // the reader's message with its position, or the I/O error
  std::string move_error;         // why the move failed, when it did

  // "recent-files.json could not be read (…); it was kept as recent-files.json.damaged".
  std::string display() const;
};

template <class T>
struct StoreLoad {
  T value{};
  std::optional<DamagedStoreFile> damaged;  // set when the file existed but did not read
};

// Largest number of damaged copies kept beside one store.
inline constexpr int kMaxDamagedCopies = 1000;

// Renames `path` to the first free "<name>.damaged", "<name>.damaged-2", …
// without ever replacing an existing file. Returns the new path.
std::expected<std::filesystem::path, std::string> set_aside_damaged_file(
    const std::filesystem::path& path);

}  // namespace dorvek
