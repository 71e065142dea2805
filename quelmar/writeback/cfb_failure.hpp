#pragma once

// What a failed compound-file write step becomes: an I/O error when the
// file's own bytes could not be read back (a path-opened file that changed
// or shrank under us), a container error otherwise, so that a caller can
// tell "read the file again" from "this document cannot be written".

#include <string_view>

#include <fmt/format.h>

#include "quelmar/base/error.hpp"
#include "quelmar/cfb/compound_file.hpp"

namespace quelmar {

inline RvtError cfb_write_failure(std::string_view step, const cfb::CfbError& error) {
  std::string text = fmt::format("{}: {}", step, error.message);
  return error.unreadable ? RvtError::io(std::move(text)) : RvtError::cfb(std::move(text));
}

}  // namespace quelmar
