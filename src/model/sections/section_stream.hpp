#pragma once

// One JSON section of the editor inside a Revit file: a stream at the root of
// the compound document ("DORVEK.Levels", ...) holding one compact JSON text.
//
// Reading is bounded by the section's own limit, checked before anything is
// allocated. Writing rebuilds the document in memory with the section
// replaced, created or removed, and hands the bytes back only after reading
// them again: every other stream must come back byte for byte as the source
// held it, and the section with exactly the new text.
//
// A section the editor cannot take (damaged, too large, another version,
// broken invariants) is never overwritten or removed: before the new state
// is written, its bytes are kept aside in the file under the same name with
// ".kept" (then ".kept2", ...) appended, and a notice for the status text
// says so.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"

namespace dorvek {

// The section's bytes; nothing when the file has no such stream; the Revit
// library's error text when it cannot be read within `limit` bytes.
[[nodiscard]] std::expected<std::optional<std::vector<std::uint8_t>>, std::string>
read_section_stream(const quelmar::RvtFile& file, std::string_view stream, std::uint64_t limit);

// Whether the bytes a section holds are ones its loader takes.
using SectionAcceptor = bool (*)(std::span<const std::uint8_t> bytes);

struct SectionChange {
  std::string_view stream;          // root stream name, no leading "/"
  std::optional<std::string> text;  // the new contents; nothing removes the stream
  std::uint64_t limit = 0;          // the section's read bound
  SectionAcceptor accepts = nullptr;
};

struct SectionWrite {
  quelmar::SharedBytes bytes;  // the source's own buffer when nothing changed
  bool changed = false;
  std::vector<std::string> notices;  // status texts (already translated)
};

// The file bytes with the change made; removing a stream the file lacks
// changes nothing. Errors are display texts of the compound-file layer, or
// the read-back failure.
[[nodiscard]] std::expected<SectionWrite, std::string> write_section(
    const quelmar::SharedBytes& bytes, const SectionChange& change);

// Several changes in one rebuild of the document (a save that brings every
// section up to date pays for one layout and one read-back, not three). Each
// stream at most once (twice is a caller fault and aborts).
[[nodiscard]] std::expected<SectionWrite, std::string> write_sections(
    const quelmar::SharedBytes& bytes, std::span<const SectionChange> changes);

// The unchanged bytes, for writers that find nothing to do.
SectionWrite unchanged_section(const quelmar::SharedBytes& bytes);

// Most names tried when a section is kept aside (".kept" ... ".kept99").
inline constexpr int kMaxKeptSections = 99;

}  // namespace dorvek
