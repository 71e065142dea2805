#pragma once

// The one way an MCP tool puts a produced file on disk. Exports never land on
// a Revit document (least of all the open one) and never replace a link or
// anything that is not a regular file; the native save replaces the open
// model's own file only while it is still the one the model was read from or
// last saved to, under its lock file, and another file only under that
// file's own lock file (refused while another editor writes it). Whatever
// is replaced keeps one backup copy beside it. A failure leaves the
// destination as it was.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/model/model.hpp"

namespace dorvek::mcp {

std::expected<void, std::string> write_guarded_output(const Model& model, std::string_view path,
                                                      std::span<const std::uint8_t> bytes,
                                                      bool native_save);

// Why an export could not go to `path`, told before any work is spent on
// the file: the checks of `write_guarded_output` for an export that need no
// bytes (the path's text, a Revit document, the open model, a link or
// anything but a plain file). None when the path may be written.
std::optional<std::string> export_destination_refusal(const Model& model, std::string_view path);

// Whether a file name's extension is one of the Revit document kinds
// (rvt, rfa, rte, rft, ASCII case ignored).
bool has_revit_document_extension(std::string_view path);

}  // namespace dorvek::mcp
