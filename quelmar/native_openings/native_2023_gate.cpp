/*
 * Tests the release, then the checksum framing; a failed read returns its own error, a wrong
 * answer the caller's text.
 */
#include "quelmar/native_openings/native_2023_gate.hpp"

#include <string>

#include "quelmar/schema/file_records.hpp"

namespace quelmar {

RvtResult<void> require_native_2023_project(const RvtFile& file, std::string_view refusal) {
  auto info = basic_file_info(file);
  if (!info) return fail(info.error());
  if (info->version != kNativeOpeningRelease)
    return fail(RvtError::malformed(std::string(refusal)));
  auto framed = file.checksum_blocks();
  if (!framed) return fail(framed.error());
  // The framing was read here, and the answer is no.
  if (!*framed) return fail(RvtError::malformed(std::string(refusal)));
  return {};
}

}  // namespace quelmar
