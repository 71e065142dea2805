#pragma once

// Copying a folder with everything in it into another, as the add-in import
// brings an assembly's folder into the editor's own add-in folder. The
// source comes from outside: a link inside it may point anywhere on the
// disk, at a parent folder (a loop), or at a device or a FIFO that would
// block a plain copy for ever. So the whole tree is looked at before
// anything is written, and a copy that fails halfway is taken back whole:
// the target is left as it was, never half-filled.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace dorvek {

// Writes the bytes of file `from` into the existing empty file `to`; the
// file system's error text on failure.
using FolderFileCopier = std::function<std::expected<void, std::string>(
    const std::filesystem::path& from, const std::filesystem::path& to)>;

// Copies the contents of `source` into `target`, creating `target` and its
// missing parents. Same-named files of an existing target are replaced
// (each in one rename), its other files kept. A link inside the source is
// copied as what it points at when that lies inside the source; one that
// leads out of it, one that closes a loop, a source that is itself a link
// and anything that is neither a file nor a folder refuse the copy before
// anything is written, as do a target inside the source and a target (or
// an entry of it) of the wrong kind. When a file operation fails, every
// file and folder the copy made is removed and every replaced file put
// back; the text names the path and the system's reason.
std::expected<void, std::string> copy_dir_recursive(const std::filesystem::path& source,
                                                    const std::filesystem::path& target);
std::expected<void, std::string> copy_dir_recursive(const std::filesystem::path& source,
                                                    const std::filesystem::path& target,
                                                    const FolderFileCopier& copy_file);

}  // namespace dorvek
