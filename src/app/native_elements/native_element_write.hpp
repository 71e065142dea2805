#pragma once

// Running a checked request of the native elements window on a copy of the
// open project's bytes: the revisions are read, the library writer the
// check chose is given them, and what it wrote comes back for the window to
// offer as a new RVT copy. The open project and its file are never touched;
// a calibration's witness is handed back, for the caller to keep only once
// the copy is written.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "src/app/native_elements/native_element_request.hpp"

namespace dorvek {

struct NativeElementCopy {
  std::vector<std::uint8_t> bytes;
  std::int64_t element_id = 0;
  // The witness a calibrated placement learned, when the request calibrated.
  std::optional<OpeningWitness> learned;
};

// `operation` is what `check_native_revision_request` gave for `request`,
// `form` and `witness`. Refusals, in the window's words: a revision that
// cannot be read (its path, a line break and the system's text), a request
// no writer of this build takes (a roof from revisions), and every refusal
// of the library writers as their text says it.
std::expected<NativeElementCopy, std::string> write_native_element_copy(
    std::vector<std::uint8_t> project, NativeRevisionOperation operation,
    const NativeElementRequest& request, const NativeRevisionForm& form,
    const std::optional<OpeningWitness>& witness);

}  // namespace dorvek
