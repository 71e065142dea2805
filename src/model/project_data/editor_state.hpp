#pragma once

// What the editor model keeps of the editor's own state beside the document:
// the length unit lengths are shown in and the file the editor last saved.
// Plain values; their JSON forms are in project_data_codecs.hpp.

#include <cstdint>

namespace dorvek {

enum class LengthUnit : std::uint8_t { Mm, Cm, M, Ft };

// The file the editor last saved: its length and CRC-32.
struct SavedFile {
  std::uint64_t length = 0;
  std::uint32_t crc32 = 0;
  friend bool operator==(const SavedFile&, const SavedFile&) = default;
};

}  // namespace dorvek
